/*
 * Drives notices, questions and the login with pushed keystrokes in place of a user. The text is
 * queued before the call that reads it, and the effect is then read from captured standard output,
 * the return value, the window count or the stored settings. The screen counts as not ready until
 * a test sets it so.
 */
#include "dialogs/login.h"

#include "dialogs/boxes.h"
#include "dialogs/input.h"
#include "tests/dialogs/fixture.h"
#include "textbase/modules.h"
#include "textbase/settings.h"

#include <string>

namespace {

// The dialogs' modules, the settings the login fills and the login itself.
constexpr base::ModuleSet loginModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {tasks::modules, tasks::modTasks},
    {textbase::modules, textbase::modSettings},
    {screen::modules, screen::modMouse | screen::modDetachedScreen | screen::modWindows},
    {dialogs::modules, dialogs::modColours | dialogs::modInput | dialogs::modLogin},
};

class Notices : public DialogTest {
 protected:
  Notices() : DialogTest(loginModules) {}
};

TEST_F(Notices, NoticesGoToStandardOutputUntilTheScreenIsReady) {
  testing::internal::CaptureStdout();
  dialogs::notify("Textbase version mismatch");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Textbase version mismatch\n");
  // Once it is, a "|Continue" box takes the notice (answered here by a pushed Enter).
  dialogs::setScreenReady(true);
  dialogs::pushCommand("\r");
  testing::internal::CaptureStdout();
  dialogs::notify("On the screen");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // No window left means the box was closed again after its answer.
  EXPECT_EQ(screen::windowCount(), 0);
}

// What the reader hands the frame manager for its questions.
TEST_F(Notices, QuestionsAreAnsweredInABoxUnlessAnEnterIsTypedAhead) {
  dialogs::setScreenReady(true);
  // One letter answers a question, with no Enter behind it, so nothing is left over to disturb the
  // next one.
  dialogs::pushCommand("n");
  EXPECT_FALSE(dialogs::askQuestion("Do you want to save your changes?"));
  dialogs::pushCommand("y");
  EXPECT_TRUE(dialogs::askQuestion("Do you want to save your changes?"));
  EXPECT_FALSE(dialogs::carriageReturnWaiting());
  dialogs::pushCommand("x\r");
  EXPECT_TRUE(dialogs::carriageReturnWaiting());
}

TEST_F(Notices, AnsweredFromPushedTextAndSkippedOnceAUserIsKnown) {
  base::pushList();
  base::activeList(textbase::settingsList());
  // With this setting the login takes two answers, the name and then the password, each ended by
  // Enter.
  base::newLine("|passWord|YES");
  base::popList();
  dialogs::pushCommand("ann\rsecret\r");
  dialogs::login();
  EXPECT_EQ(textbase::userName(), "ann");
  EXPECT_EQ(textbase::loginPassword(), "secret");
  EXPECT_EQ(screen::windowCount(), 0);
  // A login that still asked would take this name, so finding "ann" afterwards shows the question
  // was skipped.
  dialogs::pushCommand("bob\r");
  dialogs::login();
  EXPECT_EQ(textbase::userName(), "ann");
}

}  // namespace
