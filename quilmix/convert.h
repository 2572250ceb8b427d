// Catalog conversion: turns catalog description files into frame source, one frame per
// selected entry (named from its title, holding its lines, referenced by its keywords) in the
// frame file NAME.inc, and a contents frame listing every frame name in NAME.stl, which
// includes the frame file.
//
// The run reads its command line from the switches module (parseCommandLine must have run):
// catFile stlFile ownerName [selector]. Console lines go to standard output, or to standard
// error when stlFile is OUT and the frame source itself goes to standard output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quilmix {

// The separator of the name list's field records: separator, kind, separator, name,
// separator, count.
inline constexpr char nameSeparator = 127;
// The line that ends the list of catalog files to read.
inline constexpr std::string_view endOfRun = "THEENDOFTHERUN";
// Characters of a title kept for a frame name (before the "-2" of a repeat).
inline constexpr std::size_t maxTitle = 36;
// Width of a column of the contents frame.
inline constexpr std::size_t contentsColumn = 40;

// Brings up the foundation modules the program uses, in their fixed order, then this one.
void initProgram();
// Resets this module and those foundation modules again (tests and the benchmark).
void resetProgram();

// Sets every field of the run's state; no lists are held until runQuilmix makes them.
void initQuilmix();
// Back to the state before initQuilmix (tests only): removes any list a run left.
void resetQuilmix();

// Where console lines go while stlFile is not OUT; nullptr (the default) is standard output.
// Tests and the benchmark send them elsewhere.
void setConsole(std::FILE* f);

// Runs the conversion of the parsed command line and returns the exit status: 0 after a
// complete run or the usage text, 1 after an error (its message is on the console). The
// module's lists are removed again whatever the outcome.
int runQuilmix();

// The frame name a title candidate cleans to: every delimiter character becomes "_", runs
// of "_" shrink to one, and "_" at either end is removed.
std::string cleanName(std::string_view candidate);

}  // namespace quilmix
