// The switch journal and the tool lock. Every step goes through the platform file layer, so
// that the fault plan and the kill point of the tests reach each one; the order of the steps,
// not any one of them, is what keeps the textbase whole.
#include "store/replace.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/files.h"

namespace store {
namespace {

constexpr std::string_view journalHead = "QUILLON SWITCH";
constexpr std::array<const char*, 2> extensions = {"ndx", "qtb"};  // the order of the renames

struct ReplaceState {
  int32_t lockHandle = -1;  // the open lock file while the tool lock is held, else -1
  std::string lockName;     // the textbase whose lock is held
};

ReplaceState state;

std::string lockFile(const std::string& name) { return name + ".lck"; }

// A new file as the journal records it.
struct Recorded {
  uint64_t inode = 0;
  int64_t size = 0;
};

// Writes all of text to a new file at path and syncs it; 0 or the code.
int16_t writeSynced(const std::string& path, const std::string& text) {
  int32_t h = platform::createPath(path);
  if (h < 0) return static_cast<int16_t>(-h);
  auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  int32_t n = platform::writeHandle(h, bytes);
  int16_t code = n < 0 ? static_cast<int16_t>(-n) : n < static_cast<int32_t>(text.size()) ? platform::dosDiskFull : 0;
  if (code == 0) code = platform::syncHandle(h);
  int16_t closed = platform::closeHandle(h);
  return code != 0 ? code : closed;
}

// Syncs the file at path and gives its identity; 0 or the code.
int16_t syncFile(const std::string& path, platform::FileIdentity& id) {
  int32_t h = platform::openPath(path, platform::Access::readOnly);
  if (h < 0) return static_cast<int16_t>(-h);
  int16_t code = platform::syncHandle(h);
  if (code == 0) code = platform::handleIdentity(h, id);
  platform::closeHandle(h);
  return code;
}

// Reads the journal of name into the two records; 0, 2 when there is none, switchDamaged when
// it is not a journal, or the code of the read.
int16_t readJournal(const std::string& name, std::array<Recorded, 2>& records) {
  int32_t h = platform::openPath(journalName(name), platform::Access::readOnly);
  if (h < 0) return static_cast<int16_t>(-h);
  std::string text;
  std::array<uint8_t, 256> buffer{};
  int32_t n = 0;
  while (text.size() < 4096 && (n = platform::readHandle(h, buffer)) > 0) {
    text.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  }
  platform::closeHandle(h);
  if (n < 0) return static_cast<int16_t>(-n);
  std::size_t at = text.find('\n');
  if (at == std::string::npos || text.substr(0, at) != journalHead) return switchDamaged;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    std::size_t end = text.find('\n', at + 1);
    if (end == std::string::npos) return switchDamaged;
    std::string line = text.substr(at + 1, end - at - 1);
    char ext[4] = {};
    unsigned long long inode = 0;
    long long size = 0;
    char extra = 0;
    if (std::sscanf(line.c_str(), "%3s %llu %lld%c", ext, &inode, &size, &extra) != 3 ||
        std::string_view(ext) != extensions[i] || size < 0) {
      return switchDamaged;
    }
    records[i] = Recorded{inode, size};
    at = end;
  }
  return 0;
}

bool matches(const platform::FileIdentity& id, const Recorded& r) {
  return id.regular && id.inode == r.inode && id.size == r.size;
}

// Carries out the switch the journal of name records (the tool lock held): each new file
// renamed over its name unless it is there already, then the journal removed.
int16_t finishSwitch(const std::string& name) {
  std::array<Recorded, 2> records{};
  int16_t code = readJournal(name, records);
  if (code == platform::dosFileNotFound) return 0;  // finished meanwhile
  if (code != 0) return code;
  std::string temporary = temporaryName(name);
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    std::string live = name + "." + extensions[i], fresh = temporary + "." + extensions[i];
    platform::FileIdentity id;
    if (platform::pathIdentity(live, id) == 0 && matches(id, records[i])) continue;
    if (platform::pathIdentity(fresh, id) != 0 || !matches(id, records[i])) return switchDamaged;
    code = platform::renamePath(fresh, live);
    if (code != 0) return code;
  }
  // The renames must be on the disk before the journal that would redo them goes.
  code = platform::syncDirectoryOf(name);
  if (code == 0) code = platform::removePath(journalName(name));
  if (code == 0) code = platform::syncDirectoryOf(name);
  return code;
}

}  // namespace

