// The builder. The server makes the empty textbase; the frames are appended to it exactly as
// the server's requests would append them (newframes.h), their marks packed through the marks
// table as the reader packs them, and the keys go into an index built in memory (newindex.h)
// that lands where the server's addKey requests would have put them and is written once. The
// golden files of the tests hold both to the bytes those requests made.
#include "qlbase/build.h"

#include <array>
#include <functional>
#include <map>

#include "base/dates.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/lists.h"
#include "base/strings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "qlbase/indexing.h"
#include "qlbase/newframes.h"
#include "qlbase/newindex.h"
#include "store/format.h"
#include "store/hashindex.h"
#include "store/keys.h"
#include "store/replace.h"
#include "store/server.h"
#include "textbase/bases.h"
#include "textbase/marks.h"
#include "textbase/template.h"

namespace qlbase {
namespace {

// The numbers of the fields the builder fills, looked up by name once for a whole build.
struct FieldNumbers {
  int frameName = 0, frameType = 0, owner = 0, security = 0, date = 0, time = 0, button = 0, home = 0, misc = 0;
};

FieldNumbers fieldNumbers() {
  FieldNumbers n;
  n.frameName = textbase::frameFieldNumber("Frame Name");
  n.frameType = textbase::frameFieldNumber("Frame Type");
  n.owner = textbase::frameFieldNumber("Owner Name");
  n.security = textbase::frameFieldNumber("Security");
  n.date = textbase::frameFieldNumber("Change Date");
  n.time = textbase::frameFieldNumber("Change Time");
  n.button = textbase::frameFieldNumber("Button Name");
  n.home = textbase::frameFieldNumber("Home Name");
  n.misc = textbase::frameFieldNumber("Misc");
  return n;
}

// Sets field n of the record as setFrameField does by name.
void setNumbered(std::string& record, int n, std::string_view value) {
  if (n == 0) return;
  base::setField(record, n, value);
  if (record.size() > 255) record.resize(255);
}

// One value set into a field of the record, in the order they are set.
struct FieldStep {
  int number = 0;
  std::string_view value;
};

// The record that setting the steps one after the other into an empty record makes. When no
// value holds the separator and all of them together cannot take the record past 255
// characters, no step cuts the record or moves a field, so each field holds the last value
// set for it and the record is put together at once; otherwise the steps are taken one by
// one. wrap then sets Misc to itself with the Wrap flag.
std::string recordFrom(const std::vector<FieldStep>& steps, bool wrap, int misc) {
  constexpr int fields = textbase::frameFieldCount;
  std::array<std::string_view, fields + 1> last{};
  std::size_t total = fields;
  bool direct = true;
  for (const FieldStep& step : steps) {
    if (step.number == 0) continue;
    direct = direct && step.number <= fields && step.value.find(textbase::recordSeparator) == std::string_view::npos;
    total += step.value.size();
    if (direct) last[static_cast<std::size_t>(step.number)] = step.value;
  }
  std::string wrapped;
  if (direct && wrap && misc != 0) {
    wrapped = textbase::miscWithWrap(misc <= fields ? last[static_cast<std::size_t>(misc)] : std::string_view());
    direct = misc <= fields && wrapped.find(textbase::recordSeparator) == std::string::npos;
    total += wrapped.size();
    if (direct) last[static_cast<std::size_t>(misc)] = wrapped;
  }
  std::string r;
  if (direct && total <= 255) {
    r.reserve(total);
    for (int n = 1; n <= fields; ++n) {
      r.push_back(textbase::recordSeparator);
      r.append(last[static_cast<std::size_t>(n)]);
    }
    return r;
  }
  r = textbase::emptyFrameRecord();
  for (const FieldStep& step : steps) setNumbered(r, step.number, step.value);
  if (wrap) setNumbered(r, misc, textbase::miscWithWrap(base::field(r, misc)));
  return r;
}

bool recordOf(const SourceFrame& frame, const FrameNaming& naming, const FieldNumbers& numbers,
              const std::string& date, const std::string& time, std::string& record,
              std::vector<Diagnostic>& errors) {
  bool ok = true;
  std::vector<FieldStep> steps{{numbers.frameName, frame.name}, {numbers.frameType, "Text"},
                               {numbers.owner, frame.owner},    {numbers.security, "Public"},
                               {numbers.date, date},            {numbers.time, time},
                               {numbers.button, naming.buttonName}, {numbers.home, naming.homeName}};
  // The byte FF separates the record's fields: a value holding it would shift every field
  // after it (a #SETHEX of FF, or a no-break space, which the frame set keeps as FF).
  auto separatorIn = [](std::string_view value) { return value.find(textbase::recordSeparator) != std::string_view::npos; };
  if (separatorIn(frame.name) || separatorIn(frame.owner)) {
    errors.push_back({frame.place, "the name or owner of frame " + frame.name +
                                       " holds the byte FF, which separates a record's fields"});
    ok = false;
  }
  for (const SourceField& field : frame.fields) {
    int number = textbase::frameFieldNumber(field.name);
    if (separatorIn(field.value)) {
      errors.push_back({field.place, "the value of " + field.name + " holds the byte FF, which separates a record's fields"});
      ok = false;
    } else if (number == 0) {
      errors.push_back({field.place, "no frame field is called " + field.name});
      ok = false;
    } else if (number == numbers.frameName) {
      // Given by the #F line; a #SET of it would contradict it.
      errors.push_back({field.place, field.name + " is given by the #F line"});
      ok = false;
    } else if (number != numbers.button && number != numbers.home) {
      steps.push_back({number, field.value});
    }
  }
  std::string r = recordFrom(steps, frame.wrap, numbers.misc);
  // The record is one stored string that the reader reads back only up to 219 characters
  // (and setField keeps it to 255, so a longer one is already cut).
  std::size_t length = 1;
  for (const SourceField& field : frame.fields) length += field.value.size() + 1;
  if (frame.wrap) length += textbase::wrapWord.size() + 1;
  length += frame.name.size() + frame.owner.size() + naming.buttonName.size() + naming.homeName.size();
  if (r.size() > maxTextLine || length > 255) {
    errors.push_back({frame.place, "the fields of frame " + frame.name + " take more than " +
                                       std::to_string(maxTextLine) + " characters"});
    ok = false;
  }
  record = std::move(r);
  return ok;
}

// The build under way.
struct Session {
  NewFrames frames;             // the temporary frame file
  std::vector<Diagnostic>* errors = nullptr;
  bool failed = false;          // something failed: the build is abandoned
  const std::vector<FrameNaming>* naming = nullptr;  // of every frame, in source order
  const std::vector<std::string>* records = nullptr;  // the record line of every frame
  std::size_t written = 0;      // frames written so far
  BuildReport* report = nullptr;
};

// The key text as the frame manager would send it for a key kind.
std::string keyFor(int kind, const std::string& key) { return textbase::frameKey(kind, key); }

void fail(Session& s, const SourcePlace& place, const std::string& message) {
  // A write that failed is the likely cause of whatever request failed after it.
  int cause = base::firstWriteError();
  bool named = cause == 0 || message.find(fileCause(cause)) != std::string::npos;
  s.errors->push_back({place, named ? message : message + " (" + fileCause(cause) + ")"});
  s.failed = true;
}

// Adds one index key for the frame at offset; reports when the index refuses it.
void addKey(Session& s, BuildReport& report, const std::string& key, int32_t offset, int16_t qualifier,
            const SourcePlace& place) {
  int values = 0;
  std::string stored;
  switch (indexKey(key, store::FrameAddress{offset, qualifier}, values, stored)) {
    case KeyOutcome::added:
    case KeyOutcome::ignored:
      ++report.keys;
      break;
    case KeyOutcome::present:
      fail(s, place, "the index holds the key " + printableKey(stored) + " already");
      break;
    case KeyOutcome::suffixesFull:
      fail(s, place, std::string(stored[0] == 'H' ? "hilite " : "reference ") + std::to_string(values) + " to " +
                         printableKey(stored.substr(1)) + " is one too many: the index holds at most " +
                         std::to_string(store::keySuffixes) + " values of one word");
      break;
    case KeyOutcome::indexFull:
      fail(s, place, "the index is full: it cannot grow past " + std::to_string(store::builtKeys()) +
                         " keys (the largest file an index may be)");
      break;
  }
}

// The hilite key the reader registers for a text hilite of colour number n (1 to 64).
std::string hiliteKey(int n) { return "Hilite" + base::valueText(n, 2); }

// The new files of a build that was not switched in. One that cannot be removed is harmless:
// nothing reads it, and the next build writes it anew.
void removeTextbase(const std::string& name) {
  (void)platform::removePath(name + ".qtb");
  (void)platform::removePath(name + ".ndx");
}

// The keys a frame's marks and #REF lines give the index (its name and Button Name aside).
int32_t markKeys(const SourceFrame& f) {
  auto keys = static_cast<int32_t>(f.refs.size());
  for (const SourceMark& m : f.marks) {
    if (m.kind == markXRef || (m.kind == markHilite && !m.rectangle)) ++keys;
  }
  return keys;
}

// The keys the frames will give the index, from each frame's markKeys and its naming; past
// sizes the index cannot be made for, the number of the frame at which the count passes that
// limit goes into over (else -1).
int64_t countKeys(const std::vector<int32_t>& marks, const std::vector<FrameNaming>& naming, int64_t& over) {
  int64_t keys = 0;
  over = -1;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    keys += 1 + (naming[i].buttonName.empty() ? 0 : 1) + marks[i];
    if (keys > store::maxExpectedKeys && over < 0) over = static_cast<int64_t>(i);
  }
  return keys;
}

// Writes one frame at the end of the frame file; returns its address (0 on failure).
int32_t writeFrame(Session& s, BuildReport& report, const SourceFrame& f, const FrameNaming& n,
                   const std::string& record) {
  // The marks are packed into slots as the marks table packs marks added one by one: a
  // button with its number from the naming, a hilite with its colour code.
  std::vector<textbase::Mark> table;
  table.reserve(f.marks.size());
  std::size_t button = 0;
  for (const SourceMark& m : f.marks) {
    textbase::Mark mark;
    mark.kind = m.kind;
    mark.startLine = m.line;
    mark.startColumn = m.column;
    mark.span = m.span;
    mark.endColumn = m.endColumn;
    if (m.kind == markButton) {
      mark.id = n.buttonIds[button++];
    } else if (m.kind == markHilite) {
      mark.id = m.colour - 1 + (m.rectangle ? 64 : 0);
    }
    table.push_back(mark);
  }
  std::vector<std::string> marks;
  const auto packed = static_cast<std::size_t>(textbase::packMarks(table, marks));
  for (std::size_t i = packed; i < f.marks.size(); ++i) fail(s, f.marks[i].place, "frame " + f.name + " holds too many marks");
  report.marks += static_cast<int>(f.marks.size());
  if (s.failed) return 0;

  const int32_t offset = appendFrame(s.frames, record, marks, f.text, n.buttonCount);
  if (offset == 0) {
    fail(s, f.place, s.frames.full ? "frame " + f.name + " would take the frame file past its largest size (2 GiB)"
                                   : "cannot write frame " + f.name + " (" + fileCause(causeOf(s.frames.fault)) + ")");
    return 0;
  }
  ++report.frames;
  return offset;
}

// Makes the temporary textbase of name for the frames to come and starts their index in
// memory; false, with the reasons in errors, when it cannot.
bool openFrames(Session& s, int32_t keys, const std::string& name) {
  std::string temporary = store::temporaryName(name);
  SourcePlace whole{name, 0, 0};
  // The server makes the empty textbase (its file header); the frames are appended to it here
  // and the index is built in memory and written whole after them, so the index createBase
  // makes only needs to be the smallest one, which that write replaces. Neither file is
  // synced here: the frame file is synced whole once its frames are in, the index is written
  // anew and synced, and nothing reads either before the switch, which comes after both.
  store::Request create;
  create.code = store::req::createBase;
  create.offset = 1;
  create.text = temporary;
  const bool commits = base::commitOn();
  base::setCommitOn(false);
  store::handleRequest(create);
  base::setCommitOn(commits);
  if (create.result != 0) {
    s.errors->push_back({whole, "cannot create " + temporary + ".qtb and .ndx (" + fileCause(causeOf(create.result)) + ")"});
    return false;
  }
  if (!openNewFrames(temporary + ".qtb", s.frames)) {
    s.errors->push_back({whole, "cannot open " + temporary + ".qtb for writing (" + fileCause(causeOf(s.frames.fault)) + ")"});
    return false;
  }
  if (!startIndex(keys)) fail(s, whole, "no index can be made for " + std::to_string(keys) + " keys");
  return true;
}

// Writes the next frame and its keys, and hands it to the search index; nothing once the
// build has failed.
void writeNext(Session& s, const SourceFrame& f) {
  if (s.failed) return;
  const std::size_t i = s.written++;
  if (i >= s.records->size()) {
    fail(s, f.place, "frame " + f.name + " is one more than the source gave before");
    return;
  }
  const FrameNaming& n = (*s.naming)[i];
  BuildReport& report = *s.report;
  int32_t offset = writeFrame(s, report, f, n, (*s.records)[i]);
  if (s.failed) return;
  report.offsets.push_back(offset);
  if (i == 0 && offset != store::firstFrame) {
    fail(s, f.place, "the first frame did not land at offset 32");
    return;
  }
  addKey(s, report, keyFor(textbase::keyFrame, f.name), offset, 0, f.place);
  if (!n.buttonName.empty()) addKey(s, report, keyFor(textbase::keyButton, n.buttonName), offset, 0, f.place);
  int markNumber = 0;
  for (const SourceMark& m : f.marks) {
    ++markNumber;
    if (m.kind == markXRef) {
      addKey(s, report, keyFor(textbase::keyReference, m.word), offset, static_cast<int16_t>(markNumber), m.place);
    } else if (m.kind == markHilite && !m.rectangle) {
      addKey(s, report, keyFor(textbase::keyAsGiven, hiliteKey(m.colour)), offset, static_cast<int16_t>(markNumber),
             m.place);
    }
  }
  for (const SourceRef& ref : f.refs) addKey(s, report, keyFor(textbase::keyReference, ref.word), offset, 0, ref.place);
  indexBuildFrame(i, f, offset);
}

// Completes the temporary textbase of name: the frame file committed, the index written; false,
// with the reasons in errors, when it is not complete.
bool closeFrames(Session& s, const std::string& name) {
  std::string temporary = store::temporaryName(name);
  SourcePlace whole{name, 0, 0};
  if (!s.failed && s.written != s.records->size()) {
    fail(s, whole, "the source gave " + std::to_string(s.written) + " frames, not the " +
                       std::to_string(s.records->size()) + " it gave before");
  }
  if (!closeNewFrames(s.frames) && !s.failed) {
    fail(s, whole, "cannot write " + temporary + ".qtb (" + fileCause(causeOf(s.frames.fault)) + ")");
  }
  if (s.failed) {
    dropIndex();
  } else if (int16_t fault = writeIndex(temporary + ".ndx"); fault != 0) {
    fail(s, whole, "cannot write the index " + temporary + ".ndx (" + fileCause(fault) + ")");
  }
  return !s.failed;
}

}  // namespace

