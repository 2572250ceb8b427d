// Catalog conversion. Owns the run's three line lists (the name list, the entry list and the
// file list), the name index that makes a repeated title cost one hash lookup, and the open
// catalog and frame files.
//
// Invariants: the name list holds one line per distinct frame name (compared upper-cased),
// INDEX and HELP first; the index holds the same names upper-cased with their counts. The
// counts are kept in the index while the run goes on and written into the name list once,
// just before it is sorted, so that a repeat never walks the list. The name list is never
// let grow past the list limit: a catalog with more names is read to its end for the count,
// and then stops with a message of its own.
//
// Both output files are written under a temporary name (NAME.inc~, NAME.stl~) and renamed into
// place only when the run is complete: a failed run leaves no half-written file behind, and the
// output of an earlier run as it was.
//
// What is written is what the builder takes: every name given out is remembered upper-cased
// (the contents frame's among them), and a repeat number whose name is taken already is
// skipped, here and in the contents; catalog lines are wrapped to frame text lines. The input
// is bounded by line and by file, so that a device or an endless pipe ends with a message.
//
// Catalog text is taken into the frame character set as it is read (a line that is UTF-8 as
// UTF-8, any other as PC bytes): typographic punctuation becomes ASCII, a character with no
// form there "?", counted per file and reported, never an error. Everything after that (names,
// wrapping, keywords) works on the bytes the frames will hold, and the frame source is
// written in UTF-8, so that the builder reads back exactly those bytes.
#include "quilmix/convert.h"

