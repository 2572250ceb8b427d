// Documents kept as textbases: their names, their import records, and importing again with the
// user's marks carried over. The old textbase is read back as frame source (the dump), which
// gives every mark with its word exactly as building it again would store it; the user's
// marks are those that the record does not list as the import's own.
#include "qlbase/imported.h"

#include <charconv>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "base/charset.h"
#include "base/dates.h"
#include "base/files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "qlbase/build.h"
#include "qlbase/frameset.h"
#include "qlbase/import.h"
#include "qlbase/stored.h"
#include "qlbase/tool.h"
#include "search/fulltext.h"
#include "store/replace.h"
#include "store/server.h"
#include "textbase/bases.h"

namespace qlbase {
namespace {

// The record's first line, followed by this importer's version: a record of another version
// asks for a new import, so that a better importer is felt at once.
constexpr std::string_view recordHeading = "QUILLON IMPORT ";
constexpr int recordVersion = 1;
// How long an import waits for another program that holds the textbase: a tool replacing it
// (another reader importing the same document), a reader in the middle of a save.
constexpr int64_t waitMillis = 5500;
// Reads of the old textbase before an import gives up because saves keep changing it.
constexpr int readTries = 4;
// Builds an import tries when each finds the tool lock taken.
constexpr int buildTries = 4;
// The bytes of a record that hold its document's lines whatever the path (4,096 bytes, each
// written as three at most).
constexpr std::size_t headOfRecord = 16384;
// The longest name a kept textbase is given, before its "-N".
constexpr std::size_t longestName = 40;

std::string lastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool endsWithNoCase(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = s[s.size() - tail.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != tail[i]) return false;
  }
  return true;
}

// The document's file name as a textbase name: without the endings that say what it is
// (".gz", ".info", ".info-N", "-info", or its last extension), and only characters that every
// textbase name can hold (a "." would be taken for the start of an extension).
std::string stemOf(const std::string& source) {
  std::string n = lastComponent(source);
  if (endsWithNoCase(n, ".gz")) n.resize(n.size() - 3);
  std::size_t dash = n.rfind('-');
  if (dash != std::string::npos && dash + 1 < n.size() && n.find_first_not_of("0123456789", dash + 1) == std::string::npos &&
      endsWithNoCase(n.substr(0, dash), ".info")) {
    n.resize(dash);
  }
  if (endsWithNoCase(n, "-info") && n.size() > 5) {
    n.resize(n.size() - 5);
  } else if (std::size_t dot = n.rfind('.'); dot != std::string::npos && dot > 0) {
    n.resize(dot);
  }
  std::string out;
  for (char c : n) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out.push_back(plain ? c : '_');
    if (out.size() == longestName) break;
  }
  return out.find_first_not_of('_') == std::string::npos ? "document" : out;
}

// A frame's text as the import made it: a print of the whole, and one of each line, by which
// the lines the user changed are told from those the document changed.
struct FrameText {
  uint64_t sum = 0;
  std::unordered_set<uint32_t> lines;
};

// The import record of a kept textbase.
struct Record {
  int version = 0;
  std::string source;     // the document's absolute path
  int64_t size = -1;      // its size when imported; -1: not imported yet under this record
  int64_t modified = 0;   // its last change then, in ns
  std::unordered_map<uint64_t, FrameText> texts;  // by the print of a frame's name
  std::unordered_set<uint64_t> marks;             // the prints of the import's own marks
};

std::string recordPath(const std::string& name) { return name + std::string(recordExtension); }

// A path on one line of the record: "%", control bytes and DEL as %XX.
std::string escaped(const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '%') {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 15];
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::string hex16(uint64_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
  return out;
}

template <typename T>
bool number(std::string_view text, T& out, int base = 10) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

