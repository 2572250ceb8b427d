// The reader: start-up, the command loop and its commands. Every keystroke, click, menu
// choice and continuation of a command arrives as one 8-bit command code from the type-ahead
// queue; a command does one step and queues key labels for the rest ("~sF1~" shows the find
// list's current frame). Only Show Frame loads and shows a frame, so every navigation command
// prepares the find list and queues "~sF1~".
//
// The reader's state is one record for the program's life; the commands below read and
// change it, the frame manager's find list and history, and the display.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keycodes.h"
#include "store/address.h"
#include "textbase/bases.h"
#include "textbase/history.h"

namespace reader {

inline constexpr std::string_view versionText = "1.904";
inline constexpr int pushSlots = 8;
inline constexpr int pushKept = 7;        // the push stack keeps the 7 newest
inline constexpr int16_t keepAll = 0x7FFF;
inline constexpr int noLimit = 32767;     // nameAt without an end limit

// Command codes: the keys of screen/keycodes.h, named by what the reader does with them.
namespace code {
inline constexpr int help = screen::keyF1, mainMenu = screen::keyF2, homeward = screen::keyF3;
inline constexpr int backtrack = screen::keyF4, showPrevious = screen::keyF5, showNext = screen::keyF6;
inline constexpr int previousMark = screen::keyF7, nextMark = screen::keyF8, follow = screen::keyF9;
inline constexpr int findFrames = screen::keyF10;
inline constexpr int showFrame = screen::keyShiftF1, fileMenu = screen::keyShiftF2, renameHelp = screen::keyShiftF4;
inline constexpr int openTextbase = screen::keyShiftF5, closeTextbase = screen::keyShiftF6;
inline constexpr int writeFrame = screen::keyShiftF8, printFrame = screen::keyShiftF9;
inline constexpr int directory = screen::keyShiftF10;
inline constexpr int redraw = screen::keyCtrlF1, optionsMenu = screen::keyCtrlF2;
inline constexpr int followAtMouse = screen::keyCtrlF3, marksMenu = screen::keyCtrlF4;
inline constexpr int relayout = screen::keyCtrlF5, markAtMouse = screen::keyCtrlF6, hilites = screen::keyCtrlF8;
inline constexpr int toggleScreen = screen::keyCtrlF10;
inline constexpr int quit = screen::keyAltF1, goMenu = screen::keyAltF2, recall = screen::keyAltF3;
inline constexpr int findHilite = screen::keyAltF4, memory = screen::keyAltF5, counts = screen::keyAltF6;
inline constexpr int pushFrame = screen::keyAltF7, popFrame = screen::keyAltF8, markCommand = screen::keyAltF9;
inline constexpr int refresh = screen::keyAltF12;  // also what a key label that cannot be read gives
// Codes that no key of the reader's table commands: a drag of the elevator's thumb, and the
// text keys a click on a window of no area gives (left button, right button).
inline constexpr int elevatorDrag = screen::keyElevatorDrag;
inline constexpr int otherWindowLeft = screen::keyCtrlPadPlus, otherWindowRight = screen::keyAltPadPlus;
}  // namespace code

// The reader state.
struct ReaderState {
  bool quit = false;                       // set by Quit: the loop ends after this command
  textbase::TextbaseHandle home = 0;       // the textbase opened from homeBase (0 = none)
  int cursorWindow = 0;                    // window handle of the cursor
  int cursorLine = 1;                      // frame text line of the cursor
  int cursorRow = 1;                       // row inside the window
  int cursorColumn = 1;
  int backLine = 0;                        // the same place in the background text
  int backColumn = 0;
  int mouseWindow = 0;                     // where the last mouse event was
  int mouseRow = 0;
  int mouseColumn = 0;
  int keepLevel = keepAll;                 // deepest nesting level the next Show Frame keeps
  std::array<textbase::FindEntry, pushSlots> pushed{};  // the push ring
  int pushCount = 0;                       // 0 to 7
  int pushNext = 0;                        // slot the next push goes to, 0 to 7
  bool freshTextbase = false;              // a textbase was just opened
  store::FrameAddress current;          // address of the frame being shown
  bool lastWasMouse = false;               // the last event read was a click
  bool rowMessage = false;                 // a message stands on the command row until the
                                           //   next command
};

// Reader initialisation (start-up step 10 without the screen work); reset for tests.
void initReader();
void resetReader();
ReaderState& readerState();

// The whole program: start-up, first frame, loop, shutdown. Never returns.
[[noreturn]] void runReader(int argc, const char* const* argv);

// Opens a textbase by name. A path is opened as given. A bare name is looked for in the
// current directory, then in the user's own folder (platform::userDataDirectory), then beside
// the program, then in the data directory. A textbase of the data directory, which every user
// of the program shares, or one whose files the user cannot write, is changed in the user's
// own copy (textbase::setOwnCopy), made in their folder at the first change and found first
// from then on. The frame manager's result (0 success).
int openNamedTextbase(std::string_view name);
// The path of the damaged textbase that the last openNamedTextbase met (it answered
// store::resDamaged), or "".
const std::string& damagedTextbase();
// The alias of a textbase name: the setting of that key, or empty.
std::string aliasOf(std::string_view name);
// Where the installed program's data lives (homeBase, the guide and help textbases):
// $QUILLON_DATA_DIR, else ../share/quillon from the program's own directory when that exists,
// else the data directory the build was configured with.
std::string dataDirectory();

// One pass of the command loop's dispatch.
void dispatch(int code);

// Command codes (codes.cpp).
int readCommand(int& window, int& row, int& column, bool idle);
int translateClick(int buttons, int window);
void setCursor(int window, int row, int column);

// What translateClick looks at, so that the click table can be tested on its own.
struct ClickAreas {
  int backtrack = -1, homeward = -1, name = -1, previous = -1, next = -1;  // -1: disabled
  int text = -1, back = -1, command = -1;
  bool lineBefore = false;  // the find list has a line before the current one
  bool lineAfter = false;   // ... after it
};
int clickCode(int buttons, int window, const ClickAreas& areas);

// Navigation commands (navigation.cpp).
void showFrame();
void showPrevious();
void showNext();
void backtrackCommand();
void homeward();
void follow(int code);
void markStep(int code);
void findFramesCommand();
void findHilite();
void pushFrameCommand();
void popFrameCommand();

// Shared by the commands: an entry for a textbase's first frame appended to the find list;
// telling the user that a search found more frames than the find list holds; telling the
// user why a search failed, from the frame manager's error after it (a broken index says
// "Textbase is damaged: run qlbase check"; 0 tells nothing), true when told; going to the
// find list's first entry (after telling that) and queueing Show Frame; the lines of a
// frame's text without the empty line that closes it.
void addFirstFrame(textbase::TextbaseHandle tb);
void sayWhatIsNotListed();
bool saySearchFailed(int error);
void showFirstFound();
std::vector<std::string> frameText(int list);

// The scripted argument: true and the text up to the queued carriage return when one waits.
bool scriptedArgument(std::string& text, std::size_t limit);

// Tells the user something that needs no answer ("Nothing found for apple") on the command
// row, where it stays until the next command; without a command row, in a box that a key
// closes, unless commands are queued (a script goes on without waiting for a key).
void sayBriefly(std::string_view text);

// The letter keys of the command loop (letters.cpp), on characters the command table leaves
// free: q Quit, / find in the frame, n find again, ? Help, space and b a page down and up,
// j and k a line down and up, g and G the first and the last line. Each does what its
// function key or editor key does; s is Search Text. Runs the letter key c; false when c is
// none. Only the command loop calls this: dialogs, menus and line editors read their keys
// themselves, so a letter typed there is text.
bool letterKey(int c);

// Search Text (search.cpp): the frames whose words answer a query of the full-text index.
// Sets up the module and makes followSave the frame manager's saved hook; reset closes the
// indexes (tests).
void initSearchText();
void resetSearchText();
// After a textbase was opened: its index is to be looked at once the command loop has been
// idle for a while, so that the frame it was opened for does not wait for SQLite.
void noticeSearchIndex(textbase::TextbaseHandle h);
// True when a textbase opened has its index still to be looked at.
bool searchIndexesWaiting();
// The indexes of the textbases opened since the last look: each one missing or out of step is
// made again, with a message while qlbase works (tried once a run; when it cannot be made, a
// search says why), and one in step has its documents read, so that the first search is as
// quick as the next. A textbase closed since is left alone.
void lookAtWaitingIndexes();
// Key s and the Go menu: a query from the queue (scripted) or the entry dialog "Search Text",
// run in the active textbase.
void searchTextCommand();
// Find Frames with a "?" at its start or after a blank: the text after it is a query, and the
// frames found are those that say it, among the frames the expression before it finds (when
// there is one). False, nothing done, for a text without such a "?".
bool findFramesWithText(const std::string& text);
// Show Frame, with the entry being shown: the words of the search that made the find list
// are found in the frame and shown; an entry without a place of its own yet gets the first.
void showFoundWords(textbase::FindEntry& entry);
// The frame manager's saved hook: the frame's row of its textbase's index follows the save.
void followSave(int n);

// Menus and file commands (menus.cpp).
void mainMenu();
void optionsMenu();
void fileMenu();
void goMenu();
void marksMenu();
void helpCommand();
void renameHelp();
void writeFrame();
void printFrame();
void directoryCommand();
void openTextbaseCommand();
void closeTextbaseCommand();
void markCommand();
void markAtMouse();
void toggleScreen();
void memoryBox();
void countsBox();
void recallCommand();

// The recall window (the frame manager's recall picker): the menu's lines in two columns under
// the heading "Choose frame to recall", the selected cell highlighted. Answers the chosen cell
// (row from 1, column 0 left or 1 right), or false when the user cancelled.
bool pickRecall(const std::vector<std::string>& menu, int& row, int& column);
// The window's keys, on the selected cell and the first line shown, for a menu of lines in a
// window that shows height of them: Up and Down move a line, PgUp goes to the first line, PgDn
// to the last page (its first line, the page shown whole), Left and Right to the other column
// (wrapping); Enter chooses; any other code cancels. The selected line is always shown.
enum class RecallKey { moved, chosen, cancelled };
struct RecallCursor {
  int row = 1;     // the selected line, from 1
  int column = 0;  // 0 the left cell, 1 the right
  int top = 1;     // the first line the window shows
};
RecallKey recallStep(int code, int lines, int height, RecallCursor& at);

// The lines a printed frame gives (five spaces before each text line, a form feed line before
// every 55th line and after the last), for the printer and its tests.
std::string printedText(int list);

// Documents (documents.cpp). What the command line or Open Textbase names is a document, an
// info manual, Markdown or text file, when it is a regular file that is not one of a
// textbase's own files (NAME.qtb, .ndx, .fts, .lck, .qsw, .imp) and no textbase of that very
// name (the word + ".qtb") stands beside it; a bare name that no textbase has is an info
// manual's when one is found as info finds it: in each folder of INFOPATH (an empty entry
// stands for /usr/local/share/info and /usr/share/info, which are also the folders without
// INFOPATH), NAME.info, NAME.info.gz, NAME-info, NAME-info.gz, NAME.inf, NAME.inf.gz, NAME,
// NAME.gz, then the same for the name in lower case.
//
// A document is read through a textbase of its own in userDataDirectory() + "/imported",
// imported on first use and again whenever the file has changed, the user's marks carried
// over (qlbase/imported.h); a box says "Importing FILE" while that runs.
inline constexpr int notImported = -1;  // openDocument: the document could not be imported
bool namesDocument(std::string_view word);
// The info manual a bare name stands for, or "".
std::string infoManual(std::string_view name);
// Imports the document at path when its textbase is missing or out of step (not while that
// textbase is open in this program), then opens the textbase. The frame manager's result of
// the open, or notImported (importProblem() says why) when there is no textbase to open. An
// import again that fails, or that could not place some of the user's marks, is said in a
// box and the textbase opened is the earlier one.
int openDocument(const std::string& path);
const std::string& importProblem();
// Opens what name names: a document, a textbase (openNamedTextbase), or an info manual by
// its name.
int openNamed(std::string_view name);
// openNamed of a name known not to name a document.
int openTextbaseOrManual(std::string_view name);

// Leaving a frame (saving.cpp). Saves the frame of handle n, as leaving it does, before Show
// Frame replaces it or Quit ends the program. When the save fails, or the frame changed in the
// textbase since it was read, the user is told and chooses; false when the choice is to stay
// on the frame with its changes (Write Frame may be queued to write them to a file).
bool leaveFrame(int n);
// After a save or an index key that found the textbase's files replaced by another program
// (textbase::takeReopened): the addresses the reader keeps of that textbase are void. Its
// pushed frames are not offered again; the current frame is where the change found it.
void forgetReplacedAddresses();
// The message for a textbase that cannot be opened because it is damaged.
std::string damagedText(std::string_view path);

}  // namespace reader
