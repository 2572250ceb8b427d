// The textbase server: 16 textbase slots (slot 0 is scratch for createBase), each with its
// open .qtb handle, its index slot and a table of the last 9 frames opened, and one 4096-byte
// read cache shared by all textbases. The server keeps the slots, the locks and the dispatch
// of requests; the frame file's reads, appends and header rewrites are qtb.h's.
//
// Invariants kept here:
// - A save appends lines and only then rewrites the header (rewriteHeader commits the lines
//   first); an open-frame entry whose appends failed never gets its header written, so a
//   failed or interrupted save leaves the frame as it was.
// - The cache belongs to one slot at a time and is emptied when that slot's file is written
//   in place, closed or replaced. (A header that another process rewrote since may be served
//   as it was: its old lines are never overwritten, so that is the frame as it stood before
//   that save.)
// - The first error of a request is the one it reports: a file step only sets the result
//   while it is still 0.
#include "store/server.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

#include "base/errors.h"
#include "base/files.h"
#include "base/hooks.h"
#include "base/strings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "store/format.h"
#include "store/hashindex.h"
#include "store/qtb.h"
#include "store/replace.h"
#include "store/serverkeys.h"

namespace store {
namespace {


// State of a frame's external text file.
enum class External : uint8_t { none, open, closed, failed };

// One entry of a slot's open-frame table.
struct FrameEntry {
  bool used = false;                 // the entry holds a frame
  int32_t offset = -1;               // its frame address offset (any value a client sends)
  FrameHeader header;                // the server's copy, positions advanced by reads
  External external = External::none;  // the external text file's state
  int32_t fileHandle = -1;           // its handle while open
  char mode = 'T';                   // its mode letter
  uint8_t writeError = 0;            // first failed append since openFrame; blocks writeHeader
};

// One textbase slot.
struct Slot {
  std::string drive;                  // drive of the textbase path (always empty here)
  std::string directory;              // its directory, with a trailing "/"
  std::string name;                   // file name without extension; empty = slot free
  std::string path;                   // the path as opened, without extension
  int hashSlot = -1;                  // the index slot holding NAME.ndx, -1 for none
  bool newMarkRun = false;            // the next mark line starts a new run
  bool newTextRun = false;            // the next text line starts a new run
  int32_t counter1 = 0;               // the counters line's numbers, loaded at open
  int16_t counter2 = 0;
  int32_t handle = -1;                // the .qtb handle, -1 when not open
  int roundRobin = 0;                 // next entry to evict, 0 to 8
  std::array<FrameEntry, openFrames> frames;  // the open-frame table
  Appends appends;                    // where its appends go (gathered in bulk writes)
};

struct State {
  std::array<Slot, serverSlots + 1> slots;       // slot 0 scratch, 1 to 16 textbases
  ReadCache cache;                               // the read cache, owned by a slot number
  bool versionCheck = true;                      // openBase checks the version line
  FindHook findHook = nullptr;                   // where findKeys hits go
  std::vector<FindHit> hits;                     // hits kept while no hook is set
  tasks::Mailbox mailbox;                        // the server's port 0
  bool bulk = false;                             // appends gathered, key requests unlocked
};

// Bulk writes are gathered into blocks of about this size.
constexpr std::size_t bulkBlock = 1 << 16;

State s;

// Copies the file status into the result unless an earlier error is already there. Status
// 21 (opened read-only) is not an error for the server.
void note(Request& r) {
  int16_t st = base::fileStatus();
  if (r.result == 0 && st != 0 && st != base::openedReadOnly) r.result = static_cast<uint8_t>(st);
}

void setResult(Request& r, uint8_t code) {
  if (r.result == 0) r.result = code;
}

// Reads the stored string at pos of the slot's file through the cache into the request's
// text, cut to limit characters (result 22 when it was longer), and advances pos past it.
void readLine(Request& r, Slot& sl, int32_t& pos, int limit) {
  int16_t fault = 0;
  const int length = readStored(s.cache, r.slot, sl.handle, pos, limit, r.text, fault);
  if (fault != 0) setResult(r, static_cast<uint8_t>(fault));
  if (length > limit) setResult(r, resTooLong);
  r.count = static_cast<int16_t>(r.text.size());
}

// Writes the slot's gathered appends at their place; a failure goes into the result.
void flushPending(Request& r, Slot& sl) {
  if (int16_t fault = flushAppends(sl.appends, sl.handle); fault != 0) setResult(r, static_cast<uint8_t>(fault));
}

// An append's offset; when it failed (-1), its failure goes into the result.
int32_t appended(Request& r, Slot& sl, int32_t at) {
  if (at < 0) setResult(r, static_cast<uint8_t>(sl.appends.error));
  return at;
}

Slot* openSlot(Request& r) {
  if (r.slot < 1 || r.slot > serverSlots || s.slots[r.slot].name.empty()) {
    setResult(r, resBadSlot);
    return nullptr;
  }
  return &s.slots[r.slot];
}

FrameEntry& findFrame(Slot& sl, int32_t offset) {
  for (FrameEntry& e : sl.frames) {
    if (e.used && e.offset == offset) return e;
  }
  base::fail(212, "Lost your lid");
}

FrameEntry& enterFrame(Slot& sl, int32_t offset, const FrameHeader& h) {
  for (FrameEntry& e : sl.frames) {
    if (e.used && e.offset == offset) e.used = false;
  }
  FrameEntry* target = nullptr;
  for (FrameEntry& e : sl.frames) {
    if (!e.used) {
      target = &e;
      break;
    }
  }
  if (target == nullptr) {
    target = &sl.frames[static_cast<std::size_t>(sl.roundRobin)];
    sl.roundRobin = (sl.roundRobin + 1) % openFrames;
  }
  // Nobody can reach an evicted entry's external file any more: close it, not leak it.
  if (target->external == External::open) base::closeFile(target->fileHandle, 0);
  *target = FrameEntry{};
  target->used = true;
  target->offset = offset;
  target->header = h;
  return *target;
}

void closeSlotFiles(Slot& sl) {
  if (sl.hashSlot >= 0) closeIndex(sl.hashSlot);
  sl.hashSlot = -1;
  if (sl.handle >= 0) base::closeFile(sl.handle, 0);
  sl.handle = -1;
}

void doCreateBase(Request& r) {
  std::string path = base::nameOnly(r.text);
  if (!createIndex(path + ".ndx", r.offset)) {
    setResult(r, resNoBase);
    return;
  }
  std::string qtb = path + ".qtb";
  base::createEmpty(qtb);
  if (base::fileStatus() != 0) {
    setResult(r, resNoBase);
    return;
  }
  Slot& scratch = s.slots[0];
  scratch.handle = base::openFile(qtb);
  if (scratch.handle < 0) {
    setResult(r, resNoBase);
    scratch.handle = -1;
    return;
  }
  scratch.counter1 = 0;
  scratch.counter2 = 0;
  base::writeBlock(scratch.handle, fileHeader(0, 0));
  note(r);
  base::commitFile(scratch.handle);
  note(r);
  base::closeFile(scratch.handle, 0);
  note(r);
  scratch.handle = -1;
}

// Opens the index and the frame file of path into sl and checks the version line; on any
// failure the result says why and whatever was opened is closed again.
void openFiles(Request& r, Slot& sl, const std::string& path) {
  sl.hashSlot = openIndex(path + ".ndx");
  // An index that is there but broken is damage to report as such, not a missing textbase.
  if (sl.hashSlot < 0) setResult(r, openHashFault() == corruptIndex ? resDamaged : resNoBase);
  if (r.result == 0) {
    sl.handle = base::openFile(path + ".qtb");
    int16_t st = base::fileStatus();
    if (sl.handle < 0) {
      sl.handle = -1;
      setResult(r, resNoBase);
    } else {
      r.readOnly = st == base::openedReadOnly ? 1 : 0;
    }
  }
  if (r.result == 0) {
    std::array<uint8_t, fileHeaderBytes> head{};
    int32_t got = base::readBlockAt(sl.handle, 0, head);
    if (got < 0) got = 0;
    int len1 = head[0];
    std::string first(reinterpret_cast<const char*>(&head[1]),
                      static_cast<std::size_t>(len1 < got - 1 ? len1 : (got > 1 ? got - 1 : 0)));
    base::trimBlanks(first);
    std::string version = first.size() > versionPrefix.size() ? first.substr(versionPrefix.size()) : std::string();
    if (version != storedVersion && s.versionCheck) {
      // Without the dialogs, between two line ends on standard output.
      base::notifyUser(path + " is the wrong version, please rebuild it", base::ConsoleForm::betweenLineEnds);
      setResult(r, resNoBase);
    }
    if (r.result == 0) {
      // The counters line follows the version line; it is only loaded.
      std::string second;
      int at = 1 + len1;
      if (at < got) {
        int len2 = head[static_cast<std::size_t>(at)];
        int avail = got - at - 1;
        second.assign(reinterpret_cast<const char*>(&head[static_cast<std::size_t>(at) + 1]),
                      static_cast<std::size_t>(len2 < avail ? len2 : avail));
      }
      readCounters(second, sl.counter1, sl.counter2);
    }
  }
  if (r.result != 0) closeSlotFiles(sl);
}

// A tool that was stopped in the middle of switching in new files has its switch finished
// first, so that the pair opened is the old one or the new one, never a mixture.
// The result for a code of the replace module or the file layer.
uint8_t resultOf(int16_t code) {
  if (code == switchDamaged) return resDamaged;
  return code > 0 && code < 50 ? static_cast<uint8_t>(code) : resNoBase;
}

void settle(Request& r, const std::string& path) {
  int16_t code = settleTextbase(path);
  if (code != 0) setResult(r, resultOf(code));
}

void doOpenBase(Request& r) {
  std::string path = base::nameOnly(r.text);
  r.text = path;
  int slotNo = 0;
  for (int i = 1; i <= serverSlots; ++i) {
    if (s.slots[static_cast<std::size_t>(i)].name.empty()) {
      slotNo = i;
      break;
    }
  }
  if (slotNo == 0) {
    setResult(r, resNoSlot);
    return;
  }
  r.slot = static_cast<uint8_t>(slotNo);
  Slot& sl = s.slots[static_cast<std::size_t>(slotNo)];
  sl = Slot{};
  settle(r, path);
  if (r.result == 0) openFiles(r, sl, path);
  if (r.result != 0) {
    sl = Slot{};
    return;
  }
  std::string full = base::fullPath(path);
  std::string drive, dir, name = full;
  base::splitPath(drive, dir, name);
  sl.drive = drive;
  sl.directory = dir;
  sl.name = name.empty() ? path : name;
  sl.path = path;
  if (s.cache.owner == slotNo) emptyCache(s.cache);
}

// True when handle is the file now under path (false also when nothing is there).
bool stillUnder(int32_t handle, const std::string& path) {
  platform::FileIdentity held, named;
  if (handle < 0 || platform::handleIdentity(handle, held) != 0) return false;
  if (platform::pathIdentity(path, named) != 0) return false;
  return held.device == named.device && held.inode == named.inode;
}

void doVerifyBase(Request& r, Slot& sl) {
  bool frames = stillUnder(sl.handle, sl.path + ".qtb");
  bool index = stillUnder(hashHandle(sl.hashSlot), sl.path + ".ndx");
  if (frames && index) return;
  settle(r, sl.path);
  if (r.result != 0) return;
  for (const char* ext : {".qtb", ".ndx"}) {
    platform::FileIdentity id;
    int16_t code = platform::pathIdentity(sl.path + ext, id);
    if (code != 0) {
      // The textbase is gone from its folder: nothing can be saved into it.
      setResult(r, static_cast<uint8_t>(code > 0 && code < 50 ? code : resNoBase));
      return;
    }
  }
  // The new files are opened beside the old ones, which stay in use until they are.
  Slot fresh;
  openFiles(r, fresh, sl.path);
  if (r.result != 0) return;
  for (FrameEntry& e : sl.frames) {
    if (e.external == External::open) base::closeFile(e.fileHandle, 0);
  }
  closeSlotFiles(sl);
  fresh.drive = sl.drive;
  fresh.directory = sl.directory;
  fresh.name = sl.name;
  fresh.path = sl.path;
  sl = std::move(fresh);
  if (s.cache.owner == r.slot) emptyCache(s.cache);
  // The caller held the whole-file lock on the old file; it now holds it on the new one, or
  // waits for it itself when another program has it (so that the user can be told).
  if (!base::tryLockRegion(sl.handle, 0, wholeLockLength)) {
    r.result = base::fileStatus() == platform::dosLockViolation ? resReplacedHeld : resNoLock;
    return;
  }
  r.result = resReplaced;
}

// Writes every byte of the open file from into a new file at path and syncs it; with
// sameTime the new file takes from's last-change time. 0 or the code.
int16_t copyInto(int32_t from, const std::string& path, bool sameTime) {
  int32_t to = platform::createPath(path);
  if (to < 0) return static_cast<int16_t>(-to);
  std::vector<uint8_t> block(1 << 16);
  int16_t code = 0;
  for (int64_t at = 0; code == 0;) {
    int32_t got = platform::readHandleAt(from, at, block);
    if (got < 0) code = static_cast<int16_t>(-got);
    if (got <= 0) break;
    int32_t put = platform::writeHandle(to, std::span<const uint8_t>(block.data(), static_cast<std::size_t>(got)));
    if (put < 0) code = static_cast<int16_t>(-put);
    else if (put < got) code = platform::dosDiskFull;
    at += got;
  }
  if (code == 0 && sameTime) code = platform::copyChangeTime(from, to);
  if (code == 0) code = platform::syncHandle(to);
  int16_t closed = platform::closeHandle(to);
  return code != 0 ? code : closed;
}

// The full-text index beside a textbase is a companion that can always be made again from
// it: a copy that cannot be made is left out, and the copy of the textbase goes on without.
// A big index is in parts, NAME.fts and NAME.2.fts to NAME.8.fts: each one there is copied
// (the index says which it needs, and a part missing or of another build only makes the
// copy's index out of step, to be made again).
void copyCompanion(const std::string& from, const std::string& to) {
  for (int part = 1; part <= 8; ++part) {
    const std::string ext = part == 1 ? ".fts" : "." + std::to_string(part) + ".fts";
    int32_t h = platform::openPath(from + ext, platform::Access::readOnly);
    if (h < 0) continue;
    std::string unfinished = to + ext + "~";
    int16_t code = copyInto(h, unfinished, false);
    platform::closeHandle(h);
    if (code == 0) code = platform::renamePath(unfinished, to + ext);
    if (code != 0) (void)platform::removePath(unfinished);  // an unfinished copy is never read
  }
}

// Makes the copy at target under the tool lock (held by the caller); 0 or the code. The
// temporary files of a copy that failed are removed again.
int16_t makeCopy(Slot& sl, const std::string& target) {
  removeLeftovers(target);
  std::string temporary = temporaryName(target);
  int16_t code = copyInto(sl.handle, temporary + ".qtb", true);
  if (code == 0) code = copyInto(hashHandle(sl.hashSlot), temporary + ".ndx", false);
  bool decided = false;
  if (code == 0) code = replaceTextbase(target, decided);
  // Once decided the copy stands under its name: what is left of the switch is finished now.
  if (code != 0 && decided) code = settleTextbase(target);
  if (code != 0) {
    if (!decided) removeLeftovers(target);
    return code;
  }
  copyCompanion(sl.path, target);
  return 0;
}

void doCopyBase(Request& r, Slot& sl) {
  std::string target = base::nameOnly(r.text);
  r.text.clear();
  std::size_t slash = target.rfind('/');
  if (target.empty() || target.back() == '/') {
    setResult(r, resNoBase);
    return;
  }
  if (slash != std::string::npos && slash > 0) {
    int16_t made = platform::makeDirectories(target.substr(0, slash));
    if (made != 0) {
      setResult(r, resultOf(made));
      return;
    }
  }
  // Two readers of one user may make their first change at once: the second one waits and
  // then takes the copy the first one made.
  int16_t code = lockTextbase(target, true);
  if (code == 0) code = settleTextbase(target);
  platform::FileIdentity id;
  bool there = code == 0 && (platform::pathIdentity(target + ".qtb", id) == 0 ||
                             platform::pathIdentity(target + ".ndx", id) == 0);
  if (code == 0 && !there) code = makeCopy(sl, target);
  Slot fresh;
  if (code == 0) openFiles(r, fresh, target);
  unlockTextbase();
  if (code != 0) setResult(r, resultOf(code));
  if (r.result != 0) return;
  for (FrameEntry& e : sl.frames) {
    if (e.external == External::open) base::closeFile(e.fileHandle, 0);
  }
  closeSlotFiles(sl);
  std::string full = base::fullPath(target);
  std::string drive, dir, name = full;
  base::splitPath(drive, dir, name);
  fresh.drive = drive;
  fresh.directory = dir;
  fresh.name = name;
  fresh.path = target;
  sl = std::move(fresh);
  if (s.cache.owner == r.slot) emptyCache(s.cache);
  r.text = full;
  // The caller held the whole-file lock on the original; it now holds it on the copy, or
  // waits for it itself when another reader of the copy has it.
  if (!base::tryLockRegion(sl.handle, 0, wholeLockLength)) {
    r.result = base::fileStatus() == platform::dosLockViolation ? resReplacedHeld : resNoLock;
    return;
  }
  if (there) r.result = resReplaced;
}

void doCloseBase(Request& r, Slot& sl) {
  bool failed = r.result != 0;
  for (FrameEntry& e : sl.frames) {
    if (e.external == External::open) base::closeFile(e.fileHandle, 0);
    e.external = External::closed;
  }
  if (sl.hashSlot >= 0 && !closeIndex(sl.hashSlot)) failed = true;
  sl.hashSlot = -1;
  if (sl.handle >= 0) {
    base::closeFile(sl.handle, 0);
    if (base::fileStatus() != 0) failed = true;
  }
  sl.handle = -1;
  if (failed) r.result = resCloseError;
  if (s.cache.owner == r.slot) emptyCache(s.cache);
  sl.name.clear();
  sl.path.clear();
}

// The region a frame lock covers: the whole-file lock for offset 0, else the frame's header.
int32_t lockLength(int32_t offset) { return offset == 0 ? wholeLockLength : frameHeaderBytes; }

// Waits for the lock as lockFrame with the wait flag does; false when it is not had.
bool waitForLock(Slot& sl, int32_t offset, int32_t len) {
  // Poll for about 100 clock ticks (5.5 s). The reader's saves wait in the frame manager
  // instead, where the wait is shown and the other tasks run.
  uint32_t deadline = 100;
  tasks::startDeadline(deadline);
  for (;;) {
    if (base::tryLockRegion(sl.handle, offset, len)) return true;
    if (base::fileStatus() != platform::dosLockViolation) return false;
    if (tasks::deadlinePassed(deadline)) return false;
    platform::sleepMillis(2);
  }
}

void doLockFrame(Request& r, Slot& sl) {
  int32_t len = lockLength(r.offset);
  if ((r.qualifier & 0xFF) != 1) {
    if (!base::tryLockRegion(sl.handle, r.offset, len)) r.result = resNoLock;
    return;
  }
  if (!waitForLock(sl, r.offset, len)) r.result = resNoLock;
}

void doOpenFrame(Request& r, Slot& sl) {
  bool reading = !r.text.empty() && r.text[0] == 'R';
  if (reading) {
    bool standing = false;
    int16_t fault = 0;
    const FrameHeader h = readHeader(s.cache, r.slot, sl.handle, r.offset, standing, fault);
    if (fault != 0) setResult(r, static_cast<uint8_t>(fault));
    if (!standing) r.result = resNotFrame;
    enterFrame(sl, r.offset, h);
    return;
  }
  sl.newMarkRun = true;
  sl.newTextRun = true;
  // A new save: what failed in an earlier one does not stop this one's appends.
  clearAppendError(sl.appends);
  if (s.cache.owner == r.slot) emptyCache(s.cache);
  FrameHeader h;
  if (r.offset == 0) {
    int32_t at = appended(r, sl, appendHeader(sl.appends, sl.handle, h));
    if (at < 0) return;
    r.offset = at;
    r.qualifier = 0;
  } else {
    int16_t fault = 0;
    const bool standing = readHeaderFromFile(sl.handle, r.offset, h, fault);
    if (fault != 0) setResult(r, static_cast<uint8_t>(fault));
    if (!standing) {
      // No frame header stands there (a stale or damaged address): the frame may be written,
      // but its header will not be, so that nothing else in the file is overwritten.
      setResult(r, resNotFrame);
      enterFrame(sl, r.offset, h).writeError = resNotFrame;
      return;
    }
  }
  enterFrame(sl, r.offset, h);
}

void doFrameFile(Request& r, Slot& sl, FrameEntry& e) {
  std::string rec = r.text;
  base::upperText(rec);
  std::string command = base::field(rec, 1);
  std::string name = base::field(rec, 2);
  std::string mode = base::field(rec, 3);
  if (!name.empty() && name.find('/') == std::string::npos &&
      name.find('\\') == std::string::npos) {
    name = base::joinPath(sl.drive, sl.directory, name);
  }
  char c = command.empty() ? '\0' : command[0];
  switch (c) {
    case 'I':
    case 'O': {
      if (e.external == External::open) base::closeFile(e.fileHandle, 0);
      if (c == 'O') {
        base::backupFile(name, "bak");
        note(r);
      }
      int32_t h = c == 'I' ? base::openFile(name) : base::createFile(name);
      note(r);
      e.mode = mode.empty() ? 'T' : mode[0];
      if (h >= 0) {
        e.external = External::open;
        e.fileHandle = h;
      } else {
        e.external = External::failed;
        e.fileHandle = -1;
      }
      break;
    }
    case 'C':
    case 'T':
      if (e.external == External::open) {
        base::closeFile(e.fileHandle, c == 'T' ? 2 : 0);
        note(r);
        // The handle is not reused: a later read or write reports an invalid handle
        // rather than reaching whatever file took its number.
        e.external = External::closed;
      }
      break;
    default:
      r.result = resBadCommand;
  }
}

void doReadTextLine(Request& r, Slot& sl, FrameEntry& e) {
  if (e.external != External::none) {
    if (e.external != External::open) {
      setResult(r, platform::dosInvalidHandle);
      return;
    }
    if (e.mode == 'G') {
      // Nothing to read in this mode: the text is empty and at its end at once.
      r.text.clear();
      r.result = resEndOfText;
      return;
    }
    std::string line;
    base::readRecord(e.fileHandle, e.mode == 'T' ? 'T' : 'S', line);
    if (e.mode == 'T' && base::fileStatus() == base::endOfFile) {
      // The end-of-file mark is not text, and a last line without its line end is still a
      // line: it comes now, the end with the next read.
      while (!line.empty() && line.back() == '\x1A') line.pop_back();
      if (!line.empty()) {
        r.text = line.size() > static_cast<std::size_t>(lineLimit) ? line.substr(0, lineLimit) : line;
        if (line.size() > static_cast<std::size_t>(lineLimit)) r.result = resTooLong;
        r.count = static_cast<int16_t>(r.text.size());
        return;
      }
    }
    note(r);
    if (line.size() > static_cast<std::size_t>(lineLimit)) {
      line.resize(static_cast<std::size_t>(lineLimit));
      setResult(r, resTooLong);
    }
    r.text = line;
    r.count = static_cast<int16_t>(r.text.size());
    return;
  }
  if (e.header.textLines <= 0) {
    r.text.clear();
    r.result = resEndOfText;
    return;
  }
  --e.header.textLines;
  readLine(r, sl, e.header.textPos, lineLimit);
}

// The next text lines in one request: the same lines, cut and ended as readTextLine gives
// them one at a time. An external file, and a line that the file does not hold whole (a run
// cut short: the per-line read gives what the cache fill makes of it), go one line a request.
void doReadTextLines(Request& r, Slot& sl, FrameEntry& e) {
  if (r.lines == nullptr) {
    setResult(r, resBadCommand);
    return;
  }
  if (e.external == External::none && e.header.textLines > 0) {
    bool cut = false;
    int16_t fault = 0;
    const int n =
        readStoredRun(sl.handle, e.header.textPos, e.header.textLines, lineLimit, textBlock, *r.lines, cut, fault);
    if (fault != 0) setResult(r, static_cast<uint8_t>(fault));
    if (cut) setResult(r, resTooLong);
    if (n > 0 || fault != 0) {
      r.count = static_cast<int16_t>(n);
      return;
    }
  }
  doReadTextLine(r, sl, e);
  if (r.result != 0 && r.result != resTooLong) return;
  r.lines->push_back(static_cast<char>(r.text.size()));
  r.lines->append(r.text);
  r.text.clear();
  r.count = 1;
}

void failWrite(Request& r, FrameEntry& e) {
  if (r.result != 0 && e.writeError == 0) e.writeError = r.result;
}

void doWriteTextLine(Request& r, Slot& sl, FrameEntry& e) {
  switch (e.external) {
    case External::open:
      base::writeRecord(e.fileHandle, e.mode == 'T' ? 'T' : 'S', r.text);
      note(r);
      return;
    case External::failed:
      base::fail(213, "Output file not opened");
    case External::closed:
      setResult(r, platform::dosInvalidHandle);
      return;
    case External::none:
      break;
  }
  int32_t at = appended(r, sl, appendString(sl.appends, sl.handle, r.text));
  if (at < 0) {
    failWrite(r, e);
    return;
  }
  if (sl.newTextRun) {
    e.header.textPos = at;
    sl.newTextRun = false;
  }
  ++e.header.textLines;
}

void doWriteHeader(Request& r, Slot& sl, FrameEntry& e) {
  if (e.writeError != 0) {
    // Some line of this save is missing: the old header stays, and so does the old frame.
    setResult(r, e.writeError);
    return;
  }
  // The client gives the counts; the positions are the ones this save's appends set.
  const FrameHeader sent = decodeHeader(r.text);
  e.header.markLines = sent.markLines;
  e.header.buttonCount = sent.buttonCount;
  e.header.textLines = sent.textLines;
  const int16_t fault = rewriteHeader(sl.appends, s.cache, r.slot, sl.handle, r.offset, e.header);
  if (fault != 0) setResult(r, static_cast<uint8_t>(fault));
}

void dispatchFrame(Request& r, Slot& sl) {
  FrameEntry& e = findFrame(sl, r.offset);
  switch (r.code) {
    case req::frameFile:
      doFrameFile(r, sl, e);
      break;
    case req::getHeader:
      r.text = headerBody(e.header);
      r.count = headerBodyBytes;
      break;
    case req::readRecordLine:
      readLine(r, sl, e.header.recordPos, lineLimit);
      break;
    case req::readMarkLine:
      readLine(r, sl, e.header.markPos, lineLimit);
      break;
    case req::readTextLine:
      doReadTextLine(r, sl, e);
      break;
    case req::readTextLines:
      doReadTextLines(r, sl, e);
      break;
    case req::writeRecordLine: {
      int32_t at = appended(r, sl, appendString(sl.appends, sl.handle, r.text));
      if (at < 0) failWrite(r, e);
      else e.header.recordPos = at;
      break;
    }
    case req::writeMarkLine: {
      int32_t at = appended(r, sl, appendString(sl.appends, sl.handle, r.text));
      if (at < 0) {
        failWrite(r, e);
        break;
      }
      if (sl.newMarkRun) {
        e.header.markPos = at;
        sl.newMarkRun = false;
      }
      ++e.header.markLines;
      break;
    }
    case req::writeTextLine:
      doWriteTextLine(r, sl, e);
      break;
    case req::writeHeader:
      doWriteHeader(r, sl, e);
      break;
    default:
      break;
  }
}

void dispatchKey(Request& r, Slot& sl) {
  // An index insertion is a lookup then a write: another process must not slip in between.
  bool locked = !s.bulk && base::lockRegion(sl.handle, indexLockOffset, 1);
  KeyAnswer answer = keyRequest(sl.hashSlot, r.code, r.text, r.textbase, r.offset, r.qualifier);
  if (locked) base::unlockRegion(sl.handle, indexLockOffset, 1);
  setResult(r, answer.result);
  if (r.code == req::testKey) {
    r.text = answer.text;
    r.count = static_cast<int16_t>(r.text.size());
  } else if (r.code == req::findKeys) {
    // The count is 16 bits wide, a word holds up to 65,536 values: a larger count reads as
    // 32,767, and every hit is handed on all the same.
    r.count = static_cast<int16_t>(std::min<std::size_t>(answer.hits.size(), INT16_MAX));
    if (r.hits != nullptr) {
      r.hits->insert(r.hits->end(), answer.hits.begin(), answer.hits.end());
      return;
    }
    for (const FindHit& h : answer.hits) {
      if (s.findHook != nullptr) s.findHook(h);
      else s.hits.push_back(h);
    }
  }
}

}  // namespace

void setFindHook(FindHook hook) { s.findHook = hook; }
const std::vector<FindHit>& findHits() { return s.hits; }
void clearFindHits() { s.hits.clear(); }
void setVersionCheck(bool on) { s.versionCheck = on; }

void setBulkWrites(bool on) {
  if (!on) {
    for (Slot& sl : s.slots) {
      Request r;
      flushPending(r, sl);
      sl.appends.block = 0;
    }
  }
  s.bulk = on;
}

void initServer() {
  for (Slot& sl : s.slots) sl = Slot{};
  s.cache = ReadCache{};
  emptyCache(s.cache);
  s.versionCheck = true;
  s.findHook = nullptr;
  s.hits.clear();
  tasks::initMailbox(s.mailbox);
}

void resetServer() {
  for (Slot& sl : s.slots) {
    closeSlotFiles(sl);
    for (FrameEntry& e : sl.frames) {
      if (e.external == External::open) base::closeFile(e.fileHandle, 0);
    }
  }
  initServer();
}

// Requests travel as their routing head; the record is found again from it.
static_assert(std::is_standard_layout_v<Request>);

void serverTask() {
  tasks::registerPort(tasks::serverPort, s.mailbox);
  for (;;) {
    auto* r = reinterpret_cast<Request*>(tasks::receive(s.mailbox));
    handleRequest(*r);
    tasks::reply(&r->head);
  }
}

void handleRequest(Request& r) {
  r.result = 0;
  r.count = 0;
  if (r.text.size() > 255) r.text.resize(255);
  switch (r.code) {
    case req::createBase:
      doCreateBase(r);
      return;
    case req::openBase:
      doOpenBase(r);
      return;
    default:
      break;
  }
  const bool keyCode = (r.code >= req::addKey && r.code <= req::renameKey) || r.code == req::holdMarks ||
                       r.code == req::settleMarks;
  if ((r.code < req::closeBase || r.code > req::writeHeader) && r.code != req::verifyBase && r.code != req::copyBase &&
      r.code != req::readTextLines && !keyCode)
    return;
  Slot* sl = openSlot(r);
  if (sl == nullptr) return;
  sl->appends.block = s.bulk ? bulkBlock : 0;
  // Gathered appends must be in the file before anything reads it, rewrites it in place,
  // commits or closes it; appends, new frames and key requests can go on gathering.
  bool gathering = r.code == req::writeRecordLine || r.code == req::writeMarkLine ||
                   r.code == req::writeTextLine || r.code == req::writeHeader ||
                   keyCode || (r.code == req::openFrame && r.offset == 0 && !r.text.empty() && r.text[0] != 'R');
  if (!gathering) flushPending(r, *sl);
  if (r.result != 0) return;
  switch (r.code) {
    case req::closeBase:
      doCloseBase(r, *sl);
      break;
    case req::commitBase:
      base::commitFile(sl->handle);
      note(r);
      break;
    case req::lockFrame:
      doLockFrame(r, *sl);
      break;
    case req::unlockFrame:
      base::unlockRegion(sl->handle, r.offset, lockLength(r.offset));
      break;
    case req::verifyBase:
      doVerifyBase(r, *sl);
      break;
    case req::copyBase:
      doCopyBase(r, *sl);
      break;
    case req::addKey:
    case req::testKey:
    case req::findKeys:
    case req::dropKey:
    case req::renameKey:
    case req::holdMarks:
    case req::settleMarks:
      dispatchKey(r, *sl);
      break;
    case req::openFrame:
      doOpenFrame(r, *sl);
      break;
    default:
      dispatchFrame(r, *sl);
      break;
  }
  if (r.text.size() > 255) r.text.resize(255);
}

}  // namespace store