std::string recordText(const Record& r) {
  std::string out = std::string(recordHeading) + std::to_string(recordVersion) + "\n";
  out += "source " + escaped(r.source) + "\n";
  out += "size " + std::to_string(r.size) + "\n";
  out += "modified " + std::to_string(r.modified) + "\n";
  for (const auto& [name, text] : r.texts) {
    out += "text " + hex16(name) + " " + hex16(text.sum) + " ";
    for (uint32_t line : text.lines) out += hex16(line).substr(8);
    out += "\n";
  }
  for (uint64_t m : r.marks) out += "mark " + hex16(m) + "\n";
  return out;
}

// Whether path is there: 0, 2 or 3 when it is not, another code when that cannot be told.
int16_t presence(const std::string& path) {
  platform::FileIdentity id;
  return platform::pathIdentity(path, id);
}

bool absent(int16_t code) { return code == platform::dosFileNotFound || code == platform::dosPathNotFound; }

// What reading a record found.
enum class Found {
  read,        // the record, read
  absent,      // no record
  damaged,     // a file that is no record this importer can read: counted as none, so that
               //   the import takes every mark it does not make itself for the user's
  unreadable,  // the file cannot be read now (the code says why): nothing may be decided
};

// Reads the record of the textbase name, whole or only as far as its document's lines.
Found readRecord(const std::string& name, Record& r, bool whole, int16_t& code) {
  r = Record{};
  code = presence(recordPath(name));
  if (absent(code)) return Found::absent;
  if (code != 0) return Found::unreadable;
  std::string bytes;
  if (whole) {
    if (!readSourceFile(recordPath(name), bytes)) {
      code = platform::dosGeneralFailure;
      return Found::unreadable;
    }
  } else {
    // The document's lines come first: a look at them reads no more than their longest.
    int32_t h = platform::openPath(recordPath(name), platform::Access::readOnly);
    if (h < 0) {
      code = static_cast<int16_t>(-h);
      return absent(code) ? Found::absent : Found::unreadable;
    }
    bytes.assign(headOfRecord, '\0');
    std::size_t got = 0;
    int32_t n = 0;
    while (got < bytes.size() &&
           (n = platform::readHandle(h, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()) + got,
                                                           bytes.size() - got))) > 0) {
      got += static_cast<std::size_t>(n);
    }
    (void)platform::closeHandle(h);  // read only: nothing is lost when the close fails
    if (n < 0) {
      code = static_cast<int16_t>(-n);
      return Found::unreadable;
    }
    bytes.resize(got);
    if (got == headOfRecord) bytes.resize(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1);
  }
  std::string_view rest(bytes);
  bool first = true;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return Found::damaged;  // cut short
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (first) {
      if (line.substr(0, recordHeading.size()) != recordHeading || !number(line.substr(recordHeading.size()), r.version)) {
        return Found::damaged;
      }
      first = false;
      continue;
    }
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return Found::damaged;
    std::string_view word = line.substr(0, blank), value = line.substr(blank + 1);
    uint64_t a = 0, b = 0;
    if (word == "source") {
      if (!unescaped(value, r.source)) return Found::damaged;
    } else if (word == "size") {
      if (!number(value, r.size)) return Found::damaged;
    } else if (word == "modified") {
      if (!number(value, r.modified)) return Found::damaged;
    } else if (word == "text") {
      if (!whole) break;
      if (value.size() < 34 || (value.size() - 34) % 8 != 0 || !number(value.substr(0, 16), a, 16) ||
          !number(value.substr(17, 16), b, 16)) {
        return Found::damaged;
      }
      FrameText& text = r.texts[a];
      text.sum = b;
      for (std::size_t at = 34; at < value.size(); at += 8) {
        uint32_t print = 0;
        if (!number(value.substr(at, 8), print, 16)) return Found::damaged;
        text.lines.insert(print);
      }
    } else if (word == "mark") {
      if (!whole) break;
      if (!number(value, a, 16)) return Found::damaged;
      r.marks.insert(a);
    } else {
      return Found::damaged;
    }
  }
  return first ? Found::damaged : Found::read;
}

