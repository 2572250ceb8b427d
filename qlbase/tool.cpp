// dump, check, compact and info. They read the textbase through the inspector (whole files,
// taken apart by their layout); compact writes through the textbase server like the builder.
#include "qlbase/tool.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <unordered_map>

#include "base/charset.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/modules.h"
#include "base/strings.h"
#include "base/translate.h"
#include "platform/files.h"
#include "qlbase/build.h"
#include "qlbase/indexing.h"
#include "qlbase/modules.h"
#include "qlbase/naming.h"
#include "qlbase/newframes.h"
#include "qlbase/newindex.h"
#include "qlbase/stored.h"
#include "search/modules.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "store/modules.h"
#include "store/replace.h"
#include "store/server.h"
#include "textbase/modules.h"
#include "textbase/settings.h"
#include "textbase/template.h"

namespace qlbase {
namespace {

// Code-page-437 bytes as UTF-8.
std::string utf8(const std::string& bytes) { return base::utf8Text(bytes); }

// A value that only hexadecimal bytes can carry through a source file: a NUL (shown as a
// blank), a line end, a 0xFF (the record separator), blanks at an end (trimmed by #SET).
bool needsHex(const std::string& v) {
  if (!v.empty() && (v.front() == ' ' || v.back() == ' ')) return true;
  return std::any_of(v.begin(), v.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == 0 || b == '\n' || b == '\r' || b == 0xFF;
  });
}

std::string hexBytes(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (!out.empty()) out.push_back(' ');
    out += base::hexText(static_cast<unsigned char>(c), 2);
  }
  return out;
}

// True when the line would be read as a directive.
bool looksLikeDirective(const std::string& line) {
  static const char* const words[] = {"#O", "#F", "#IN", "#R", "#B", "#H", "#REF", "#SETHEX", "#SET", "#DEFAULT", "#T", "#MARKUP", "#WRAP"};
  for (const char* w : words) {
    std::size_t n = std::char_traits<char>::length(w);
    if (line.compare(0, n, w) == 0 && (line.size() == n || line[n] == ' ')) return true;
  }
  return false;
}

// Reads the textbase as the next program to open it finds it: a switch that a stopped tool
// left half done is finished first, as every opener does.
bool readSettled(const std::string& name, StoredTextbase& tb) {
  int16_t code = store::settleTextbase(name);
  if (code != 0) {
    tb.name = name;
    tb.problems.push_back({settleProblem(name, code)});
    return false;
  }
  return readStoredTextbase(name, tb);
}

void printProblems(const StoredTextbase& tb, std::vector<Diagnostic>& errors) {
  for (const Problem& p : tb.problems) errors.push_back({SourcePlace{tb.name, 0, 0}, p.text});
}

// Mark slots of a frame in table order.
struct Slot {
  int id = 0, startLine = 0, startColumn = 0, span = 0, endColumn = 0;
};

std::vector<Slot> slotsOf(const std::vector<std::string>& marks) {
  std::vector<Slot> out;
  for (const std::string& m : marks) {
    if (m.empty()) continue;
    std::size_t count = std::min<std::size_t>(static_cast<unsigned char>(m[0]), (m.size() - 1) / 6);
    for (std::size_t s = 0; s < count; ++s) {
      const auto* p = reinterpret_cast<const uint8_t*>(m.data() + 1 + 6 * s);
      Slot slot;
      slot.id = p[0];
      slot.startLine = static_cast<int16_t>(static_cast<uint16_t>(p[1] | (p[2] << 8)));
      slot.startColumn = static_cast<int8_t>(p[3]);
      slot.span = p[4];
      slot.endColumn = p[5];
      out.push_back(slot);
    }
  }
  return out;
}

// A slot that is a button: not empty, not a hilite, with a button id.
bool buttonSlot(const Slot& s) { return s.startLine != 0 && s.startColumn >= 0 && s.id != 0; }

// The Frame Name of the frame a button of a frame with Button Name from leads to, or "?"
// when none has that Button Name.
std::string buttonTarget(const std::unordered_map<std::string, std::string>& nameByButton, const std::string& from,
                         int id) {
  auto t = nameByButton.find(from + static_cast<char>(id));
  return t == nameByButton.end() ? std::string("?") : t->second;
}

