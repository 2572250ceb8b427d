// Taking a textbase apart from its bytes. Every offset, length and count read from the files
// is checked against the file sizes before it is used, so a damaged or hostile file gives
// problems to report and nothing worse. The frame file is never held whole: frames are read
// in file order through the window of a FrameFile, and only their summaries are kept.
#include "qlbase/stored.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "base/files.h"
#include "base/strings.h"
#include "qlbase/build.h"
#include "store/format.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "store/protocol.h"
#include "textbase/marks.h"
#include "textbase/template.h"

namespace qlbase {
namespace {

// The layout is the store's (store/format.h); what is judged here is qlbase's own.
using store::bucketBytes;
using store::entryBytes;
using store::get32;
using store::hashKeyLength;
constexpr int32_t headerBytes = store::fileHeaderBytes;
constexpr std::size_t lineLimit = store::lineLimit;  // what the reader reads back of a line

void problem(StoredTextbase& tb, const std::string& text) { tb.problems.push_back({text}); }

std::string num(int64_t v) { return std::to_string(v); }

std::string shown(const std::string& key) { return printableKey(key); }

constexpr std::size_t windowBytes = std::size_t{1} << 20;

// The n bytes at pos, or nullptr when they do not lie inside the file. The window moves to
// pos when they are not in it; the pointer is good until the next call.
const uint8_t* bytesAt(FrameFile& f, int64_t pos, std::size_t n) {
  if (pos < 0 || pos + static_cast<int64_t>(n) > f.size) return nullptr;
  if (pos < f.start || pos + static_cast<int64_t>(n) > f.start + static_cast<int64_t>(f.window.size())) {
    if (f.handle < 0 || n > std::max(f.block, windowBytes)) return nullptr;
    f.window.resize(static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(std::max(f.block, n)), f.size - pos)));
    const int32_t got = base::readBlockAt(f.handle, static_cast<int32_t>(pos), f.window);
    f.window.resize(static_cast<std::size_t>(std::max<int32_t>(got, 0)));
    f.start = pos;
    if (static_cast<std::size_t>(std::max<int32_t>(got, 0)) < n) return nullptr;
  }
  return f.window.data() + (pos - f.start);
}

// The stored string at pos: false when it does not lie inside the file.
bool storedString(FrameFile& f, int64_t pos, std::string& out) {
  const uint8_t* len = bytesAt(f, pos, 1);
  if (len == nullptr) return false;
  const std::size_t n = *len;
  const uint8_t* text = bytesAt(f, pos + 1, n);
  if (text == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(text), n);
  return true;
}

void readHeader(StoredTextbase& tb, FrameFile& file) {
  const uint8_t* q = bytesAt(file, 0, static_cast<std::size_t>(headerBytes));
  if (q == nullptr) {
    problem(tb, "the frame file is shorter than its 32-byte header");
    return;
  }
  constexpr std::size_t line = store::headerLineLength;
  std::string version(reinterpret_cast<const char*>(q) + 1, line);
  std::string trimmed = version;
  base::trimBlanks(trimmed);
  const std::string expected = std::string(store::versionPrefix) + std::string(store::storedVersion);
  if (q[0] != line || trimmed.compare(0, store::versionPrefix.size(), store::versionPrefix) != 0 ||
      trimmed.substr(store::versionPrefix.size()) != store::storedVersion) {
    problem(tb, "the version line is not \"" + expected + "\": " + shown(version));
  }
  std::string counters(reinterpret_cast<const char*>(q) + 2 + line, line);
  bool ok = q[1 + line] == line && counters[0] == '[' && counters[9] == ',' && counters[14] == ']';
  for (int i = 1; ok && i <= 13; ++i) {
    if (i == 9) continue;
    char c = counters[static_cast<std::size_t>(i)];
    ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  }
  if (!ok) problem(tb, "the counters line is not \"[8 hex digits,4 hex digits]\": " + shown(counters));
}

