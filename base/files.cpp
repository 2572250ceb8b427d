// File utilities on the platform file layer. The module owns the file status, the commit
// switch, the results of the last directory search and the random source of uniqueName.
// Every operation leaves the status it ends with; nothing here is fatal. Reads of file
// data go into buffers of known size only, and every text taken from a file is cut at 255.
#include "base/files.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/dates.h"
#include "base/errors.h"
#include "base/strings.h"
#include "platform/files.h"

namespace base {

namespace {

constexpr std::size_t shortMax = 255;
constexpr std::size_t textChunk = 4096;

struct FilesState {
  int16_t status = 0;                       // the file status
  bool commitOn = true;                     // commitFile writes through while set
  std::vector<platform::DirEntry> found;    // matches of the last directory search, in order
  std::size_t nextFound = 0;                // the next match findNextEntry returns
  uint32_t seed = 1;                        // random source of uniqueName
  int16_t writeError = 0;                   // the first failed write or commit, kept until cleared
};

FilesState state;

void cut(std::string& s) {
  if (s.size() > shortMax) s.resize(shortMax);
}

std::string shortText(std::string_view s) {
  return std::string(s.substr(0, std::min(s.size(), shortMax)));
}

// Keeps the first failure of a write or a commit.
void noteWrite() {
  if (state.writeError == 0) state.writeError = state.status;
}

// The result of a platform call that gives a count or -code: sets the status on failure.
bool ok(int64_t r) {
  if (r < 0) {
    state.status = static_cast<int16_t>(-r);
    return false;
  }
  state.status = 0;
  return true;
}

// The index where the last component of path starts.
std::size_t lastComponent(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// A random number below 32767, odd, so that the multiplier of uniqueName stays odd and the
// low 16 bits of the sum never collapse to a fixed value.
uint32_t randomOdd() {
  state.seed = state.seed * 1103515245u + 12345u;
  return ((state.seed >> 16) % 32767u) | 1u;
}

int32_t clamp32(int64_t v) {
  if (v > INT32_MAX) {
    state.status = platform::dosSeekError;  // beyond the 32-bit positions of the formats
    return -1;
  }
  return static_cast<int32_t>(v);
}

std::string entryText(const platform::DirEntry& e) {
  std::string rec = "||||";
  setField(rec, 1, e.name);
  setField(rec, 2, dateText(e.modified.year, e.modified.month, e.modified.day));
  setField(rec, 3, timeText(e.modified.hour, e.modified.minute, e.modified.second));
  setField(rec, 4, std::to_string(e.size));
  return rec;
}

// Writes the pending output of f; false (status set) when it did not all go out.
bool flushText(TextFile& f) {
  if (f.buffer.empty()) return true;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.buffer.data()), f.buffer.size());
  int32_t n = platform::writeHandle(f.handle, bytes);
  f.buffer.clear();
  if (ok(n) && static_cast<std::size_t>(n) < bytes.size()) state.status = platform::dosDiskFull;
  noteWrite();
  return state.status == 0;
}

// Makes sure f has an unread byte unless the file is at its end; false at the end.
bool fillText(TextFile& f) {
  if (f.next < f.buffer.size()) return true;
  if (f.atEnd) return false;
  f.buffer.resize(textChunk);
  f.next = 0;
  int32_t n = platform::readHandle(f.handle,
                                   std::span<uint8_t>(reinterpret_cast<uint8_t*>(f.buffer.data()), textChunk));
  if (n <= 0) {
    f.buffer.clear();
    f.atEnd = true;
    if (n < 0) state.status = static_cast<int16_t>(-n);
    return false;
  }
  f.buffer.resize(static_cast<std::size_t>(n));
  return true;
}

void openTextAs(TextFile& f, std::string_view name, platform::Access access, bool create) {
  if (f.handle >= 0) closeText(f);
  f = TextFile{};
  if (name.empty()) {
    state.status = platform::dosFileNotFound;
    return;
  }
  int32_t h = create ? platform::createPath(name) : platform::openPath(name, access);
  if (!ok(h)) return;
  f.handle = h;
  f.output = access != platform::Access::readOnly;
}

}  // namespace