// The fields a dump writes with #SET, in this order.
const char* const copiedFields[] = {"File Name", "Background", "Notes", "Frame Type", "Security", "Change Date",
                                    "Change Time", "Password", "Misc", "Button Name", "Home Name"};

// The numbers of the fields a dump reads, looked up by name once.
struct DumpFields {
  int frameName = 0, owner = 0, button = 0;
  std::array<int, std::size(copiedFields)> copied{};
};

DumpFields dumpFields() {
  DumpFields d;
  d.frameName = textbase::frameFieldNumber("Frame Name");
  d.owner = textbase::frameFieldNumber("Owner Name");
  d.button = textbase::frameFieldNumber("Button Name");
  for (std::size_t i = 0; i < std::size(copiedFields); ++i) d.copied[i] = textbase::frameFieldNumber(copiedFields[i]);
  return d;
}

// One frame as frame source, with warnings for what the source language cannot say. keys
// are the index entries that hold the frame's address, in index order.
SourceFrame frameSource(const StoredTextbase& tb, const StoredFrame& f, const DumpFields& fields,
                        const std::vector<std::string>& marks, std::vector<std::string> text,
                        const std::vector<const IndexEntry*>& keys,
                        const std::unordered_map<std::string, std::string>& nameByButton,
                        std::vector<Diagnostic>& errors) {
  SourcePlace whole{tb.name, 0, 0};
  SourceFrame sf;
  sf.name = base::field(f.record, fields.frameName);
  sf.owner = base::field(f.record, fields.owner);
  sf.text = std::move(text);
  while (!sf.text.empty() && sf.text.back().empty()) sf.text.pop_back();
  for (std::size_t i = 0; i < std::size(copiedFields); ++i) {
    std::string v = base::field(f.record, fields.copied[i]);
    // The Wrap flag as #WRAP put it in Misc goes back to a #WRAP line.
    if (std::string_view(copiedFields[i]) == "Misc") sf.wrap = textbase::takeWrap(v);
    sf.fields.push_back(SourceField{copiedFields[i], v, {}});
  }
  std::map<int, std::string> xrefWord;
  for (const IndexEntry* e : keys) {
    if (e->key.size() < 5 || e->key[0] != 'R') continue;
    std::string stem = e->key.substr(1, e->key.size() - 5);
    // A value held back by a renumbering that was cut short names the frame but no mark: its
    // word is kept as a reference of the frame.
    if (e->qualifier == 0 || store::isHeldMark(e->qualifier) || e->qualifier == store::lostMark) {
      sf.refs.push_back(SourceRef{stem, {}});
    } else if (xrefWord.count(e->qualifier) == 0) {
      xrefWord[e->qualifier] = stem;
    }
  }
  const std::string buttonName = base::field(f.record, fields.button);
  int number = 0;
  for (const Slot& s : slotsOf(marks)) {
    ++number;
    if (s.startLine == 0) continue;
    SourceMark m;
    m.line = s.startLine;
    m.span = s.span;
    m.endColumn = s.endColumn;
    if (s.startColumn < 0) {
      m.kind = markHilite;
      m.column = -s.startColumn;
      m.rectangle = s.id >= 64;
      m.colour = (s.id & 63) + 1;
    } else if (s.id == 0) {
      m.kind = markXRef;
      m.column = s.startColumn;
      auto w = xrefWord.find(number);
      if (w == xrefWord.end()) {
        errors.push_back({whole, "frame " + sf.name + ": XRef mark " + std::to_string(number) + " has no reference key; dumped as ?"});
        m.word = "?";
      } else {
        m.word = w->second;
      }
    } else {
      m.kind = markButton;
      m.column = s.startColumn;
      m.id = s.id;
      m.word = buttonTarget(nameByButton, buttonName, s.id);
      if (m.word == "?") {
        errors.push_back({whole, "frame " + sf.name + ": button " + std::to_string(s.id) + " leads to no frame; dumped as ?"});
      }
    }
    sf.marks.push_back(m);
  }
  return sf;
}

void writeField(std::string& out, const SourceField& f) {
  if (needsHex(f.value)) {
    out += "#SETHEX " + f.name + " = " + hexBytes(f.value) + "\n";
  } else {
    out += "#SET " + f.name + " = " + utf8(f.value) + "\n";
  }
}

}  // namespace

