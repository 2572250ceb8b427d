/*
 * Runs the calls that talk to the user twice: without hooks, where they fall back on fixed answers
 * or the console, and with hooks installed, where those take over and the console stays silent.
 * The hooks are shared by the whole program, so the first test begins with initHooks and the
 * second ends with resetHooks.
 */
#include "base/hooks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Outside the tests so that the hooks, lambdas without captures, can write to it.
std::string told;

TEST(UiHooks, WithoutTheDialogsEveryCallTakesItsFallback) {
  base::initHooks();
  EXPECT_TRUE(base::askUser("Do you want to save your changes?"));
  EXPECT_FALSE(base::enterTypedAhead());
  base::showWaiting("Waiting for another program to finish with tb");
  int row = 0, column = 0;
  EXPECT_FALSE(base::pickRecall({" a"}, row, column));
  testing::internal::CaptureStdout();
  // The default form puts "*** " in front and one line end behind; betweenLineEnds puts a line end
  // on both sides, hence the blank line.
  base::notifyUser("bkgnd frame Page missing.");
  base::notifyUser("tb is the wrong version, please rebuild it", base::ConsoleForm::betweenLineEnds);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** bkgnd frame Page missing.\n\ntb is the wrong version, please rebuild it\n");
}

TEST(UiHooks, OnceInstalledTheDialogsAnswerInstead) {
  base::UiHooks hooks;
  hooks.ask = [](std::string_view) { return false; };
  hooks.notify = [](std::string_view m) { told += std::string(m) + ";"; };
  hooks.carriageReturnWaiting = [] { return true; };
  hooks.waiting = [](std::string_view m) { told += "waiting " + std::string(m) + ";"; };
  base::setUiHooks(hooks);
  told.clear();
  EXPECT_FALSE(base::askUser("Do you want to save your changes?"));
  EXPECT_TRUE(base::enterTypedAhead());
  testing::internal::CaptureStdout();
  base::notifyUser("one");
  base::notifyUser("two", base::ConsoleForm::betweenLineEnds);
  base::showWaiting("tb");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(told, "one;two;waiting tb;");
  base::resetHooks();
  EXPECT_TRUE(base::askUser("Do you want to save your changes?"));
}

}  // namespace