void initFiles() {
  state = FilesState{};
  state.seed = clockTicks() | 1u;
}

void resetFiles() { state = FilesState{}; }

int16_t fileStatus() { return state.status; }

void setCommitOn(bool on) { state.commitOn = on; }
bool commitOn() { return state.commitOn; }

int16_t firstWriteError() { return state.writeError; }
void clearWriteError() { state.writeError = 0; }

// Paths and drives.

void splitPath(std::string& drive, std::string& dir, std::string& name) {
  std::string p = shortText(name);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::size_t at = lastComponent(p);
  drive.clear();
  dir = p.substr(0, at);
  name = p.substr(at);
  if (name.empty()) name = "*.*";
}

std::string joinPath(std::string_view drive, std::string_view dir, std::string_view name) {
  std::string out(drive);
  out += dir;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') out += '/';
  out += name;
  cut(out);
  return out;
}

std::string fullPath(std::string_view path) {
  std::string drive, dir, name(path);
  splitPath(drive, dir, name);
  if (dir.empty()) {
    dir = platform::currentDirectory();
  }
  return joinPath(drive, dir, name);
}

std::string driveOf(std::string_view) { return ""; }

std::string directoryOf(std::string_view path) {
  std::string p = shortText(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  state.status = 0;
  auto slash = p.find_last_of('/');
  if (slash != std::string::npos) {
    std::string target = slash == 0 ? "/" : p.substr(0, slash);
    state.status = platform::changeDirectory(target);
  }
  std::string cwd = platform::currentDirectory();
  if (cwd != "/") cwd += '/';
  cut(cwd);
  return cwd;
}

std::string currentDrive() { return ""; }

void selectDrive(std::string_view) { state.status = 0; }

int driveInfo(int& number) {
  number = 1;
  return 1;
}

std::string nameOnly(std::string_view path) {
  std::size_t at = lastComponent(path);
  auto dot = path.find('.', at);
  return shortText(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
}

std::string extensionOf(std::string_view path) {
  std::size_t at = lastComponent(path);
  auto dot = path.find('.', at);
  return dot == std::string_view::npos ? std::string() : shortText(path.substr(dot + 1));
}

bool hasWildcards(std::string_view s) { return s.find_first_of("?*") != std::string_view::npos; }

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // "NAME.*" also matches "NAME": DOS saw an empty extension there.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos &&
      matchesWildcard(pattern.substr(0, pattern.size() - 2), name))
    return true;
  auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  // Iterative match with one remembered star: linear in practice, no recursion.
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || up(pattern[p]) == up(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string uniqueName(std::string_view pattern) {
  const std::string saved = platform::currentDirectory();
  std::string drive, dir, name(pattern);
  splitPath(drive, dir, name);
  drive = driveOf(drive);
  const std::string given = dir;
  dir = directoryOf(dir);
  if (state.status != 0) dir = given;  // a directory that does not exist stays as given
  std::string ext = extensionOf(name);
  std::string stem = nameOnly(name);
  std::erase(stem, '*');
  if (!ext.empty()) ext.insert(0, 1, '.');

  std::string text = stem + currentDate() + currentTime();
  while (text.size() % 4 != 0) text += ' ';
  uint32_t sum = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    uint32_t piece = 0;
    for (std::size_t k = 0; k < 4; ++k) piece = (piece << 8) | static_cast<uint8_t>(text[i + k]);
    sum += piece;
  }
  const std::string head = stem.substr(0, std::min<std::size_t>(stem.size(), 4));
  std::string candidate = head + valueText(static_cast<int32_t>(sum), -4) + ext;
  // 65536 tries cover every four-digit name; a directory holding them all gives status 80.
  int tries = 0;
  // A name that exists but does not open (a directory, say) is taken as well.
  auto taken = [&] {
    return fileExists(joinPath(drive, dir, candidate)) || state.status == platform::dosAccessDenied;
  };
  while (taken()) {
    if (++tries > 65536) {
      state.status = platform::dosFileExists;
      break;
    }
    sum *= randomOdd() + 4096u;
    if ((sum & 0xFFFFu) == 0) sum += randomOdd();
    candidate = head + valueText(static_cast<int32_t>(sum), -4) + ext;
  }
  int16_t status = state.status == platform::dosFileNotFound ? 0 : state.status;
  std::string result = joinPath(drive, dir, candidate);
  // Back where the caller was, a directory that was there a moment ago.
  (void)platform::changeDirectory(saved);
  state.status = status;
  return result;
}

// Files by name.

bool fileExists(std::string_view name) {
  if (name.empty()) {
    state.status = platform::dosFileNotFound;
    return false;
  }
  int32_t h = platform::openPath(name, platform::Access::readOnly);
  if (!ok(h)) return false;
  state.status = platform::closeHandle(h);
  return true;
}

void deleteFile(std::string_view name) {
  if (!fileExists(name)) return;
  state.status = platform::removePath(name);
}

void backupFile(std::string_view name, std::string_view ext) {
  if (!fileExists(name)) return;
  std::string target = nameOnly(name) + "." + std::string(ext);
  // Renaming a file to its own name would first delete it.
  if (platform::resolvePath(target) == platform::resolvePath(name)) {
    state.status = 0;
    return;
  }
  deleteFile(target);
  state.status = platform::renamePath(name, target);
}

void createEmpty(std::string_view name) {
  int h = createFile(name);
  if (h >= 0) state.status = platform::closeHandle(h);
}

bool findFirstEntry(std::string& info, bool filesOnly) {
  std::string drive, dir, pattern(info);
  splitPath(drive, dir, pattern);
  state.found.clear();
  state.nextFound = 0;
  info.clear();
  std::vector<platform::DirEntry> all;
  int16_t r = platform::listDirectory(dir, all);
  if (r != 0) {
    state.status = r;
    return false;
  }
  std::string where = dir.empty() ? platform::currentDirectory() : platform::resolvePath(dir);
  while (where.size() > 1 && where.back() == '/') where.pop_back();
  const bool root = where == "/";
  const bool hiddenAsked = !pattern.empty() && pattern[0] == '.';
  for (auto& e : all) {
    const bool dots = e.name == "." || e.name == "..";
    // Devices, pipes and sockets are no files to open from a list: opening a pipe waits.
    if (filesOnly ? !e.regular : !e.directory) continue;
    if (dots ? root : (e.name[0] == '.' && !hiddenAsked)) continue;
    // A "|" in a name cannot be carried by the entry text.
    if (e.name.find('|') != std::string::npos) continue;
    if (!matchesWildcard(pattern, e.name)) continue;
    state.found.push_back(std::move(e));
  }
  return findNextEntry(info);
}

bool findNextEntry(std::string& info) {
  info.clear();
  if (state.nextFound >= state.found.size()) {
    state.status = platform::dosNoMoreFiles;
    return false;
  }
  info = entryText(state.found[state.nextFound++]);
  state.status = 0;
  return true;
}

// Text files.

void openText(TextFile& f, std::string_view name) {
  openTextAs(f, name, platform::Access::readOnly, false);
}

void createText(TextFile& f, std::string_view name) {
  openTextAs(f, name, platform::Access::readWrite, true);
}

void appendText(TextFile& f, std::string_view name) {
  openTextAs(f, name, platform::Access::append, false);
}

void closeText(TextFile& f) {
  if (f.handle < 0) {
    state.status = 0;
    return;
  }
  bool written = !f.output || flushText(f);
  int16_t status = written ? 0 : state.status;
  int16_t closed = platform::closeHandle(f.handle);
  f = TextFile{};
  state.status = status != 0 ? status : closed;
}

namespace {

// The line just read, its CR dropped and cut to keep characters (status 22 when bounded).
bool endLine(std::string& s, std::size_t keep, bool bounded) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  if (s.size() > keep) {
    s.resize(keep);
    if (bounded) state.status = textTooLong;
  }
  return true;
}

// Reads the next line into s, keeping up to keep characters of it. Past that the rest of the
// line is skipped, or, when bounded, reading stops there with status 22.
bool readTextLine(TextFile& f, std::string& s, std::size_t keep, bool bounded) {
  s.clear();
  if (f.handle < 0 || f.output) {
    state.status = platform::dosInvalidHandle;
    return false;
  }
  state.status = 0;
  bool any = false;
  while (fillText(f)) {
    // Take the run of bytes up to the next line end or Ctrl+Z in one step.
    std::string_view rest(f.buffer);
    rest.remove_prefix(f.next);
    std::size_t stop = 0;
    while (stop < rest.size() && rest[stop] != '\n' && rest[stop] != 26) ++stop;
    // One character over the limit is kept, for a CR before the LF; two are too many.
    if (bounded && s.size() + stop > keep + 1) {
      std::size_t take = keep > s.size() ? keep - s.size() : 0;
      s.append(rest.substr(0, take));
      f.next += take;
      if (s.size() > keep) s.resize(keep);
      state.status = textTooLong;
      return true;
    }
    if (s.size() < keep + 1) s.append(rest.substr(0, std::min(stop, keep + 1 - s.size())));
    f.next += stop;
    if (stop > 0) any = true;
    if (stop == rest.size()) continue;
    if (rest[stop] == 26) {  // Ctrl+Z: the end of a DOS text file
      f.atEnd = true;
      f.buffer.clear();
      f.next = 0;
      break;
    }
    ++f.next;
    return endLine(s, keep, bounded);
  }
  if (state.status != 0) return false;
  if (!any) {
    state.status = endOfFile;
    return false;
  }
  return endLine(s, keep, bounded);
}

}  // namespace

