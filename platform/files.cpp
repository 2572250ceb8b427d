// File services on POSIX descriptors. A handle is the descriptor itself; every descriptor is
// opened close-on-exec. The fault plan is consulted before the real call, behind a single
// flag, so that it costs nothing while no test has armed it.
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

// One planned fault for one kind of call. With nth 3 and persistent false, calls 1 and 2 proceed,
// call 3 gets the fault and call 4 proceeds again; with persistent true, call 4 and the later ones
// get it too.
struct FaultPlan {
  bool set = false;         // a plan for this kind of call exists
  int nth = 0;              // the call (counted from 1) that fails first
  int error = 0;            // errno value reported
  bool persistent = false;  // every call from nth on fails
  bool shorten = false;     // transfer half instead of failing
};

// Everything the fault plan remembers, shared by the whole process and not guarded by a lock.
// plans and calls are indexed by the numeric value of FaultOp, whose last enumerator, count,
// serves as the array size.
struct FileLayerState {
  bool armed = false;                                                 // any plan is set
  std::array<FaultPlan, static_cast<std::size_t>(FaultOp::count)> plans{};  // one per kind
  std::array<int, static_cast<std::size_t>(FaultOp::count)> calls{};        // calls counted
  int injected = 0;                                                   // faults injected
  int killAt = 0;     // the file call (counted from 1 over every kind) that kills; 0: none
  int killCalls = 0;  // file calls of any kind counted since the kill point was set
};

FileLayerState state;

// What the fault plan decides for one call.
enum class Verdict : uint8_t { proceed, fail, shorten };

// Counts this call and decides its fate. On fail it leaves the planned value in errno, so a caller
// can treat an injected failure like a real one by reading errno straight afterwards.
Verdict consult(FaultOp op) {
  // The kill count runs over every kind of call, so it comes before the test for a plan of this
  // kind. The real call has not been made yet when the signal ends the process.
  if (state.killAt > 0 && ++state.killCalls >= state.killAt) raise(SIGKILL);
  auto i = static_cast<std::size_t>(op);
  FaultPlan& p = state.plans[i];
  if (!p.set) return Verdict::proceed;
  // Calls are counted only while a plan for their kind is set, which is why faultCalls gives 0 for
  // a kind without one.
  int n = ++state.calls[i];
  if (n == p.nth || (p.persistent && n > p.nth)) {
    ++state.injected;
    // Only reads and writes have a length to halve. For another kind a plan with shorten falls
    // through and fails with its error.
    if (p.shorten && (op == FaultOp::read || op == FaultOp::write)) return Verdict::shorten;
    errno = p.error;
    return Verdict::fail;
  }
  return Verdict::proceed;
}

// The flag is raised by setFault and setKillPoint, and only clearFaults lowers it, so consult may
// still run when no plan is left to fire; it then answers proceed.
inline Verdict check(FaultOp op) {
  if (!state.armed) [[likely]]
    return Verdict::proceed;
  return consult(op);
}

// Works on a copy, since callers pass views of text they own, and the copy also supplies the
// terminating zero the system calls need.
std::string slashed(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A name taken by
// a dangling link is therefore found as it stands and not searched for in another case.
bool exists(const std::string& p) {
  struct stat st{};
  return lstat(p.c_str(), &st) == 0;
}

// Folds only the letters a to z, by subtracting 32 ('a' 97 becomes 'A' 65), so the result does not
// depend on the locale. Bytes from 0x80 up, such as those of UTF-8 letters, must match exactly.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The first name of directory dir (byte order) that equals name without regard to case.
bool findIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    // readdir gives names in no fixed order, so the smallest match is kept. With both "NOTES" and
    // "Notes" present, a search for "notes" settles on "NOTES", because 'O' sorts before 'o'.
    if (sameIgnoringCase(n, name) && (!any || n < found)) {
      found.assign(n);
      any = true;
    }
  }
  closedir(d);
  return any;
}

// 3 when the directory the path lies in does not exist, else 2.
int16_t missingCode(const std::string& p) {
  auto slash = p.find_last_of('/');
  // A bare name lies in the current directory and "/name" in the root, so there is no directory to
  // test and only the file can be missing. For "a/b/c" the directory tested is "a/b".
  if (slash == std::string::npos || slash == 0) return dosFileNotFound;
  struct stat st{};
  std::string dir = p.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dosPathNotFound;
  return dosFileNotFound;
}

// Call it directly after the failed system call. errno is copied first, because missingCode makes
// a stat call of its own that may overwrite it.
int16_t failure(const std::string& p) {
  int err = errno;
  if (err == ENOENT) return missingCode(p);
  return dosError(err);
}