std::string printableKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      out += "\\x" + base::hexText(b, 2);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string fileCause(int code) {
  switch (code) {
    case platform::dosDiskFull: return "the disk is full";
    case platform::dosAccessDenied: return "access denied";
    case platform::dosWriteProtected: return "the disk is read-only";
    case platform::dosFileNotFound: return "no such file";
    case platform::dosPathNotFound: return "no such directory";
    case platform::dosLockViolation: return "locked by another program";
    default: return "error " + std::to_string(code);
  }
}

std::string settleProblem(const std::string& name, int code) {
  if (code == store::switchDamaged) {
    return store::journalName(name) + " records a switch that does not match the files; if " + name +
           ".qtb and .ndx are the ones to keep, remove it";
  }
  return "cannot finish the switch a stopped tool left in " + store::journalName(name) + " (" + fileCause(code) + ")";
}

int causeOf(int result) { return base::firstWriteError() != 0 ? base::firstWriteError() : result; }

bool claimTextbase(const std::string& name, std::vector<Diagnostic>& errors) {
  SourcePlace whole{name, 0, 0};
  base::clearWriteError();
  int16_t code = store::lockTextbase(name, false);
  if (code == platform::dosLockViolation) {
    errors.push_back({whole, std::string(toolLockTaken) + name + " (it holds " + name +
                                 ".lck); try again when it has finished"});
    return false;
  }
  if (code != 0) {
    errors.push_back({whole, "cannot lock " + name + " for this tool (" + fileCause(code) + ")"});
    return false;
  }
  code = store::settleTextbase(name);
  if (code != 0) {
    errors.push_back({whole, settleProblem(name, code)});
    store::unlockTextbase();
    return false;
  }
  store::removeLeftovers(name);
  return true;
}

