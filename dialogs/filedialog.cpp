// File dialog. The dialog's state lives in one record for the time it is open; the three lists
// are line lists of the list manager, made when the dialog opens and removed before it
// returns, and the active list and window are those of the caller again afterwards. Every
// rebuild of the lists closes the seven windows and draws them afresh.
#include "dialogs/filedialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "dialogs/colours.h"
#include "dialogs/forms.h"
#include "dialogs/input.h"
#include "screen/keycodes.h"
#include "screen/screen.h"
#include "screen/windows.h"

namespace dialogs {

namespace {

constexpr int maxPath = 255;          // the name entry holds a whole POSIX path
constexpr const char* driveLine = "(one drive)";

enum Focus { focusName = 0, focusFiles = 1, focusDrives = 2, focusDirectories = 3 };
enum Result { browsing, accepted, cancelled, rebuild };

struct FileDialogState {
  bool open = false;          // a dialog is running
  std::string drive;          // drive text (always empty here)
  std::string directory;      // full directory path, ending with "/"
  std::string name;           // file name or pattern
  std::string pattern;        // the pattern the file list shows
  std::string caption;        // shown on the top border
  std::string savedDirectory; // the current directory when the dialog opened
  int files = 0;              // list handles
  int drives = 0;
  int directories = 0;
  Focus focus = focusName;    // the area keys go to
  bool typed = false;         // the name entry was edited since the lists were built
  Result result = browsing;
  int dialogWin = 0;          // window handles, 0 while closed
  int nameWin = 0;
  int filesWin = 0;
  int drivesWin = 0;
  int directoriesWin = 0;
  int okWin = 0;
  int cancelWin = 0;
  EditState entry;            // the name entry's editor
};

FileDialogState fd;

int listOf(Focus f) { return f == focusFiles ? fd.files : f == focusDrives ? fd.drives : fd.directories; }
int windowOf(Focus f) {
  switch (f) {
    case focusName: return fd.nameWin;
    case focusFiles: return fd.filesWin;
    case focusDrives: return fd.drivesWin;
    default: return fd.directoriesWin;
  }
}

void appendLine(int list, std::string_view s) {
  base::pushList();
  base::activeList(list);
  base::tailLine();
  base::newLine(s);
  base::tailLine();
  base::popList();
}

void fillList(int list, std::string pattern, bool filesOnly) {
  base::clearList(list);
  std::string info = std::move(pattern);
  std::vector<std::string> names;
  for (bool more = base::findFirstEntry(info, filesOnly); more; more = base::findNextEntry(info)) {
    std::string n = base::field(info, 1);
    if (n.empty() || n == ".") continue;
    if (names.size() >= static_cast<std::size_t>(base::maxListLines)) break;  // a list's limit
    names.push_back(filesOnly ? n : n + "/");
  }
  // The parent first, whatever order the names come in.
  std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n == "../"; });
  for (const std::string& n : names) appendLine(list, n);
  base::pushList();
  base::activeList(list);
  base::headLine();
  base::popList();
}

void buildLists() {
  fd.directory = base::directoryOf(fd.directory.empty() ? std::string() : fd.directory);
  fillList(fd.directories, fd.drive + fd.directory + "*", false);
  fillList(fd.files, fd.drive + fd.directory + fd.pattern, true);
}

int rowsOf(int win) { return std::max(1, screen::windowInfo(win).height - 2); }

// The current line kept in the middle of the window, as wide scroll margins would keep it.
void placeCursor(int list, int win) {
  base::pushList();
  base::activeList(list);
  const int rows = rowsOf(win), count = base::nrLines(), cur = std::max(1, base::whichLine());
  int top = std::max(1, cur - (rows - 1) / 2);
  top = std::min(top, std::max(1, count - rows + 1));
  base::listView(list).top = static_cast<int16_t>(top);
  base::popList();
}