#include "base/charset.h"
#include "base/dates.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "base/switches.h"
#include "base/translate.h"
#include "platform/files.h"
#include "quilmix/modules.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quilmix {
namespace {

constexpr std::size_t shortString = 255;
constexpr std::string_view banner = "Quilmix 1.904 - Quillon Catalog File Conversion Program";
constexpr std::string_view standardInput = "INP";
constexpr std::string_view standardOutput = "OUT";
// The catalog named INP is read through the file layer like any other, so that its lines
// are cut and ended the same way.
constexpr std::string_view standardInputPath = "/dev/stdin";
constexpr std::string_view titleWord = "Title";
constexpr std::string_view keywordsWord = "Keywords";
constexpr std::size_t titleLabel = 9;
constexpr std::string_view referencePrefix = "#R 1 0 0 0 ";
constexpr std::string_view literalPrefix = "#T ";

constexpr const char* usageText[] = {
    "",
    "use: QUILMIX catFile stlFile ownerName selector",
    "",
    "where:",
    "",
    "CATFILE is name of the text file(s) containing the",
    "   catalog description entries. You can use wild-",
    "   cards. Use INP to read from the standard input.",
    "",
    "STLFILE is the name of the STL file to receive the",
    "   results of the program. Use the word OUT to write",
    "   to the standard output.",
    "",
    "OWNERNAME is the name of the person building the",
    "   stlFile.",
    "",
    "SELECTOR is the name of the group of descriptions to",
    "   be extracted.",
};

// Reading states.
constexpr int readingEntry = 0;  // an entry is being read
constexpr int entryPending = 1;  // the current line starts the next entry
constexpr int fileEnded = 2;     // the current file has no more lines
constexpr int noMoreFiles = 3;   // every file has been read

// Frame source being written: a text file, or, for OUT, text collected in memory.
struct Sink {
  bool memory = false;    // collected in text (OUT) rather than written to file
  bool created = false;   // the temporary file was created by this run (removed if it fails)
  bool failed = false;    // a write or the close reported an error
  base::TextFile file;    // the file while open
  std::string text;       // the collected text (memory)
  std::string path;       // the file's name once the run is complete (written as path + "~")
};

struct State {
  std::FILE* console = nullptr;  // console lines while stlFile is not OUT; nullptr: stdout
  std::FILE* out = nullptr;      // where this run's console lines go
  int nameList = 0;              // handle of the name list, 0 while there is none
  int entryList = 0;             // handle of the entry list
  int fileList = 0;              // handle of the file list
  std::unordered_map<std::string, int32_t> counts;  // upper-cased frame name -> its count
  std::unordered_set<std::string> taken;    // every frame name given out, upper-cased
  std::unordered_set<std::string> skipped;  // upper-cased name, DEL, number: repeats not used
  int32_t distinct = 0;          // different frame names the catalog makes (reserved ones not)
  bool overflow = false;         // more names than the list holds: the rest is only counted
  std::string owner;             // owner name as given
  std::string selector;          // the selector upper-cased; empty: only "[]" entries
  std::string catFile;           // catFile upper-cased
  std::string stlFile;           // stlFile upper-cased
  bool toStdout = false;         // stlFile is OUT: frame source goes to standard output
  bool inputIsStdin = false;     // catFile is INP
  int readState = noMoreFiles;   // readingEntry, entryPending, fileEnded or noMoreFiles
  std::string current;           // the line read last; the next entry's first when pending
  std::string header;            // the first line of the entry being read, as read
  long long fileBytes = 0;       // bytes read from the current catalog file
  long lineNumber = 0;           // lines read from it
  long replaced = 0;             // characters of it that had no form in the frames, now "?"
  InputLimits limits;            // the bounds of the input
  base::TextFile input;          // the catalog file being read
  std::string inputName;         // its name as listed
  Sink frames;                   // the frame file (.inc)
};

State st;

void say(std::string_view line) {
  std::FILE* f = st.out ? st.out : stdout;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
}

std::string shortLine(std::string s) {
  if (s.size() > shortString) s.resize(shortString);
  return s;
}

// Argument n as written, without one pair of enclosing double quotes (which only group).
std::string argument(int n) {
  std::string s = base::getArg(n);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

void emit(Sink& sink, std::string_view text) {
  if (sink.memory) {
    sink.text += text;
    return;
  }
  base::writeText(sink.file, text);
  if (base::fileStatus() != 0) sink.failed = true;
}

// True when every byte of s is printable ASCII, the same in frame bytes and in UTF-8 (most
// catalog lines, which then go through unconverted).
bool printableAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Writes a line of frame bytes, in UTF-8 as frame source is written.
void emitLine(Sink& sink, std::string_view line) {
  std::string converted;
  const std::string_view text = printableAscii(line) ? line : (converted = base::utf8Text(line));
  if (sink.memory) {
    sink.text += text;
    sink.text += '\n';
    return;
  }
  base::writeLine(sink.file, text);
  if (base::fileStatus() != 0) sink.failed = true;
}

// Closes a file sink; false when anything written to it was lost.
bool closeSink(Sink& sink) {
  if (sink.memory || sink.file.handle < 0) return !sink.failed;
  base::closeText(sink.file);
  if (base::fileStatus() != 0) sink.failed = true;
  return !sink.failed;
}

// Appends a line at the end of the active list, leaving the cursor on it.
void appendLine(std::string_view line) {
  base::tailLine();
  base::newLine(line);
  base::nextLine();
}

std::string nameRecord(char kind, std::string_view name, int32_t count) {
  std::string r(1, nameSeparator);
  r += kind;
  r += nameSeparator;
  r += name;
  r += nameSeparator;
  r += std::to_string(count);
  return shortLine(std::move(r));
}

// Where an output file is written until the run is complete.
std::string temporaryOf(const std::string& path) { return path + "~"; }

void removeLists() {
  for (int* h : {&st.nameList, &st.entryList, &st.fileList}) {
    if (*h != 0 && base::isList(*h)) base::removeList(*h);
    *h = 0;
  }
}

int finish(int status) {
  if (st.input.handle >= 0) base::closeText(st.input);
  if (!st.frames.memory && st.frames.file.handle >= 0) base::closeText(st.frames.file);
  if (status != 0 && st.frames.created) base::deleteFile(temporaryOf(st.frames.path));
  removeLists();
  st.counts.clear();
  st.taken.clear();
  st.skipped.clear();
  st.distinct = 0;
  st.overflow = false;
  st.frames = Sink{};
  std::fflush(st.out ? st.out : stdout);
  return status;
}

// False, with its message said, when a read failed other than at the end of the file.
bool readEnded() {
  if (base::fileStatus() == 0 || base::fileStatus() == base::endOfFile) return true;
  say("Can't read " + st.inputName);
  return false;
}

// Text from outside in frame bytes: a line that is well-formed UTF-8 is read as UTF-8, any
// other as PC bytes (a DOS catalog). Characters that became "?" are added to replaced.
std::string frameText(std::string_view s, long& replaced) {
  base::LineTally tally;
  std::string text = base::frameLine(s, base::isUtf8(s) ? base::Encoding::utf8 : base::Encoding::pc, tally);
  replaced += tally.unmapped + tally.bad;
  return text;
}

bool blankLine(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// What reading the next catalog line gave.
enum class Got : uint8_t { line, end, failed };

// Reads the next line of the catalog file whole. The end of the file gives end; a failed read,
// or input past the bounds of a line or a file, says so and gives failed.
Got nextCatalogLine(std::string& line) {
  bool read = base::readLongLine(st.input, line, st.limits.lineCharacters);
  if (!read) return readEnded() ? Got::end : Got::failed;
  ++st.lineNumber;
  st.fileBytes += static_cast<long long>(line.size()) + 1;
  if (base::fileStatus() == 22) {
    say("Line too long: line " + std::to_string(st.lineNumber) + " of " + st.inputName + " has more than " +
        std::to_string(st.limits.lineCharacters) + " characters");
    return Got::failed;
  }
  if (st.fileBytes > st.limits.fileBytes || st.lineNumber > st.limits.fileLines) {
    say("File too long: " + st.inputName + " holds more than " +
        (st.fileBytes > st.limits.fileBytes ? std::to_string(st.limits.fileBytes) + " bytes"
                                            : std::to_string(st.limits.fileLines) + " lines"));
    return Got::failed;
  }
  if (!printableAscii(line)) line = frameText(line, st.replaced);
  return Got::line;
}

// Appends a catalog line to the entry list as frame text lines; false, with the message said,
// when the entry would pass the list limit.
bool appendEntryLine(const std::string& line) {
  static std::vector<std::string> pieces;
  wrapLine(line, pieces);
  for (const std::string& piece : pieces) {
    if (base::nrLines() >= base::maxListLines) {
      say("Entry too long: more than " + std::to_string(base::maxListLines) + " lines from " +
          base::utf8Text(st.header.substr(0, shortString)));
      return false;
    }
    base::newLine(piece);
    base::nextLine();
  }
  return true;
}

// The file list: the catalog files to read, then the end marker. False when a pattern
// matches nothing or more files than the list holds.
bool fillFileList() {
  base::activeList(st.fileList);
  if (base::hasWildcards(st.catFile)) {
    std::string drive, dir, name = st.catFile;
    base::splitPath(drive, dir, name);
    std::string info = st.catFile;
    // The names are opened where the pattern looked, not in the current directory.
    for (bool found = base::findFirstEntry(info, true); found; found = base::findNextEntry(info)) {
      if (base::nrLines() >= base::maxListLines - 1) {
        say("Too many catalog files match " + st.catFile);
        return false;
      }
      appendLine(base::joinPath(drive, dir, base::field(info, 1)));
    }
  } else {
    appendLine(st.catFile);
  }
  appendLine(endOfRun);
  base::gotoLine(0);
  return true;
}

// Opens the next catalog file and reads up to its first non-empty line, which (trimmed)
// becomes the current line. False, with its message said, when the file cannot be read.
bool openNextFile() {
  base::activeList(st.fileList);
  base::nextLine();
  std::string name;
  base::getLine(name);
  if (name == endOfRun || name.empty()) {
    st.readState = noMoreFiles;
    return true;
  }
  say("File:     " + name);
  st.inputName = name;
  st.fileBytes = 0;
  st.lineNumber = 0;
  st.replaced = 0;
  base::openText(st.input, st.inputIsStdin ? standardInputPath : std::string_view(name));
  if (base::fileStatus() != 0) {
    say("Can't find " + name);
    return false;
  }
  std::string line;
  Got got;
  while ((got = nextCatalogLine(line)) == Got::line) {
    base::trimBlanks(line);
    if (!line.empty()) {
      st.current = line;
      st.readState = entryPending;
      return true;
    }
  }
  st.readState = fileEnded;
  return got == Got::end;
}

// Reads the entry that starts with the current line into the entry list: every line up to
// the next line that begins with "[", or to the end of the file. The last line of a file
// belongs to the entry it ends. A line of blanks is read as an empty line.
bool readEntry() {
  base::clearList(st.entryList);
  base::activeList(st.entryList);
  st.readState = readingEntry;
  st.header = st.current;
  std::string line;
  for (;;) {
    if (!appendEntryLine(st.current)) return false;
    Got got = nextCatalogLine(line);
    if (got != Got::line) {
      st.readState = fileEnded;
      return got == Got::end;
    }
    if (blankLine(line)) line.clear();
    st.current = line;
    if (!st.current.empty() && st.current[0] == '[') {
      st.readState = entryPending;
      return true;
    }
  }
}

// The entry starts with a header "[group]" whose group is empty or the selector (judged on the
// line as read, before a long one was wrapped).
bool selected() {
  const std::string_view first = st.header;
  if (first.empty() || first.front() != '[' || first.back() != ']') return false;
  const std::string_view group = first.substr(1, first.find(']') - 1);
  return group.empty() || base::upperCopy(group) == st.selector;
}

void noTitle() {
  base::activeList(st.entryList);
  base::tailLine();
  say("No Title for " + base::utf8Text(base::lineText()));
}

// The index of the first line of the entry holding word (exact case), 0 when none; the
// cursor is left on it.
int findWord(std::string_view word) {
  base::activeList(st.entryList);
  base::headLine();
  const int count = base::nrLines();
  for (int i = 1; i <= count; ++i, base::nextLine())
    if (base::lineText().find(word) != std::string_view::npos) return i;
  return 0;
}

// The frame name of the entry, registered in the name list. False, with the message said,
// when the entry has no usable title or the name list is full.
bool frameName(std::string& name) {
  if (findWord(titleWord) == 0) {
    noTitle();
    return false;
  }
  const std::string_view title = base::lineText();
  std::string candidate(title.size() > titleLabel ? title.substr(titleLabel) : std::string_view());
  base::trimDelimiters(candidate);
  if (candidate.empty() && base::nrLines() >= 2) {
    // No title after the label: the first sentence of the second line.
    base::gotoLine(2);
    const std::string_view second = base::lineText();
    candidate = std::string(second.substr(0, second.find('.')));
  }
  if (candidate.size() > maxTitle) candidate.resize(maxTitle);
  const std::string cleaned = cleanName(candidate);
  if (cleaned.empty()) {
    // A title of delimiters alone would make a frame without a name.
    noTitle();
    return false;
  }
  std::string key = base::upperCopy(cleaned);
  auto it = st.counts.find(key);
  if (it == st.counts.end()) {
    ++st.distinct;
    base::activeList(st.nameList);
    if (st.overflow || base::nrLines() >= base::maxListLines) {
      // Past the limit nothing more is written; the names are only counted for the message.
      st.overflow = true;
      st.counts.emplace(std::move(key), 1);
      return true;
    }
    appendLine(nameRecord('1', cleaned, 1));
    it = st.counts.emplace(key, 0).first;
  } else if (st.overflow) {
    return true;
  }
  // The next number whose name is free: a name may be taken by the contents frame, or by the
  // shortened repeat of a longer title that begins the same way.
  for (;;) {
    int32_t k = ++it->second;
    name = repeatName(cleaned, k);
    if (st.taken.insert(base::upperCopy(name)).second) return true;
    st.skipped.insert(key + nameSeparator + std::to_string(k));
  }
}

void writeKeywords() {
  const int first = findWord(keywordsWord);
  if (first == 0) return;
  const int count = base::nrLines();
  std::string rest(base::lineText());
  base::trimBlanks(rest);
  const std::size_t label = rest.find(' ');
  rest = label == std::string::npos ? std::string() : rest.substr(label + 1);
  int line = first;
  while (!rest.empty()) {
    std::size_t from = 0;
    while (from < rest.size()) {
      std::size_t end = rest.find(' ', from);
      if (end == std::string::npos) end = rest.size();
      std::string word = rest.substr(from, end - from);
      base::trimDelimiters(word);
      if (word.size() >= 2) {
        base::upperText(word);
        emitLine(st.frames, shortLine(std::string(referencePrefix) + word));
      }
      from = end + 1;
    }
    if (line >= count) break;
    ++line;
    base::nextLine();
    rest = std::string(base::lineText());
    base::trimBlanks(rest);
  }
}

bool writeFrame() {
  std::string name;
  if (!frameName(name)) return false;
  if (st.overflow) return true;
  say("Frame:    " + base::utf8Text(name));
  emitLine(st.frames, "#F " + name);
  emitLine(st.frames, "");
  base::activeList(st.entryList);
  base::tailLine();
  while (base::whichLine() > 1 && base::lineText().empty()) base::lastLine();
  const int last = base::whichLine();
  base::headLine();
  for (int i = 1; i <= last; ++i, base::nextLine()) {
    const std::string_view line = base::lineText();
    // A catalog line that begins with "#" could read as a directive of the frame source (a
    // new frame, another owner, a file included by path); it is marked as literal text.
    if (!line.empty() && line.front() == '#') {
      emitLine(st.frames, std::string(literalPrefix) + std::string(line));
    } else {
      emitLine(st.frames, line);
    }
  }
  writeKeywords();
  return true;
}

// The contents: every name of the sorted name list and its repeats, padded to a column, two
// to a row, an empty line after every eighth, and a line end to close.
void writeContents(Sink& sink) {
  base::activeList(st.nameList);
  base::headLine();
  const int lines = base::nrLines();
  for (int i = 1; i <= lines; ++i, base::nextLine()) {
    std::string record(base::lineText());
    const int32_t count = st.counts[base::upperCopy(base::field(record, 2))];
    if (count > 1) {
      base::setField(record, 3, std::to_string(count));
      base::putLine(record);
    }
  }
  base::sortList(st.nameList);

  std::string text;
  long long listed = 0;
  base::headLine();
  for (int i = 1; i <= lines; ++i, base::nextLine()) {
    const std::string_view record = base::lineText();
    const std::string name = base::field(record, 2);
    const int32_t count = base::fieldNumber(record, 3, 1);
    const std::string key = base::upperCopy(name) + nameSeparator;
    for (int32_t k = 1; k <= count; ++k) {
      if (!st.skipped.empty() && st.skipped.count(key + std::to_string(k)) != 0) continue;
      std::string item = repeatName(name, k);
      if (item.size() < contentsColumn) item.resize(contentsColumn, ' ');
      text += base::utf8Text(item);
      ++listed;
      if (listed % 2 == 0) text += '\n';
      if (listed % 8 == 0) text += '\n';
      if (text.size() >= 65536) {
        emit(sink, text);
        text.clear();
      }
    }
  }
  text += '\n';
  emit(sink, text);
}

// The name of the contents frame: Contents, or the selector upper-cased (cut to a frame name).
std::string contentsName() {
  if (st.selector.empty()) return "Contents";
  return st.selector.substr(0, maxFrameName);
}

// The contents frame: to the .stl file, which includes the frame file, or, for OUT, to
// standard output followed by the frame source itself.
bool writeContentsFrame() {
  Sink stl;
  if (st.toStdout) {
    stl.memory = true;
  } else {
    stl.path = base::nameOnly(st.stlFile) + ".stl";
    base::createText(stl.file, temporaryOf(stl.path));
    if (base::fileStatus() != 0) {
      say("Can't open " + stl.path);
      return false;
    }
  }
  emitLine(stl, shortLine("#O " + st.owner));
  emitLine(stl, "#F " + contentsName());
  emitLine(stl, "");
  writeContents(stl);
  if (st.toStdout) {
    std::FILE* f = stdout;
    std::fwrite(stl.text.data(), 1, stl.text.size(), f);
    std::fwrite(st.frames.text.data(), 1, st.frames.text.size(), f);
    if (std::fflush(f) != 0 || std::ferror(f)) {
      say("Can't write " + std::string(standardOutput));
      return false;
    }
    return true;
  }
  // The frame file lies beside the .stl file, and an include is found from there.
  std::string drive, dir, incName = st.frames.path;
  base::splitPath(drive, dir, incName);
  // The file's name as the file system has it, not taken for frame text.
  emit(stl, shortLine("#IN " + incName) + "\n");
  if (!closeSink(stl)) {
    say("Can't write " + stl.path);
    base::deleteFile(temporaryOf(stl.path));
    return false;
  }
  // The frame file first: the contents file names it.
  for (const std::string* path : {&st.frames.path, &stl.path}) {
    if (platform::renamePath(temporaryOf(*path), *path) != 0) {
      say("Can't write " + *path);
      base::deleteFile(temporaryOf(stl.path));
      return false;
    }
  }
  return true;
}

}  // namespace

void initProgram() { base::startModules(programModules); }

void resetProgram() { base::stopModules(programModules); }

void initQuilmix() {
  st.console = nullptr;
  st.out = nullptr;
  st.nameList = st.entryList = st.fileList = 0;
  st.counts.clear();
  st.taken.clear();
  st.skipped.clear();
  st.distinct = 0;
  st.overflow = false;
  st.owner.clear();
  st.selector.clear();
  st.catFile.clear();
  st.stlFile.clear();
  st.toStdout = false;
  st.inputIsStdin = false;
  st.readState = noMoreFiles;
  st.current.clear();
  st.header.clear();
  st.fileBytes = 0;
  st.lineNumber = 0;
  st.replaced = 0;
  st.limits = InputLimits{};
  st.input = base::TextFile{};
  st.inputName.clear();
  st.frames = Sink{};
}

void resetQuilmix() {
  removeLists();
  initQuilmix();
}

void setConsole(std::FILE* f) { st.console = f; }

void setInputLimits(const InputLimits& limits) { st.limits = limits; }

std::string cleanName(std::string_view candidate) {
  std::string name;
  for (char c : candidate) {
    const char d = base::isDelimiter(c) ? '_' : c;
    if (d == '_' && !name.empty() && name.back() == '_') continue;
    name += d;
  }
  if (!name.empty() && name.front() == '_') name.erase(0, 1);
  if (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

std::string repeatName(std::string_view stem, int k) {
  if (k <= 1) return std::string(stem);
  const std::string suffix = "-" + std::to_string(k);
  std::size_t room = maxFrameName > suffix.size() ? maxFrameName - suffix.size() : 0;
  return std::string(stem.substr(0, room)) + suffix;
}

void wrapLine(std::string_view line, std::vector<std::string>& pieces) {
  pieces.clear();
  while (line.size() > maxTextLine) {
    // The last blank that leaves a piece short enough, and where the words start again.
    std::size_t blank = line.rfind(' ', maxTextLine);
    std::size_t end = blank == std::string_view::npos ? 0 : blank;
    while (end > 0 && line[end - 1] == ' ') --end;
    std::size_t next = end == 0 ? 0 : blank + 1;
    // A word longer than a line is cut at the limit, and fills the piece before it first (a
    // keywords label is not left alone on its line, which would read as no keywords).
    std::size_t word = line.find(' ', next);
    if (end == 0 || (word == std::string_view::npos ? line.size() : word) - next > maxTextLine) {
      end = next = maxTextLine;
    }
    pieces.emplace_back(line.substr(0, end));
    line.remove_prefix(next);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  if (!line.empty() || pieces.empty()) pieces.emplace_back(line);
}

int runQuilmix() {
  st.out = st.console;
  const int args = base::argCount();
  if (args < 3 || args > 4) {
    for (const char* line : usageText) say(line);
    std::fflush(st.out ? st.out : stdout);
    return 0;
  }
  st.catFile = argument(1);
  base::upperText(st.catFile);
  st.stlFile = argument(2);
  base::upperText(st.stlFile);
  long replacedInArguments = 0;
  st.owner = frameText(argument(3), replacedInArguments);
  const std::string selectorTyped = args == 4 ? argument(4) : std::string();
  st.toStdout = st.stlFile == standardOutput;
  st.inputIsStdin = st.catFile == standardInput;
  // With OUT the frame source owns standard output; the console moves aside.
  if (st.toStdout) st.out = stderr;

  say("");
  say(banner);
  say("");
  base::pushList();
  base::newList();
  st.nameList = base::whichList();
  appendLine(nameRecord('0', "INDEX", 1));
  appendLine(nameRecord('0', "HELP", 1));
  st.counts.emplace("INDEX", 1);
  st.counts.emplace("HELP", 1);
  base::newList();
  st.entryList = base::whichList();
  base::newList();
  st.fileList = base::whichList();
  const bool listed = fillFileList();
  base::popList();
  if (!listed) return finish(1);

  if (st.toStdout) {
    st.frames.memory = true;
  } else {
    st.frames.path = st.stlFile + ".inc";
    base::createText(st.frames.file, temporaryOf(st.frames.path));
    if (base::fileStatus() != 0) {
      say("Can't open " + st.stlFile);
      return finish(1);
    }
    st.frames.created = true;
  }
  emitLine(st.frames, shortLine("#O " + st.owner));
  say("Category: " + selectorTyped);
  st.selector = base::upperCopy(frameText(selectorTyped, replacedInArguments));
  if (replacedInArguments > 0) {
    say("Replaced: " + std::to_string(replacedInArguments) +
        " characters of the owner and selector with \"?\" (no form in the PC character set)");
  }
  for (const char* reserved : {"INDEX", "HELP"}) st.taken.emplace(reserved);
  st.taken.insert(base::upperCopy(contentsName()));

  base::pushList();
  bool ok = true;
  base::activeList(st.fileList);
  if (base::nrLines() == 1) {
    // A pattern that matched no file.
    say("Can't find " + st.catFile);
    ok = false;
  }
  if (ok) ok = openNextFile();
  while (ok && st.readState != noMoreFiles) {
    if (st.readState == entryPending) {
      ok = readEntry();
      if (ok && selected()) ok = writeFrame();
    }
    if (ok && st.readState == fileEnded) {
      base::closeText(st.input);
      if (st.replaced > 0) {
        say("Replaced: " + std::to_string(st.replaced) + " characters in " + st.inputName +
            " with \"?\" (no form in the PC character set)");
      }
      ok = openNextFile();
    }
  }
  if (ok && st.overflow) {
    say("Too many frames: the catalog makes " + std::to_string(st.distinct) + " different frame names, and one run takes " +
        std::to_string(base::maxListLines - 2) + "; convert it in parts (by selector or by file)");
    ok = false;
  }
  if (ok && !closeSink(st.frames)) {
    say("Can't write " + st.frames.path);
    ok = false;
  }
  if (ok) ok = writeContentsFrame();
  base::popList();
  return finish(ok ? 0 : 1);
}

}  // namespace quilmix
