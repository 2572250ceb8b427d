// Menus and file commands. A menu never acts itself: its choice queues the key label of the
// command it names, so every command has one implementation whether it is reached by key,
// menu or mouse; a function key pressed in a menu is queued as it is and runs as if the menu
// had not been open. The file commands take their argument from the type-ahead queue when a
// carriage return waits there, so that queued labels can carry file names.
#include <algorithm>

#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "dialogs/boxes.h"
#include "dialogs/input.h"
#include "display/layout.h"
#include "display/marks.h"
#include "display/names.h"
#include "display/prefs.h"
#include "platform/printer.h"
#include "reader/preferences.h"
#include "reader/reader.h"
#include "reader/ui.h"
#include "screen/keycodes.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "store/protocol.h"
#include "textbase/codeblocks.h"
#include "textbase/frames.h"
#include "textbase/history.h"
#include "textbase/settings.h"

namespace reader {

namespace {

// The result is the number written before an item's colon or, in a list without numbers, the
// item's position counted from 1; the label tables below are indexed by it.
int menuAt(std::string_view items) {
  const ReaderState& s = readerState();
  return dialogs::popupMenu(s.cursorRow, s.cursorColumn, preferences().menuColor, items);
}

// A function key that closed the menu runs as if the menu had never been open.
bool queuedKey(int choice) {
  // Codes from keyF1 up are keys, so item numbers must stay below it. The key is queued as one raw
  // byte, while the menus queue their own choices as labels between tildes.
  if (choice < screen::keyF1) return false;
  dialogs::pushCommand(std::string(1, static_cast<char>(choice)));
  return true;
}


// Callers append a pattern such as *.* straight to this, so the result has to end where a file
// name can begin.
std::string currentDirectory() { return base::currentDrive() + base::directoryOf(""); }

bool isEga() {
  // The same test decides whether the options menu offers the toggle and whether toggleScreen
  // acts, so a key pressed on another display does nothing.
  int kind = screen::displayKind();
  return kind >= 5 && kind <= 8;
}

}  // namespace

void mainMenu() {
  // Oops gives 0, which none of the tests below matches, so the menu closes and nothing is queued.
  int choice = menuAt("|0:Oops|2:Options... cF2|3:File...    sF2|4:Go...      aF2");
  if (queuedKey(choice)) return;
  if (choice == 2) dialogs::pushCommand("~cF2~");
  if (choice == 3) dialogs::pushCommand("~sF2~");
  if (choice == 4) dialogs::pushCommand("~aF2~");
}

void optionsMenu() {
  std::string items = "|00:Oops";
  items += display::displayPrefs().showHilites ? "|1:Hide Hilites   cF8" : "|1:Show Hilites   cF8";
  // The numbers are written out so that this optional item shifts nothing: Marks is 4 with or
  // without it, and one label table serves both forms of the menu.
  if (isEga()) items += "|3:Toggle Screen cF10";
  // The commands that have only Ctrl and Alt function keys, which the Linux console cannot
  // send: with these every command is reached from F2.
  items += "|4:Marks...       cF4|5:Refresh       aF12|6:Memory         aF5|7:Counts         aF6";
  int choice = menuAt(items);
  if (queuedKey(choice)) return;
  static const char* const labels[8] = {nullptr, "~cF8~", nullptr, "~cF10~", "~cF4~", "~aF12~", "~aF5~", "~aF6~"};
  if (choice >= 1 && choice <= 7 && labels[choice] != nullptr) dialogs::pushCommand(labels[choice]);
}

void fileMenu() {
  int choice = menuAt(
      "|0:Oops|1:Write Frame...    sF8|2:Print Frame       sF9|3:Directory...     sF10|5:Open Textbase...  sF5"
      "|6:Close Textbase    sF6|7:Rename Help...    sF4");
  if (queuedKey(choice)) return;
  // The slot is the item's number: choice 5 queues sF5. Number 4 has no item, so its slot is
  // empty; the range test protects the index and the null test covers such gaps.
  static const char* const labels[8] = {nullptr, "~sF8~", "~sF9~", "~sF10~", nullptr, "~sF5~", "~sF6~", "~sF4~"};
  if (choice >= 1 && choice <= 7 && labels[choice] != nullptr) dialogs::pushCommand(labels[choice]);
}

void goMenu() {
  // These items carry no numbers, so the table follows their positions: Oops is 1, Backtrack 2
  // (kF4), Search Text 11 (s), the blank item 12 and Quit 13. An item added or moved here must
  // move its label too.
  int choice = menuAt(
      "|Oops|Backtrack        F4|Homeward         F3|Show Previous    F5|Show Next        F6|Push Frame      aF7"
      "|Pop Frame       aF8|Recall...       aF3|Find Frames...  F10|Find Hilite...  aF4|Search Text...    s"
      "||Quit Quillon    aF1");
  if (queuedKey(choice)) return;
  static const char* const labels[14] = {nullptr, nullptr, "~kF4~", "~kF3~", "~kF5~", "~kF6~", "~aF7~",
                                         "~aF8~", "~aF3~", "~kF10~", "~aF4~", "s", nullptr, "~aF1~"};
  if (choice >= 1 && choice <= 13 && labels[choice] != nullptr) dialogs::pushCommand(labels[choice]);
}

void marksMenu() {
  int choice = menuAt("|Oops|Make Block|Make Button|Make Hilite|Make XRef|Delete Mark");
  if (queuedKey(choice)) return;
  switch (choice) {
    case 1: setBlock(0, 0, 0, 0); break;
    // The letter after the label stays in the queue as the next key, and markCommand reads it as
    // the kind of mark to make.
    case 3: dialogs::pushCommand("~aF9~B"); break;
    case 4: dialogs::pushCommand("~aF9~H"); break;
    case 5: dialogs::pushCommand("~aF9~R"); break;
    case 6: dialogs::pushCommand("~aF9~D"); break;
    default: break;
  }
}

// Takes the topic from the text under the cursor, or else from the window's name, and tries the
// textbases of the help list in order. The first one that has a frame for the topic is shown; when
// none has, the find list is back as it was.
void helpCommand() {
  ReaderState& s = readerState();
  if (s.lastWasMouse) {
    setCursor(s.mouseWindow, s.mouseRow, s.mouseColumn);
  } else {
    // From the keyboard the topic is where the text cursor stands.
    int row = 1, column = 1, list = shownTextList();
    if (list != 0) {
      row = base::listView(list).row;
      column = base::listView(list).column;
    }
    setCursor(display::areaWindow(display::textArea), row, column);
  }
  if (preferences().helpList.empty()) return;
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  if (textbase::validTextbase(tb)) {
    textbase::TextbaseRecord& r = textbase::textbaseRecord(tb);
    // The reader's place has to be stored before the loop, since a successful open makes the help
    // textbase the active one.
    r.secondFrame = s.current;
    r.line = static_cast<int16_t>(s.cursorLine);
    r.column = static_cast<int16_t>(s.cursorColumn);
  }
  int textWindow = display::areaWindow(display::textArea);
  int w = s.cursorWindow;
  // A window numbered above the text window counts as the text window, so the topic is still
  // looked up in the frame's text.
  if (textWindow > 0 && w > textWindow) w = textWindow;
  std::string topic;
  int list = shownTextList();
  if (w == textWindow && textWindow > 0 && list != 0) {
    int line = s.cursorLine, column = s.cursorColumn, endLine = noLimit, endColumn = noLimit;
    topic = display::nameAt(list, line, column, endLine, endColumn);
  }
  if (topic.empty()) topic = display::windowName(w);
  if (topic.empty()) return;
  int names = base::fieldCount(preferences().helpList);
  for (int i = 1; i <= names; ++i) {
    std::string name = base::field(preferences().helpList, i).substr(0, 64);
    if (name.empty()) continue;
    // Each attempt is paired with a backtrack on failure, so a help textbase that does not open or
    // lacks the topic leaves no extra entry in the history for the next attempt.
    textbase::remember();
    if (openNamedTextbase(name) != 0) {
      textbase::backtrack();
      continue;
    }
    textbase::newFindList();
    textbase::findFrames(textbase::activeTextbase(), textbase::keyReference, topic);
    saySearchFailed(textbase::lastError());
    // The textbase was opened only for this search, so it is closed again before the find list is
    // taken back.
    if (textbase::findCount() == 0) {
      textbase::closeTextbase();
      textbase::backtrack();
      continue;
    }
    // With this set, showFrame records the frame as the current one even when its qualifier is -1.
    s.freshTextbase = true;
    showFirstFound();
    return;
  }
}

void renameHelp() {
  std::string text;
  if (!scriptedArgument(text, 255)) {
    text = preferences().helpList;
    if (!entryDialog("", "Enter helpBase list. Separate with a space", text)) return;
  }
  base::trimBlanks(text);
  // An empty answer keeps the old list, so help cannot be switched off from here.
  if (!text.empty()) preferences().helpList = text;
}

void writeFrame() {
  std::string name;
  if (!scriptedArgument(name, 64)) {
    name = currentDirectory() + "*.*";
    if (!entryDialog("Write frame to file", "", name)) return;
  }
  base::trimBlanks(name);
  // A pattern, which the form offers by default, leads to the file dialog; a plain name skips it.
  if (base::hasWildcards(name)) {
    std::string picked;
    if (!fileDialog("Write frame to file", name, picked)) return;
    name = picked;
  }
  // The cut comes before the test for an existing file, so the name that is tested is the very
  // name that is written.
  name = name.substr(0, 64);
  if (name.empty()) return;
  bool append = false;
  if (base::fileExists(name)) {
    int answer = dialogs::askAnswer(name + " exists.", "|Append?|Replace?|Cancel?");
    // Only 1 (append) and 2 (replace) go on; every other answer leaves the existing file
    // untouched.
    if (answer != 1 && answer != 2) return;
    append = answer == 1;
  }
  base::TextFile f;
  if (append) {
    base::appendText(f, name);
  } else {
    base::createText(f, name);
  }
  if (base::fileStatus() != 0) return;
  for (const std::string& line : frameText(shownTextList())) base::writeLine(f, line);
  base::closeText(f);
}

// Copies the lines out by walking the list's own cursor. The push and call before the walk are
// undone in reverse order after it, so the reader's position in the frame survives. No list gives
// no lines.
std::vector<std::string> frameText(int list) {
  std::vector<std::string> lines;
  if (list == 0 || !base::isList(list)) return lines;
  base::pushList();
  base::activeList(list);
  base::callLine(base::whichLine());
  base::headLine();
  for (int i = 1; i <= base::nrLines(); ++i) {
    lines.emplace_back(base::lineText());
    base::nextLine();
  }
  base::retLine();
  base::popList();
  // The empty line that closes every text is not part of it.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string printedText(int list) {
  std::string out;
  int number = 0;
  for (const std::string& line : frameText(list)) {
    if (++number % 55 == 0) out += "\f\n";
    out += "     " + line + "\n";
  }
  return out + "\f\n";
}

void printFrame() {
  for (;;) {
    // printText is tried only when the printer reports ready, and a failure of either leads to the
    // same question. Retry builds the text afresh.
    if (platform::printerReady() && platform::printText(printedText(shownTextList()))) return;
    if (dialogs::askAnswer("Printer not available", "|Retry|Continue") != 1) return;
  }
}

void directoryCommand() {
  std::string pattern;
  if (!scriptedArgument(pattern, 64)) pattern = currentDirectory() + "*.*";
  std::string picked;
  fileDialog("Show Directory", pattern, picked);
}

void openTextbaseCommand() {
  ReaderState& s = readerState();
  std::string name, frame;
  if (!scriptedArgument(name, 255)) {
    // The record holds both answers between bars: field 1 starts as the pattern, field 2, the
    // frame name, starts empty. A scripted call fills the textbase name alone.
    std::string record = "|" + currentDirectory() + "*.qtb|";
    if (!entryForm("Open Textbase", "|Textbase Name|Frame Name", record)) return;
    name = base::field(record, 1);
    frame = base::field(record, 2).substr(0, 40);
  }
  base::trimBlanks(name);
  base::trimBlanks(frame);
  if (base::hasWildcards(name)) {
    std::string picked;
    if (!fileDialog("Open Textbase", name, picked)) return;
    name = picked;
  }
  // The alias is looked up after the dialogs, so a typed, picked or scripted name may be one.
  std::string alias = aliasOf(name);
  if (!alias.empty()) name = alias;
  if (name.empty()) return;
  textbase::remember();
  if (int result = openNamed(name); result != 0) {
    bool damaged = !damagedTextbase().empty();
    // Damage is reported ahead of the other causes, even when the result is notImported.
    dialogs::askAnswer(damaged               ? damagedText(damagedTextbase())
                       : result == notImported ? importProblem()
                                               : "Could not open " + name,
                       "|Continue");
    textbase::backtrack();
    return;
  }
  s.freshTextbase = true;
  // When typedAhead reports true, the find list is taken back and no frame is queued, but the
  // textbase just opened is not closed here.
  if (dialogs::typedAhead('\0', 0)) {
    textbase::backtrack();
    return;
  }
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  textbase::newFindList();
  if (!frame.empty()) textbase::findFrames(tb, textbase::keyReference, frame);
  // Without a frame name, or when it names nothing, the textbase's first frame.
  if (textbase::findCount() == 0) addFirstFrame(tb);
  showFirstFound();
}

void closeTextbaseCommand() {
  textbase::TextbaseHandle tb = textbase::activeTextbase();
  // The home textbase and the last one open are never closed by this command.
  if (tb == readerState().home || textbase::textbaseCount() <= 1 || !textbase::validTextbase(tb)) return;
  textbase::freeCodeBlocks(tb);
  // Nothing is closed yet: the level's history is dropped, the queued F4 backtracks to what
  // remains, and showFrame then closes the textbases above the level kept.
  textbase::forgetLevel(textbase::textbaseLevel(tb));
  dialogs::pushCommand("~kF4~");
}

void markCommand() {
  int window = 0, row = 0, column = 0;
  int c = 0;
  while (c == 0) c = readCommand(window, row, column, false);
  if (c >= 'a' && c <= 'z') c -= 32;
  int list = shownTextList();
  // These stay zero when no text is shown, and E then passes setBlock the same zeros that clear
  // the block after a mark is made.
  int firstLine = 0, firstColumn = 0, lastLine = 0, lastColumn = 0;
  if (list != 0) {
    base::pushList();
    base::activeList(list);
    base::getRegion(firstLine, firstColumn, lastLine, lastColumn);
    base::popList();
  }
  switch (c) {
    case 'B': display::makeButton(); setBlock(0, 0, 0, 0); break;
    case 'H': display::makeHilite(); setBlock(0, 0, 0, 0); break;
    case 'R': display::makeXRef(); setBlock(0, 0, 0, 0); break;
    case 'D': display::deleteMarks(firstLine, firstColumn); break;
    case 'E': setBlock(firstLine, firstColumn, lastLine, lastColumn); break;
    default: break;
  }
  // A mark's save or index key may have found the files replaced and opened the new ones.
  forgetReplacedAddresses();
  redrawText();
}

void markAtMouse() {
  const ReaderState& s = readerState();
  // The order matters: sweepBlock runs only when marks are wanted and a mouse is present. If any
  // of the three fails, the click is handled by follow at the cursor already set.
  if (!preferences().makeMarks || screen::noMouse() || !display::sweepBlock(s.mouseRow, s.mouseColumn)) {
    follow(code::markAtMouse);
  }
}

void toggleScreen() {
  if (!isEga()) return;
  screen::toggleWideMode();
  // The layout and the mouse limits depend on the screen's size, so they are worked out after the
  // switch.
  display::computeLayout();
  screen::setMouseColumns(1, screen::screenColumns());
  screen::setMouseRows(1, screen::screenRows());
  dialogs::pushCommand("~cF5~~cF1~");
}

void memoryBox() {
  std::string text = base::hexText(static_cast<int32_t>(base::largestFreeBlock()), 8) + ":" +
                     base::hexText(static_cast<int32_t>(base::largestFreeBlock()), 8);
  dialogs::askAnswer(text, "/ok");
}

void countsBox() {
  // Three counts with their letters, for example 3w:12l:2f for windows, lists and open frames.
  std::string text = std::to_string(screen::windowCount()) + "w:" + std::to_string(base::listsInUse()) + "l:" +
                     std::to_string(textbase::countOpenFrames()) + "f";
  dialogs::askAnswer(text, "/ok");
}

void recallCommand() {
  if (textbase::recall()) dialogs::pushCommand("~sF1~");
}

// Moves the selection without touching the screen. Rows and top count from 1, column is 0 or 1,
// and a key not named here cancels.
RecallKey recallStep(int code, int lines, int height, RecallCursor& at) {
  lines = std::max(lines, 1);
  height = std::max(height, 1);
  switch (code) {
    case screen::keyLineUp: at.row = std::max(at.row - 1, 1); break;
    case screen::keyLineDown: at.row = std::min(at.row + 1, lines); break;
    case screen::keyPageUp: at.row = 1; break;
    case screen::keyPageDown:
      // The last page is the last height lines: the window shows them all, the selection on
      // the first of them.
      at.row = std::max(lines - height + 1, 1);
      at.top = at.row;
      break;
    case screen::keyLeft:
    case screen::keyRight: at.column = at.column == 0 ? 1 : 0; break;
    case screen::keyEnter: return RecallKey::chosen;
    default: return RecallKey::cancelled;
  }
  // Scrolls just enough to keep the row in view: with height 10 and top 1, moving to row 11 makes
  // top 2.
  if (at.row < at.top) at.top = at.row;
  if (at.row >= at.top + height) at.top = at.row - height + 1;
  return RecallKey::moved;
}

bool pickRecall(const std::vector<std::string>& menu, int& row, int& column) {
  if (menu.empty()) return false;
  int lines = static_cast<int>(menu.size());
  int width = std::min(84, screen::usableColumns());
  int height = std::min(lines, std::max(1, screen::screenRows() - 4)) + 2;
  int attr = preferences().menuColor;
  // Swaps the two halves of the colour byte for the selected cell: 0x17 becomes 0x71.
  int reverse = ((attr & 0x0F) << 4) | ((attr >> 4) & 0x0F);
  screen::pushWindow();
  screen::openWindow(0, 0, height, width, attr, attr, 2);
  screen::borderText(screen::topEdge, screen::justifyCentre, "Choose frame to recall");
  screen::setWindowCursor(0);
  int inner = height - 2;
  // At the full width of 84 a cell is 41 characters, the length at which each menu line is split.
  // On 80 columns it is 39, and the last two characters of a full entry are cut.
  int cell = std::max(1, (width - 2) / 2);
  RecallCursor at;
  auto draw = [&]() {
    screen::clearWindow();
    for (int r = 0; r < inner && at.top + r <= lines; ++r) {
      const std::string& line = menu[static_cast<std::size_t>(at.top + r - 1)];
      for (int c = 0; c < 2; ++c) {
        std::string text = c == 0 ? line.substr(0, 41) : (line.size() > 41 ? line.substr(41) : std::string());
        text.resize(static_cast<std::size_t>(cell), ' ');
        screen::gotoXY(r + 1, 1 + c * cell);
        bool selected = at.top + r == at.row && c == at.column;
        screen::setWindowAttr(selected ? reverse : attr);
        screen::writeWindowText(text);
      }
    }
    screen::setWindowAttr(attr);
  };
  RecallKey step = RecallKey::moved;
  while (step == RecallKey::moved) {
    draw();
    step = recallStep(dialogs::readKey(), lines, inner, at);
  }
  // Both are set on a cancel too, so the caller must look at the result before using them.
  row = at.row;
  column = at.column;
  screen::removeWindow();
  screen::popWindow();
  return step == RecallKey::chosen;
}

}  // namespace reader