void drawList(Focus f) {
  const int list = listOf(f), win = windowOf(f);
  if (win == 0) return;
  const screen::Window& w = screen::windowInfo(win);
  const int attr = dialogColours().dialog[2];
  const int reverse = screen::makeAttr(screen::background(attr), screen::foreground(attr));
  base::pushList();
  base::activeList(list);
  const int count = base::nrLines(), cur = base::whichLine(), top = base::topLine(), width = w.width - 2;
  for (int r = 1; r <= rowsOf(win); ++r) {
    int line = top + r - 1;
    std::string s;
    if (line <= count) {
      base::callLine(line);
      base::getLine(s);
      base::retLine();
    }
    s.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
    screen::writeText(w.top + r, w.left + 1, f == fd.focus && line == cur && line <= count ? reverse : attr, s);
  }
  base::popList();
  if (f == fd.focus) screen::showElevator(win, list);
}

void redrawFocused() {
  if (fd.focus != focusName) drawList(fd.focus);
}

void markFocus(Focus f, bool on) {
  const int win = windowOf(f);
  if (win == 0) return;
  const screen::Window& w = screen::windowInfo(win);
  screen::writeCell(w.top, w.left + 1, w.borderAttr, on ? 31 : 196);
}

std::string fullName() { return fd.drive + fd.directory + fd.name; }

void startEntry() {
  const DialogColours& dc = dialogColours();
  screen::pushWindow();
  screen::activeWindow(fd.nameWin);
  startEdit(fd.entry, fullName(), 1, 3, screen::interiorWidth() - 2, maxPath, dc.dialog[2], dc.dialog[2]);
  // The cursor at the end shows the name part of a long path; the entry stays fresh, so a name
  // typed at once replaces the path and keeps the directory.
  fd.entry.index = static_cast<int>(fd.entry.text.size()) + 1;
  showEdit(fd.entry);
  screen::popWindow();
}

void setFocus(Focus f) {
  markFocus(fd.focus, false);
  Focus old = fd.focus;
  fd.focus = f;
  markFocus(f, true);
  if (old != focusName) drawList(old);
  if (f != focusName) drawList(f);
}

void openWindows() {
  const DialogColours& dc = dialogColours();
  const int d3 = dc.dialog[2], d4 = dc.dialog[3];
  // The dialog's place on an 80 x 25 screen, moved up and left as far as a smaller screen
  // needs to hold it whole.
  const int y = std::clamp(3, 1, std::max(1, screen::usableRows() - 21 + 1));
  const int x = std::clamp(38, 1, std::max(1, screen::usableColumns() - 38 + 1));
  screen::openWindow(y, x, 21, 38, dc.dialog[0], dc.dialog[1], 4);
  fd.dialogWin = screen::whichWindow();
  screen::setWindowCursor(0);
  screen::borderText(screen::topEdge, screen::justifyRight, " " + fd.caption + " ");
  screen::openWindow(y + 1, x + 1, 3, 36, d3, d4, 2);
  fd.nameWin = screen::whichWindow();
  screen::gotoXY(1, 1);
  screen::writeWindowChar(16);
  auto listWindow = [&](int row, int col, int height, std::string_view title, int& win) {
    screen::openWindow(row, col, height, 18, d3, d4, 2);
    win = screen::whichWindow();
    screen::setWindowCursor(0);
    screen::setMargins(height - 3, height - 3);
    screen::borderText(screen::topEdge, screen::justifyRight, title);
  };
  listWindow(y + 4, x + 1, 16, "Files", fd.filesWin);
  listWindow(y + 4, x + 19, 5, "Drives", fd.drivesWin);
  listWindow(y + 9, x + 19, 8, "Directories", fd.directoriesWin);
  screen::openWindow(y + 17, x + 19, 3, 8, 0x70, 0x70, 2);
  fd.okWin = screen::whichWindow();
  screen::setWindowCursor(0);
  screen::gotoXY(1, 1);
  screen::writeWindowText("  OK");
  screen::openWindow(y + 17, x + 27, 3, 10, 0x70, 0x70, 2);
  fd.cancelWin = screen::whichWindow();
  screen::setWindowCursor(0);
  screen::gotoXY(1, 1);
  screen::writeWindowText(" CANCEL");
  for (Focus f : {focusFiles, focusDrives, focusDirectories}) {
    placeCursor(listOf(f), windowOf(f));
    drawList(f);
  }
  markFocus(fd.focus, true);
  startEntry();
}

