// The file services DOS gave (create, open, close, read, write, move pointer, delete,
// rename, commit, find first and next, current directory) on POSIX, plus advisory record
// locks, read-only shared mappings for fast lookups, and a fault plan with which tests fail
// or shorten the k-th call of a kind.
//
// Results are values, never fatal: a handle, a count or a position is >= 0, a failure is the
// negated DOS error code (see dosError). Paths are POSIX paths; "\" is taken as "/". A name
// is found whatever its case: the exact name first, then, component by component, the
// first name (in byte order) of the directory that matches it without regard to case; a
// component with no match stays as given, so that creating a file uses the name given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace platform {

// DOS error codes the layer reports.
inline constexpr int16_t dosFileNotFound = 2;
inline constexpr int16_t dosPathNotFound = 3;
inline constexpr int16_t dosTooManyFiles = 4;
inline constexpr int16_t dosAccessDenied = 5;
inline constexpr int16_t dosInvalidHandle = 6;
inline constexpr int16_t dosNoMemory = 8;
inline constexpr int16_t dosNotSameDevice = 17;
inline constexpr int16_t dosNoMoreFiles = 18;
inline constexpr int16_t dosWriteProtected = 19;
inline constexpr int16_t dosDiskFull = 20;    // ENOSPC and quota: the file utilities' own code
inline constexpr int16_t dosSeekError = 25;
inline constexpr int16_t dosGeneralFailure = 31;
inline constexpr int16_t dosLockViolation = 33;
inline constexpr int16_t dosFileExists = 80;
inline constexpr int16_t dosInvalidParameter = 87;

// The DOS error code for an errno value (0 for 0; 31, general failure, for one with no
// closer code).
int16_t dosError(int err);

// How openPath opens a file.
enum class Access : uint8_t {
  readOnly,   // reading only
  readWrite,  // reading and writing, the file must exist
  append,     // writing at the end, created when missing
};

// Opens the existing file path; a handle >= 0 or -code (a directory gives -5).
[[nodiscard]] int32_t openPath(std::string_view path, Access access);
// Creates path or truncates the existing file, open for reading and writing.
[[nodiscard]] int32_t createPath(std::string_view path);
// Closes the handle; 0 or the code. Not a result callers must look at: what a program writes
// is synced before it is closed, and the sync is where a lost write shows.
int16_t closeHandle(int32_t handle);
// Reads up to buffer.size() bytes at the file position; the count (0 at the end) or -code.
[[nodiscard]] int32_t readHandle(int32_t handle, std::span<uint8_t> buffer);
// Reads up to buffer.size() bytes at offset, leaving the file position alone.
[[nodiscard]] int32_t readHandleAt(int32_t handle, int64_t offset, std::span<uint8_t> buffer);
// Writes the bytes at the file position; the count written (fewer when the disk filled up
// part way) or -code.
[[nodiscard]] int32_t writeHandle(int32_t handle, std::span<const uint8_t> data);
// Moves the file position (method 0 from the start, 1 from the current position, 2 from
// the end); the new position or -code.
[[nodiscard]] int64_t seekHandle(int32_t handle, int method, int64_t position);
// Writes the file's data through to the disk (fdatasync); 0 or the code.
[[nodiscard]] int16_t syncHandle(int32_t handle);
// The file's size now, or -code.
[[nodiscard]] int64_t handleSize(int32_t handle);
// Truncates or extends the file to size bytes; 0 or the code.
[[nodiscard]] int16_t resizeHandle(int32_t handle, int64_t size);

// What a name or a handle refers to: which file (device and inode, so that a program can tell
// that a name now stands for another file than the one it holds open), how long, and whether
// it is an ordinary file rather than a directory, device, pipe or socket.
struct FileIdentity {
  uint64_t device = 0;   // the file system's device number
  uint64_t inode = 0;    // the file's number on that device
  int64_t size = 0;      // bytes
  int64_t modified = 0;  // the last change of its data, in nanoseconds since 1970
  bool regular = false;  // an ordinary file
};
// The identity of the open handle; 0 or the code.
[[nodiscard]] int16_t handleIdentity(int32_t handle, FileIdentity& id);
// The identity of the file path names (links followed, names found whatever their case);
// 0 or the code (2 or 3 when there is no such file).
[[nodiscard]] int16_t pathIdentity(std::string_view path, FileIdentity& id);
// The absolute path of the directory that holds path (a file in it, which need not exist),
// with every link in it followed and "." and ".." taken out, in real; 0 or the code (3 when
// the directory does not exist).
[[nodiscard]] int16_t realDirectoryOf(std::string_view path, std::string& real);
// True when path itself is a symbolic link (it is not followed).
bool isLink(std::string_view path);
// Writes the entries of the directory that holds path (a file in it, which need not exist)
// through to the disk, so that files created, renamed or removed there stay so after a power
// cut. Counted as a sync by the fault plan. 0 or the code.
[[nodiscard]] int16_t syncDirectoryOf(std::string_view path);