// The index's entries and chains: primary buckets through the window of primary, overflow
// buckets (which chains reach in any order) through overflow, a bucket at a time.
void readIndex(StoredTextbase& tb, FrameFile& primary, FrameFile& overflow) {
  const int64_t size = primary.size;
  if (size < bucketBytes || size % bucketBytes != 0) {
    problem(tb, "the index is " + num(size) + " bytes long, not a whole number of " + num(bucketBytes) + "-byte buckets");
    if (size < bucketBytes) return;
  }
  tb.buckets = static_cast<int32_t>(std::min<int64_t>(size / bucketBytes, INT32_MAX));
  const uint8_t* first = bytesAt(primary, 0, bucketBytes);
  if (first == nullptr) {
    problem(tb, "the index cannot be read");
    return;
  }
  tb.tableSize = get32(first);
  if (tb.tableSize <= 0 || tb.tableSize > tb.buckets) {
    problem(tb, "the index's table size " + num(tb.tableSize) + " does not fit its " + num(tb.buckets) + " buckets");
    return;
  }
  std::vector<int> owner(static_cast<std::size_t>(tb.buckets), -1);
  for (int32_t home = 0; home < tb.tableSize; ++home) {
    int32_t b = home;
    int chain = 0;
    while (b >= 0) {
      if (owner[static_cast<std::size_t>(b)] >= 0) {
        problem(tb, "bucket " + num(b) + " is reached from bucket " + num(home) + " and from bucket " +
                        num(owner[static_cast<std::size_t>(b)]) + " (a chain loops or joins another)");
        break;
      }
      owner[static_cast<std::size_t>(b)] = home;
      ++chain;
      const uint8_t* n = bytesAt(b < tb.tableSize ? primary : overflow, static_cast<int64_t>(b) * bucketBytes, bucketBytes);
      if (n == nullptr) {
        problem(tb, "bucket " + num(b) + " of the index cannot be read");
        break;
      }
      if (get32(n) != tb.tableSize) problem(tb, "bucket " + num(b) + " names another table size");
      int32_t next = get32(n + store::bucketNextAt);
      bool empties = false;
      int used = 0;
      for (int e = 0; e < store::entriesPerBucket; ++e) {
        const uint8_t* at = n + store::bucketEntriesAt + static_cast<std::size_t>(e) * entryBytes;
        const uint8_t* key = at + store::entryKeyAt;
        bool empty = std::all_of(key, key + hashKeyLength, [](uint8_t c) { return c == 0; });
        if (empty) {
          empties = true;
          continue;
        }
        if (empties) problem(tb, "bucket " + num(b) + " has a used entry after an empty one");
        ++used;
        IndexEntry entry;
        entry.key.assign(reinterpret_cast<const char*>(key), hashKeyLength);
        while (!entry.key.empty() && entry.key.back() == '\0') entry.key.pop_back();
        const store::FrameAddress value = store::unpackAddress(at + store::entryValueAt);
        entry.offset = value.offset;
        entry.qualifier = value.qualifier;
        entry.bucket = b;
        entry.entry = e + 1;
        tb.entries.push_back(entry);
      }
      if (next != -1 && used < store::entriesPerBucket) problem(tb, "bucket " + num(b) + " has room left but an overflow bucket");
      if (next == -1) break;
      if (next < tb.tableSize || next >= tb.buckets) {
        problem(tb, "bucket " + num(b) + " chains to " + num(next) + ", which is no overflow bucket of the file");
        break;
      }
      b = next;
    }
    tb.longestChain = std::max(tb.longestChain, chain);
  }
}

// What reading a frame came to.
enum class FrameRead { read, noHeader, broken };

