// The user interface hooks: one record, set once by the reader, and the one fallback of each
// call, so that a module below the dialogs never decides for itself what happens without them.
#include "base/hooks.h"

#include <string>

#include "platform/terminal.h"

namespace base {

namespace {

struct State {
  UiHooks hooks;  // what the reader installed; every field nullptr before
};
State state;

}  // namespace

void initHooks() { state = State{}; }
void resetHooks() { state = State{}; }

void setUiHooks(const UiHooks& hooks) { state.hooks = hooks; }
const UiHooks& uiHooks() { return state.hooks; }

bool askUser(std::string_view question) {
  return state.hooks.ask == nullptr || state.hooks.ask(question);
}

bool enterTypedAhead() {
  return state.hooks.carriageReturnWaiting != nullptr && state.hooks.carriageReturnWaiting();
}

void notifyUser(std::string_view message, ConsoleForm form) {
  if (state.hooks.notify != nullptr) {
    state.hooks.notify(message);
  } else {
    consoleNotice(message, form);
  }
}

void showWaiting(std::string_view message) {
  if (state.hooks.waiting != nullptr) state.hooks.waiting(message);
}

bool pickRecall(const std::vector<std::string>& menu, int& row, int& column) {
  return state.hooks.pickRecall != nullptr && state.hooks.pickRecall(menu, row, column);
}

void consoleNotice(std::string_view message, ConsoleForm form) {
  std::string text(message);
  platform::writeConsole(form == ConsoleForm::starred ? "*** " + text + "\n" : "\n" + text + "\n");
}

}  // namespace base
