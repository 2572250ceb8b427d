// Building a textbase from frame source. The frames are written through the textbase
// server's own requests (called directly: a build needs no tasks) and their marks through the
// marks table, so that a built textbase is byte for byte what the reader would have written.
//
// The build goes to NAME~ (NAME~.qtb and NAME~.ndx) with commits deferred, is committed once,
// and only then switched in over NAME.qtb and NAME.ndx (store/replace.h: synced, recorded
// in the switch journal, renamed); a failed build removes its files and leaves an existing
// textbase of that name as it was. The whole build holds the textbase's tool lock.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "qlbase/naming.h"
#include "qlbase/source.h"

namespace qlbase {

// Figures of a finished build.
struct BuildReport {
  int frames = 0;  // frames written
  int keys = 0;    // index keys added
  int marks = 0;   // marks written
  std::vector<int32_t> offsets;  // where each frame landed, in source order
};

// The record line of a frame as the builder stores it: the template's thirteen fields from
// the source, the owner, the naming and today's date and time.
bool frameRecord(const SourceFrame& frame, const FrameNaming& naming, std::string& record,
                 std::vector<Diagnostic>& errors);

// Builds the frames of the source file at sourcePath into the textbase at name (a path without
// extension). Every problem goes to errors; the result is true when the textbase was built.
// The foundation, the field template and the textbase server must be set up (initServer).
bool buildTextbase(const std::string& sourcePath, const std::string& name, BuildReport& report,
                   std::vector<Diagnostic>& errors);

// The same for frames already read and named.
bool writeTextbase(const std::vector<SourceFrame>& frames, const std::vector<FrameNaming>& naming,
                   const std::string& name, BuildReport& report, std::vector<Diagnostic>& errors);

// The start of every tool that replaces a textbase: takes the tool lock of name (refused, with
// a message, while another program holds it), finishes a switch a stopped tool left half done
// and removes what it left. False, with the reason in errors, when the tool must not go on.
// The reason starts with toolLockTaken when another program holds the lock.
inline constexpr std::string_view toolLockTaken = "another program is building or compacting ";
bool claimTextbase(const std::string& name, std::vector<Diagnostic>& errors);

// The end of such a tool: when written, switches in the new files the tool wrote at
// store::temporaryName(name), else removes them; then releases the tool lock. False, with
// the reason in errors, when the textbase was not replaced.
bool releaseTextbase(const std::string& name, bool written, std::vector<Diagnostic>& errors);

// Takes the whole-file lock on name's frame file, open as handle, for a tool that replaces
// the textbase; while another program holds it (a reader in the middle of a save, which may
// be asking whether to save) it waits up to 5.5 s. False, with the reason in errors (ending
// in refused, "not built"), when the lock is not had.
bool waitForFrameLock(int handle, const std::string& name, const std::string& refused,
                      std::vector<Diagnostic>& errors);

// Why the textbase name cannot be opened when settling its switch gave code.
std::string settleProblem(const std::string& name, int code);

// The cause a file code stands for, as messages give it ("the disk is full", ...).
std::string fileCause(int code);

// The cause of a failed request of this tool: the first write that failed since
// claimTextbase when there was one (a result such as "cannot create" hides it), else result.
int causeOf(int result);

// A key or name as a message shows it: bytes that cannot be printed as \xHH.
std::string printableKey(const std::string& key);

// The files one build has read, by path as resolved, as the first reading found each.
using SourceIdentities = std::map<std::string, platform::FileIdentity>;

// Reads a source file for parseSourceFrames through the file layer, a megabyte at a time,
// with the checks of readSourceFile. A build reads each file more than once, and every
// reading must find the file the first one found (seen): one replaced, grown or rewritten
// meanwhile is refused, as is one that ends before its size or cannot be read to its end.
bool readSourcePieces(const std::string& path, const std::function<void(std::string_view)>& take, std::string& problem,
                      SourceIdentities& seen);

// Reads a source file for parseSource through the file layer (names are found whatever their
// case, as everywhere in the system). Only an ordinary file is read: for anything else, or a
// file that is not there, bytes holds why and the result is false.
bool readSourceFile(const std::string& path, std::string& bytes);

}  // namespace qlbase