namespace {

// The foundation, the server with its index and the frame template, the tool lock, the search
// index and what keeps it in step. No tasks: a tool hands its requests to the server itself.
constexpr base::ModuleSet toolModules[] = {
    {base::modules, base::modErrors | base::modParts | base::modTranslate | base::modStrings | base::modLists |
                        base::modFiles},
    {store::modules, store::modHash | store::modServer | store::modReplace},
    {textbase::modules, textbase::modTemplate},
    {search::modules, search::modSearch},
    {modules, modIndexing},
};

}  // namespace

void initModules() { base::startModules(toolModules); }

void resetModules() { base::stopModules(toolModules); }

namespace {

// Writes the textbase as frame source through emit, frame by frame in file order, so that
// only one frame's lines are held at a time.
bool dumpFrames(const std::string& name, const std::function<void(const std::string&)>& emit,
                std::vector<Diagnostic>& errors) {
  StoredTextbase tb;
  if (!readSettled(name, tb)) {
    printProblems(tb, errors);
    return false;
  }
  if (tb.frames.empty()) {
    errors.push_back({SourcePlace{name, 0, 0}, "no frame to dump"});
    return false;
  }
  FrameFile file;
  if (!openFrameFile(name + ".qtb", file)) {
    errors.push_back({SourcePlace{name, 0, 0}, "cannot read " + name + ".qtb"});
    return false;
  }
  const DumpFields fields = dumpFields();
  std::unordered_map<std::string, std::string> nameByButton;
  for (const auto& [offset, f] : tb.frames) {
    std::string bn = base::field(f.record, fields.button);
    if (!bn.empty()) nameByButton[bn] = base::field(f.record, fields.frameName);
  }

  // Button Names and Home Names are written only where the builder would not give them. It
  // names frames along the tree of their buttons, so the frames it is asked about are the
  // first, those with buttons and those with a Button Name (every button target has one);
  // any other frame it names with no Button Name and the start frame as its home.
  std::vector<SourceFrame> bare;
  std::vector<int32_t> bareOffsets;
  std::vector<std::string> marks;
  for (const auto& [offset, f] : tb.frames) {
    if (!readFrameLines(file, f, marks, nullptr)) marks.clear();
    SourceFrame sf;
    std::vector<Slot> slots = slotsOf(marks);
    const std::string bn = base::field(f.record, fields.button);
    for (const Slot& s : slots) {
      if (!buttonSlot(s)) continue;
      SourceMark m;
      m.kind = markButton;
      m.id = s.id;
      m.word = buttonTarget(nameByButton, bn, s.id);
      sf.marks.push_back(std::move(m));
    }
    if (!bare.empty() && sf.marks.empty() && bn.empty()) continue;
    sf.name = base::field(f.record, fields.frameName);
    bare.push_back(std::move(sf));
    bareOffsets.push_back(offset);
  }
  std::vector<FrameNaming> naming;
  std::vector<Diagnostic> ignored;
  nameFrames(bare, naming, ignored);
  bare = std::vector<SourceFrame>();
  FrameNaming plain;
  plain.homeName = std::string(1, '\0');

  // The index entries of each frame, in index order.
  std::vector<const IndexEntry*> byOffset;
  byOffset.reserve(tb.entries.size());
  for (const IndexEntry& e : tb.entries) byOffset.push_back(&e);
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [](const IndexEntry* a, const IndexEntry* b) { return a->offset < b->offset; });
  std::size_t nextKey = 0;

