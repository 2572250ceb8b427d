// Find list and frame history. Owns the find list handle, the set of frames it lists, the
// ring of 32 records and the history list. Invariants: the runs of the records in use lie in
// the history list in the order the records were written, each run starting at its record's
// first line, and nothing else is in it (so a find list of the list limit can be saved); a
// dropped or taken record is zero. The set of listed frames describes one find list at one
// length: a list made, restored or cut since is read afresh before the next add, so that a
// frame is never listed twice whichever way its entries came in.
#include "textbase/history.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/hooks.h"
#include "base/lists.h"
#include "base/strings.h"

namespace textbase {
namespace {

struct Record {
  int16_t sequence = 0;  // records in use when it was written (0 = removed)
  int16_t first = 0;     // first history line of its run; -1: the state without a find list
  int16_t current = 0;   // saved current entry, 1-based within the run
  int16_t count = 0;     // entries in the run
  int16_t level = 0;     // nesting level of the saved current entry's textbase
};

// A set of frames (frameId, never 0: an entry without an offset is never listed), open
// addressing in a table kept at most half full. A search lists thousands of frames at once,
// and a node a frame made that the slowest part of listing them.
struct FrameSet {
  std::vector<uint64_t> slots;  // 0: free; the size a power of two (or none yet)
  std::size_t count = 0;        // frames in it
};

struct State {
  int16_t findList = 0;                          // the find list; 0 = none
  std::array<Record, historyRecords> records{};  // the ring
  int inUse = 0;                                 // records in use, 0 to 32
  int position = 0;                              // where the next record goes, 0 to 31
  int16_t history = 0;                           // the history list: the records' runs
  FrameSet listed;                               // frames offered to the find list, listed
                                                 //   or past its limit
  int16_t listedFor = 0;                         // the find list that listed describes
  int listedLines = 0;                           //   and its number of lines then
  int unlisted = 0;                              // frames offered past the limit
};

State state;

int wrap(int i) { return ((i % historyRecords) + historyRecords) % historyRecords; }

// Ring index of the record `back` places below the newest (0 = newest).
int newest(int back) { return wrap(state.position - 1 - back); }

void put16(std::string& s, std::size_t p, int32_t v) {
  s[p] = static_cast<char>(v & 0xFF);
  s[p + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t p, int32_t v) {
  put16(s, p, v & 0xFFFF);
  put16(s, p + 2, (v >> 16) & 0xFFFF);
}

int16_t get16(std::string_view s, std::size_t p) {
  return static_cast<int16_t>(static_cast<uint8_t>(s[p]) | (static_cast<uint8_t>(s[p + 1]) << 8));
}

int32_t get32(std::string_view s, std::size_t p) {
  uint32_t lo = static_cast<uint16_t>(get16(s, p));
  uint32_t hi = static_cast<uint16_t>(get16(s, p + 2));
  return static_cast<int32_t>(lo | (hi << 16));
}

// A frame as the find list tells frames apart: its textbase and its offset.
uint64_t frameId(int32_t textbase, int32_t offset) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(textbase)) << 32) | static_cast<uint32_t>(offset);
}

std::size_t slotOf(const FrameSet& set, uint64_t id) {
  const std::size_t mask = set.slots.size() - 1;
  std::size_t i = static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  while (set.slots[i] != 0 && set.slots[i] != id) i = (i + 1) & mask;
  return i;
}

// Makes room for n frames in all without growing again.
void reserveFrames(FrameSet& set, std::size_t n) {
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  if (size <= set.slots.size()) return;
  std::vector<uint64_t> old;
  old.swap(set.slots);
  set.slots.assign(size, 0);
  for (uint64_t id : old) {
    if (id != 0) set.slots[slotOf(set, id)] = id;
  }
}

// True when id was not in the set and now is.
bool insertFrame(FrameSet& set, uint64_t id) {
  if (2 * (set.count + 1) > set.slots.size()) reserveFrames(set, set.count + 1 + set.count / 2);
  std::size_t i = slotOf(set, id);
  if (set.slots[i] == id) return false;
  set.slots[i] = id;
  ++set.count;
  return true;
}

void clearFrames(FrameSet& set) {
  std::fill(set.slots.begin(), set.slots.end(), 0);
  set.count = 0;
}