// Writes the record of the textbase name whole, beside it first, so that it is the old one
// or the new one, never a part; 0 or the file code.
int16_t writeRecordHere(const std::string& name, const Record& r) {
  const std::string path = recordPath(name), temporary = path + "~";
  const std::string text = recordText(r);
  int32_t h = platform::createPath(temporary);
  if (h < 0) return static_cast<int16_t>(-h);
  int16_t code = 0;
  std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  while (!rest.empty() && code == 0) {
    int32_t wrote = platform::writeHandle(h, rest);
    if (wrote <= 0) code = wrote < 0 ? static_cast<int16_t>(-wrote) : platform::dosDiskFull;
    else rest = rest.subspan(static_cast<std::size_t>(wrote));
  }
  if (code == 0) code = platform::syncHandle(h);
  int16_t closed = platform::closeHandle(h);
  if (code == 0) code = closed;
  if (code == 0) code = platform::renamePath(temporary, path);
  if (code == 0) code = platform::syncDirectoryOf(path);
  if (code != 0) (void)platform::removePath(temporary);  // a record beside its name is never read
  return code;
}

// writeRecordHere under the tool lock, as the tools write the files beside a textbase, so
// that two readers importing at once never write one file between them.
int16_t writeRecord(const std::string& name, const Record& r) {
  const int64_t deadline = platform::monotonicMillis() + waitMillis;
  int16_t code = 0;
  while ((code = store::lockTextbase(name, false)) == platform::dosLockViolation && platform::monotonicMillis() < deadline) {
    platform::sleepMillis(5);
  }
  if (code != 0) return code;
  code = writeRecordHere(name, r);
  store::unlockTextbase();
  return code;
}

// Prints: 64-bit fingerprints of a frame's name and of a mark where it stands, with the word
// as the index keeps it (an import registers "Pear node", the textbase gives back PEARNODE).
uint64_t namePrint(const std::string& name) { return search::textSum({name}); }
uint32_t linePrint(const std::string& line) { return static_cast<uint32_t>(search::textSum({line})); }

uint64_t markPrint(const std::string& frame, const SourceMark& m) {
  std::string shape = std::to_string(m.kind) + " " + std::to_string(m.line) + " " + std::to_string(m.column) + " " +
                      std::to_string(m.span) + " " + std::to_string(m.endColumn) + " " + std::to_string(m.colour) +
                      (m.rectangle ? " r" : " t");
  std::string word = m.kind == markXRef ? indexForm(textbase::frameKey(textbase::keyReference, m.word)) : m.word;
  return search::textSum({frame, shape, word});
}

// The marks the user cannot make: buttons.
bool userMark(const SourceMark& m) { return m.kind == markXRef || m.kind == markHilite; }

// The record of a new import of the document whose identity is id: the prints of its frames
// and marks as the import made them.
Record recordOf(const std::string& source, const platform::FileIdentity& id, const std::vector<SourceFrame>& frames) {
  Record r;
  r.version = recordVersion;
  r.source = source;
  r.size = id.size;
  r.modified = id.modified;
  for (const SourceFrame& f : frames) {
    FrameText& text = r.texts[namePrint(f.name)];
    text.sum = search::textSum(f.text);
    for (const std::string& line : f.text) text.lines.insert(linePrint(line));
    for (const SourceMark& m : f.marks) {
      if (userMark(m)) r.marks.insert(markPrint(f.name, m));
    }
  }
  return r;
}

// The textbase name read back as frames; false with the reason when it cannot be.
bool readFrames(const std::string& name, std::vector<SourceFrame>& frames, std::string& problem) {
  frames.clear();
  std::string text;
  std::vector<Diagnostic> errors;
  // What dump says of marks it cannot name (an XRef without its key) it still dumps; only a
  // textbase it cannot read stops the import.
  if (!dumpText(name, text, errors)) {
    problem = "cannot read the textbase there (" + (errors.empty() ? std::string("no frame") : errors[0].message) + ")";
    return false;
  }
  const std::string path = name + ".qtb";
  auto read = [&](const std::string& p, std::string& bytes) {
    if (p != path) return false;
    bytes = text;
    return true;
  };
  std::vector<Diagnostic> parsed;
  if (!parseSource(path, read, frames, parsed)) {
    problem = "cannot read back the marks of the textbase there (" +
              (parsed.empty() ? std::string("?") : formatDiagnostic(parsed[0])) + ")";
    return false;
  }
  return true;
}