bool releaseTextbase(const std::string& name, bool written, std::vector<Diagnostic>& errors) {
  SourcePlace whole{name, 0, 0};
  bool decided = false;
  int16_t code = written ? store::replaceTextbase(name, decided) : 0;
  if (written && code != 0) {
    errors.push_back({whole, decided ? "the new files replace " + name + " once it is next opened (the switch stopped: " +
                                           fileCause(code) + ")"
                                     : "cannot switch in the new files (" + fileCause(code) + "); " + name + " is as it was"});
  }
  if (!decided) removeTextbase(store::temporaryName(name));
  if (!written) errors.push_back({whole, "nothing was replaced: " + name + " is as it was"});
  store::unlockTextbase();
  return written && code == 0;
}

bool readSourceFile(const std::string& path, std::string& bytes) {
  // A pipe, a device or a directory has no length to read (and a pipe would hold the build
  // up until a writer came): only ordinary files are read, and the caller is told why not.
  platform::FileIdentity id;
  int16_t code = platform::pathIdentity(path, id);
  if (code != 0 || !id.regular) {
    bytes = code != 0 ? fileCause(code) : "not a regular file";
    return false;
  }
  int handle = base::openFile(path);
  if (handle < 0) return false;
  if (platform::handleIdentity(handle, id) != 0 || !id.regular) {
    base::closeFile(handle, 0);
    bytes = "not a regular file";
    return false;
  }
  int32_t size = base::fileSize(handle);
  if (size < 0) {
    base::closeFile(handle, 0);
    return false;
  }
  bytes.assign(static_cast<std::size_t>(size), '\0');
  // A read that fails, or a file that ends before its size, must not pass for a shorter file:
  // a build or an import of part of it would say nothing of the rest.
  std::size_t got = 0;
  while (got < bytes.size()) {
    int32_t n = base::readBlock(handle, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()) + got, bytes.size() - got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const int16_t status = base::fileStatus();
  base::closeFile(handle, 0);
  if (got != bytes.size()) {
    // Status 7 is the end of the file: it was shorter than it was a moment before.
    bytes = status != 0 && status != 7 ? fileCause(status) : "the file changed while it was read";
    return false;
  }
  return true;
}

bool frameRecord(const SourceFrame& frame, const FrameNaming& naming, std::string& record,
                 std::vector<Diagnostic>& errors) {
  return recordOf(frame, naming, fieldNumbers(), base::currentDate(), base::currentTime(), record, errors);
}

namespace {

// How long a tool waits for a reader's save to end: a save takes milliseconds, but a reader
// holds the lock while it asks whether to save.
constexpr int64_t saveWaitMillis = 5500;

}  // namespace

bool waitForFrameLock(int handle, const std::string& name, const std::string& refused,
                      std::vector<Diagnostic>& errors) {
  const int64_t deadline = platform::monotonicMillis() + saveWaitMillis;
  // The lock a save takes, which leaves the byte of the index's lookups free: a reader's
  // Find goes on meanwhile, in the files the tool is replacing and never writes.
  while (!base::tryLockRegion(handle, 0, store::wholeLockLength)) {
    bool held = base::fileStatus() == platform::dosLockViolation;
    if (!held || platform::monotonicMillis() >= deadline) {
      errors.push_back({SourcePlace{name, 0, 0}, held ? "another program is using " + name + " (it holds a lock); " + refused
                                                      : "cannot lock " + name + ".qtb (" + fileCause(base::fileStatus()) + ")"});
      return false;
    }
    platform::sleepMillis(5);
  }
  return true;
}

namespace {

// Takes the whole-file lock on the frame file that the build replaces, as compact does, to be
// held until the new files are switched in: a reader's save waits for it and then finds the
// new files and saves there, or is refused and says so, instead of landing in the file being
// replaced. No frame file yet: nothing to hold (handle -1). False, with the reason, when the
// lock is not had.
bool holdFrameFile(const std::string& name, int& handle, std::vector<Diagnostic>& errors) {
  handle = -1;
  SourcePlace whole{name, 0, 0};
  platform::FileIdentity id;
  int16_t code = platform::pathIdentity(name + ".qtb", id);
  if (code == platform::dosFileNotFound || code == platform::dosPathNotFound) return true;
  int h = base::openFile(name + ".qtb");
  if (h < 0) {
    errors.push_back({whole, "cannot open " + name + ".qtb to lock it (" + fileCause(base::fileStatus()) + ")"});
    return false;
  }
  if (!waitForFrameLock(h, name, "not built", errors)) {
    base::closeFile(h, 0);
    return false;
  }
  handle = h;
  return true;
}

// Writes the textbase of name from frames that write hands to writeNext one by one, in source
// order. outline holds every frame with what naming and its record need of it (the frame
// itself, or the frame less its text and its marks other than buttons); naming and marks (the
// markKeys of each frame) are of the same frames. Nothing is made when the records or the
// index's size show the frames cannot be built.
bool writeFramesOf(const std::vector<SourceFrame>& outline, const std::vector<FrameNaming>& naming,
                   const std::vector<int32_t>& marks, const std::function<void(Session&)>& write,
                   const std::string& name, BuildReport& report, std::vector<Diagnostic>& errors) {
  std::size_t before = errors.size();
  SourcePlace whole{name, 0, 0};
  if (outline.empty()) {
    errors.push_back({whole, "the source holds no frame"});
    return false;
  }
  std::vector<std::string> records(outline.size());
  const FieldNumbers numbers = fieldNumbers();
  const std::string date = base::currentDate(), time = base::currentTime();
  for (std::size_t i = 0; i < outline.size(); ++i) recordOf(outline[i], naming[i], numbers, date, time, records[i], errors);
  if (errors.size() != before) return false;
  int64_t over = -1;
  const int64_t keys = countKeys(marks, naming, over);
  if (over >= 0) {
    const SourceFrame& f = outline[static_cast<std::size_t>(over)];
    errors.push_back({f.place, "the source gives " + std::to_string(keys) + " index keys, more than the " +
                                   std::to_string(store::maxExpectedKeys) + " an index can be made for (" +
                                   std::to_string(store::maxBuckets) +
                                   " buckets of 20 keys, a fifth kept free); the limit is passed at frame " + f.name});
    return false;
  }
  if (!claimTextbase(name, errors)) return false;
  int held = -1;
  if (!holdFrameFile(name, held, errors)) {
    releaseTextbase(name, false, errors);
    return false;
  }
  startBuildIndex(name, records);
  Session s;
  s.errors = &errors;
  s.naming = &naming;
  s.records = &records;
  s.report = &report;
  bool written = openFrames(s, static_cast<int32_t>(keys), name);
  if (written) {
    write(s);
    written = closeFrames(s, name);
  }
  // The index records the new frame file as it stands before the switch, which renames it
  // unchanged: a save into it after the switch leaves the index out of step, as it should.
  search::Stamp stamp = search::stampOf(store::temporaryName(name));
  bool switched = releaseTextbase(name, written, errors) && written;
  bool indexed = finishBuildIndex(name, switched, stamp, report.offsets, errors);
  // Only now may a reader's save go on: it finds the new files, and their index, and saves there.
  if (held >= 0) base::closeFile(held, 0);
  return indexed && switched;
}

// What the first reading of a source keeps of a frame: all that naming and the record need,
// and none of its text.
SourceFrame outlineOf(SourceFrame& f) {
  SourceFrame o;
  o.name = std::move(f.name);
  o.owner = std::move(f.owner);
  o.fields = std::move(f.fields);
  o.wrap = f.wrap;
  o.place = f.place;
  for (const SourceMark& m : f.marks) {
    if (m.kind == markButton) o.marks.push_back(m);
  }
  return o;
}

}  // namespace

bool writeTextbase(const std::vector<SourceFrame>& frames, const std::vector<FrameNaming>& naming,
                   const std::string& name, BuildReport& report, std::vector<Diagnostic>& errors) {
  std::vector<int32_t> marks;
  marks.reserve(frames.size());
  for (const SourceFrame& f : frames) marks.push_back(markKeys(f));
  const auto write = [&frames](Session& s) {
    for (const SourceFrame& f : frames) writeNext(s, f);
  };
  return writeFramesOf(frames, naming, marks, write, name, report, errors);
}

bool readSourcePieces(const std::string& path, const std::function<void(std::string_view)>& take, std::string& problem,
                      SourceIdentities& seen) {
  // The file utilities' status for a read that found no byte: the end of the file.
  constexpr int16_t endOfFile = 7;
  platform::FileIdentity id;
  int16_t code = platform::pathIdentity(path, id);
  if (code != 0 || !id.regular) {
    problem = code != 0 ? fileCause(code) : "not a regular file";
    return false;
  }
  int handle = base::openFile(path);
  if (handle < 0) return false;
  bool ok = platform::handleIdentity(handle, id) == 0 && id.regular;
  if (!ok) problem = "not a regular file";
  auto [first, fresh] = seen.emplace(path, id);
  const platform::FileIdentity& was = first->second;
  if (ok && !fresh && (id.device != was.device || id.inode != was.inode || id.size != was.size || id.modified != was.modified)) {
    problem = "it changed while it was being built";
    ok = false;
  }
  std::vector<uint8_t> buffer(std::size_t{1} << 20);
  int64_t total = 0;
  while (ok) {
    const int32_t got = base::readBlock(handle, buffer);
    if (got == 0) {
      if (base::fileStatus() != endOfFile) {
        problem = fileCause(base::fileStatus());
        ok = false;
      }
      break;
    }
    total += got;
    take(std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got)));
  }
  base::closeFile(handle, 0);
  if (ok && total != id.size) {
    problem = "it changed while it was being built";
    ok = false;
  }
  return ok;
}