// Makes the set of listed frames describe the find list (the active list, of `lines`
// lines), reading it again when the set was made for another list or length.
void catchUpListed(int lines) {
  if (state.listedFor == state.findList && state.listedLines == lines) return;
  clearFrames(state.listed);
  state.unlisted = 0;
  reserveFrames(state.listed, static_cast<std::size_t>(lines));
  base::headLine();
  for (int i = 1; i <= lines; ++i) {
    std::string_view line = base::lineText();
    if (line.size() == findEntrySize) insertFrame(state.listed, frameId(get32(line, 1), get32(line, 5)));
    base::nextLine();
  }
  state.listedFor = state.findList;
  state.listedLines = lines;
}

std::string stripped(std::string text) {
  base::trimDelimiters(text);
  return text;
}

// The name of the saved current entry of a record with a run.
std::string savedName(const Record& r) {
  base::pushList();
  base::activeList(state.history);
  base::gotoLine(r.first + r.current - 1);
  FindEntry e;
  decodeFindEntry(base::lineText(), e);
  base::popList();
  return e.name;
}

// Deletes the record's run and zeroes it; later runs move up by its count.
void dropRecord(int i) {
  Record r = state.records[static_cast<std::size_t>(i)];
  state.records[static_cast<std::size_t>(i)] = Record{};
  if (r.first <= 0 || r.count <= 0) return;
  base::pushList();
  base::activeList(state.history);
  base::gotoLine(r.first);
  for (int k = 0; k < r.count; ++k) base::freeLine();
  base::popList();
  for (Record& other : state.records) {
    if (other.first > r.first) other.first = static_cast<int16_t>(other.first - r.count);
  }
}

int historyLines() {
  base::pushList();
  base::activeList(state.history);
  int n = base::nrLines();
  base::popList();
  return n;
}

// Writes a record at the ring position, making room first: a full ring loses its oldest.
void writeRecord(Record r) {
  if (state.inUse < historyRecords) {
    ++state.inUse;
  } else {
    dropRecord(state.position);
  }
  r.sequence = static_cast<int16_t>(state.inUse);
  state.records[static_cast<std::size_t>(state.position)] = r;
  state.position = wrap(state.position + 1);
}

// Appends the lines first .. first + count - 1 of the history list to the find list,
// moving them out when take is set.
void restoreRun(const Record& r, bool take) {
  newFindList();
  base::pushList();
  base::activeList(state.history);
  base::gotoLine(r.first);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(r.count));
  for (int k = 0; k < r.count; ++k) {
    lines.emplace_back(base::lineText());
    if (take) {
      base::freeLine();
    } else {
      base::nextLine();
    }
  }
  base::activeList(state.findList);
  for (const std::string& line : lines) {
    base::newLine(line);
    base::nextLine();
  }
  base::gotoLine(r.current);
  base::popList();
}

}  // namespace

std::string encodeFindEntry(const FindEntry& e) {
  std::string s(findEntrySize, '\0');
  put32(s, 1, e.textbase);
  put32(s, 5, e.address.offset);
  put16(s, 9, e.address.qualifier);
  std::size_t n = std::min(e.name.size(), findNameLimit);
  s[11] = static_cast<char>(n);
  for (std::size_t i = 0; i < n; ++i) s[12 + i] = e.name[i];
  put16(s, 52, e.line);
  put16(s, 54, e.column);
  s[56] = static_cast<char>(e.wrap);
  put16(s, 57, e.regionLine);
  put16(s, 59, e.regionSpan);
  put16(s, 61, e.regionColumn);
  put16(s, 63, e.regionEndColumn);
  return s;
}

bool decodeFindEntry(std::string_view s, FindEntry& e) {
  e = FindEntry{};
  if (s.size() != findEntrySize) return false;
  e.textbase = get32(s, 1);
  e.address.offset = get32(s, 5);
  e.address.qualifier = get16(s, 9);
  std::size_t n = std::min<std::size_t>(static_cast<uint8_t>(s[11]), findNameLimit);
  e.name.assign(s.substr(12, n));
  e.line = get16(s, 52);
  e.column = get16(s, 54);
  e.wrap = static_cast<uint8_t>(s[56]);
  e.regionLine = get16(s, 57);
  e.regionSpan = get16(s, 59);
  e.regionColumn = get16(s, 61);
  e.regionEndColumn = get16(s, 63);
  return true;
}