bool sameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified;
}

// Takes the whole-file lock on the frame file of name, as a save does, on a handle of its
// own (the byte of the key requests stays free, so that readers' lookups go on meanwhile);
// -1 with the reason when it is not had within the wait.
int holdFrames(const std::string& name, std::string& problem) {
  int h = base::openFile(name + ".qtb");
  if (h < 0) {
    problem = "cannot open " + name + ".qtb (" + fileCause(base::fileStatus()) + ")";
    return -1;
  }
  const int64_t deadline = platform::monotonicMillis() + waitMillis;
  while (!base::tryLockRegion(h, 0, store::wholeLockLength)) {
    bool held = base::fileStatus() == platform::dosLockViolation;
    if (!held || platform::monotonicMillis() >= deadline) {
      problem = held ? "another program is saving into " + name + "; try again when it has finished"
                     : "cannot lock " + name + ".qtb (" + fileCause(base::fileStatus()) + ")";
      base::closeFile(h, 0);
      return -1;
    }
    platform::sleepMillis(5);
  }
  return h;
}

// Waits while another program holds the tool lock of name (another reader importing the same
// document); false with the reason when it still does after the wait. Other failures to lock
// are left for the build to report.
bool waitForTools(const std::string& name, std::string& problem) {
  const int64_t deadline = platform::monotonicMillis() + waitMillis;
  for (;;) {
    int16_t code = store::lockTextbase(name, false);
    if (code == 0) store::unlockTextbase();
    if (code != platform::dosLockViolation) return true;
    if (platform::monotonicMillis() >= deadline) {
      problem = "another program is building " + name + " (it holds " + name + ".lck); try again when it has finished";
      return false;
    }
    platform::sleepMillis(20);
  }
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The lines a mark covers, as many as it spans (lines past the end of the text are empty).
std::vector<std::string> coveredLines(const SourceFrame& f, const SourceMark& m) {
  std::vector<std::string> out;
  for (int k = 0; k <= m.span; ++k) {
    int i = m.line - 1 + k;
    out.push_back(i >= 0 && i < static_cast<int>(f.text.size()) ? f.text[static_cast<std::size_t>(i)] : std::string());
  }
  return out;
}

// Where the lines of block stand in text (0-based, compared without trailing blanks), the
// nearest to near when several do; -1 when nowhere, or when the block holds no text at all
// (a mark over empty lines would land on any of them).
int placeOf(const std::vector<std::string>& text, const std::vector<std::string>& block, int near) {
  std::vector<std::string> want;
  bool any = false;
  for (const std::string& l : block) {
    want.push_back(trimmed(l));
    any = any || !want.back().empty();
  }
  if (!any || want.size() > text.size()) return -1;
  int best = -1;
  for (std::size_t at = 0; at + want.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < want.size() && same; ++k) same = trimmed(text[at + k]) == want[k];
    if (!same) continue;
    int a = static_cast<int>(at);
    if (best < 0 || std::abs(a - near) < std::abs(best - near)) best = a;
  }
  return best;
}

// A mark that could not be placed, with the text it covered.
struct Unplaced {
  std::string frame;
  SourceMark mark;
  std::vector<std::string> lines;
};

// The lines of a frame the user changed that the new document does not hold.
struct Changed {
  std::string frame;
  std::vector<std::string> lines;
};

struct Carry {
  int carried = 0;
  std::vector<Unplaced> unplaced;
  std::vector<Changed> changed;
  const SourceFrame* kept = nullptr;  // the old frame of marks not carried over
};

bool notCarriedFrameName(const std::string& name) {
  const std::string base(notCarriedName);
  return name == base || name.rfind(base + " (", 0) == 0;
}