  std::string out;
  std::string owner;
  bool first = true;
  std::vector<std::string> text;
  std::vector<const IndexEntry*> keys;
  for (const auto& [offset, stored] : tb.frames) {
    keys.clear();
    while (nextKey < byOffset.size() && byOffset[nextKey]->offset < offset) ++nextKey;
    for (; nextKey < byOffset.size() && byOffset[nextKey]->offset == offset; ++nextKey) keys.push_back(byOffset[nextKey]);
    if (!readFrameLines(file, stored, marks, &text)) {
      errors.push_back({SourcePlace{name, 0, 0}, "the frame at " + std::to_string(offset) + " changed while it was dumped"});
      closeFrameFile(file);
      return false;
    }
    const SourceFrame f = frameSource(tb, stored, fields, marks, std::move(text), keys, nameByButton, errors);
    text.clear();
    auto at = std::lower_bound(bareOffsets.begin(), bareOffsets.end(), offset);
    const FrameNaming& n = at != bareOffsets.end() && *at == offset
                               ? naming[static_cast<std::size_t>(at - bareOffsets.begin())]
                               : plain;
    out.clear();
    if (first || f.owner != owner) out += "#O " + utf8(f.owner) + "\n";
    first = false;
    owner = f.owner;
    out += "#F " + utf8(f.name) + "\n\n";
    for (const SourceField& field : f.fields) {
      bool computed = (field.name == "Button Name" && field.value == n.buttonName) ||
                      (field.name == "Home Name" && field.value == n.homeName);
      bool builtIn = (field.name == "Frame Type" && field.value == "Text") ||
                     (field.name == "Security" && field.value == "Public");
      // Fields whose build default is empty need no line when they are empty.
      bool emptyDefault = field.name != "Frame Type" && field.name != "Security" && field.name != "Change Date" &&
                          field.name != "Change Time" && field.name != "Button Name" && field.name != "Home Name";
      if (computed || builtIn || (field.value.empty() && emptyDefault)) continue;
      writeField(out, field);
    }
    if (f.wrap) out += "#WRAP\n";
    for (const std::string& line : f.text) {
      if (std::find(line.begin(), line.end(), '\0') != line.end()) {
        errors.push_back({SourcePlace{name, 0, 0}, "frame " + f.name + " holds a NUL byte in its text; dumped as a blank"});
      }
      std::string t = utf8(line);
      out += (looksLikeDirective(t) || (!line.empty() && line.back() == '\r')) ? "#T " + t + "\n" : t + "\n";
    }
    for (const SourceMark& m : f.marks) {
      std::string nums = std::to_string(m.line) + " " + std::to_string(m.column) + " " + std::to_string(m.span) + " " +
                         std::to_string(m.endColumn) + " ";
      if (m.kind == markXRef) {
        out += "#R " + nums + utf8(m.word) + "\n";
      } else if (m.kind == markButton) {
        out += "#B " + nums + utf8(m.word) + " @" + std::to_string(m.id) + "\n";
      } else {
        out += "#H " + nums + std::to_string(m.colour) + (m.rectangle ? " RECT" : "") + "\n";
      }
    }
    for (const SourceRef& r : f.refs) out += "#REF " + utf8(r.word) + "\n";
    emit(out);
  }
  closeFrameFile(file);
  return true;
}

}  // namespace

bool dumpText(const std::string& name, std::string& out, std::vector<Diagnostic>& errors) {
  out.clear();
  return dumpFrames(name, [&out](const std::string& part) { out += part; }, errors);
}

int dumpCommand(const std::string& name, std::vector<Diagnostic>& errors) {
  bool written = true;
  bool dumped = dumpFrames(
      name, [&written](const std::string& part) {
        written = written && std::fwrite(part.data(), 1, part.size(), stdout) == part.size();
      },
      errors);
  if (dumped && (!written || std::fflush(stdout) != 0)) {
    errors.push_back({SourcePlace{name, 0, 0}, "cannot write the dump to standard output"});
    return 1;
  }
  return dumped ? 0 : 1;
}

int checkCommand(const std::string& name, std::vector<Diagnostic>& errors) {
  StoredTextbase tb;
  if (readSettled(name, tb)) {
    checkStoredTextbase(tb);
    checkSearchIndex(tb);
  }
  printProblems(tb, errors);
  if (tb.problems.empty()) {
    std::printf("qlbase: %s is sound: %zu frames, %zu keys\n", name.c_str(), tb.frames.size(), tb.entries.size());
    return 0;
  }
  std::printf("qlbase: %s has %zu problems\n", name.c_str(), tb.problems.size());
  return 1;
}

