// Mouse driver services: cell conversion, limits, no-mouse behaviour and clicks from the
// terminal's reports.
#include "screen/mouse.h"

#include <gtest/gtest.h>

#include "base/modules.h"
#include "platform/keys.h"
#include "screen/modules.h"
#include "screen/screen.h"

namespace {

constexpr base::ModuleSet mouseModules[] = {{screen::modules, screen::modMouse | screen::modDetachedScreen}};

struct Mouse : testing::Test {
  void SetUp() override {
    screen::setMousePresent(true);  // before the mouse starts, which asks the driver
    base::startModules(mouseModules);
  }
  void TearDown() override { base::stopModules(mouseModules); }
};

TEST_F(Mouse, WithoutAMouseNothingChanges) {
  screen::setMousePresent(false);
  screen::initMouse();
  EXPECT_TRUE(screen::noMouse());
  int b = 11, c = 22, r = 33;
  platform::pushKeyBytes("\033[<0;5;5M");
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 11);
  EXPECT_EQ(c, 22);
  EXPECT_EQ(r, 33);
  screen::showMouse();
  EXPECT_FALSE(screen::mouseShown());
}

TEST_F(Mouse, DriverPositionToCell) {
  EXPECT_FALSE(screen::noMouse());
  screen::setMouseDriverState(0, 639, 199);
  int b, c, r;
  screen::readMouse(b, c, r);
  EXPECT_EQ(c, 80);
  EXPECT_EQ(r, 25);
  screen::setMousePos(10, 5);
  screen::readMouse(b, c, r);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(r, 5);
  screen::setMouseColumns(1, 77);
  screen::setMousePos(80, 30);
  screen::readMouse(b, c, r);
  EXPECT_EQ(c, 77);
  EXPECT_EQ(r, 25) << "kept on the screen";
}

TEST_F(Mouse, PressDragAndReleaseAreEachSeen) {
  // Press, two drags and the release all arrive before the program looks.
  platform::pushKeyBytes("\033[<0;10;5M\033[<32;11;5M\033[<32;12;6M\033[<0;12;6m");
  int b, c, r;
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(r, 5);
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 12) << "motions merged";
  EXPECT_EQ(r, 6);
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 0);
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 12);
  // Right and middle buttons.
  platform::pushKeyBytes("\033[<2;3;4M");
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 2);
  platform::pushKeyBytes("\033[<2;3;4m\033[<1;3;4M");
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 0);
  screen::readMouse(b, c, r);
  EXPECT_EQ(b, 4);
}

TEST_F(Mouse, SoftwareCursorLook) {
  screen::setTextCursor(0, 0xFFFF, 0xF700);
  screen::setMousePos(7, 3);
  EXPECT_FALSE(screen::pointerLook().shown);
  screen::showMouse();
  EXPECT_TRUE(screen::mouseShown());
  // Before the terminal has reported the mouse its place is made up: nothing is drawn.
  EXPECT_FALSE(screen::pointerLook().shown);
  platform::pushKeyBytes("\033[<35;7;3M");  // motion without a button
  int b, c, r;
  screen::readMouse(b, c, r);
  screen::PointerLook p = screen::pointerLook();
  EXPECT_TRUE(p.shown);
  EXPECT_EQ(p.row, 3);
  EXPECT_EQ(p.col, 7);
  EXPECT_EQ(p.cursorMask, 0xF700);
  screen::hideMouse();
  EXPECT_FALSE(screen::pointerLook().shown);
}

}  // namespace
