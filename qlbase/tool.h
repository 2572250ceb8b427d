// The qlbase commands beyond build: dump, check, compact and info. Each takes the textbase's
// path without extension, writes its report to standard output, appends problems to errors
// and returns the program's exit status (0 when all went well).
#pragma once

#include <string>
#include <vector>

#include "qlbase/source.h"

namespace qlbase {

// Starts the modules the tools run on: the foundation, the server with its index and the frame
// template, the tool lock, then the search index.
void initModules();
// Resets them again, backwards (tests).
void resetModules();

// Writes the textbase as frame source to standard output (UTF-8), such that building the
// dump gives the same frames, fields, marks and keys.
int dumpCommand(const std::string& name, std::vector<Diagnostic>& errors);

// The dump as text, for tests and for the dump command.
bool dumpText(const std::string& name, std::string& out, std::vector<Diagnostic>& errors);

// Reports every problem a reader would trip over; 0 only when there is none.
int checkCommand(const std::string& name, std::vector<Diagnostic>& errors);

// Rewrites the textbase without dead space and with a fresh index, then replaces both files;
// refused while another process holds a lock on the frame file (a reader's save is waited
// for, up to 5.5 s).
int compactCommand(const std::string& name, std::vector<Diagnostic>& errors);

// Frames, keys by kind, bytes live and dead, index fill and longest chain.
int infoCommand(const std::string& name, std::vector<Diagnostic>& errors);

}  // namespace qlbase
