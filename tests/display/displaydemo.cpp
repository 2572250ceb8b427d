// displaydemo: the frame display over a textbase, for the terminal harness. Opens the
// textbase given first, finds the frames named after it (one find-list entry each) and shows
// the first. Keys:
//   n / p       next / previous frame of the find list
//   s           show the current frame again (read afresh)
//   o           close and reopen the textbase, then show the first frame again
//   r           find frames by a reference word (asked for in a form) and show the first
//   q           save and quit
//   cursor keys and their control sequences go to the frame text
// A right-button drag in the text window sweeps a block and opens the marks menu.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "dialogs/boxes.h"
#include "dialogs/colours.h"
#include "dialogs/forms.h"
#include "dialogs/input.h"
#include "dialogs/modules.h"
#include "display/editor.h"
#include "display/engine.h"
#include "display/layout.h"
#include "display/marks.h"
#include "display/modules.h"
#include "display/prefs.h"
#include "screen/keycodes.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "store/modules.h"
#include "store/protocol.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/bases.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace {

constexpr base::ModuleSet demoModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modTemplate | textbase::modSettings | textbase::modHistory |
                        textbase::modBases | textbase::modFrames},
    {screen::modules, screen::modMouse | screen::modScreen | screen::modWindows},
    {dialogs::modules, dialogs::modColours | dialogs::modInput},
    {display::modules, display::modPrefs | display::modEditor | display::modLayout},
};
// What holds memory of its own, given back at the end.
constexpr base::ModuleSet heldModules[] = {
    {base::modules, base::modLists},
    {store::modules, store::modServer},
    {textbase::modules, textbase::modSettings | textbase::modHistory | textbase::modFrames},
};

std::string path;
std::vector<std::string> names;
int handle = 0;

void show() {
  textbase::setCurrentFrame(handle);
  textbase::showFindEntry();
  base::activeList(textbase::frameHandle(handle).textList);
  base::headLine();
  display::drawFrame();
}

void findAll() {
  textbase::newFindList();
  for (const std::string& n : names) textbase::findFrames(textbase::activeTextbase(), textbase::keyFrame, n);
}

void open() {
  if (textbase::openTextbase(path) != 0) base::fail(1, "cannot open " + path);
  handle = textbase::newFrameHandle();
  textbase::setDisplayFrame(handle);
  findAll();
  show();
}

void step(bool forward) {
  base::pushList();
  base::activeList(textbase::findList());
  if (forward)
    base::nextLine();
  else
    base::lastLine();
  base::popList();
  // The demo's saves are judged by the tests that drive it, from the files they read back.
  (void)textbase::saveFrame(false);
  show();
}

void marksMenu() {
  int code = dialogs::popupMenu(3, 10, 0x07, "|Oops|Make Block|Make Button|Make Hilite|Make XRef|Delete Mark");
  int fl = 0, fc = 0, ll = 0, lc = 0;
  base::pushList();
  base::activeList(textbase::frameHandle(handle).textList);
  base::getRegion(fl, fc, ll, lc);
  base::popList();
  switch (code) {
    case 3: display::makeButton(); break;
    case 4: display::makeHilite(); break;
    case 5: display::makeXRef(); break;
    case 6: display::deleteMarks(fl, fc); return;
    default: break;
  }
  display::setBlock(0, 0, 0, 0);
  dialogs::pushCommand("~cF1~");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  path = argv[1];
  for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
  base::startModules(demoModules);
  display::DisplayPrefs& p = display::displayPrefs();
  p.showButtons = p.showReferences = p.showHighlights = true;
  p.makeMarks = p.makeHighlights = p.makeReferences = true;
  p.highlightColor = {0x20, 0x30, 0x40, 0x50};
  p.buttonColor = 0x1E;
  screen::setTextCursor(0, 0xFFFF, 0xF700);
  open();
  for (;;) {
    dialogs::Event e = dialogs::readEvent(true, false);
    int text = display::areaWindow(display::textArea);
    if (e.key < 0) {
      if ((-e.key & 2) != 0 && e.window == text) display::sweepBlock(e.row, e.col);
      continue;
    }
    switch (e.key) {
      case 'n': step(true); break;
      case 'p': step(false); break;
      case 's': show(); break;
      case 'o':
        (void)textbase::saveFrame(false);
        textbase::closeFrameHandle(handle);
        textbase::closeTextbase();
        open();
        break;
      case 'r': {
        int key = 0;
        std::string record = dialogs::askForm("|Reference", "|", "Find", key);
        if (key == screen::keyEscape) break;
        (void)textbase::saveFrame(false);
        textbase::newFindList();
        textbase::findFrames(textbase::activeTextbase(), textbase::keyReference, base::field(record, 1));
        if (textbase::findCount() > 0) show();
        break;
      }
      case 'q':
        // Everything given back, so that a leak check at exit sees only real leaks.
        (void)textbase::saveFrame(false);
        textbase::closeFrameHandle(handle);
        while (textbase::topTextbase() != 0) textbase::closeTextbase();
        base::stopModules(heldModules);
        std::exit(0);
      case screen::keyCtrlF1: display::drawFrame(); break;
      case screen::keyCtrlF4: marksMenu(); break;
      default:
        if (dialogs::keyFlags().textKey) {
          screen::activeWindow(text);
          base::activeList(textbase::frameHandle(handle).textList);
          display::frameKeystroke(static_cast<uint8_t>(e.key));
        }
        break;
    }
  }
}
