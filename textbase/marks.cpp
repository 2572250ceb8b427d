// Frame marks table. Works on a frame handle's marks list through the line-list module,
// saving and restoring the caller's active list around every visit. Keeps every line but
// the last full (30 slots), which is what makes a mark's number its position; deleteMark
// follows every stored mark it moves in the table's renumbered map, so that the save knows
// which index values to renumber.
#include "textbase/marks.h"

#include <algorithm>
#include <vector>

#include "base/lists.h"

namespace textbase {
namespace {

struct Slot {
  uint8_t id = 0;
  int16_t startLine = 0;
  int8_t startColumn = 0;  // negated for a hilite
  uint8_t span = 0;
  uint8_t endColumn = 0;
};

Slot slotAt(const std::string& line, int k) {
  std::size_t p = 1 + static_cast<std::size_t>(store::slotSize) * static_cast<std::size_t>(k - 1);
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(line[p + i]); };
  Slot s;
  s.id = byte(0);
  s.startLine = static_cast<int16_t>(byte(1) | (byte(2) << 8));
  s.startColumn = static_cast<int8_t>(byte(3));
  s.span = byte(4);
  s.endColumn = byte(5);
  return s;
}

void putSlot(std::string& line, int k, const Slot& s) {
  std::size_t p = 1 + static_cast<std::size_t>(store::slotSize) * static_cast<std::size_t>(k - 1);
  uint16_t start = static_cast<uint16_t>(s.startLine);
  line[p] = static_cast<char>(s.id);
  line[p + 1] = static_cast<char>(start & 0xFF);
  line[p + 2] = static_cast<char>(start >> 8);
  line[p + 3] = static_cast<char>(s.startColumn);
  line[p + 4] = static_cast<char>(s.span);
  line[p + 5] = static_cast<char>(s.endColumn);
}

int kindOf(const Slot& s) {
  if (s.startColumn < 0) return markHilite;
  return s.id == 0 ? markXRef : markButton;
}

// A mark line holding exactly these slots.
std::string lineOf(const std::vector<Slot>& slots, std::size_t from, std::size_t count) {
  std::string line(1 + store::slotSize * count, '\0');
  line[0] = static_cast<char>(count);
  for (std::size_t k = 0; k < count; ++k) putSlot(line, static_cast<int>(k + 1), slots[from + k]);
  return line;
}

// The lines of the table, read with the caller's active list kept.
std::vector<std::string> readLines(int16_t list) {
  std::vector<std::string> lines;
  base::pushList();
  base::activeList(list);
  int n = base::nrLines();
  lines.reserve(static_cast<std::size_t>(n));
  base::headLine();
  for (int i = 0; i < n; ++i) {
    lines.push_back(std::string(base::lineText()));
    base::nextLine();
  }
  base::popList();
  return lines;
}

void writeLine(int16_t list, int lineNo, const std::string& text) {
  base::pushList();
  base::activeList(list);
  base::gotoLine(lineNo);
  base::putLine(text);
  base::popList();
}

std::string readLine(int16_t list, int lineNo) {
  base::pushList();
  base::activeList(list);
  base::gotoLine(lineNo);
  std::string text = std::string(base::lineText());
  base::popList();
  return text;
}

// Slots of every line: the number after the last mark.
int slotTotal(const std::vector<std::string>& lines) {
  if (lines.empty()) return 0;
  return static_cast<int>(lines.size() - 1) * store::slotsPerLine + slotsInLine(lines.back());
}

// The runs of a renumbering that takes mark i to to[i - 1]: the marks it moves, in order.
std::vector<store::MarkRun> runsOf(const std::vector<int>& to) {
  std::vector<store::MarkRun> runs;
  for (int i = 1; i <= static_cast<int>(to.size()); ++i) {
    int now = to[static_cast<std::size_t>(i - 1)];
    if (now == i) continue;
    if (!runs.empty()) {
      store::MarkRun& r = runs.back();
      bool follows = r.last == i - 1 && ((r.to == 0 && now == 0) || (r.to != 0 && now == r.to + (i - r.first)));
      if (follows) {
        r.last = i;
        continue;
      }
    }
    runs.push_back(store::MarkRun{i, i, now});
  }
  return runs;
}

// The six bytes of every slot of lines by mark number (mark n at n - 1); empty for a number
// no line holds.
std::vector<std::string> slotBytes(const std::vector<std::string>& lines) {
  std::vector<std::string> slots(static_cast<std::size_t>(std::min(slotTotal(lines), store::maxMarks)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (int k = 1; k <= slotsInLine(lines[i]); ++k) {
      std::size_t n = i * store::slotsPerLine + static_cast<std::size_t>(k - 1);
      if (n < slots.size()) slots[n] = lines[i].substr(1 + static_cast<std::size_t>(store::slotSize) * static_cast<std::size_t>(k - 1), store::slotSize);
    }
  }
  return slots;
}

// The number stored mark n has now.
int numberNow(const MarkTable& table, int n) {
  return table.renumbered.empty() ? n : table.renumbered[static_cast<std::size_t>(n - 1)];
}

int lineCount(int16_t list) {
  base::pushList();
  base::activeList(list);
  int n = base::nrLines();
  base::popList();
  return n;
}

// Line and slot of mark n when that slot exists.
bool locate(int16_t list, int n, int& lineNo, int& k, std::string& line) {
  if (n < 1) return false;
  lineNo = (n - 1) / store::slotsPerLine + 1;
  k = (n - 1) % store::slotsPerLine + 1;
  if (lineNo > lineCount(list)) return false;
  line = readLine(list, lineNo);
  return k <= slotsInLine(line);
}

// The slot as the given mark asks: columns and span kept within what a slot can hold, and
// the kind applied (XRef id 0, hilite start column negated and at least 1).
Slot slotFor(const Mark& m, uint8_t id) {
  Slot s;
  s.id = id;
  s.startLine = static_cast<int16_t>(std::clamp(m.startLine, -32768, 32767));
  int column = std::clamp(m.startColumn, 0, 127);
  s.span = static_cast<uint8_t>(std::clamp(m.span, 0, 255));
  s.endColumn = static_cast<uint8_t>(std::clamp(m.endColumn, 0, 255));
  if (m.kind == markXRef) s.id = 0;
  if (m.kind == markHilite) column = -std::max(column, 1);
  s.startColumn = static_cast<int8_t>(column);
  return s;
}

bool covers(const Slot& s, int kind, int line, int column) {
  if (s.startLine == 0) return false;
  int first = s.startLine;
  int last = first + s.span;
  if (kind == markButton) {
    return s.id >= 1 && s.startColumn >= 1 && first <= line && line <= last &&
           s.startColumn <= column && column <= s.endColumn;
  }
  int startColumn;
  if (kind == markXRef) {
    if (s.id != 0) return false;
    startColumn = s.startColumn;
  } else if (kind == markHilite) {
    if (s.startColumn >= 0 || s.id == 0) return false;
    startColumn = -s.startColumn;
  } else {
    return false;
  }
  // A mark on one line covers its columns from start to end, not the whole line.
  if (first == last) return line == first && startColumn <= column && column <= s.endColumn;
  return (first < line && line < last) || (line == first && column >= startColumn) ||
         (line == last && column <= s.endColumn);
}

}  // namespace

int slotsInLine(const std::string& line) {
  if (line.empty()) return 0;
  int claimed = static_cast<uint8_t>(line[0]);
  int room = static_cast<int>((line.size() - 1) / store::slotSize);
  return std::min({claimed, room, store::slotsPerLine});
}

int addMark(MarkTable& table, const Mark& m) {
  if (m.kind == markButton && table.buttonCount == 255) return 0;
  int lines = lineCount(table.list);
  std::vector<Slot> slots;
  bool append = true;
  if (lines > 0) {
    std::string last = readLine(table.list, lines);
    int have = slotsInLine(last);
    if (have < store::slotsPerLine) {
      append = false;
      for (int k = 1; k <= have; ++k) slots.push_back(slotAt(last, k));
    }
  }
  if (append && lines >= store::maxMarkLines) return 0;
  table.edited = true;

  uint8_t id = static_cast<uint8_t>(std::clamp(m.id, 0, 255));
  if (m.kind == markButton) id = ++table.buttonCount;
  slots.push_back(slotFor(m, id));
  std::string text = lineOf(slots, 0, slots.size());

  if (append) {
    ++table.markLines;
    base::pushList();
    base::activeList(table.list);
    base::tailLine();
    base::newLine(text);
    base::nextLine();
    base::popList();
    ++lines;
  } else {
    writeLine(table.list, lines, text);
  }
  return (lines - 1) * store::slotsPerLine + static_cast<int>(slots.size());
}

int packMarks(const std::vector<Mark>& marks, std::vector<std::string>& lines) {
  lines.clear();
  const std::size_t packed = std::min(marks.size(), static_cast<std::size_t>(store::maxMarks));
  std::vector<Slot> slots;
  slots.reserve(packed);
  for (std::size_t i = 0; i < packed; ++i) {
    slots.push_back(slotFor(marks[i], static_cast<uint8_t>(std::clamp(marks[i].id, 0, 255))));
  }
  for (std::size_t from = 0; from < packed; from += store::slotsPerLine) {
    lines.push_back(lineOf(slots, from, std::min<std::size_t>(store::slotsPerLine, packed - from)));
  }
  return static_cast<int>(packed);
}

bool getMark(const MarkTable& table, int n, Mark& m) {
  m = Mark{};
  int lineNo = 0, k = 0;
  std::string line;
  if (!locate(table.list, n, lineNo, k, line)) return false;
  Slot s = slotAt(line, k);
  if (s.startLine == 0) return false;
  m.kind = kindOf(s);
  m.id = s.id;
  m.startLine = s.startLine;
  m.startColumn = s.startColumn < 0 ? -s.startColumn : s.startColumn;
  m.span = s.span;
  m.endColumn = s.endColumn;
  return true;
}

bool setMark(MarkTable& table, int n, const Mark& m) {
  int lineNo = 0, k = 0;
  std::string line;
  if (!locate(table.list, n, lineNo, k, line)) return false;
  if (m.startLine == 0) {
    deleteMark(table, n);
    return true;
  }
  if (slotAt(line, k).startLine == 0) return true;
  putSlot(line, k, slotFor(m, static_cast<uint8_t>(std::clamp(m.id, 0, 255))));
  writeLine(table.list, lineNo, line);
  return true;
}

void deleteMark(MarkTable& table, int n) {
  int lineNo = 0, k = 0;
  std::string line;
  if (!locate(table.list, n, lineNo, k, line)) return;

  // The slots from the mark's line to the end, less the deleted one, are laid out again
  // 30 to a line, so that every later mark moves down by one number.
  std::vector<std::string> lines = readLines(table.list);
  std::vector<Slot> slots;
  std::vector<int> numbers;  // the number each of slots had
  for (std::size_t i = static_cast<std::size_t>(lineNo - 1); i < lines.size(); ++i) {
    int have = slotsInLine(lines[i]);
    for (int j = 1; j <= have; ++j) {
      if (static_cast<int>(i) + 1 == lineNo && j == k) continue;
      slots.push_back(slotAt(lines[i], j));
      numbers.push_back(static_cast<int>(i) * store::slotsPerLine + j);
    }
  }
  if (table.storedMarks > 0) {
    if (table.renumbered.empty()) {
      for (int i = 1; i <= table.storedMarks; ++i) table.renumbered.push_back(static_cast<int16_t>(i));
    }
    // A slot's new number is its place in the new layout; a line that held fewer than 30
    // (a damaged table) moves the marks after it by more than one.
    const int base = (lineNo - 1) * store::slotsPerLine;
    for (int16_t& now : table.renumbered) {
      if (now == n) {
        now = 0;
        continue;
      }
      auto at = std::lower_bound(numbers.begin(), numbers.end(), static_cast<int>(now));
      if (now > base && at != numbers.end() && *at == now) {
        now = static_cast<int16_t>(base + 1 + (at - numbers.begin()));
      }
    }
  }
  std::size_t next = 0;
  for (std::size_t i = static_cast<std::size_t>(lineNo - 1); i < lines.size(); ++i) {
    std::size_t take = std::min<std::size_t>(store::slotsPerLine, slots.size() - next);
    std::string text = lineOf(slots, next, take);
    next += take;
    if (text != lines[i]) writeLine(table.list, static_cast<int>(i) + 1, text);
    lines[i] = text;
  }

  // A last line that became empty stays, as long as the line before it is full; emptier
  // lines at the end would break the numbering and go.
  base::pushList();
  base::activeList(table.list);
  while (lines.size() >= 2 && slotsInLine(lines.back()) == 0 &&
         slotsInLine(lines[lines.size() - 2]) < store::slotsPerLine) {
    base::tailLine();
    base::freeLine();
    lines.pop_back();
  }
  base::popList();
  table.markLines = static_cast<uint8_t>(std::min<std::size_t>(lines.size(), store::maxMarkLines));
  table.edited = true;
}

void markNumbersStored(MarkTable& table) {
  table.storedLines.clear();
  if (table.list != 0 && base::isList(table.list)) table.storedLines = readLines(table.list);
  table.storedMarks = std::min(slotTotal(table.storedLines), store::maxMarks);
  table.renumbered.clear();
}

std::vector<store::MarkRun> renumbering(const MarkTable& table) {
  std::vector<int> to;
  for (int i = 1; i <= static_cast<int>(table.renumbered.size()); ++i) to.push_back(numberNow(table, i));
  return runsOf(to);
}

std::vector<store::MarkRun> renumberingFrom(const MarkTable& table, const std::vector<std::string>& lines) {
  const std::vector<std::string> mine = slotBytes(table.storedLines);
  const std::vector<std::string> theirs = slotBytes(lines);
  std::vector<int> to(theirs.size(), 0);
  std::size_t next = 0;  // marks are matched in order: the first of mine not matched yet
  for (std::size_t k = 0; k < theirs.size(); ++k) {
    // An emptied slot (start line 0) is no mark and names nothing.
    if (theirs[k].size() != store::slotSize || (theirs[k][1] == 0 && theirs[k][2] == 0)) continue;
    for (std::size_t j = next; j < mine.size() && j < static_cast<std::size_t>(table.storedMarks); ++j) {
      if (mine[j] != theirs[k]) continue;
      to[k] = numberNow(table, static_cast<int>(j + 1));
      next = j + 1;
      break;
    }
  }
  return runsOf(to);
}

int countMarks(const MarkTable& table) {
  int lines = lineCount(table.list);
  if (lines == 0) return 0;
  std::string last = readLine(table.list, lines);
  int leading = 0;
  int have = slotsInLine(last);
  while (leading < have && slotAt(last, leading + 1).startLine != 0) ++leading;
  return (lines - 1) * store::slotsPerLine + leading;
}

int markAt(const MarkTable& table, int kind, int line, int column) {
  std::vector<std::string> lines = readLines(table.list);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int have = slotsInLine(lines[i]);
    for (int k = 1; k <= have; ++k) {
      if (covers(slotAt(lines[i], k), kind, line, column)) {
        return static_cast<int>(i) * store::slotsPerLine + k;
      }
    }
  }
  return 0;
}

int nextButtonAt(const MarkTable& table, int previous, int line, int column) {
  std::vector<std::string> lines = readLines(table.list);
  int from = std::max(previous, 0) + 1;
  for (std::size_t i = static_cast<std::size_t>((from - 1) / store::slotsPerLine); i < lines.size(); ++i) {
    int have = slotsInLine(lines[i]);
    int first = static_cast<int>(i) == (from - 1) / store::slotsPerLine ? (from - 1) % store::slotsPerLine + 1 : 1;
    for (int k = first; k <= have; ++k) {
      Slot s = slotAt(lines[i], k);
      if (s.id != 0 && covers(s, markButton, line, column)) {
        return static_cast<int>(i) * store::slotsPerLine + k;
      }
    }
  }
  return 0;
}

}  // namespace textbase
