// Taking a textbase apart from its bytes. Every offset, length and count read from the files
// is checked against the file sizes before it is used, so a damaged or hostile file gives
// problems to report and nothing worse.
#include "qlbase/stored.h"

#include <algorithm>
#include <set>

#include "base/strings.h"
#include "qlbase/build.h"
#include "textbase/hashindex.h"
#include "textbase/keys.h"
#include "textbase/server.h"
#include "textbase/template.h"

namespace qlbase {
namespace {

constexpr int32_t bucketSize = 949;
constexpr int32_t entrySize = 47;
constexpr int keyBytes = 40;
constexpr int32_t headerBytes = 32;
constexpr std::size_t lineLimit = textbase::lineLimit;  // what the reader reads back of a line

int32_t int32At(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
                              (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

int16_t int16At(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

void problem(StoredTextbase& tb, const std::string& text) { tb.problems.push_back({text}); }

std::string num(int64_t v) { return std::to_string(v); }

std::string shown(const std::string& key) { return printableKey(key); }

// The stored string at pos: false when it does not lie inside the file.
bool storedString(const std::vector<uint8_t>& b, int64_t pos, std::string& out) {
  if (pos < 0 || pos >= static_cast<int64_t>(b.size())) return false;
  std::size_t len = b[static_cast<std::size_t>(pos)];
  if (static_cast<std::size_t>(pos) + 1 + len > b.size()) return false;
  out.assign(reinterpret_cast<const char*>(b.data()) + pos + 1, len);
  return true;
}

void readHeader(StoredTextbase& tb) {
  const auto& q = tb.qtb;
  if (q.size() < static_cast<std::size_t>(headerBytes)) {
    problem(tb, "the frame file is shorter than its 32-byte header");
    return;
  }
  std::string version(reinterpret_cast<const char*>(q.data()) + 1, 15);
  std::string trimmed = version;
  base::trimBlanks(trimmed);
  if (q[0] != 15 || trimmed.compare(0, 4, "VER ") != 0 || trimmed.substr(4) != "1.9") {
    problem(tb, "the version line is not \"VER 1.9\": " + shown(version));
  }
  std::string counters(reinterpret_cast<const char*>(q.data()) + 17, 15);
  bool ok = q[16] == 15 && counters[0] == '[' && counters[9] == ',' && counters[14] == ']';
  for (int i = 1; ok && i <= 13; ++i) {
    if (i == 9) continue;
    char c = counters[static_cast<std::size_t>(i)];
    ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  }
  if (!ok) problem(tb, "the counters line is not \"[8 hex digits,4 hex digits]\": " + shown(counters));
}

void readIndex(StoredTextbase& tb) {
  const auto& n = tb.ndx;
  if (n.size() < static_cast<std::size_t>(bucketSize) || n.size() % bucketSize != 0) {
    problem(tb, "the index is " + num(static_cast<int64_t>(n.size())) + " bytes long, not a whole number of 949-byte buckets");
    if (n.size() < static_cast<std::size_t>(bucketSize)) return;
  }
  tb.buckets = static_cast<int32_t>(n.size() / bucketSize);
  tb.tableSize = int32At(n, 0);
  if (tb.tableSize <= 0 || tb.tableSize > tb.buckets) {
    problem(tb, "the index's table size " + num(tb.tableSize) + " does not fit its " + num(tb.buckets) + " buckets");
    return;
  }
  std::vector<int> owner(static_cast<std::size_t>(tb.buckets), -1);
  for (int32_t primary = 0; primary < tb.tableSize; ++primary) {
    int32_t b = primary;
    int chain = 0;
    while (b >= 0) {
      if (owner[static_cast<std::size_t>(b)] >= 0) {
        problem(tb, "bucket " + num(b) + " is reached from bucket " + num(primary) + " and from bucket " +
                        num(owner[static_cast<std::size_t>(b)]) + " (a chain loops or joins another)");
        break;
      }
      owner[static_cast<std::size_t>(b)] = primary;
      ++chain;
      std::size_t base = static_cast<std::size_t>(b) * bucketSize;
      if (int32At(n, base) != tb.tableSize) problem(tb, "bucket " + num(b) + " names another table size");
      int32_t next = int32At(n, base + 4);
      bool empties = false;
      int used = 0;
      for (int e = 0; e < 20; ++e) {
        std::size_t at = base + 9 + static_cast<std::size_t>(e) * entrySize;
        bool empty = std::all_of(n.begin() + static_cast<long>(at + 1), n.begin() + static_cast<long>(at + 1 + keyBytes),
                                 [](uint8_t c) { return c == 0; });
        if (empty) {
          empties = true;
          continue;
        }
        if (empties) problem(tb, "bucket " + num(b) + " has a used entry after an empty one");
        ++used;
        IndexEntry entry;
        entry.key.assign(reinterpret_cast<const char*>(n.data()) + at + 1, keyBytes);
        while (!entry.key.empty() && entry.key.back() == '\0') entry.key.pop_back();
        entry.offset = int32At(n, at + 1 + keyBytes);
        entry.qualifier = int16At(n, at + 1 + keyBytes + 4);
        entry.bucket = b;
        entry.entry = e + 1;
        tb.entries.push_back(entry);
      }
      if (next != -1 && used < 20) problem(tb, "bucket " + num(b) + " has room left but an overflow bucket");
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

// Reads the frame at offset into tb.frames; false with a problem when no frame stands there.
bool readFrame(StoredTextbase& tb, int32_t offset, const std::string& why) {
  if (tb.frames.count(offset) != 0) return true;
  const auto& q = tb.qtb;
  std::string head;
  if (offset < headerBytes || !storedString(q, offset, head) || head.size() != 16) {
    problem(tb, why + " points at offset " + num(offset) + ", where no frame header stands");
    return false;
  }
  StoredFrame f;
  f.offset = offset;
  std::vector<uint8_t> h(head.begin(), head.end());
  f.markPos = int32At(h, 0);
  f.markLines = h[4];
  f.buttonCount = h[5];
  f.recordPos = int32At(h, 6);
  f.textPos = int32At(h, 10);
  f.textLines = int16At(h, 14);
  f.liveBytes = 17;
  std::string where = "frame at " + num(offset);
  if (f.textLines < 0) {
    problem(tb, where + " counts " + num(f.textLines) + " text lines");
    return false;
  }
  if (f.markPos == f.recordPos || f.recordPos == f.textPos || !storedString(q, f.recordPos, f.record)) {
    problem(tb, where + " has no record line inside the file (offset " + num(f.recordPos) + ")");
    return false;
  }
  f.liveBytes += static_cast<int64_t>(f.record.size()) + 1;
  if (f.record.size() > lineLimit) problem(tb, where + " has a record line longer than " + std::to_string(lineLimit) + " characters");
  auto run = [&](int64_t pos, int count, std::vector<std::string>& lines, const char* what) {
    for (int i = 0; i < count; ++i) {
      std::string s;
      if (!storedString(q, pos, s)) {
        problem(tb, where + ": " + what + " line " + std::to_string(i + 1) + " lies outside the file");
        return false;
      }
      if (s.size() > lineLimit) problem(tb, where + ": " + what + " line " + std::to_string(i + 1) + " is longer than " + std::to_string(lineLimit) + " characters");
      lines.push_back(s);
      pos += static_cast<int64_t>(s.size()) + 1;
      f.liveBytes += static_cast<int64_t>(s.size()) + 1;
    }
    return true;
  };
  if (!run(f.markPos, f.markLines, f.marks, "mark") || !run(f.textPos, f.textLines, f.text, "text")) return false;
  if (f.record.empty() || f.record[0] != textbase::recordSeparator ||
      std::count(f.record.begin(), f.record.end(), textbase::recordSeparator) != textbase::frameFieldCount) {
    problem(tb, where + " has a record line without its 13 fields");
  }
  for (std::size_t i = 0; i < f.marks.size(); ++i) {
    const std::string& m = f.marks[i];
    std::string line = "mark line " + std::to_string(i + 1);
    if (m.empty() || static_cast<unsigned char>(m[0]) > 30 || m.size() != 1 + 6 * static_cast<std::size_t>(static_cast<unsigned char>(m[0]))) {
      problem(tb, where + ": " + line + " is not a count byte and that many 6-byte slots");
      continue;
    }
    for (std::size_t s = 0; s < static_cast<unsigned char>(m[0]); ++s) {
      const char* slot = m.data() + 1 + 6 * s;
      int start = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(slot[1]) | (static_cast<uint8_t>(slot[2]) << 8)));
      int span = static_cast<uint8_t>(slot[4]);
      if (start == 0) continue;
      if (start < 0 || start + span > f.textLines) {
        problem(tb, where + ": " + line + " slot " + std::to_string(s + 1) + " covers lines " + std::to_string(start) +
                        " to " + std::to_string(start + span) + " of " + std::to_string(f.textLines));
      }
    }
  }
  tb.frames.emplace(offset, std::move(f));
  return true;
}

int countMarksOf(const StoredFrame& f) {
  int n = 0;
  for (const std::string& m : f.marks) n += m.empty() ? 0 : static_cast<unsigned char>(m[0]);
  return n;
}

bool hexDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

std::string recordField(const std::string& record, const std::string& name) {
  return textbase::frameField(record, name);
}

std::string indexForm(const std::string& key) {
  std::string k = textbase::normalKey(key);
  if (k.size() > static_cast<std::size_t>(keyBytes)) k.resize(keyBytes);
  while (!k.empty() && k.back() == '\0') k.pop_back();
  return k;
}

bool readStoredTextbase(const std::string& name, StoredTextbase& tb) {
  tb.name = name;
  std::string bytes;
  if (!readSourceFile(name + ".qtb", bytes)) {
    problem(tb, "cannot read " + name + ".qtb");
    return false;
  }
  tb.qtb.assign(bytes.begin(), bytes.end());
  if (!readSourceFile(name + ".ndx", bytes)) {
    problem(tb, "cannot read " + name + ".ndx");
    return false;
  }
  std::vector<uint8_t> qtb = std::move(tb.qtb);
  takeApart(name, std::move(qtb), std::vector<uint8_t>(bytes.begin(), bytes.end()), tb);
  return true;
}

void takeApart(const std::string& name, std::vector<uint8_t> qtb, std::vector<uint8_t> ndx, StoredTextbase& tb) {
  tb.name = name;
  tb.qtb = std::move(qtb);
  tb.ndx = std::move(ndx);
  readHeader(tb);
  readIndex(tb);
  for (const IndexEntry& e : tb.entries) readFrame(tb, e.offset, "key " + shown(e.key));
}

void takeApartIndex(const std::string& name, std::vector<uint8_t> ndx, StoredTextbase& tb) {
  tb.name = name;
  tb.ndx = std::move(ndx);
  readIndex(tb);
}

void checkStoredTextbase(StoredTextbase& tb) {
  std::set<int32_t> named;
  std::map<std::string, std::vector<int>> runs;  // suffix runs of many-valued keys
  for (const IndexEntry& e : tb.entries) {
    auto it = tb.frames.find(e.offset);
    if (it == tb.frames.end()) continue;  // reported while reading
    const StoredFrame& f = it->second;
    std::string where = "key " + shown(e.key);
    char kind = e.key.empty() ? '\0' : e.key[0];
    if (kind == 'F') {
      named.insert(e.offset);
      std::string expect = indexForm("F" + recordField(f.record, "Frame Name"));
      if (expect != e.key) problem(tb, where + " names a frame whose Frame Name gives the key " + shown(expect));
      if (e.qualifier != 0 && e.qualifier != -1) problem(tb, where + " has the qualifier " + num(e.qualifier));
    } else if (kind == 'T') {
      std::string expect = "T" + recordField(f.record, "Button Name");
      if (expect.size() > static_cast<std::size_t>(keyBytes)) expect.resize(keyBytes);
      while (!expect.empty() && expect.back() == '\0') expect.pop_back();
      if (expect != e.key) problem(tb, where + " names a frame whose Button Name gives the key " + shown(expect));
    } else if (kind == 'R' || kind == 'H') {
      std::string suffix = e.key.size() >= 5 ? e.key.substr(e.key.size() - 4) : std::string();
      if (suffix.size() != 4 || !hexDigits(suffix)) {
        if (kind == 'H') problem(tb, where + " has no 4-digit suffix");
      } else {
        runs[e.key.substr(0, e.key.size() - 4)].push_back(std::stoi(suffix, nullptr, 16));
      }
      if (e.qualifier < 0 || e.qualifier > countMarksOf(f)) {
        problem(tb, where + " names mark " + num(e.qualifier) + " of a frame with " + num(countMarksOf(f)) + " marks");
      }
    }
  }
  for (auto& [stem, suffixes] : runs) {
    std::sort(suffixes.begin(), suffixes.end());
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
      if (suffixes[i] != static_cast<int>(i)) {
        problem(tb, "the suffixes of " + shown(stem) + " have a gap before " + base::hexText(suffixes[i], 4));
        break;
      }
    }
  }
  for (const auto& [frameOffset, f] : tb.frames) {
    int32_t offset = frameOffset;  // a lambda below cannot capture a structured binding
    if (named.count(offset) == 0) problem(tb, "frame at " + num(offset) + " has no F key");
    std::string bn = recordField(f.record, "Button Name");
    if (!bn.empty()) {
      std::string key = "T" + bn;
      if (key.size() > static_cast<std::size_t>(keyBytes)) key.resize(keyBytes);
      while (!key.empty() && key.back() == '\0') key.pop_back();
      bool found = std::any_of(tb.entries.begin(), tb.entries.end(),
                               [&](const IndexEntry& e) { return e.key == key && e.offset == offset; });
      if (!found) problem(tb, "frame " + shown(recordField(f.record, "Frame Name")) + " has no T key for its Button Name");
    }
  }
  if (tb.frames.count(headerBytes) == 0) problem(tb, "no frame starts at offset 32, where a reader starts");

  // Every key must also be found where a lookup looks for it.
  int slot = textbase::openHash(tb.name + ".ndx");
  if (slot < 0) {
    problem(tb, "the index module cannot open " + tb.name + ".ndx");
    return;
  }
  for (const IndexEntry& e : tb.entries) {
    textbase::FrameAddress a = textbase::lookupHash(slot, e.key);
    if (textbase::hashStatus(slot) != 0) {
      problem(tb, "key " + shown(e.key) + " stands in bucket " + num(e.bucket) + ", where a lookup does not find it");
    } else if (textbase::foundBucket(slot) != e.bucket || textbase::foundEntry(slot) != e.entry ||
               a.offset != e.offset || a.qualifier != e.qualifier) {
      problem(tb, "key " + shown(e.key) + " is stored twice");
    }
  }
  textbase::closeHash(slot);
}

}  // namespace qlbase