bool readLine(TextFile& f, std::string& s) { return readTextLine(f, s, shortMax, false); }

bool readLongLine(TextFile& f, std::string& s, std::size_t max) { return readTextLine(f, s, max, true); }

bool endOfText(TextFile& f) {
  if (f.handle < 0 || f.output) return true;
  if (!fillText(f)) return true;
  return f.buffer[f.next] == 26;
}

void writeText(TextFile& f, std::string_view s) {
  if (f.handle < 0 || !f.output) {
    state.status = platform::dosInvalidHandle;
    return;
  }
  f.buffer += s;
  state.status = 0;
  if (f.buffer.size() >= textChunk) flushText(f);
}

void writeLine(TextFile& f, std::string_view s) {
  writeText(f, s);
  if (state.status == 0) writeText(f, "\n");
}

// Files by handle.

int openFile(std::string_view name) {
  if (name.empty()) {
    state.status = platform::dosFileNotFound;
    return -1;
  }
  int32_t h = platform::openPath(name, platform::Access::readWrite);
  if (h >= 0) {
    state.status = 0;
    return h;
  }
  h = platform::openPath(name, platform::Access::readOnly);
  if (h < 0) {
    state.status = static_cast<int16_t>(-h);
    return -1;
  }
  state.status = openedReadOnly;
  return h;
}

