// The reader's main program: its modules started from the start-up table, the banner, the command
// line, the two server tasks, the home textbase with its preferences, the root textbase, the
// first frame, the command loop and the shutdown that closes every textbase.
//
// The loop reads one command code at a time and dispatches it to exactly one command; it
// yields to the other tasks once per pass, and the command reader comes back with code 0
// about once a second when nothing happens, so the server tasks run while the user reads.
#include <cstdio>
#include <cstdlib>

#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/switches.h"
#include "dialogs/boxes.h"
#include "dialogs/input.h"
#include "dialogs/login.h"
#include "dialogs/modules.h"
#include "display/editor.h"
#include "display/layout.h"
#include "display/modules.h"
#include "display/prefs.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "qlbase/modules.h"
#include "reader/modules.h"
#include "reader/preferences.h"
#include "reader/reader.h"
#include "reader/ui.h"
#include "screen/keycodes.h"
#include "screen/modules.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "search/modules.h"
#include "store/modules.h"
#include "store/server.h"
#include "tasks/modules.h"
#include "tasks/tasks.h"
#include "textbase/findexpr.h"
#include "textbase/framefile.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/modules.h"
#include "textbase/settings.h"

#ifndef QUILLON_DATA_DIR
#define QUILLON_DATA_DIR "/usr/local/share/quillon"
#endif
#ifndef QUILLON_DATA_FROM_BIN
#define QUILLON_DATA_FROM_BIN "../share/quillon"
#endif