void initHistory() {
  resetHistory();
  base::pushList();
  base::newList();
  state.history = static_cast<int16_t>(base::whichList());
  base::popList();
}

void resetHistory() {
  if (state.findList != 0 && base::isList(state.findList)) base::removeList(state.findList);
  if (state.history != 0 && base::isList(state.history)) base::removeList(state.history);
  state = State{};
}

int16_t findList() { return state.findList; }
void setFindList(int16_t h) { state.findList = h; }

void newFindList() {
  base::pushList();
  if (state.findList != 0 && base::isList(state.findList)) base::removeList(state.findList);
  base::newList();
  state.findList = static_cast<int16_t>(base::whichList());
  base::popList();
  state.listed = FrameSet{};
  state.listedFor = state.findList;
  state.listedLines = 0;
  state.unlisted = 0;
}

void addFindEntry(const FindEntry& entry) {
  if (entry.address.offset == 0 || state.findList == 0 || !base::isList(state.findList)) return;
  base::pushList();
  base::activeList(state.findList);
  int current = base::whichLine();
  int lines = base::nrLines();
  catchUpListed(lines);
  bool added = false;
  if (insertFrame(state.listed, frameId(entry.textbase, entry.address.offset))) {
    if (lines < findListLimit) {
      base::tailLine();
      base::newLine(encodeFindEntry(entry));
      state.listedLines = ++lines;
      added = true;
    } else {
      ++state.unlisted;
    }
  }
  if (current >= 1) {
    base::gotoLine(current);
  } else if (!added && lines > 0) {
    base::gotoLine(0);
  }
  base::popList();
}

void addFoundFrames(TextbaseHandle textbase, std::span<const int32_t> offsets) {
  if (state.findList == 0 || !base::isList(state.findList)) return;
  base::pushList();
  base::activeList(state.findList);
  const int current = base::whichLine();
  const int before = base::nrLines();
  catchUpListed(before);
  reserveFrames(state.listed, state.listed.count + std::min<std::size_t>(offsets.size(), findListLimit));
  FindEntry e;
  e.textbase = textbase;
  std::string line = encodeFindEntry(e);
  int lines = before;
  if (lines > 0) base::tailLine();
  for (int32_t offset : offsets) {
    if (offset == 0 || !insertFrame(state.listed, frameId(textbase, offset))) continue;
    if (lines >= findListLimit) {
      ++state.unlisted;
      continue;
    }
    put32(line, 5, offset);
    base::newLine(line);
    base::nextLine();
    ++lines;
  }
  state.listedLines = lines;
  // Where addFindEntry one frame at a time would leave the list: on its entry, or on the
  // first when it was empty, or before its first line when nothing was added.
  if (current >= 1) {
    base::gotoLine(current);
  } else if (lines == before) {
    base::gotoLine(0);
  } else {
    base::gotoLine(before > 0 ? before : 1);
  }
  base::popList();
}

int findFound() {
  const int count = findCount();
  if (count == 0 || state.listedFor != state.findList || state.listedLines != count) return count;
  return count + state.unlisted;
}

bool currentFindEntry(FindEntry& entry) {
  entry = FindEntry{};
  if (state.findList == 0 || !base::isList(state.findList)) return false;
  base::pushList();
  base::activeList(state.findList);
  bool ok = base::aCurrentLine() && decodeFindEntry(base::lineText(), entry);
  base::popList();
  return ok;
}

int findCount() {
  if (state.findList == 0 || !base::isList(state.findList)) return 0;
  base::pushList();
  base::activeList(state.findList);
  int n = base::nrLines();
  base::popList();
  return n;
}