// The common end of openPath and createPath, given a path that resolvePath has already treated.
// The fault check comes before the real open, so an injected failure neither creates nor truncates
// anything.
int32_t openResolved(const std::string& p, int flags, mode_t mode) {
  if (check(FaultOp::open) == Verdict::fail) return -dosError(errno);
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return -failure(p);
  struct stat st{};
  // POSIX lets a directory be opened for reading, so that case is caught here after the open.
  // Opening one for writing fails by itself with EISDIR, which dosError turns into the same code.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -dosAccessDenied;
  }
  return fd;
}

// One read at the file position (offset < 0) or at offset, through the fault plan.
int32_t readSome(int32_t handle, int64_t offset, std::span<uint8_t> buffer) {
  // The count comes back as an int32_t with negative values reserved for errors, so a larger
  // buffer is filled only up to INT32_MAX bytes per call.
  std::size_t want = std::min<std::size_t>(buffer.size(), INT32_MAX);
  switch (check(FaultOp::read)) {
    case Verdict::fail: return -dosError(errno);
    // Halving rounds down: 5 bytes asked become 2, and 1 becomes 0, which a reader sees as the end
    // of the file.
    case Verdict::shorten: want /= 2; break;
    case Verdict::proceed: break;
  }
  ssize_t n;
  do {
    n = offset < 0 ? ::read(handle, buffer.data(), want)
                   : ::pread(handle, buffer.data(), want, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -dosError(errno);
  return static_cast<int32_t>(n);
}

}  // namespace

// Several errno values share one code, so the mapping cannot be reversed. The result is positive;
// functions that return a handle, count or position negate it, while those that return only a
// status pass it on as it is.
int16_t dosError(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return dosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dosPathNotFound;
    case EMFILE:
    case ENFILE: return dosTooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY: return dosAccessDenied;
    case EBADF: return dosInvalidHandle;
    case ENOMEM: return dosNoMemory;
    case EXDEV: return dosNotSameDevice;
    case EROFS: return dosWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dosDiskFull;
    case ESPIPE: return dosSeekError;
    case EAGAIN:
    case EDEADLK: return dosLockViolation;
    case EEXIST: return dosFileExists;
    case EINVAL: return dosInvalidParameter;
    default: return dosGeneralFailure;
  }
}

int32_t openPath(std::string_view path, Access access) {
  std::string p = resolvePath(path);
  if (p.empty()) return -dosFileNotFound;
  switch (access) {
    case Access::readOnly: return openResolved(p, O_RDONLY, 0);
    case Access::readWrite: return openResolved(p, O_RDWR, 0);
    case Access::append: return openResolved(p, O_WRONLY | O_CREAT | O_APPEND, 0666);
  }
  return -dosInvalidParameter;
}