// Advisory record locks (fcntl, per process). lockHandle takes a write lock on length bytes
// from offset (length 0: to the end and beyond), a read lock when the handle is open for
// reading only. With wait it blocks while another process holds a conflicting lock;
// without, that gives 33 at once. 0 or the code.
[[nodiscard]] int16_t lockHandle(int32_t handle, int64_t offset, int64_t length, bool wait);
[[nodiscard]] int16_t unlockHandle(int32_t handle, int64_t offset, int64_t length);

// Names and directories.
[[nodiscard]] int16_t removePath(std::string_view path);
// Renames from to to, replacing an existing to.
[[nodiscard]] int16_t renamePath(std::string_view from, std::string_view to);
// The path with "\" taken as "/" and every component that names an existing entry in
// another case replaced by that entry's real name.
std::string resolvePath(std::string_view path);
// True when some entry is named stem followed by one of the extensions, as resolvePath would
// find it (in any case): a name that is not there in its own case costs one listing of the
// folder for all of them together.
bool anyNamed(std::string_view stem, std::initializer_list<std::string_view> extensions);
// The current directory, absolute, without a trailing "/" except for the root.
std::string currentDirectory();
[[nodiscard]] int16_t changeDirectory(std::string_view path);
// The absolute path of the running program's own file, links resolved (wherever it was
// started from and however it was named); empty when the system cannot say.
std::string programFile();
// True when path names a directory (links followed).
bool isDirectory(std::string_view path);
// Makes the directory path, and every missing one above it, readable by the user alone (as
// the XDG base directories ask of the folders a program makes for its user's data). 0 when
// the directory exists afterwards, else the code (3 when something on the way is not a
// directory). Each directory made counts as an open for the fault plan.
[[nodiscard]] int16_t makeDirectories(std::string_view path);
// The folder of this user's own Quillon data (their copies of shared textbases, their
// homeBase, what they import): $XDG_DATA_HOME/quillon, or ~/.local/share/quillon when
// XDG_DATA_HOME is unset, empty or not an absolute path; "" when the user has no home
// folder to name. It need not exist yet.
std::string userDataDirectory();
// Gives the file of handle to the last-change time of the file of handle from, so that a
// byte copy looks to a stamp of size and time like the file it was copied from. 0 or the code.
[[nodiscard]] int16_t copyChangeTime(int32_t from, int32_t to);

// One directory entry; links are followed (a dangling one is not listed).
struct DirEntry {
  std::string name;        // the real name
  bool directory = false;  // a directory (also "." and "..")
  bool regular = false;    // an ordinary file (not a device, pipe or socket)
  int64_t size = 0;        // bytes; 0 for directories
  DateTime modified;       // last change, local time
};
// Every entry of directory dir (resolved; "" is the current directory), "." and ".."
// included, sorted by name in byte order. 0 or the code.
[[nodiscard]] int16_t listDirectory(std::string_view dir, std::vector<DirEntry>& entries);

// Read-only shared mappings: the kernel keeps them coherent with writes through any
// handle. A file that grew is mapped again with remapHandle, which moves data: pointers into
// the old mapping are void afterwards. The file must not shrink while mapped (a read past
// its new end kills the process with SIGBUS), so a program that rewrites a mapped file
// writes a new file and renames it over the old one, whose mappings stay valid.
struct Mapping {
  const uint8_t* data = nullptr;  // the first byte; nullptr while nothing is mapped
  int64_t size = 0;               // bytes mapped (0 for an empty file)
};
// Maps the whole file as it is now; 0 or the code.
[[nodiscard]] int16_t mapHandle(int32_t handle, Mapping& m);
// Maps the file again when its size changed; 0 or the code (m is then unmapped).
[[nodiscard]] int16_t remapHandle(int32_t handle, Mapping& m);
void unmapHandle(Mapping& m);

// Fault plan for tests. Each kind of call is counted from the moment a plan is set; the
// nth call of that kind (1 = the next) fails with error (an errno value), or, with shorten,
// transfers half the bytes asked (reads and writes) and reports no error. A persistent
// plan goes on failing every call from the nth on. Costs one test per call while off.
// open counts opens and creates, read both kinds of read, remove deletes and renames.
// clearFaults is the layer's reset: the plan is its only state.
enum class FaultOp : uint8_t { open, read, write, sync, remove, count };
void setFault(FaultOp op, int nth, int error, bool persistent = false, bool shorten = false);
// A kill point: the nth file call of any kind (opens, reads, writes, syncs, removes and
// renames, counted together from now on) ends the process with SIGKILL instead of being
// made, as a kill or a power cut would at that step. 0 disarms it.
void setKillPoint(int nth);
// Drops every plan and the kill point, and zeroes the counts.
void clearFaults();
// The calls of that kind counted since its plan was set (or since clearFaults).
int faultCalls(FaultOp op);
// The number of faults injected since clearFaults.
int faultsInjected();

}  // namespace platform