// Reads the summary of the frame at offset into tb.frames. noHeader when no frame header
// stands there (the caller names the keys that point there), broken with a problem when its
// runs do not lie in the file.
FrameRead readFrame(StoredTextbase& tb, FrameFile& file, int32_t offset) {
  std::string head;
  if (offset < headerBytes || !storedString(file, offset, head) || head.size() != store::headerBodyBytes) {
    return FrameRead::noHeader;
  }
  const store::FrameHeader header = store::decodeHeader(head);
  StoredFrame f;
  f.offset = offset;
  f.markPos = header.markPos;
  f.markLines = header.markLines;
  f.buttonCount = header.buttonCount;
  f.recordPos = header.recordPos;
  f.textPos = header.textPos;
  f.textLines = header.textLines;
  f.liveBytes = store::frameHeaderBytes;
  std::string where = "frame at " + num(offset);
  if (f.textLines < 0) {
    problem(tb, where + " counts " + num(f.textLines) + " text lines");
    return FrameRead::broken;
  }
  if (f.markPos == f.recordPos || f.recordPos == f.textPos || !storedString(file, f.recordPos, f.record)) {
    problem(tb, where + " has no record line inside the file (offset " + num(f.recordPos) + ")");
    return FrameRead::broken;
  }
  f.liveBytes += static_cast<int64_t>(f.record.size()) + 1;
  if (f.record.size() > lineLimit) problem(tb, where + " has a record line longer than " + std::to_string(lineLimit) + " characters");
  std::vector<std::string> marks;
  // Walks a run of count stored strings from pos; the offset after it, or -1 with a problem.
  auto run = [&](int64_t pos, int count, std::vector<std::string>* lines, const char* what) -> int64_t {
    std::string s;
    for (int i = 0; i < count; ++i) {
      // Lines not kept are only measured: their length byte, and that they end in the file.
      const uint8_t* len = lines == nullptr ? bytesAt(file, pos, 1) : nullptr;
      const bool inside = lines == nullptr ? len != nullptr && pos + 1 + *len <= file.size : storedString(file, pos, s);
      if (!inside) {
        problem(tb, where + ": " + what + " line " + std::to_string(i + 1) + " lies outside the file");
        return -1;
      }
      const std::size_t size = lines == nullptr ? *len : s.size();
      if (size > lineLimit) problem(tb, where + ": " + what + " line " + std::to_string(i + 1) + " is longer than " + std::to_string(lineLimit) + " characters");
      pos += static_cast<int64_t>(size) + 1;
      f.liveBytes += static_cast<int64_t>(size) + 1;
      if (lines != nullptr) lines->push_back(s);
    }
    return pos;
  };
  f.markEnd = run(f.markPos, f.markLines, &marks, "mark");
  if (f.markEnd < 0) return FrameRead::broken;
  f.textEnd = run(f.textPos, f.textLines, nullptr, "text");
  if (f.textEnd < 0) return FrameRead::broken;
  if (f.record.empty() || f.record[0] != textbase::recordSeparator ||
      std::count(f.record.begin(), f.record.end(), textbase::recordSeparator) != textbase::frameFieldCount) {
    problem(tb, where + " has a record line without its 13 fields");
  }
  if (!marks.empty()) f.marks.resize((marks.size() - 1) * store::slotsPerLine + std::min<std::size_t>(marks.back().empty() ? 0 : static_cast<unsigned char>(marks.back()[0]), store::slotsPerLine));
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::string& m = marks[i];
    std::string line = "mark line " + std::to_string(i + 1);
    const std::size_t slots = m.empty() ? 0 : static_cast<unsigned char>(m[0]);
    if (m.empty() || slots > store::slotsPerLine || m.size() != 1 + store::slotSize * slots) {
      problem(tb, where + ": " + line + " is not a count byte and that many 6-byte slots");
      continue;
    }
    for (std::size_t s = 0; s < slots; ++s) {
      const char* slot = m.data() + 1 + store::slotSize * s;
      int start = store::get16(reinterpret_cast<const uint8_t*>(slot) + 1);
      int span = static_cast<uint8_t>(slot[4]);
      // A mark's number is its place: slot s + 1 of line i + 1.
      if (start == 0) continue;
      const uint8_t id = static_cast<uint8_t>(slot[0]);
      const int kind = static_cast<int8_t>(slot[3]) < 0 ? textbase::markHilite : id == 0 ? textbase::markXRef : textbase::markButton;
      const std::size_t number = i * store::slotsPerLine + s;
      if (number < f.marks.size()) f.marks[number] = StoredMark{static_cast<uint8_t>(1 + kind), id};
      if (start < 0 || start + span > f.textLines) {
        problem(tb, where + ": " + line + " slot " + std::to_string(s + 1) + " covers lines " + std::to_string(start) +
                        " to " + std::to_string(start + span) + " of " + std::to_string(f.textLines));
      }
    }
  }
  tb.frames.emplace(offset, std::move(f));
  return FrameRead::read;
}

