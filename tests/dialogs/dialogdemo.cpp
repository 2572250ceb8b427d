// dialogdemo: opens one dialog chosen on the command line and shows its result on row 1 as
// "result=..." (then waits for a key and ends), for the terminal harness. Modes:
//   answer MESSAGE ANSWERS          askAnswer; result=N
//   menu ROW COL ITEMS              popupMenu; result=CODE
//   form TEMPLATE RECORD TITLE      askForm; result=RECORD key=K
//   line TEXT                       askForm without a template; result=TEXT key=K
//   hidden                          lineInput in an invisible attribute; result=LENGTH
//   file CAPTION NAME               fileDialog; result=PATH and cwd=DIRECTORY on row 2
//   login                           login with passWord YES; result=user:NAME password:LENGTH
// A first argument "--push=TEXT" pushes TEXT as command text before the dialog opens.
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/boxes.h"
#include "dialogs/colours.h"
#include "dialogs/filedialog.h"
#include "dialogs/forms.h"
#include "dialogs/input.h"
#include "dialogs/login.h"
#include "dialogs/modules.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/modules.h"
#include "textbase/settings.h"

namespace {

void show(int row, const std::string& s) {
  screen::clearArea(row, 1, 1, screen::screenColumns(), 0x07);
  screen::writeText(row, 1, 0x07, s);
}

std::string arg(const std::vector<std::string>& a, std::size_t i) { return i < a.size() ? a[i] : std::string(); }

int number(const std::string& s) {
  int n = 0;
  for (char c : s)
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  std::string push;
  if (!a.empty() && a[0].rfind("--push=", 0) == 0) {
    push = a[0].substr(7);
    a.erase(a.begin());
  }
  constexpr base::ModuleSet demoModules[] = {
      {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                          base::modFiles},
      {tasks::modules, tasks::modTasks},
      {textbase::modules, textbase::modSettings},
      {screen::modules, screen::modMouse | screen::modScreen | screen::modWindows},
      {dialogs::modules, dialogs::modColours | dialogs::modInput | dialogs::modFileDialog | dialogs::modLogin},
  };
  base::startModules(demoModules);
  dialogs::setScreenReady(true);
  // Colours a person can tell apart in the tests: edited values differ from the others.
  dialogs::DialogColours dc;
  dc.hiLite = 0x1F;
  dc.loLite = 0x17;
  dc.prompt = 0x1E;
  dialogs::setDialogColours(dc);
  screen::setCursorShape(0);
  if (!push.empty()) dialogs::pushCommand(push);

  const std::string mode = arg(a, 0);
  std::string result;
  std::string second;
  if (mode == "answer") {
    result = std::to_string(dialogs::askAnswer(arg(a, 1), arg(a, 2)));
  } else if (mode == "menu") {
    result = std::to_string(dialogs::popupMenu(number(arg(a, 1)), number(arg(a, 2)), 0x07, arg(a, 3)));
  } else if (mode == "form" || mode == "line") {
    int key = 0;
    std::string r = mode == "form" ? dialogs::askForm(arg(a, 1), arg(a, 2), arg(a, 3), key)
                                   : dialogs::askForm("", arg(a, 1), "Text", key);
    for (char& c : r)
      if (static_cast<unsigned char>(c) < 32) c = '.';
    result = r + " key=" + std::to_string(key);
  } else if (mode == "hidden") {
    screen::openWindow(10, 5, 3, 40, 0x70, 0x70, 2);
    screen::setWindowCursor(1);
    screen::gotoXY(1, 1);
    int key = 0;
    std::string s = dialogs::lineInput("", 64, 0x77, 0x70, key);
    screen::removeWindow();
    result = std::to_string(s.size());
  } else if (mode == "file") {
    result = dialogs::fileDialog(arg(a, 1), arg(a, 2));
    second = "cwd=" + base::directoryOf("");
  } else if (mode == "login") {
    base::pushList();
    base::activeList(textbase::settingsList());
    base::newLine("|passWord|YES");
    base::popList();
    dialogs::login();
    result = "user:" + textbase::userName() + " password:" + std::to_string(textbase::loginPassword().size());
  } else {
    result = "unknown mode";
  }
  screen::resetWindows();
  show(1, "result=" + result);
  if (!second.empty()) show(2, second);
  screen::readKeyboard();
  base::exitProgram(0);
}