// Carries the user's marks from the old frames into the fresh ones (the import's, and record
// of the import the old frames came from when there is one).
void carryMarks(const std::vector<SourceFrame>& old, const Record* record, std::vector<SourceFrame>& fresh, Carry& c) {
  std::unordered_map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < fresh.size(); ++i) byName.emplace(fresh[i].name, i);
  // The prints of each fresh frame's own marks, made when a frame is first needed.
  std::unordered_map<std::size_t, std::unordered_set<uint64_t>> own;
  auto ownOf = [&](std::size_t i) -> std::unordered_set<uint64_t>& {
    auto [it, made] = own.try_emplace(i);
    if (made) {
      for (const SourceMark& m : fresh[i].marks) it->second.insert(markPrint(fresh[i].name, m));
    }
    return it->second;
  };
  for (const SourceFrame& o : old) {
    auto at = byName.find(o.name);
    const bool imported = record != nullptr ? record->texts.count(namePrint(o.name)) != 0 : at != byName.end();
    if (!imported && notCarriedFrameName(o.name) && c.kept == nullptr) {
      c.kept = &o;
      continue;
    }
    for (const SourceMark& m : o.marks) {
      if (!userMark(m)) continue;
      const uint64_t print = markPrint(o.name, m);
      // Without a record, a mark that the new import makes too is taken for the import's.
      if (record != nullptr ? record->marks.count(print) != 0 : at != byName.end() && ownOf(at->second).count(print) != 0) {
        continue;
      }
      std::vector<std::string> lines = coveredLines(o, m);
      if (at != byName.end()) {
        SourceFrame& n = fresh[at->second];
        int line = placeOf(n.text, lines, m.line - 1);
        if (line >= 0 && n.marks.size() < static_cast<std::size_t>(maxFrameMarks)) {
          SourceMark moved = m;
          moved.line = line + 1;
          if (ownOf(at->second).count(markPrint(n.name, moved)) == 0) n.marks.push_back(moved);
          ++c.carried;
          continue;
        }
      }
      c.unplaced.push_back({o.name, m, std::move(lines)});
    }
    if (record == nullptr) continue;
    auto was = record->texts.find(namePrint(o.name));
    if (was == record->texts.end() || was->second.sum == search::textSum(o.text)) continue;
    // The user changed this frame's text: the lines they made that the new document does not
    // hold are kept.
    std::unordered_set<std::string> now;
    if (at != byName.end()) {
      for (const std::string& l : fresh[at->second].text) now.insert(trimmed(l));
    }
    Changed ch{o.name, {}};
    for (const std::string& l : o.text) {
      std::string t = trimmed(l);
      if (!t.empty() && now.count(t) == 0 && was->second.lines.count(linePrint(t)) == 0) ch.lines.push_back(l);
    }
    if (!ch.lines.empty()) c.changed.push_back(std::move(ch));
  }
}

std::string markTitle(const Unplaced& u) {
  const SourceMark& m = u.mark;
  std::string what = m.kind == markXRef ? "XRef " + m.word
                     : m.rectangle      ? "Rectangle hilite " + std::to_string(m.colour)
                                        : "Hilite " + std::to_string(m.colour);
  return what + " in " + u.frame + ", line " + std::to_string(m.line) + ":";
}

std::string cut(std::string s) {
  if (s.size() > maxTextLine) s.resize(maxTextLine);
  return s;
}

// A name for the frame of marks not carried over that no fresh frame has.
std::string freeNotCarriedName(const std::vector<SourceFrame>& fresh) {
  std::unordered_set<std::string> taken;
  for (const SourceFrame& f : fresh) taken.insert(indexForm(textbase::frameKey(textbase::keyFrame, f.name)));
  std::string name(notCarriedName);
  for (int k = 2; taken.count(indexForm(textbase::frameKey(textbase::keyFrame, name))) != 0; ++k) {
    name = std::string(notCarriedName) + " (" + std::to_string(k) + ")";
  }
  return name;
}