// One run of stored strings of a frame, for the chain check.
struct Run {
  int64_t start = 0;    // offset of its first stored string
  int64_t end = 0;      // offset after its last
  int32_t frame = 0;    // the frame it belongs to
  const char* what = "";
};

// The frame file as one chain of stored strings from offset 0 to its end, which every run of
// every frame must follow: a run that starts inside the file header, starts between two
// stored strings of the chain, or covers another frame's header is damage that reading a
// frame by its header alone cannot see (shredded length bytes, stale positions).
void checkChain(StoredTextbase& tb) {
  std::vector<Run> runs;
  std::vector<int64_t> headers;
  for (const auto& [offset, f] : tb.frames) {
    headers.push_back(offset);
    runs.push_back({offset, offset + store::frameHeaderBytes, offset, "header"});
    runs.push_back({f.recordPos, f.recordPos + 1 + static_cast<int64_t>(f.record.size()), offset, "record line"});
    if (f.markLines > 0) runs.push_back({f.markPos, f.markEnd, offset, "mark run"});
    if (f.textLines > 0) runs.push_back({f.textPos, f.textEnd, offset, "text run"});
  }
  std::sort(headers.begin(), headers.end());
  for (const Run& r : runs) {
    if (r.start < headerBytes) {
      problem(tb, "frame at " + num(r.frame) + ": its " + r.what + " starts at offset " + num(r.start) +
                      ", inside the file header");
      continue;
    }
    // Another frame's header inside the run (its own header is the run itself).
    auto h = std::lower_bound(headers.begin(), headers.end(), r.start);
    if (h != headers.end() && *h == r.frame && std::string_view(r.what) == "header") ++h;
    if (h != headers.end() && *h < r.end) {
      problem(tb, "frame at " + num(r.frame) + ": its " + r.what + " covers the header of the frame at " + num(*h));
    }
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  FrameFile file;
  if (!openFrameFile(tb.name + ".qtb", file)) {
    problem(tb, "cannot read " + tb.name + ".qtb");
    return;
  }
  std::size_t next = 0;  // the first run not yet met by the chain
  while (next < runs.size() && runs[next].start < headerBytes) ++next;
  int64_t liveEnd = 0;   // where the runs met so far end: bytes before it are some frame's
  int64_t pos = 0;
  while (pos < file.size) {
    const bool live = pos < liveEnd;
    const uint8_t* len = bytesAt(file, pos, 1);
    const int64_t end = len == nullptr ? file.size + 1 : pos + 1 + *len;
    if (end > file.size) {
      // A save that stopped part way leaves a string cut short at the end; that is damage
      // only when some frame's run lies in it.
      if (live || next < runs.size()) {
        problem(tb, "the stored string at offset " + num(pos) + " runs past the end of the frame file" +
                        (next < runs.size() ? ", over the " + std::string(runs[next].what) + " of the frame at " +
                                                  num(runs[next].frame)
                                            : std::string()));
      }
      break;
    }
    for (; next < runs.size() && runs[next].start == pos; ++next) liveEnd = std::max(liveEnd, runs[next].end);
    if (next < runs.size() && runs[next].start < end) {
      // A run starts inside this string. Inside a frame's own lines that is damage (shredded
      // length bytes, or positions that overlap); in dead bytes it is where a save cut short
      // left part of a string and the next save's lines began.
      if (live || pos < liveEnd) {
        problem(tb, "frame at " + num(runs[next].frame) + ": its " + runs[next].what + " starts at offset " +
                        num(runs[next].start) + ", inside a stored string of the file");
      }
      pos = runs[next].start;
      continue;
    }
    pos = end;
  }
  closeFrameFile(file);
}

const char* kindName(const StoredMark& m) {
  if (m.kind == 1 + textbase::markButton) return "a button";
  if (m.kind == 1 + textbase::markXRef) return "an XRef";
  return m.id < 64 ? "a hilite" : "a rectangle hilite";
}

// A value of a many-valued key names its frame (qualifier 0) or a mark of its kind: an "R"
// value an XRef, an "H" value a text hilite (of its colour, for "Hilite N"); no two values
// name one mark. named holds, per mark of the frame, the entry that names it (+ 1; 0 none).
void checkMarkValue(StoredTextbase& tb, const IndexEntry& e, const StoredFrame& f, int frameName, uint32_t* named) {
  const int q = e.qualifier;
  if (q == 0) return;
  const auto frame = [&] { return "frame " + shown(base::field(f.record, frameName)); };
  const auto where = [&] { return "key " + shown(e.key); };
  if (store::isHeldMark(e.qualifier) || e.qualifier == store::lostMark) {
    problem(tb, where() + " names " + frame() + " with its mark number held back (" + num(q) +
                    "): a save that renumbered the frame's marks was cut short, and the word finds the frame "
                    "but not its mark");
    return;
  }
  if (q < 0 || q > static_cast<int>(f.marks.size())) {
    problem(tb, where() + " names mark " + num(q) + " of a frame with " + num(static_cast<int64_t>(f.marks.size())) + " marks");
    return;
  }
  const StoredMark& m = f.marks[static_cast<std::size_t>(q - 1)];
  const auto mark = [&] { return where() + " names mark " + num(q) + " of " + frame(); };
  const bool reference = e.key[0] == 'R';
  if (m.kind == 0) {
    problem(tb, mark() + ", an emptied slot");
    return;
  }
  if (m.kind != 1 + (reference ? textbase::markXRef : textbase::markHilite) || (!reference && m.id >= 64)) {
    problem(tb, mark() + ", which is " + kindName(m) + ", not " + (reference ? "an XRef" : "a hilite"));
    return;
  }
  const std::string stem = e.key.size() >= 5 ? e.key.substr(0, e.key.size() - 4) : std::string();
  if (!reference && stem.size() > 6 && stem.size() <= 8 && stem.compare(0, 6, "HILITE") == 0 &&
      std::all_of(stem.begin() + 6, stem.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      std::stoi(stem.substr(6)) != m.id + 1) {
    problem(tb, mark() + ", a hilite of colour " + num(m.id + 1));
    return;
  }
  uint32_t& by = named[q - 1];
  if (by != 0) {
    problem(tb, mark() + ", which key " + shown(tb.entries[by - 1].key) + " names too");
    return;
  }
  by = static_cast<uint32_t>(&e - tb.entries.data()) + 1;
}

bool hexDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

std::string recordField(const std::string& record, const std::string& name) {
  return textbase::frameField(record, name);
}

std::string indexForm(const std::string& key) {
  std::string k = store::normalKey(key);
  if (k.size() > static_cast<std::size_t>(hashKeyLength)) k.resize(hashKeyLength);
  while (!k.empty() && k.back() == '\0') k.pop_back();
  return k;
}

bool openFrameFile(const std::string& path, FrameFile& file) {
  file = FrameFile{};
  file.handle = base::openFile(path);
  if (file.handle < 0) {
    file.handle = -1;
    return false;
  }
  file.owned = true;
  file.size = std::max<int32_t>(base::fileSize(file.handle), 0);
  file.window.reserve(windowBytes);
  return true;
}

void useFrameFile(int handle, FrameFile& file, std::size_t block) {
  file = FrameFile{};
  file.handle = handle;
  file.block = block;
  file.size = std::max<int32_t>(base::fileSize(handle), 0);
  file.window.reserve(block);
}

void closeFrameFile(FrameFile& file) {
  if (file.owned && file.handle >= 0) base::closeFile(file.handle, 0);
  file = FrameFile{};
}

bool readFrameLines(FrameFile& file, const StoredFrame& f, std::vector<std::string>& marks,
                    std::vector<std::string>* text) {
  marks.clear();
  std::string s;
  int64_t pos = f.markPos;
  for (int i = 0; i < f.markLines; ++i) {
    if (!storedString(file, pos, s)) return false;
    pos += static_cast<int64_t>(s.size()) + 1;
    marks.push_back(s);
  }
  if (text == nullptr) return true;
  text->clear();
  pos = f.textPos;
  for (int i = 0; i < f.textLines; ++i) {
    if (!storedString(file, pos, s)) return false;
    pos += static_cast<int64_t>(s.size()) + 1;
    text->push_back(s);
  }
  return true;
}

bool readStoredTextbase(const std::string& name, StoredTextbase& tb) {
  tb.name = name;
  FrameFile file, index;
  if (!openFrameFile(name + ".qtb", file)) {
    problem(tb, "cannot read " + name + ".qtb");
    return false;
  }
  if (!openFrameFile(name + ".ndx", index)) {
    closeFrameFile(file);
    problem(tb, "cannot read " + name + ".ndx");
    return false;
  }
  takeApart(name, file, index, tb);
  closeFrameFile(index);
  closeFrameFile(file);
  return true;
}

void takeApart(const std::string& name, FrameFile& file, FrameFile& index, StoredTextbase& tb) {
  tb.name = name;
  tb.qtbSize = file.size;
  readHeader(tb, file);
  FrameFile overflow;
  useFrameFile(index.handle, overflow, bucketBytes);
  readIndex(tb, index, overflow);
  // Each frame once, in file order, so that the window moves forward through the file.
  std::vector<int32_t> offsets;
  offsets.reserve(tb.entries.size());
  for (const IndexEntry& e : tb.entries) offsets.push_back(e.offset);
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::set<int32_t> noHeader;
  for (int32_t offset : offsets) {
    if (readFrame(tb, file, offset) == FrameRead::noHeader) noHeader.insert(offset);
  }
  for (const IndexEntry& e : tb.entries) {
    if (noHeader.count(e.offset) != 0) {
      problem(tb, "key " + shown(e.key) + " points at offset " + num(e.offset) + ", where no frame header stands");
    }
  }
}

void takeApartIndex(const std::string& name, std::vector<uint8_t> ndx, StoredTextbase& tb) {
  tb.name = name;
  FrameFile bytes;
  bytes.size = static_cast<int64_t>(ndx.size());
  bytes.window = std::move(ndx);
  readIndex(tb, bytes, bytes);
}

void checkStoredTextbase(StoredTextbase& tb) {
  checkChain(tb);
  // Field numbers looked up once, not for every key.
  const int frameName = textbase::frameFieldNumber("Frame Name");
  const int buttonName = textbase::frameFieldNumber("Button Name");
  // The frames in offset order, found by a search through their offsets alone (every key
  // looks its frame up, and a tree of nodes would cost a cache miss a level).
  std::vector<int32_t> offsets;
  std::vector<const StoredFrame*> summaries;
  offsets.reserve(tb.frames.size());
  summaries.reserve(tb.frames.size());
  for (const auto& [offset, f] : tb.frames) {
    offsets.push_back(offset);
    summaries.push_back(&f);
  }
  // Per mark of every frame, the entry that names it (+ 1; 0 none): the frame's marks from
  // markBase[index] on.
  std::vector<std::size_t> markBase(offsets.size() + 1, 0);
  for (std::size_t i = 0; i < offsets.size(); ++i) markBase[i + 1] = markBase[i] + summaries[i]->marks.size();
  std::vector<uint32_t> namedMarks(markBase.back(), 0);
  std::vector<char> named(offsets.size(), 0);  // per frame: an F key names it
  std::set<std::pair<std::string, int32_t>> buttonKeys;  // every T key and the frame it names
  std::unordered_map<std::string, std::vector<int>> runs;  // suffix runs of many-valued keys
  for (const IndexEntry& e : tb.entries) {
    auto at = std::lower_bound(offsets.begin(), offsets.end(), e.offset);
    if (at == offsets.end() || *at != e.offset) continue;  // reported while reading
    const auto index = static_cast<std::size_t>(at - offsets.begin());
    char kind = e.key.empty() ? '\0' : e.key[0];
    if (kind == 'F') {
      named[index] = 1;
      std::string expect = indexForm("F" + base::field(summaries[index]->record, frameName));
      if (expect != e.key) problem(tb, "key " + shown(e.key) + " names a frame whose Frame Name gives the key " + shown(expect));
      if (e.qualifier != 0 && e.qualifier != -1) problem(tb, "key " + shown(e.key) + " has the qualifier " + num(e.qualifier));
    } else if (kind == 'T') {
      buttonKeys.emplace(e.key, e.offset);
      std::string expect = "T" + base::field(summaries[index]->record, buttonName);
      if (expect.size() > static_cast<std::size_t>(hashKeyLength)) expect.resize(hashKeyLength);
      while (!expect.empty() && expect.back() == '\0') expect.pop_back();
      if (expect != e.key) problem(tb, "key " + shown(e.key) + " names a frame whose Button Name gives the key " + shown(expect));
    } else if (kind == 'R' || kind == 'H') {
      std::string suffix = e.key.size() >= 5 ? e.key.substr(e.key.size() - 4) : std::string();
      if (suffix.size() != 4 || !hexDigits(suffix)) {
        if (kind == 'H') problem(tb, "key " + shown(e.key) + " has no 4-digit suffix");
      } else {
        runs[e.key.substr(0, e.key.size() - 4)].push_back(std::stoi(suffix, nullptr, 16));
      }
      checkMarkValue(tb, e, *summaries[index], frameName, namedMarks.data() + markBase[index]);
    }
  }
  std::map<std::string, int> gaps;  // words whose suffixes have a gap, in order: the suffix after it
  for (auto& [stem, suffixes] : runs) {
    std::sort(suffixes.begin(), suffixes.end());
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
      if (suffixes[i] != static_cast<int>(i)) {
        gaps[stem] = suffixes[i];
        break;
      }
    }
  }
  for (const auto& [stem, after] : gaps) {
    problem(tb, "the suffixes of " + shown(stem) + " have a gap before " + base::hexText(after, 4));
  }
  for (std::size_t index = 0; index < offsets.size(); ++index) {
    const int32_t offset = offsets[index];
    const StoredFrame& f = *summaries[index];
    if (named[index] == 0) problem(tb, "frame at " + num(offset) + " has no F key");
    // Every XRef and text hilite is found through a value that names it.
    const uint32_t* by = namedMarks.data() + markBase[index];
    for (std::size_t i = 0; i < f.marks.size(); ++i) {
      const StoredMark& m = f.marks[i];
      const bool xref = m.kind == 1 + textbase::markXRef;
      if (!xref && !(m.kind == 1 + textbase::markHilite && m.id < 64)) continue;
      if (by[i] != 0) continue;
      problem(tb, "frame " + shown(base::field(f.record, frameName)) + ": " + (xref ? "XRef" : "hilite") + " mark " +
                      num(static_cast<int64_t>(i + 1)) + " has no " + (xref ? "reference" : "Hilite") + " key");
    }
    std::string bn = base::field(f.record, buttonName);
    if (!bn.empty()) {
      std::string key = "T" + bn;
      if (key.size() > static_cast<std::size_t>(hashKeyLength)) key.resize(hashKeyLength);
      while (!key.empty() && key.back() == '\0') key.pop_back();
      if (buttonKeys.count({key, offset}) == 0) problem(tb, "frame " + shown(base::field(f.record, frameName)) + " has no T key for its Button Name");
    }
  }
  if (tb.frames.count(headerBytes) == 0) problem(tb, "no frame starts at offset 32, where a reader starts");

  // Every key must also be found where a lookup looks for it.
  int slot = store::openHash(tb.name + ".ndx");
  if (slot < 0) {
    problem(tb, "the index module cannot open " + tb.name + ".ndx");
    return;
  }
  for (const IndexEntry& e : tb.entries) {
    store::FrameAddress a = store::lookupHash(slot, e.key);
    if (store::hashStatus(slot) != 0) {
      problem(tb, "key " + shown(e.key) + " stands in bucket " + num(e.bucket) + ", where a lookup does not find it");
    } else if (store::foundBucket(slot) != e.bucket || store::foundEntry(slot) != e.entry ||
               a.offset != e.offset || a.qualifier != e.qualifier) {
      problem(tb, "key " + shown(e.key) + " is stored twice");
    }
  }
  (void)store::closeHash(slot);  // only looked up in: closing it loses nothing
}

}  // namespace qlbase