void initReplace() { state = ReplaceState{}; }

void resetReplace() {
  unlockTextbase();
  state = ReplaceState{};
}

std::string temporaryName(const std::string& name) { return name + "~"; }

std::string journalName(const std::string& name) { return name + ".qsw"; }

int16_t lockTextbase(const std::string& name, bool wait) {
  if (state.lockHandle >= 0) return platform::dosInvalidParameter;
  std::string path = lockFile(name);
  // The holder removes the file when it lets go; whoever was waiting on the removed file tries
  // again on the one under the name.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int32_t h = platform::openPath(path, platform::Access::append);
    if (h < 0) return static_cast<int16_t>(-h);
    int16_t code = platform::lockHandle(h, 0, 0, wait);
    if (code != 0) {
      platform::closeHandle(h);
      return code;
    }
    platform::FileIdentity held, named;
    if (platform::handleIdentity(h, held) == 0 && platform::pathIdentity(path, named) == 0 &&
        held.device == named.device && held.inode == named.inode) {
      state.lockHandle = h;
      state.lockName = name;
      return 0;
    }
    platform::closeHandle(h);
  }
  return platform::dosLockViolation;
}

void unlockTextbase() {
  if (state.lockHandle < 0) return;
  // Removed while still locked, so that no other program takes a lock on it in between. One
  // that stays holds no lock: the next tool takes its lock on it.
  (void)platform::removePath(lockFile(state.lockName));
  platform::closeHandle(state.lockHandle);
  state.lockHandle = -1;
  state.lockName.clear();
}

bool holdsTextbase(const std::string& name) { return state.lockHandle >= 0 && state.lockName == name; }

int16_t settleTextbase(const std::string& name) {
  platform::FileIdentity id;
  if (platform::pathIdentity(journalName(name), id) != 0) return 0;
  bool held = holdsTextbase(name);
  if (!held) {
    int16_t code = lockTextbase(name, true);
    if (code != 0) return code;
  }
  int16_t code = finishSwitch(name);
  if (!held) unlockTextbase();
  return code;
}

void removeLeftovers(const std::string& name) {
  std::string temporary = temporaryName(name);
  // Nothing reads these names; what cannot be removed now is written over by the next tool.
  for (const char* ext : extensions) (void)platform::removePath(temporary + "." + ext);
  (void)platform::removePath(journalName(name) + "~");
}

int16_t replaceTextbase(const std::string& name, bool& decided) {
  decided = false;
  if (!holdsTextbase(name)) return platform::dosInvalidParameter;
  std::string temporary = temporaryName(name);
  std::string journal = "QUILLON SWITCH\n";
  for (const char* ext : extensions) {
    platform::FileIdentity id;
    int16_t code = syncFile(temporary + "." + ext, id);
    if (code != 0) return code;
    journal += std::string(ext) + " " + std::to_string(id.inode) + " " + std::to_string(id.size) + "\n";
  }
  // The journal appears whole or not at all: written and synced under another name first.
  std::string unfinished = journalName(name) + "~";
  int16_t code = writeSynced(unfinished, journal);
  if (code == 0) code = platform::renamePath(unfinished, journalName(name));
  if (code != 0) {
    (void)platform::removePath(unfinished);  // an unfinished journal is never read
    return code;
  }
  code = platform::syncDirectoryOf(name);
  if (code != 0) {
    // Not known to be on the disk: taken back, so that NAME stays the old pair.
    if (platform::removePath(journalName(name)) == 0) return code;
    decided = true;
    return code;
  }
  decided = true;
  return finishSwitch(name);
}

}  // namespace store