namespace {

// remember(), the find list's lines moved into the history with take (the find list is then
// empty) and copied without.
void saveFindList(bool take) {
  if (state.findList == 0 || !base::isList(state.findList)) {
    // The state without a find list is a record of its own; it is counted like any other
    // so that a full ring drops the oldest run instead of overwriting its record.
    writeRecord(Record{0, -1, -1, -1, -1});
    return;
  }
  int count = findCount();
  if (count == 0) return;

  FindEntry current;
  currentFindEntry(current);
  int16_t level = static_cast<int16_t>(textbaseLevel(current.textbase));
  base::pushList();
  base::activeList(state.findList);
  int16_t currentLine = static_cast<int16_t>(std::max(base::whichLine(), 1));
  base::popList();

  // Old runs give way while the history list could not hold the new one.
  while (state.inUse > 0 && historyLines() + count > base::maxListLines) {
    dropRecord(newest(state.inUse - 1));
    --state.inUse;
  }
  if (state.inUse == historyRecords) {
    dropRecord(state.position);
    --state.inUse;
  }

  base::pushList();
  base::activeList(state.history);
  int16_t first = static_cast<int16_t>(base::nrLines() + 1);  // the run goes at the end
  if (first > 1) {
    base::tailLine();
  } else {
    base::gotoLine(0);
  }
  if (take) {
    base::nsrtList(state.findList);
  } else {
    base::copyList(state.findList);
  }
  base::popList();

  writeRecord(Record{0, first, currentLine, static_cast<int16_t>(count), level});
}

}  // namespace

void remember() { saveFindList(false); }

void rememberAndRenew() {
  saveFindList(true);
  newFindList();
}

bool backtrack() {
  setLastError(0);
  int n = state.inUse;
  int i = newest(0);
  while (n > 0 && state.records[static_cast<std::size_t>(i)].first == 0) {
    i = wrap(i - 1);
    --n;
  }
  state.inUse = n;
  state.position = wrap(i + 1);
  if (state.inUse == 0) {
    setLastError(66);
    return false;
  }
  --state.inUse;
  state.position = wrap(state.position - 1);
  Record r = state.records[static_cast<std::size_t>(state.position)];
  state.records[static_cast<std::size_t>(state.position)] = Record{};
  if (r.first == -1) {
    if (state.findList != 0 && base::isList(state.findList)) base::removeList(state.findList);
    state.findList = 0;
    return false;
  }
  restoreRun(r, true);
  return true;
}

void forgetLevel(int level) {
  for (int back = 0; back < state.inUse; ++back) {
    int i = newest(back);
    const Record& r = state.records[static_cast<std::size_t>(i)];
    if (r.first != 0 && r.level == level) dropRecord(i);
  }
}

int deepestLevel() {
  int deepest = -1;
  for (int back = 0; back < state.inUse; ++back) {
    const Record& r = state.records[static_cast<std::size_t>(newest(back))];
    if (r.first != 0) deepest = std::max<int>(deepest, r.level);
  }
  return deepest;
}

int historyCount() { return state.inUse; }
int16_t historyList() { return state.history; }

std::vector<std::string> recallMenu() {
  std::vector<std::string> cells;
  for (int back = 0; back < state.inUse; ++back) {
    const Record& r = state.records[static_cast<std::size_t>(newest(back))];
    if (r.first <= 0) continue;
    std::string cell = " " + stripped(savedName(r));
    cell.resize(1 + findNameLimit, ' ');
    if (std::find(cells.begin(), cells.end(), cell) == cells.end()) cells.push_back(cell);
  }
  std::vector<std::string> menu;
  for (std::size_t k = 0; k < cells.size(); k += 2) {
    menu.push_back(k + 1 < cells.size() ? cells[k] + cells[k + 1] : cells[k]);
  }
  return menu;
}

bool recallByName(std::string_view name) {
  std::string wanted = stripped(std::string(name));
  for (int back = 0; back < state.inUse; ++back) {
    const Record& r = state.records[static_cast<std::size_t>(newest(back))];
    if (r.first <= 0) continue;
    if (stripped(savedName(r)) == wanted) {
      restoreRun(r, false);
      return true;
    }
  }
  return false;
}

bool recall() {
  remember();
  std::vector<std::string> menu = recallMenu();
  int row = 0, column = 0;
  std::string cell;
  if (!menu.empty() && base::pickRecall(menu, row, column) && row >= 1 && row <= static_cast<int>(menu.size())) {
    const std::string& line = menu[static_cast<std::size_t>(row - 1)];
    std::size_t at = column == 0 ? 1 : 1 + findNameLimit;
    std::size_t length = column == 0 ? findNameLimit : std::string::npos;
    if (at < line.size()) cell = stripped(line.substr(at, length));
  }
  if (!cell.empty() && recallByName(cell)) return true;
  backtrack();
  return false;
}

}  // namespace textbase