int createFile(std::string_view name) {
  if (name.empty()) {
    state.status = platform::dosFileNotFound;
    return -1;
  }
  int32_t h = platform::createPath(name);
  return ok(h) ? h : -1;
}

void closeFile(int handle, int mode) {
  int16_t status = 0;
  if (mode == 2) {
    writeBlock(handle, std::string_view("\x1A", 1));
    status = state.status;
  }
  int16_t closed = platform::closeHandle(handle);
  state.status = status != 0 ? status : closed;
}

// The status tells how it went.
void seekFile(int handle, int method, int32_t position) { (void)seekPos(handle, method, position); }

int32_t seekPos(int handle, int method, int32_t position) {
  int64_t r = platform::seekHandle(handle, method, position);
  if (!ok(r)) return -1;
  if (r > INT32_MAX) {
    state.status = platform::dosSeekError;
    return -1;
  }
  return static_cast<int32_t>(r);
}

int32_t readBlock(int handle, std::span<uint8_t> buffer) {
  int32_t n = platform::readHandle(handle, buffer);
  if (!ok(n)) return 0;
  if (n == 0 && !buffer.empty()) state.status = endOfFile;
  return n;
}

int32_t readBlockAt(int handle, int32_t offset, std::span<uint8_t> buffer) {
  int32_t n = platform::readHandleAt(handle, offset, buffer);
  if (!ok(n)) return 0;
  if (n == 0 && !buffer.empty()) state.status = endOfFile;
  return n;
}