int32_t createPath(std::string_view path) {
  std::string p = resolvePath(path);
  if (p.empty()) return -dosPathNotFound;
  return openResolved(p, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

int16_t closeHandle(int32_t handle) {
  if (handle < 0) return dosInvalidHandle;
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (::close(handle) != 0 && errno != EINTR) return dosError(errno);
  return 0;
}

int32_t readHandle(int32_t handle, std::span<uint8_t> buffer) {
  return readSome(handle, -1, buffer);
}

int32_t readHandleAt(int32_t handle, int64_t offset, std::span<uint8_t> buffer) {
  // Refused here because readSome takes a negative offset as the sign to read at the file
  // position, which would move that position.
  if (offset < 0) return -dosSeekError;
  return readSome(handle, offset, buffer);
}

int32_t writeHandle(int32_t handle, std::span<const uint8_t> data) {
  std::size_t want = std::min<std::size_t>(data.size(), INT32_MAX);
  switch (check(FaultOp::write)) {
    case Verdict::fail: return -dosError(errno);
    case Verdict::shorten: want /= 2; break;
    case Verdict::proceed: break;
  }
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop goes on from done until all are out. An
  // interrupted call is repeated with nothing counted.
  while (done < want) {
    ssize_t n = ::write(handle, data.data() + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Part of the data went out before the disk filled: report the part.
      if (done > 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;
      // Writing through a handle opened for reading only is a refusal, as DOS had it.
      if (errno == EBADF && fcntl(handle, F_GETFL) >= 0) return -dosAccessDenied;
      return -dosError(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int32_t>(done);
}

// An unknown method is refused before lseek is called. EINVAL from lseek, as for a position before
// the start of the file, becomes the seek error and not the invalid parameter code that dosError
// would give.
int64_t seekHandle(int32_t handle, int method, int64_t position) {
  int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
  if (whence < 0) return -dosInvalidParameter;
  off_t r = ::lseek(handle, static_cast<off_t>(position), whence);
  if (r < 0) return errno == EINVAL ? -dosSeekError : -dosError(errno);
  return static_cast<int64_t>(r);
}

int16_t syncHandle(int32_t handle) {
  if (check(FaultOp::sync) == Verdict::fail) return dosError(errno);
  if (::fdatasync(handle) != 0) return dosError(errno);
  return 0;
}

int64_t handleSize(int32_t handle) {
  struct stat st{};
  if (fstat(handle, &st) != 0) return -dosError(errno);
  return static_cast<int64_t>(st.st_size);
}

// Bytes added by extending read as zeros. The file position stays where it was, even when the file
// now ends before it.
int16_t resizeHandle(int32_t handle, int64_t size) {
  if (size < 0) return dosInvalidParameter;
  if (::ftruncate(handle, static_cast<off_t>(size)) != 0) return dosError(errno);
  return 0;
}

namespace {

void identityOf(const struct stat& st, FileIdentity& id) {
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  // Seconds and nanoseconds are joined into one number, so two changes within the same second can
  // still differ. The cast to 64 bits comes before the multiplication to keep the product from
  // overflowing a narrower time type.
  id.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.regular = S_ISREG(st.st_mode);
}

}  // namespace

int16_t handleIdentity(int32_t handle, FileIdentity& id) {
  // Cleared before anything can fail, so after an error the caller holds a blank identity and not
  // that of an earlier file.
  id = FileIdentity{};
  struct stat st{};
  if (fstat(handle, &st) != 0) return dosError(errno);
  identityOf(st, id);
  return 0;
}

int16_t pathIdentity(std::string_view path, FileIdentity& id) {
  id = FileIdentity{};
  std::string p = resolvePath(path);
  if (p.empty()) return dosFileNotFound;
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0) return failure(p);
  identityOf(st, id);
  return 0;
}

int16_t realDirectoryOf(std::string_view path, std::string& real) {
  real.clear();
  std::string p = slashed(path);
  auto slash = p.find_last_of('/');
  // The last component is cut off before resolving, since the file itself need not exist.
  // "data\notes.txt" gives "data", "notes.txt" gives "." and "/notes.txt" gives "/".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  dir = resolvePath(dir);
  char buffer[PATH_MAX];
  if (::realpath(dir.c_str(), buffer) == nullptr) return errno == ENOENT ? dosPathNotFound : dosError(errno);
  real = buffer;
  return 0;
}

bool isLink(std::string_view path) {
  std::string p = resolvePath(path);
  struct stat st{};
  return !p.empty() && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int16_t syncDirectoryOf(std::string_view path) {
  std::string p = slashed(path);
  auto slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  dir = resolvePath(dir);
  if (check(FaultOp::sync) == Verdict::fail) return dosError(errno);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? dosPathNotFound : dosError(errno);
  int r = ::fsync(fd);
  // errno is kept before close, which may change it.
  int err = errno;
  ::close(fd);
  // File systems that cannot sync a directory (EINVAL) keep their entries some other way.
  if (r != 0 && err != EINVAL) return dosError(err);
  return 0;
}

int16_t lockHandle(int32_t handle, int64_t offset, int64_t length, bool wait) {
  if (offset < 0 || length < 0) return dosInvalidParameter;
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return dosError(errno);
  struct flock fl{};
  // A write lock needs a descriptor open for writing, so the kind of lock follows from how the
  // handle was opened. Handles from openPath with append are write-only and take a write lock.
  fl.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  int r;
  do {
    r = fcntl(handle, wait ? F_SETLKW : F_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return 0;
  // The system may report a lock held elsewhere as EACCES or EAGAIN. EACCES has to be caught here,
  // because dosError would call it access denied.
  if (errno == EACCES || errno == EAGAIN || errno == EDEADLK) return dosLockViolation;
  return dosError(errno);
}

int16_t unlockHandle(int32_t handle, int64_t offset, int64_t length) {
  if (offset < 0 || length < 0) return dosInvalidParameter;
  struct flock fl{};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  if (fcntl(handle, F_SETLK, &fl) != 0) return dosError(errno);
  return 0;
}

int16_t removePath(std::string_view path) {
  std::string p = resolvePath(path);
  if (p.empty()) return dosFileNotFound;
  if (check(FaultOp::remove) == Verdict::fail) return dosError(errno);
  if (::unlink(p.c_str()) != 0) return failure(p);
  return 0;
}

// Both names are resolved, so a target that exists in another case is the entry replaced. The
// fault plan counts a rename under remove, and a missing path is judged from the source name.
int16_t renamePath(std::string_view from, std::string_view to) {
  std::string f = resolvePath(from), t = resolvePath(to);
  if (f.empty() || t.empty()) return dosFileNotFound;
  if (check(FaultOp::remove) == Verdict::fail) return dosError(errno);
  if (::rename(f.c_str(), t.c_str()) != 0) return failure(f);
  return 0;
}

std::string resolvePath(std::string_view path) {
  std::string p = slashed(path);
  // The exact name wins at the cost of one lstat, and the walk through the components happens only
  // when it is missing.
  if (p.empty() || exists(p)) return p;
  std::string out = p[0] == '/' ? "/" : "";
  std::size_t pos = 0;
  bool resolving = true;
  // Builds out one component at a time. If the disk has "data/notes.txt", then "Data\NOTES.TXT"
  // first gives "data/" and then "data/notes.txt". Empty components are skipped, so "a//b" becomes
  // "a/b"; a leading "/" is already in out.
  while (pos <= p.size()) {
    std::size_t slash = p.find('/', pos);
    std::size_t end = slash == std::string::npos ? p.size() : slash;
    std::string comp = p.substr(pos, end - pos);
    if (!comp.empty()) {
      std::string candidate = out + comp;
      std::string found;
      if (resolving && comp != "." && comp != ".." && !exists(candidate)) {
        if (findIgnoringCase(out, comp, found)) {
          candidate = out + found;
        } else {
          resolving = false;  // the rest cannot exist; keep it as given
        }
      }
      out = candidate;
      if (slash != std::string::npos) out += '/';
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return out;
}

bool anyNamed(std::string_view stem, std::initializer_list<std::string_view> extensions) {
  std::string p = slashed(stem);
  std::size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : resolvePath(p.substr(0, slash + 1));
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  for (std::string_view ext : extensions) {
    // Tries the exact names first, one lstat each, so the folder is listed only when none of them
    // exists.
    if (exists(dir + name + std::string(ext))) return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    std::string_view n(e->d_name);
    for (std::string_view ext : extensions) {
      // The lengths are compared first, which also keeps both substr calls within the name. For
      // stem "box" and ".txt" only names of 7 bytes are looked at, so "BOX.TXT" matches and
      // "box.txt2" does not.
      if (n.size() == name.size() + ext.size() && sameIgnoringCase(n.substr(0, name.size()), name) &&
          sameIgnoringCase(n.substr(name.size()), ext))
        any = true;
    }
    if (any) break;
  }
  closedir(d);
  return any;
}

std::string currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::string programFile() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink writes no terminating zero and cuts a long path without an error. A completely filled
  // buffer may therefore hold a cut path and is treated as a failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

bool isDirectory(std::string_view path) {
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works from the top down by calling itself on the parent: for "a/b/c" it makes "a", then "a/b",
// then "a/b/c". A failure above stops it at once, and directories already made stay.
int16_t makeDirectories(std::string_view path) {
  std::string p = slashed(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return dosPathNotFound;
  if (isDirectory(p)) return 0;
  std::size_t slash = p.find_last_of('/');
  // A slash at position 0 means the parent is the root, which ends the recursion.
  if (slash != std::string::npos && slash > 0) {
    int16_t above = makeDirectories(p.substr(0, slash));
    if (above != 0) return above;
  }
  if (check(FaultOp::open) == Verdict::fail) return dosError(errno);
  if (::mkdir(p.c_str(), 0700) == 0) return 0;
  int err = errno;
  // Another program may have made it meanwhile.
  if (err == EEXIST) return isDirectory(p) ? 0 : dosPathNotFound;
  return err == ENOENT ? dosPathNotFound : dosError(err);
}

std::string userDataDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/quillon";
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr ? home : "";
  if (base.empty()) {
    // A program started without HOME (from cron, say) still belongs to a user.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can return 0 without finding an entry, so found is tested as well. The strings of
    // entry lie in buffer, and the directory is copied into base while buffer is still alive.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
      base = found->pw_dir;
    }
  }
  if (base.empty() || base[0] != '/') return {};
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The root as home is replaced by nothing, so the result starts with one slash and not two.
  return (base == "/" ? "" : base) + "/.local/share/quillon";
}

int16_t copyChangeTime(int32_t from, int32_t to) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return dosError(errno);
  // futimens sets both times at once, so the access time is carried over along with the change
  // time.
  std::array<timespec, 2> times{st.st_atim, st.st_mtim};
  if (::futimens(to, times.data()) != 0) return dosError(errno);
  return 0;
}

int16_t changeDirectory(std::string_view path) {
  std::string p = resolvePath(path);
  if (p.empty()) return dosPathNotFound;
  // What is missing here is a directory, so ENOENT gives code 3 and not the 2 of dosError.
  if (::chdir(p.c_str()) != 0) return errno == ENOENT ? dosPathNotFound : dosError(errno);
  return 0;
}

int16_t listDirectory(std::string_view dir, std::vector<DirEntry>& entries) {
  entries.clear();
  std::string d = resolvePath(dir);
  if (d.empty()) d = ".";
  int dfd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno == ENOENT || errno == ENOTDIR ? dosPathNotFound : dosError(errno);
  // On success the stream owns dfd and closedir closes it, so dfd is closed by hand only when
  // fdopendir fails. Until then it stays usable for fstatat.
  DIR* h = fdopendir(dfd);
  if (h == nullptr) {
    int err = errno;
    ::close(dfd);
    return dosError(err);
  }
  while (dirent* e = readdir(h)) {
    struct stat st{};
    // The name is looked up relative to the open directory, so no path has to be built. An entry
    // that cannot be examined, such as one removed since readdir returned it, is left out and the
    // listing goes on.
    if (fstatat(dfd, e->d_name, &st, 0) != 0) continue;
    DirEntry entry;
    entry.name = e->d_name;
    entry.directory = S_ISDIR(st.st_mode);
    entry.regular = S_ISREG(st.st_mode);
    entry.size = entry.directory ? 0 : static_cast<int64_t>(st.st_size);
    std::time_t t = st.st_mtime;
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so 124 and 0 stand for January 2024.
    entry.modified = DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                              tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    entries.push_back(std::move(entry));
  }
  closedir(h);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return 0;
}

int16_t mapHandle(int32_t handle, Mapping& m) {
  // The old mapping goes first, so m is empty after any failure and nothing is leaked. m must be
  // default-made or come from an earlier call, since its pointer is handed to munmap.
  unmapHandle(m);
  int64_t size = handleSize(handle);
  if (size < 0) return static_cast<int16_t>(-size);
  // mmap refuses a length of 0, so an empty file succeeds with data left null. Callers must look
  // at size before they read through data.
  if (size == 0) return 0;
  if (static_cast<uint64_t>(size) > SIZE_MAX) return dosNoMemory;
  void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, handle, 0);
  if (p == MAP_FAILED) return dosError(errno);
  m.data = static_cast<const uint8_t*>(p);
  m.size = size;
  return 0;
}

int16_t remapHandle(int32_t handle, Mapping& m) {
  int64_t size = handleSize(handle);
  if (size < 0) {
    unmapHandle(m);
    return static_cast<int16_t>(-size);
  }
  // An unchanged size keeps the mapping and every pointer into it. The second half lets an empty
  // file count as already mapped, though its data is null.
  if (size == m.size && (m.data != nullptr || size == 0)) return 0;
  return mapHandle(handle, m);
}

// May be called repeatedly, because the fields are reset and a null data skips munmap.
void unmapHandle(Mapping& m) {
  if (m.data != nullptr) munmap(const_cast<uint8_t*>(m.data), static_cast<std::size_t>(m.size));
  m.data = nullptr;
  m.size = 0;
}

// Replaces an earlier plan for the same kind and starts its count afresh, leaving the plans of
// other kinds and the injected total alone.
void setFault(FaultOp op, int nth, int error, bool persistent, bool shorten) {
  auto i = static_cast<std::size_t>(op);
  if (i >= state.plans.size()) return;
  state.plans[i] = FaultPlan{true, nth, error, persistent, shorten};
  state.calls[i] = 0;
  state.armed = true;
}

void setKillPoint(int nth) {
  state.killAt = nth > 0 ? nth : 0;
  state.killCalls = 0;
  // Disarming the kill point must not switch off plans made with setFault, so the flag is never
  // lowered here.
  state.armed = state.armed || state.killAt > 0;
}

void clearFaults() { state = FileLayerState{}; }

int faultCalls(FaultOp op) {
  auto i = static_cast<std::size_t>(op);
  return i < state.calls.size() ? state.calls[i] : 0;
}

int faultsInjected() { return state.injected; }

}  // namespace platform