int infoCommand(const std::string& name, std::vector<Diagnostic>& errors) {
  StoredTextbase tb;
  if (!readSettled(name, tb)) {
    printProblems(tb, errors);
    return 1;
  }
  std::map<char, int> kinds;
  for (const IndexEntry& e : tb.entries) ++kinds[e.key.empty() ? '?' : e.key[0]];
  int64_t live = 32;
  for (const auto& [offset, f] : tb.frames) live += f.liveBytes;
  const int64_t size = tb.qtbSize;
  std::printf("textbase   %s\n", name.c_str());
  std::printf("frames     %zu\n", tb.frames.size());
  std::printf("keys       %zu (", tb.entries.size());
  bool first = true;
  for (const auto& [kind, count] : kinds) {
    std::printf("%s%c %d", first ? "" : ", ", kind, count);
    first = false;
  }
  std::printf(")\n");
  std::printf("bytes      %lld (%lld live, %lld dead)\n", static_cast<long long>(size), static_cast<long long>(std::min(live, size)),
              static_cast<long long>(size > live ? size - live : 0));
  double fill = tb.buckets > 0 ? 100.0 * static_cast<double>(tb.entries.size()) / (tb.buckets * 20.0) : 0.0;
  std::printf("index      %d buckets (%d primary), %.1f%% full, longest chain %d\n", tb.buckets, tb.tableSize, fill,
              tb.longestChain);
  printProblems(tb, errors);
  return 0;
}

namespace {

// The fields by which the search index knows how much of a frame it takes.
struct ShareFields {
  int type = textbase::frameFieldNumber("Frame Type");
  int file = textbase::frameFieldNumber("File Name");
  int security = textbase::frameFieldNumber("Security");
};

// The index's document of a frame compact moved from from to to, with the fingerprint its row
// was made from; false when the index leaves the frame out.
bool movedFrame(const ShareFields& n, const std::string& record, const std::vector<std::string>& text, int32_t from,
                int32_t to, search::MovedFrame& moved) {
  const search::Share share = search::shareOf(base::field(record, n.type), base::field(record, n.file),
                                              textbase::privateSecurity(base::field(record, n.security)));
  if (share == search::Share::nothing) return false;
  moved = search::MovedFrame{from, to, share == search::Share::whole ? search::textSum(text) : search::textSum({})};
  return true;
}

// After the switch, with the old frame file still held (so that a reader's save waits and
// then lands in the new files with the index already describing them): the index follows
// the frames to their new places, when it was in step with the file compacted.
bool followCompact(const std::string& name, const search::Stamp& before, const search::Stamp& after,
                   const std::vector<search::MovedFrame>& frames) {
  std::string problem;
  int slot = search::openIndex(name, true, problem);
  if (slot == 0) return false;
  bool moved = search::moveFrames(slot, before, frames, after, problem);
  search::closeIndex(slot);
  return moved;
}

}  // namespace