void closeWindows() {
  for (int i = 0; i < 7; ++i) screen::removeWindow();
  fd.dialogWin = fd.nameWin = fd.filesWin = fd.drivesWin = fd.directoriesWin = fd.okWin = fd.cancelWin = 0;
}

// Enter in the name entry, or OK after typing.
void takeTyped() {
  std::string drive, dir, name = fd.entry.text;
  base::splitPath(drive, dir, name);
  if (!drive.empty()) fd.drive = drive;
  if (!dir.empty()) fd.directory = dir;
  fd.name = name;
  if (name == "*.*" || base::hasWildcards(name)) {
    fd.pattern = name;
    fd.result = rebuild;
  } else {
    fd.result = accepted;
  }
}

void chooseLine(Focus f) {
  base::pushList();
  base::activeList(listOf(f));
  std::string line;
  base::getLine(line);
  base::popList();
  if (f == focusDrives) {
    fd.drive = base::currentDrive();
    fd.directory = base::directoryOf("");
    fd.focus = focusFiles;
    fd.result = rebuild;
  } else if (f == focusDirectories) {
    if (line.empty()) return;
    fd.directory = base::directoryOf(fd.directory + line);
    fd.focus = focusFiles;
    fd.result = rebuild;
  } else {
    fd.name = line.empty() ? fd.pattern : line;
    fd.typed = false;
    setFocus(focusName);
    startEntry();
  }
}

void listKey(int key) {
  const int list = listOf(fd.focus), win = windowOf(fd.focus);
  base::pushList();
  base::activeList(list);
  const int rows = rowsOf(win), cur = std::max(1, base::whichLine());
  switch (key) {
    case screen::keyCtrlPageUp: base::headLine(); break;
    case screen::keyCtrlPageDown: base::tailLine(); break;
    case screen::keyLineUp: base::lastLine(); break;
    case screen::keyLineDown: base::nextLine(); break;
    case screen::keyPageUp: base::gotoLine(std::max(1, cur - rows)); break;
    case screen::keyPageDown: base::gotoLine(std::min(base::nrLines(), cur + rows)); break;
    default: break;
  }
  base::popList();
  placeCursor(list, win);
  drawList(fd.focus);
}

void clickList(Focus f, int row) {
  const int list = listOf(f);
  base::pushList();
  base::activeList(list);
  const int line = base::topLine() + row - 1;
  const bool onLine = row >= 1 && line <= base::nrLines();
  if (onLine) base::gotoLine(line);
  base::popList();
  if (!onLine) return;
  drawList(f);
  chooseLine(f);
}

