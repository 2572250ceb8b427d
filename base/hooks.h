// The user interface as the modules below the dialogs see it: a question, a notice, whether
// an Enter waits among the typed-ahead keys, what the program is waiting for, the recall
// window, and the other tasks' turn while the screen holds a drag.
//
// The reader installs one record, once its screen is set up, and the frame manager, the
// textbase server, the find evaluator and the windows call through it. Until then, and in the
// tools, which have no dialogs, every call takes its fallback: a question is answered yes
// without asking, no Enter waits, a notice is written to standard output, a wait is not
// shown, the recall window is cancelled at once and a held drag sleeps until input comes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

struct UiHooks {
  bool (*ask)(std::string_view question) = nullptr;     // a Yes/No question: true for "Yes"
  void (*notify)(std::string_view message) = nullptr;   // a notice the user acknowledges
  bool (*carriageReturnWaiting)() = nullptr;            // an Enter typed ahead: nothing is asked
  // Shows what the program waits for until it is called again with an empty message; it
  // must not wait for an answer.
  void (*waiting)(std::string_view message) = nullptr;
  // The recall window: shows the menu's lines under the heading "Choose frame to recall" and
  // answers the chosen cell (row from 1, column 0 left or 1 right), or false when the user
  // cancelled.
  bool (*pickRecall)(const std::vector<std::string>& menu, int& row, int& column) = nullptr;
  // How the screen waits for the next report of a held drag; without it the screen sleeps
  // until input comes.
  void (*dragIdle)() = nullptr;
};

// No hooks: every call takes its fallback.
void initHooks();
// Back to that state (tests).
void resetHooks();

void setUiHooks(const UiHooks& hooks);
const UiHooks& uiHooks();

// How a notice is written to standard output when no dialogs show it: the line "*** " +
// message, or (the textbase server's version message) the message between two line ends.
enum class ConsoleForm { starred, betweenLineEnds };

// The calls, each with the fallback the header names (the screen calls dragIdle itself).
bool askUser(std::string_view question);
bool enterTypedAhead();
void notifyUser(std::string_view message, ConsoleForm form = ConsoleForm::starred);
void showWaiting(std::string_view message);
bool pickRecall(const std::vector<std::string>& menu, int& row, int& column);

// The fallback of a notice: message written to standard output in the form given. The dialogs use it too, for a notice given before the screen is set up.
void consoleNotice(std::string_view message, ConsoleForm form = ConsoleForm::starred);

}  // namespace base