int compactCommand(const std::string& name, std::vector<Diagnostic>& errors) {
  SourcePlace whole{name, 0, 0};
  if (!claimTextbase(name, errors)) return 1;
  // The lock is held on a handle kept open to the end: closing any other handle of the file
  // in this process would drop it, so the old file is read through this one.
  int handle = base::openFile(name + ".qtb");
  if (handle < 0 || base::fileStatus() == base::openedReadOnly) {
    errors.push_back({whole, "cannot open " + name + ".qtb for writing"});
    if (handle >= 0) base::closeFile(handle, 0);
    releaseTextbase(name, false, errors);
    return 1;
  }
  if (!waitForFrameLock(handle, name, "not compacted", errors)) {
    base::closeFile(handle, 0);
    releaseTextbase(name, false, errors);
    return 1;
  }
  // Held, the file is the one the search index is compared with.
  const search::Stamp before = search::stampOf(name);
  FrameFile file, index;
  useFrameFile(handle, file);
  if (!openFrameFile(name + ".ndx", index)) {
    errors.push_back({whole, "cannot read " + name + ".ndx"});
    base::closeFile(handle, 0);
    releaseTextbase(name, false, errors);
    return 1;
  }
  StoredTextbase tb;
  takeApart(name, file, index, tb);
  closeFrameFile(index);
  if (!tb.problems.empty()) {
    printProblems(tb, errors);
    errors.push_back({whole, "not compacted: run qlbase check and repair the textbase first"});
    base::closeFile(handle, 0);
    releaseTextbase(name, false, errors);
    return 1;
  }

  std::string temporary = store::temporaryName(name);
  bool ok = true;
  int failure = 0;  // the result of the first request that failed
  auto request = [&](uint8_t code, uint8_t slot, int32_t offset, int16_t qualifier, const std::string& text) {
    store::Request r;
    r.code = code;
    r.slot = slot;
    r.offset = offset;
    r.qualifier = qualifier;
    r.text = text;
    store::handleRequest(r);
    if (r.result != 0 && ok) failure = r.result;
    if (r.result != 0) ok = false;
    return r;
  };
  // The new index is built in memory and written whole at the end (see the builder).
  if (!startIndex(static_cast<int32_t>(tb.entries.size()))) {
    errors.push_back({whole, "the index holds " + std::to_string(tb.entries.size()) + " keys, more than the " +
                                 std::to_string(store::maxExpectedKeys) + " a new index can be made for"});
    failure = store::resKeyPresent;
    ok = false;
  }
  // The frames are appended to the new frame file as the builder appends them.
  request(store::req::createBase, 0, 1, 0, temporary);
  NewFrames copy;
  // A frame file that could not be made whole is not opened (its version line may be missing).
  if (ok && !openNewFrames(temporary + ".qtb", copy)) {
    failure = copy.fault;
    ok = false;
  }
  std::map<int32_t, int32_t> moved;
  std::vector<search::MovedFrame> indexed;  // what the search index holds of them, by old offset
  const ShareFields shareFields;
  std::vector<std::string> marks, text;
  for (const auto& [offset, f] : tb.frames) {
    if (!ok) break;
    if (!readFrameLines(file, f, marks, &text)) {
      errors.push_back({whole, "the frame at " + std::to_string(offset) + " changed while it was copied"});
      failure = store::corruptIndex;
      ok = false;
      break;
    }
    const int32_t at = appendFrame(copy, f.record, marks, text, f.buttonCount);
    if (at == 0) {
      if (copy.full) errors.push_back({whole, "the frames would take the new frame file past its largest size (2 GiB)"});
      failure = copy.full ? store::resKeyPresent : copy.fault;
      ok = false;
      break;
    }
    moved[offset] = at;
    if (search::MovedFrame m; movedFrame(shareFields, f.record, text, offset, at, m)) indexed.push_back(m);
  }
  // Keys in suffix order, so that every many-valued key gets its old suffix again.
  std::vector<const IndexEntry*> keys;
  for (const IndexEntry& e : tb.entries) keys.push_back(&e);
  std::stable_sort(keys.begin(), keys.end(), [](const IndexEntry* a, const IndexEntry* b) { return a->key < b->key; });
  for (const IndexEntry* e : keys) {
    if (!ok) break;
    std::string key = e->key;
    char kind = key.empty() ? '\0' : key[0];
    if ((kind == 'R' || kind == 'H') && key.size() >= 5) key.resize(key.size() - 4);
    int values = 0;
    std::string stored;
    KeyOutcome added = indexKey(key, store::FrameAddress{moved[e->offset], e->qualifier}, values, stored);
    if (added != KeyOutcome::added && added != KeyOutcome::ignored) {
      errors.push_back({whole, "the new index refuses the key " + printableKey(stored)});
      failure = store::resKeyPresent;
      ok = false;
    }
  }
  if (copy.handle >= 0 && !closeNewFrames(copy) && ok) {
    failure = copy.fault;
    ok = false;
  }
  if (!ok) {
    dropIndex();
  } else if (int16_t fault = writeIndex(temporary + ".ndx"); fault != 0) {
    failure = fault;
    ok = false;
  }
  if (!ok) errors.push_back({whole, "cannot write " + temporary + " (" + fileCause(causeOf(failure)) + ")"});
  // The switch renames the new frame file unchanged, so this is its stamp once it is in.
  const search::Stamp after = search::stampOf(temporary);
  ok = releaseTextbase(name, ok, errors);
  // A stop before the index's commit leaves it stamped for the old file: out of step, and made
  // again; never stamped for files it does not describe.
  const bool followed = ok && followCompact(name, before, after, indexed);
  base::closeFile(handle, 0);
  if (!ok) return 1;
  std::printf("qlbase: compacted %s: %zu frames, %zu keys, %zu bytes before\n", name.c_str(), tb.frames.size(),
              tb.entries.size(), static_cast<std::size_t>(tb.qtbSize));
  // An index that did not match the file compacted is made again from the files now under
  // the name.
  return followed || indexTextbase(name, Stemming::keep, true, errors) ? 0 : 1;
}

}  // namespace qlbase