void eventLoop() {
  while (fd.result == browsing) {
    const int win = windowOf(fd.focus);
    screen::activeWindow(win);
    if (fd.focus == focusName) {
      screen::setWindowCursor(1);
      showEdit(fd.entry);
    } else {
      screen::setWindowCursor(0);
      base::activeList(listOf(fd.focus));
    }
    Event ev = readEvent(fd.focus != focusName, false);
    const int k = ev.key;
    if (k == screen::keyEscape) {
      fd.result = cancelled;
    } else if (k == screen::keyTab || k == screen::keyAltRight) {  // Tab reads as the editor's ^I
      setFocus(static_cast<Focus>((fd.focus + 1) % 4));
    } else if (k == screen::keyShiftTab) {
      setFocus(static_cast<Focus>((fd.focus + 3) % 4));  // Shift+Tab goes back
    } else if (k < 0) {
      if (ev.window == fd.okWin) {
        if (fd.typed) takeTyped();
        else if (!base::hasWildcards(fd.name)) fd.result = accepted;
      } else if (ev.window == fd.cancelWin) {
        fd.result = cancelled;
      } else {
        for (Focus f : {focusName, focusFiles, focusDrives, focusDirectories}) {
          if (ev.window != windowOf(f)) continue;
          if (f != fd.focus) setFocus(f);
          else if (f == focusName) clickEdit(fd.entry, ev.col);
          else clickList(f, ev.row);
        }
      }
    } else if (fd.focus == focusName) {
      if (k == screen::keyEnter) takeTyped();
      else if (k > 0 && editKey(fd.entry, 'S', k)) fd.typed = true;
    } else if (k == screen::keyEnter) {
      chooseLine(fd.focus);  // the keyboard's way to choose what a click chooses
    } else if (k == screen::keyElevatorDrag) {
      drawList(fd.focus);
    } else if (k > 0) {
      listKey(k);
    }
  }
}

}  // namespace

void initFileDialog() { fd = FileDialogState{}; }
void resetFileDialog() { fd = FileDialogState{}; }

std::string fileDialog(std::string_view caption, std::string_view name) {
  fd = FileDialogState{};
  fd.open = true;
  fd.caption = std::string(caption.substr(0, 255));
  fd.savedDirectory = base::directoryOf("");
  const bool elevatorWas = screen::elevatorOn();
  const int cols = screen::screenColumns(), rows = screen::screenRows();
  std::vector<uint8_t> underElevator(static_cast<std::size_t>(rows) * 3 * 2);
  if (!elevatorWas) screen::readArea(1, cols - 2, rows, 3, underElevator);
  screen::setElevator(true);
  RedrawHook oldHook = setRedrawHook(redrawFocused);
  base::pushList();

  fd.name = std::string(name.substr(0, 255));
  base::splitPath(fd.drive, fd.directory, fd.name);
  fd.drive = base::currentDrive();
  fd.pattern = fd.name;
  base::newList();
  fd.files = base::whichList();
  base::newList();
  fd.drives = base::whichList();
  base::newList();
  fd.directories = base::whichList();
  int driveNumber = 0;
  const int driveCount = base::driveInfo(driveNumber);
  // DOS drive letters where there are several; here the file layer reports one drive.
  if (driveCount <= 1) {
    appendLine(fd.drives, driveLine);
  } else {
    for (int i = 0; i < std::min(driveCount + 1, 25); ++i) appendLine(fd.drives, std::string(1, static_cast<char>('A' + i)) + ":");
  }
  base::activeList(fd.drives);
  base::gotoLine(std::max(1, driveNumber));

  while (fd.result == browsing || fd.result == rebuild) {
    fd.result = browsing;
    if (base::hasWildcards(fd.name) || fd.name == "*.*") fd.pattern = fd.name;
    buildLists();
    openWindows();
    eventLoop();
    closeWindows();
    fd.typed = false;
  }
  std::string result = fd.result == accepted ? fullName().substr(0, 255) : std::string();

  base::removeList(fd.files);
  base::removeList(fd.drives);
  base::removeList(fd.directories);
  base::popList();
  setRedrawHook(oldHook);
  base::directoryOf(fd.savedDirectory);
  screen::setElevator(elevatorWas);
  if (!elevatorWas) screen::writeArea(1, cols - 2, rows, 3, underElevator);
  fd = FileDialogState{};
  return result;
}

std::string askFileName(std::string_view tmpl, std::string_view record, std::string_view title, int f,
                        int& lastKey) {
  std::string answer = askForm(tmpl, record, title, lastKey);
  if (lastKey == screen::keyEscape) return answer;
  std::string part = f > 0 ? base::field(answer, f) : answer;
  if (!base::hasWildcards(part)) return answer;
  std::string chosen = fileDialog(title, part);
  if (f > 0) base::setField(answer, f, chosen);
  else answer = chosen;
  return answer;
}

}  // namespace dialogs