// The frame of marks not carried over: the old one as it was, and this import's marks and
// changed lines after it, each mark over a copy of its text. False with the reason when they
// do not fit in one frame.
bool notCarriedFrame(const Carry& c, const std::string& name, const std::string& document, SourceFrame& f,
                     std::string& problem) {
  f = SourceFrame{};
  f.name = name;
  if (c.kept != nullptr) {
    f.text = c.kept->text;
    for (const SourceMark& m : c.kept->marks) {
      if (userMark(m)) f.marks.push_back(m);
    }
  } else {
    f.text = {std::string(notCarriedName),
              "",
              "When a document you read here is imported again because it changed, the",
              "marks you made go with the lines they are on. The marks whose lines are",
              "gone or changed are kept here, each over a copy of the text it covered,",
              "and so are the lines you changed that the document no longer holds."};
  }
  if (!c.unplaced.empty() || !c.changed.empty()) {
    f.text.push_back("");
    f.text.push_back(cut("Imported again on " + base::currentDate() + " at " + base::currentTime().substr(0, 5) +
                         " from " + base::documentName(document) + ":"));
    for (const Unplaced& u : c.unplaced) {
      f.text.push_back("");
      f.text.push_back(cut(markTitle(u)));
      SourceMark m = u.mark;
      m.line = static_cast<int>(f.text.size()) + 1;
      f.text.insert(f.text.end(), u.lines.begin(), u.lines.end());
      f.marks.push_back(m);
    }
    for (const Changed& ch : c.changed) {
      f.text.push_back("");
      f.text.push_back(cut("Lines you changed in " + ch.frame + ":"));
      f.text.insert(f.text.end(), ch.lines.begin(), ch.lines.end());
    }
  }
  if (f.text.size() > static_cast<std::size_t>(importFrameLines) || f.marks.size() > static_cast<std::size_t>(maxFrameMarks)) {
    problem = "more of your marks could not be placed than one frame holds";
    return false;
  }
  f.refs.push_back({std::string(notCarriedName), {}});
  return true;
}

// The reason of the first error, for a message.
std::string firstReason(const std::vector<Diagnostic>& errors, const std::string& otherwise) {
  return errors.empty() ? otherwise : errors[0].message;
}

}  // namespace

std::string documentPath(const std::string& path) {
  std::string real = platform::resolvePath(path);
  platform::FileIdentity id;
  if (platform::pathIdentity(real, id) != 0) return "";
  std::string folder;
  if (platform::realDirectoryOf(real, folder) != 0) return "";
  return base::joinPath("", folder, lastComponent(real));
}

std::string keptName(const std::string& folder, const std::string& source) {
  const std::string stem = stemOf(source);
  for (int k = 1; k <= 999; ++k) {
    std::string name = base::joinPath("", folder, k == 1 ? stem : stem + "-" + std::to_string(k));
    Record r;
    int16_t code = 0;
    switch (readRecord(name, r, false, code)) {
      case Found::read:
        if (r.source == source) return name;
        continue;
      case Found::damaged: continue;  // not this document's, as far as can be told
      case Found::unreadable: return "";
      case Found::absent: break;
    }
    // A textbase without a record is not this document's.
    code = presence(name + ".qtb");
    if (code == 0) continue;
    return absent(code) ? name : std::string();
  }
  return "";
}

bool keptInStep(const std::string& name, const std::string& source) {
  Record r;
  int16_t code = 0;
  platform::FileIdentity id;
  return readRecord(name, r, false, code) == Found::read && r.version == recordVersion && r.source == source &&
         platform::pathIdentity(source, id) == 0 && id.size == r.size && id.modified == r.modified &&
         presence(name + ".qtb") == 0;
}

