// Building a textbase from frame source. The frames are written through the textbase
// server's own requests (called directly: a build needs no tasks) and their marks through the
// marks table, so that a built textbase is byte for byte what the reader would have written.
//
// The build goes to NAME~ (NAME~.qtb and NAME~.ndx) with commits deferred, is committed once,
// and only then renamed over NAME.qtb and NAME.ndx; a failed build removes its files and
// leaves an existing textbase of that name as it was.
#pragma once

#include <string>
#include <vector>

#include "qlbase/naming.h"
#include "qlbase/source.h"

namespace qlbase {

// Figures of a finished build.
struct BuildReport {
  int frames = 0;  // frames written
  int keys = 0;    // index keys added
  int marks = 0;   // marks written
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

// A key or name as a message shows it: bytes that cannot be printed as \xHH.
std::string printableKey(const std::string& key);

// Reads a source file for parseSource through the file layer (names are found whatever their
// case, as everywhere in the system).
bool readSourceFile(const std::string& path, std::string& bytes);

}  // namespace qlbase