bool buildTextbase(const std::string& sourcePath, const std::string& name, BuildReport& report,
                   std::vector<Diagnostic>& errors) {
  // The source is read twice: first for what must be known before the first frame is
  // written (every frame's name and buttons for the naming, its fields for its record, the
  // keys for the index's size), then frame by frame into the frame file. Neither holds a
  // file whole; a file that changes between the readings fails the build.
  SourceIdentities seen;
  const SourcePieces read = [&seen](const std::string& path, const std::function<void(std::string_view)>& take,
                                    std::string& problem) { return readSourcePieces(path, take, problem, seen); };
  SourceFiles files;
  std::vector<SourceFrame> outline;
  std::vector<int32_t> marks;
  const FrameSink first = [&outline, &marks](SourceFrame& f) {
    marks.push_back(markKeys(f));
    outline.push_back(outlineOf(f));
  };
  if (!parseSourceFrames(sourcePath, read, first, errors, &files, false)) return false;
  std::vector<FrameNaming> naming;
  if (!nameFrames(outline, naming, errors)) return false;
  const auto write = [&sourcePath, &read, &files, &errors](Session& s) {
    const FrameSink next = [&s](SourceFrame& f) { writeNext(s, f); };
    std::size_t before = errors.size();
    if (!parseSourceFrames(sourcePath, read, next, errors, &files)) {
      fail(s, errors[before].place, "the source read differently the second time");
    }
  };
  return writeFramesOf(outline, naming, marks, write, name, report, errors);
}

}  // namespace qlbase