uint8_t readByte(int handle) {
  uint8_t b = 0;
  if (readBlock(handle, std::span<uint8_t>(&b, 1)) != 1) return 0;
  return b;
}

void writeBlock(int handle, std::span<const uint8_t> data) {
  int32_t n = platform::writeHandle(handle, data);
  if (ok(n) && static_cast<std::size_t>(n) < data.size()) state.status = platform::dosDiskFull;
  noteWrite();
}

void writeBlock(int handle, std::string_view data) {
  writeBlock(handle, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

void readRecord(int handle, char mode, std::string& s) {
  s.clear();
  if (mode == 'G') {
    state.status = 0;
    return;
  }
  if (mode == 'T') {
    // Read ahead in chunks and move the file position to just after the carriage return,
    // which leaves the file where a byte-by-byte reader would have left it.
    int64_t pos = platform::seekHandle(handle, 1, 0);
    if (!ok(pos)) return;
    std::array<uint8_t, 512> chunk{};
    for (;;) {
      int32_t n = platform::readHandleAt(handle, pos, chunk);
      if (!ok(n)) break;
      if (n == 0) {
        state.status = endOfFile;
        break;
      }
      int32_t i = 0;
      bool done = false;
      while (i < n && !done) {
        uint8_t c = chunk[static_cast<std::size_t>(i++)];
        if (c == 13) {
          done = true;
        } else if (c != 10 && s.size() < shortMax) {
          s += static_cast<char>(c);
        }
      }
      pos += i;
      if (done) break;
    }
    int16_t status = state.status;
    // Back inside the bytes just read: a position the file has.
    (void)platform::seekHandle(handle, 0, pos);
    state.status = status;
    return;
  }
  uint8_t len = 0;
  if (readBlock(handle, std::span<uint8_t>(&len, 1)) != 1 || len == 0) return;
  std::array<uint8_t, 255> bytes{};
  int32_t n = readBlock(handle, std::span<uint8_t>(bytes.data(), len));
  s.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(n));
  if (state.status == 0 && n < len) state.status = endOfFile;
}

void writeRecord(int handle, char mode, std::string_view s) {
  if (mode == 'G') {
    state.status = 0;
    return;
  }
  std::string out;
  std::string_view text = s.substr(0, std::min(s.size(), shortMax));
  if (mode == 'T') {
    out.assign(text);
    out += "\r\n";
  } else {
    out.assign(1, static_cast<char>(text.size()));
    out += text;
  }
  writeBlock(handle, out);
}

void cutText(std::string& s, int max) {
  if (static_cast<int64_t>(s.size()) >= max) {
    s.resize(max > 1 ? static_cast<std::size_t>(max - 1) : 0);
    state.status = textTooLong;
  }
}

void commitFile(int handle) {
  state.status = state.commitOn ? platform::syncHandle(handle) : 0;
  noteWrite();
}

bool lockRegion(int handle, int32_t offset, int32_t length) {
  state.status = platform::lockHandle(handle, offset, length, true);
  return state.status == 0;
}

bool tryLockRegion(int handle, int32_t offset, int32_t length) {
  state.status = platform::lockHandle(handle, offset, length, false);
  return state.status == 0;
}

void unlockRegion(int handle, int32_t offset, int32_t length) {
  state.status = platform::unlockHandle(handle, offset, length);
}

int32_t fileSize(int handle) {
  int64_t r = platform::handleSize(handle);
  if (!ok(r)) return -1;
  return clamp32(r);
}

void mapFile(int handle, FileMap& m) { state.status = platform::mapHandle(handle, m); }

void remapFile(int handle, FileMap& m) { state.status = platform::remapHandle(handle, m); }

void unmapFile(FileMap& m) { platform::unmapHandle(m); }

}  // namespace base
