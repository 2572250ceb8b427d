// screendemo: a small full-screen program over the screen and mouse modules, for the terminal
// harness. Modes (first argument):
//   glyphs  every character in a 16 x 16 grid, the border styles and the 16 x 16 colours
//   keys    shows the code of each key read: "code=N n=K" on row 1 (K counts the keys)
//   mouse   shows the mouse state after each change: "b=B c=C r=R n=K" on row 1
//   fatal   draws, waits for a key, then stops with a fatal error
//   resize  shows the screen size; on a resize takes the new size and redraws
//   wide    toggles the wide mode on each key and shows the size (with a second argument, the
//           preference textMode is set first)
// In every mode but keys, q ends the program; in glyphs, r repaints the whole screen.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/modules.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"

namespace {

void status(const std::string& s) {
  screen::clearArea(1, 1, 1, screen::screenColumns(), 0x07);
  screen::writeText(1, 1, 0x07, s);
}

void glyphs() {
  for (int i = 0; i < 256; ++i) screen::writeCell(2 + i / 16, 2 + i % 16, 0x07, static_cast<uint8_t>(i));
  for (int s = 2; s <= 10; ++s) screen::drawBox(2 + ((s - 2) / 5) * 4, 20 + ((s - 2) % 5) * 5, 3, 4, 0x1E, 0x4F, s);
  for (int a = 0; a < 256; ++a) screen::writeCell(10 + a / 32, 20 + a % 32, a, 'A' + static_cast<char>(a % 26));
  status("glyphs");
}

void sizeLine() {
  status("rows=" + std::to_string(screen::screenRows()) + " cols=" + std::to_string(screen::screenColumns()) +
         " wide=" + (screen::wideMode() ? "1" : "0"));
  screen::drawBox(2, 1, screen::screenRows() - 1, screen::screenColumns(), 0x07, 0x0F, 3);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "glyphs";
  constexpr base::ModuleSet demoModules[] = {
      {base::modules, base::modErrors}, {screen::modules, screen::modMouse | screen::modScreen}};
  base::startModules(demoModules);
  screen::setCursorShape(0);
  if (argc > 2) screen::setTextMode(1);
  if (mode == "glyphs") {
    glyphs();
  } else if (mode == "keys") {
    int n = 0;
    status("keys ready");
    for (;;) {
      int code = screen::readKeyboard();
      status("code=" + std::to_string(code) + " n=" + std::to_string(++n));
    }
  } else if (mode == "mouse") {
    screen::setTextCursor(0, 0xFFFF, 0xF700);
    screen::showMouse();
    // The state before any event is taken first, so that "mouse ready" stays on the screen
    // until the first real change (a harness may read both writes at once).
    int lb = 0, lc = 0, lr = 0, n = 0;
    screen::readMouse(lb, lc, lr);
    status(screen::noMouse() ? "no mouse" : "mouse ready");
    for (;;) {
      if (screen::keyPressed() && screen::readKeyboard() == 'q') break;
      int b = lb, c = lc, r = lr;
      screen::readMouse(b, c, r);
      if (b != lb || c != lc || r != lr) {
        status("b=" + std::to_string(b) + " c=" + std::to_string(c) + " r=" + std::to_string(r) + " n=" +
               std::to_string(++n));
        lb = b, lc = c, lr = r;
      }
      screen::waitForInput(200);
    }
    base::exitProgram(0);
  } else if (mode == "fatal") {
    glyphs();
    screen::readKeyboard();
    base::fail(201, "Ran out of windows");
  } else if (mode == "resize" || mode == "wide") {
    sizeLine();
    for (;;) {
      if (screen::waitForInput(200)) {
        int k = screen::readKeyboard();
        if (k == 'q') break;
        if (mode == "wide") {
          screen::toggleWideMode();
          sizeLine();
        }
      }
      if (screen::sizeChanged()) {
        screen::adoptTerminalSize();
        sizeLine();
      }
    }
    base::exitProgram(0);
  }
  // r: repaint everything, as a redraw command does.
  for (int k = screen::readKeyboard(); k != 'q'; k = screen::readKeyboard())
    if (k == 'r') screen::repaintScreen();
  base::exitProgram(0);
}