namespace reader {

namespace {

struct State {
  ReaderState reader;  // the reader state of the whole run
  std::string damaged;  // the damaged textbase the last openNamedTextbase met ("" = none)
};
State state;

const char bannerLine[] = "Text-mode hypertext in the terminal";

// The text list of the current frame handle, made active.
void activateFrameText() {
  int n = textbase::currentFrame();
  if (n < 1 || !textbase::frameOpen(n)) return;
  int h = textbase::frameHandle(n).textList;
  if (h != 0 && base::isList(h)) base::activeList(h);
}

void ensureDisplayFrame() {
  if (textbase::frameOpen(textbase::currentFrame())) return;
  if (!textbase::frameOpen(textbase::displayFrame())) {
    int n = textbase::newFrameHandle();
    if (n < 1) return;
    textbase::setDisplayFrame(n);
  }
  textbase::setCurrentFrame(textbase::displayFrame());
}

// The elevator's thumb moved the text: show it from its new top line.
void redrawElevatorText() { redrawText(); }

void waitWhileDragging() { dialogs::idleWait(-1); }

// Installed once the screen is set up: from then on the dialogs answer what the modules below
// them ask of the user, and a held drag lets the server tasks run while it waits.
void installUiHooks() {
  base::UiHooks hooks;
  hooks.ask = dialogs::askQuestion;
  hooks.notify = dialogs::notify;
  hooks.carriageReturnWaiting = dialogs::carriageReturnWaiting;
  hooks.waiting = dialogs::waitNotice;
  hooks.pickRecall = pickRecall;
  hooks.dragIdle = waitWhileDragging;
  base::setUiHooks(hooks);
}

// Every module but the terminal's, each folder's table in order: the banner and the command
// line come before the terminal is taken.
constexpr base::ModuleSet beforeTheScreen[] = {
    {base::modules, base::everyModule(base::modules)},
    {tasks::modules, tasks::modTasks},
    {store::modules, store::modHash | store::modServer | store::modReplace},
    {textbase::modules, base::everyModule(textbase::modules)},
    {screen::modules, screen::modMouse},
    {dialogs::modules, base::everyModule(dialogs::modules)},
    {display::modules, base::everyModule(display::modules)},
    // The search index, which importing a document also writes, and the builder's share of it.
    {search::modules, search::modSearch},
    {qlbase::modules, qlbase::modIndexing},
    {modules, modPreferences | modSearchText},
};
// The terminal, and the windows over it.
constexpr base::ModuleSet theScreen[] = {{screen::modules, screen::modScreen | screen::modWindows}};
// The reader's own state, once its tasks run.
constexpr base::ModuleSet theReader[] = {{modules, modReader}};

// Opens homeBase and applies its Preferences frame.
void openHome() {
  ReaderState& s = state.reader;
  int result = openNamedTextbase("homeBase");
  bool opened = result == 0;
  // Without its preferences the reader still works, but the user must know why it looks so.
  if (result == store::resDamaged) dialogs::askAnswer(damagedText(damagedTextbase()), "|Continue");
  s.home = textbase::activeTextbase();
  textbase::setHomeTextbase(s.home);
  if (!opened) return;
  int n = textbase::newFrameHandle();
  if (n < 1) return;
  textbase::setDisplayFrame(n);
  textbase::newFindList();
  textbase::findFrames(s.home, textbase::keyFrame, "Preferences");
  if (textbase::findCount() == 1) {
    textbase::FindEntry e;
    textbase::currentFindEntry(e);
    textbase::readFrame(e, n);
    int text = textbase::frameHandle(n).textList;
    if (textbase::lastError() == 0 && text != 0 && base::isList(text)) {
      base::pushList();
      base::activeList(textbase::settingsList());
      base::tailLine();
      base::copyList(text);
      base::popList();
      applyPreferences();
    }
  }
  textbase::closeFrameHandle(n);
}

void openRoot() {
  // A textbase name is at most 64 characters; a document's path is taken whole. Whether the
  // name is a document's is looked at once: each look is a listing of its folder.
  std::string given = base::argCount() >= 1 ? base::getArg(1) : settingText("rootBase");
  bool document = namesDocument(given);
  std::string name = document ? given : given.substr(0, 64);
  if (std::string alias = aliasOf(name); !alias.empty()) {
    given = alias;
    document = namesDocument(given);
    name = document ? given : given.substr(0, 64);
  }
  if (name.empty()) base::fail(402, "Please name a textbase.");
  // A name cut to 64 characters is another name, and is looked at again.
  int result = document ? openDocument(name) : name.size() == given.size() ? openTextbaseOrManual(name) : openNamed(name);
  if (result == store::resDamaged) base::fail(401, damagedText(damagedTextbase()));
  if (result == notImported) base::fail(401, importProblem());
  if (result != 0) base::fail(401, "Could not find " + name);
}

void firstFrame() {
  ReaderState& s = state.reader;
  if (textbase::getSetting("passWord") == "YES") dialogs::login();
  s.quit = false;
  s.freshTextbase = true;
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  textbase::newFindList();
  if (base::argCount() >= 2 && !base::hasSwitch('C')) {
    // Everything after the textbase name is the expression, however the shell split it.
    textbase::evaluateFind(base::restOfLine(2));
  } else {
    addFirstFrame(tb);
  }
  if (textbase::findCount() == 0) base::fail(408, "Could not find first frame");
  sayWhatIsNotListed();
  base::pushList();
  base::activeList(textbase::findList());
  base::headLine();
  base::popList();
  textbase::FindEntry e;
  textbase::currentFindEntry(e);
  if (textbase::validTextbase(e.textbase)) textbase::textbaseRecord(e.textbase).startFrame = e.address;
  int n = textbase::newFrameHandle();
  if (n >= 1) textbase::setDisplayFrame(n);
  dialogs::pushCommand("~cF5~~sF1~");
}

void commandLoop() {
  ReaderState& s = state.reader;
  while (!s.quit) {
    if (screen::sizeChanged()) {
      // The terminal was resized (or resumed): lay the screen out for its new size.
      screen::adoptTerminalSize();
      screen::setMouseColumns(1, screen::screenColumns());
      screen::setMouseRows(1, screen::screenRows());
      display::computeLayout();
      dialogs::pushCommand("~cF5~~cF1~");
    }
    ensureDisplayFrame();
    activateFrameText();
    int c = readCommand(s.mouseWindow, s.mouseRow, s.mouseColumn, true);
    // The indexes of the textbases opened are looked at once nothing has happened for a
    // while: the frame a textbase was opened for shows without waiting for SQLite's start-up,
    // or for qlbase making the index again. A search before then looks at its index itself.
    if (c == 0 && searchIndexesWaiting()) lookAtWaitingIndexes();
    if (c != 0 && s.rowMessage) {
      // A message said on the command row has been read: the next command takes it away.
      s.rowMessage = false;
      refreshCommandWindow();
    }
    ensureDisplayFrame();
    activateFrameText();
    dispatch(c);
    tasks::yield();
  }
}

// Everything the user saved is in the files by now (quit leaves the frame as any other
// command does, saving or asking). The frame's lists go with the process: giving back a long
// text's lines one by one was most of the time a quit took.
[[noreturn]] void shutdown() {
  screen::setElevator(false);
  screen::resetWindows();
  while (textbase::topTextbase() != 0) textbase::closeTextbase();
  base::exitProgram(0);
}

}  // namespace

void initReader() {
  state.reader = ReaderState{};
  state.reader.cursorWindow = -1;
}

void resetReader() { state = State{}; }

ReaderState& readerState() { return state.reader; }

std::string dataDirectory() {
  const char* dir = std::getenv("QUILLON_DATA_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  // An installed tree may have been moved, or installed under another prefix than the one it
  // was configured with: its data lies where the install put it relative to the program.
  std::string program = platform::programFile();
  std::size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    std::string beside = program.substr(0, slash + 1) + QUILLON_DATA_FROM_BIN;
    if (platform::isDirectory(beside)) return beside;
  }
  return QUILLON_DATA_DIR;
}

namespace {

// The real folder of a textbase path (path without extension), or "".
std::string realFolder(const std::string& path) {
  std::string real;
  return platform::realDirectoryOf(path + ".qtb", real) == 0 ? real : std::string();
}

// The folder part of a path as it is spelt ("." for a bare name).
std::string speltFolder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// True when the textbase at path, which is open, is in the data directory, shared by every
// user. A path spelt in the data directory's very folder is in it without a look at the disk.
bool inDataDirectory(const std::string& path) {
  const std::string data = base::joinPath("", dataDirectory(), "x");
  if (speltFolder(path) == speltFolder(data)) return true;
  std::string folder = realFolder(path);
  return !folder.empty() && folder == realFolder(data);
}

// True when the textbase at path is in the user's own folder, where ownCopy would stand.
bool inOwnFolder(const std::string& path, const std::string& ownCopy) {
  if (ownCopy.empty()) return false;
  std::string folder = realFolder(ownCopy);
  return !folder.empty() && folder == realFolder(path);
}

}  // namespace

int openNamedTextbase(std::string_view name) {
  state.damaged.clear();
  if (name.empty()) return 2;
  // A damaged textbase is the answer to give, wherever it was found: "not found" would send
  // the user looking for a file that is there.
  int result = 0;
  auto tryOpen = [&](const std::string& path) {
    // Where neither the index nor a switch journal is, the textbase cannot open: one look at
    // the folder says so, where opening would list it for each file it looks for.
    int r = store::resNoBase;
    if (platform::anyNamed(base::fullPath(base::nameOnly(path)), {".ndx", ".qsw"})) {
      r = textbase::openTextbase(path);
    } else {
      textbase::setLastError(r);
    }
    if (r == store::resDamaged && state.damaged.empty()) state.damaged = path;
    if (result == 0 || r == store::resDamaged) result = r;
    if (r == 0) noticeSearchIndex(textbase::activeTextbase());
    return r == 0;
  };
  auto failed = [&] { return state.damaged.empty() ? result : static_cast<int>(store::resDamaged); };
  const std::string given(name);
  // A path names that textbase and no other: a copy elsewhere would not be found by it.
  if (given.find('/') != std::string::npos) return tryOpen(given) ? 0 : failed();
  const std::string own = platform::userDataDirectory();
  const std::string ownCopy = own.empty() ? std::string() : base::joinPath("", own, given);
  // The user's own folder is made by the reader, spelt as userDataDirectory gives it, with
  // the first change to a shared textbase. Until then nothing is looked for in it: each look
  // at a missing folder lists the one above it for another spelling (the user's home).
  const bool ownThere = !own.empty() && platform::isDirectory(own);
  // Found where the user may not change it (the shared data directory, or files they cannot
  // write): their changes go to their own copy.
  auto mayNotChange = [&](const std::string& path) {
    if (ownThere && inOwnFolder(path, ownCopy)) return false;
    return inDataDirectory(path) || textbase::textbaseRecord(textbase::activeTextbase()).readOnly;
  };
  if (tryOpen(given)) {
    if (!mayNotChange(given)) return 0;
    // The user's own copy, made before, is found first.
    if (ownThere && base::fileExists(ownCopy + ".qtb")) {
      textbase::closeTextbase();
      if (tryOpen(ownCopy)) return 0;
      if (!tryOpen(given)) return failed();
    }
    textbase::setOwnCopy(textbase::activeTextbase(), ownCopy);
    return 0;
  }
  if (ownThere && tryOpen(ownCopy)) return 0;
  std::vector<std::string> places;
  std::string program = base::getArg(0);
  std::size_t slash = program.rfind('/');
  if (slash != std::string::npos) places.push_back(program.substr(0, slash + 1));
  if (!dataDirectory().empty()) places.push_back(dataDirectory());
  for (const std::string& place : places) {
    std::string path = base::joinPath("", place, given);
    if (!tryOpen(path)) continue;
    if (mayNotChange(path)) textbase::setOwnCopy(textbase::activeTextbase(), ownCopy);
    return 0;
  }
  return failed();
}

const std::string& damagedTextbase() { return state.damaged; }

std::string aliasOf(std::string_view name) { return settingText(name); }

void dispatch(int c) {
  ReaderState& s = state.reader;
  switch (c) {
    case 0: return;
    case code::elevatorDrag: display::repaintFrameMarks(); return;
    case code::help: helpCommand(); return;
    case code::mainMenu: mainMenu(); return;
    case code::homeward: homeward(); return;
    case code::backtrack: backtrackCommand(); return;
    case code::showPrevious: showPrevious(); return;
    case code::showNext: showNext(); return;
    case code::previousMark:
    case code::nextMark: markStep(c); return;
    case code::follow: follow(c); return;
    case code::findFrames: findFramesCommand(); return;
    case code::showFrame: showFrame(); return;
    case code::fileMenu: fileMenu(); return;
    case code::renameHelp: renameHelp(); return;
    case code::openTextbase: openTextbaseCommand(); return;
    case code::closeTextbase: closeTextbaseCommand(); return;
    case code::writeFrame: writeFrame(); return;
    case code::printFrame: printFrame(); return;
    case code::directory: directoryCommand(); return;
    case code::redraw: {
      // Ctrl+F1 from the keyboard is also a refresh of the terminal; the redraw that every
      // frame shown queues only paints what changed.
      if (dialogs::keyTyped()) screen::repaintScreen();
      display::drawFrame();
      int row = 1, column = 1;
      int n = textbase::currentFrame();
      if (n >= 1 && textbase::frameOpen(n) && base::isList(textbase::frameHandle(n).textList)) {
        const base::ListView& v = base::listView(textbase::frameHandle(n).textList);
        row = v.row;
        column = v.column;
      }
      setCursor(-1, row, column);
      return;
    }
    case code::optionsMenu: optionsMenu(); return;
    case code::followAtMouse: follow(c); return;
    case code::marksMenu: marksMenu(); return;
    case code::relayout:
      display::openLayout();
      // Ctrl+F5 from the keyboard shows the frame in the new layout; queued, it is always
      // followed by the redraw.
      if (dialogs::keyTyped()) dialogs::pushCommand("~cF1~");
      return;
    case code::markAtMouse: markAtMouse(); return;
    case code::hilites: {
      bool& shown = display::displayPrefs().showHilites;
      shown = !shown;
      dialogs::pushCommand("~cF1~");
      return;
    }
    case code::toggleScreen: toggleScreen(); return;
    case code::quit:
      // Quit saves or asks exactly as leaving the frame does; staying keeps the program running.
      if (leaveFrame(textbase::displayFrame())) s.quit = true;
      else dialogs::pushCommand("~cF1~");
      return;
    case code::goMenu: goMenu(); return;
    case code::recall: recallCommand(); return;
    case code::findHilite: findHilite(); return;
    case code::memory: memoryBox(); return;
    case code::counts: countsBox(); return;
    case code::pushFrame: pushFrameCommand(); return;
    case code::popFrame: popFrameCommand(); return;
    case code::markCommand: markCommand(); return;
    case code::refresh:
      screen::repaintScreen();
      dialogs::pushCommand("~cF5~~cF1~");
      return;
    default: break;
  }
  if (letterKey(c)) return;
  // Characters and other keys reach the frame text only when they move or edit in it.
  bool textKey = (c >= 1 && c < screen::keyF1 && c != code::elevatorDrag) || c == screen::keyCtrlF7 ||
                 c == screen::keyCtrlF9;
  if (textKey && dialogs::keyFlags().textKey) display::frameKeystroke(static_cast<uint8_t>(c));
}

void runReader(int argc, const char* const* argv) {
  base::startModules(beforeTheScreen);
  base::setPartOwner(0);
  std::printf("\nQuillon Reader %s\n%s\n", std::string(versionText).c_str(), bannerLine);
  std::fflush(stdout);
  const char* noPause = std::getenv("QUILLON_NO_PAUSE");
  if (noPause == nullptr || *noPause == '\0') platform::sleepMillis(1000);
  base::setProgramArguments(argc, argv);
  base::parseCommandLine("");
  // A cut command line would name another textbase or another first frame without a word.
  if (base::commandLineCut()) base::fail(403, "Command line longer than 128 characters");
  base::startModules(theScreen);
  dialogs::setScreenReady(true);
  installUiHooks();
  dialogs::setRedrawHook(redrawElevatorText);
  if (base::hasSwitch('V')) store::setVersionCheck(false);
  tasks::createTask(1500, store::serverTask);
  tasks::createTask(1500, textbase::findEvaluatorTask);

  base::startModules(theReader);
  if (base::hasSwitch('E')) screen::toggleWideMode();
  screen::setMouseColumns(1, screen::screenColumns());
  screen::setMouseRows(1, screen::screenRows());
  if (!screen::noMouse()) screen::setTextCursor(0, 0xFFFF, preferences().cursorMask);
  applyDisplayPreferences();
  display::computeLayout();

  openHome();
  openRoot();
  firstFrame();
  commandLoop();
  shutdown();
}

}  // namespace reader
