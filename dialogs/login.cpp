// Login and notices. The login window is the one place the password is typed; it is read in an
// attribute whose foreground equals its background, which the line input shows as asterisks,
// and the text is wiped from the dialog's own storage once the settings module has it.
#include "dialogs/login.h"

#include <algorithm>
#include <string>

#include "base/hooks.h"
#include "dialogs/boxes.h"
#include "dialogs/colours.h"
#include "dialogs/forms.h"
#include "dialogs/input.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "textbase/settings.h"

namespace dialogs {

namespace {

struct LoginState {
  bool screenReady = false;  // notices go to a box rather than standard output
  bool waitShown = false;    // the box of waitNotice is open (pushed over the window stack)
};

LoginState ls;

void wipe(std::string& s) {
  s.assign(s.size(), '\0');
  s.clear();
}

}  // namespace

void initLogin() { ls = LoginState{}; }
void resetLogin() { ls = LoginState{}; }

void setScreenReady(bool ready) { ls.screenReady = ready; }
bool screenReady() { return ls.screenReady; }

void login() {
  if (!textbase::userName().empty()) return;
  textbase::setLogin("", "");
  const DialogColours& dc = dialogColours();
  const int attr = dc.dialog[0];
  screen::openWindow(12, 5, 3, 70, attr, dc.dialog[1], 2);
  screen::borderText(screen::topEdge, screen::justifyLeft, "Please enter your Name");
  screen::borderText(screen::bottomEdge, screen::justifyRight, "Enter-key completes entry");
  screen::setWindowCursor(1);
  screen::gotoXY(1, 1);
  int key = 0;
  std::string name = lineInput("", maxEditLength, attr, attr, key);
  std::string password;
  if (textbase::getSetting("passWord") == "YES" && !name.empty()) {
    screen::borderText(screen::topEdge, screen::justifyLeft, "Please enter your Quillon Password");
    screen::borderText(screen::topEdge, screen::justifyRight, "Entry will be invisible");
    screen::clearWindow();
    const int hidden = screen::makeAttr(screen::background(attr), screen::background(attr));
    password = lineInput("", maxEditLength, hidden, attr, key);
  }
  screen::removeWindow();
  textbase::setLogin(name, password);
  wipe(password);
}

void notify(std::string_view message) {
  if (ls.screenReady) {
    askAnswer(message, "|Continue");
    return;
  }
  base::consoleNotice(message.substr(0, 255));
}

bool askQuestion(std::string_view question) { return askAnswer(question, "|Yes|No") == 1; }

void waitNotice(std::string_view message) {
  if (!ls.screenReady) {
    if (!message.empty()) base::consoleNotice(message.substr(0, 255));
    return;
  }
  if (ls.waitShown) {
    screen::removeWindow();
    screen::popWindow();
    ls.waitShown = false;
  }
  if (!message.empty()) {
    const DialogColours& dc = dialogColours();
    std::string text(message.substr(0, 76));
    int width = std::min(static_cast<int>(text.size()) + 4, std::max(3, screen::usableColumns()));
    screen::pushWindow();
    screen::openWindow(0, 0, 3, width, dc.dialog[0], dc.dialog[1], 2);
    screen::setWindowCursor(0);
    screen::gotoXY(1, 1);
    screen::writeWindowText(" " + text);
    ls.waitShown = true;
  }
  // Nothing reads a key while the reader waits: the box is sent to the terminal now.
  screen::flushScreen();
}

}  // namespace dialogs