namespace {

// One attempt of keepImported. collided is set when the build found the tool lock taken: by
// another reader's import (which may have switched in the same document), or by a program
// that only looked whether a tool was at work.
bool importOnce(const std::string& source, const std::string& name, KeptImport& out, bool& collided) {
  out = KeptImport{};
  collided = false;
  if (!waitForTools(name, out.failure)) return false;
  if (keptInStep(name, source)) return true;
  platform::FileIdentity id;
  if (int16_t missing = platform::pathIdentity(source, id); missing != 0) {
    out.failure = "cannot read " + source + " (" + fileCause(missing) + ")";
    return false;
  }
  ImportResult result;
  bool read = importDocument(source, {}, result);
  out.problems = result.problems;
  out.missing = result.missing;
  if (!read) {
    out.failure = firstReason(result.problems, "nothing could be read");
    return false;
  }
  const Record fresh = recordOf(source, id, result.frames);

  // The record and the old textbase are read, then the textbase is held against saves and
  // checked to be what was read: a save (or another import) that came in between is read
  // again, and none can come after until the switch.
  Record old;
  Found found = Found::absent;
  std::vector<SourceFrame> oldFrames;
  int held = -1;
  int16_t code = 0;
  for (int tries = 0;; ++tries) {
    found = readRecord(name, old, true, code);
    if (found == Found::unreadable) {
      out.failure = "cannot read " + recordPath(name) + " (" + fileCause(code) + ")";
      return false;
    }
    platform::FileIdentity before, after;
    code = platform::pathIdentity(name + ".qtb", before);
    if (absent(code)) break;
    if (code != 0) {
      out.failure = "cannot look at " + name + ".qtb (" + fileCause(code) + ")";
      return false;
    }
    if (!readFrames(name, oldFrames, out.failure)) return false;
    held = holdFrames(name, out.failure);
    if (held < 0) return false;
    if (platform::pathIdentity(name + ".qtb", after) == 0 && sameFile(before, after)) break;
    base::closeFile(held, 0);
    held = -1;
    if (tries + 1 == readTries) {
      out.failure = "the textbase there kept changing while it was read";
      return false;
    }
  }
  if (held >= 0 && keptInStep(name, source)) {
    // Another reader imported the document as it is now, meanwhile.
    base::closeFile(held, 0);
    return true;
  }
  const bool recorded = found == Found::read;
  if (!recorded) {
    // The name belongs to this document from now on, whatever happens to the import.
    Record claim;
    claim.version = recordVersion;
    claim.source = source;
    if (code = writeRecord(name, claim); code != 0) {
      out.failure = "cannot write " + recordPath(name) + " (" + fileCause(code) + ")";
      if (held >= 0) base::closeFile(held, 0);
      return false;
    }
  }
  Carry carry;
  // A record that only claims the name (an import that never finished) lists no marks.
  carryMarks(oldFrames, recorded && old.size >= 0 ? &old : nullptr, result.frames, carry);
  out.carried = carry.carried;
  out.notCarried = static_cast<int>(carry.unplaced.size());
  out.changedFrames = static_cast<int>(carry.changed.size());
  out.notCarriedFrame = freeNotCarriedName(result.frames);
  SourceFrame kept;
  bool keep = carry.kept != nullptr || !carry.unplaced.empty() || !carry.changed.empty();
  if (keep && !notCarriedFrame(carry, out.notCarriedFrame, lastComponent(source), kept, out.failure)) {
    if (held >= 0) base::closeFile(held, 0);
    return false;
  }
  if (keep) result.frames.push_back(std::move(kept));

  BuildReport report;
  std::vector<Diagnostic> errors;
  bool built = importTextbase(result, name, report, errors);
  // The build let go of the lock when it closed its own handle on the old frame file.
  if (held >= 0) base::closeFile(held, 0);
  if (!built) {
    collided = !errors.empty() && errors[0].message.rfind(toolLockTaken, 0) == 0;
    out.failure = firstReason(errors, "the textbase was not built");
    return false;
  }
  out.imported = true;
  out.frames = report.frames;
  out.recorded = writeRecord(name, fresh) == 0;
  return true;
}

}  // namespace

bool keepImported(const std::string& source, const std::string& name, KeptImport& out) {
  // A build that found the tool lock taken starts over: the other reader's import is waited
  // for and found in step, or this one imports again over it.
  bool collided = true;
  for (int attempt = 0; collided && attempt < buildTries; ++attempt) {
    if (importOnce(source, name, out, collided)) return true;
  }
  return false;
}

}  // namespace qlbase
