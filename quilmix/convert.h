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
#include <vector>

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
// Longest frame text line written: what the reader reads back whole. Longer catalog lines are
// wrapped.
inline constexpr std::size_t maxTextLine = 219;
// Longest frame name written: what the builder takes (an "F" key holds 40 with its letter).
inline constexpr std::size_t maxFrameName = 39;
// Bounds of the input, past which a file is not taken for a catalog (a device or a pipe that
// never ends): far beyond any real catalog (30,000 entries are about 7 MB and 270,000 lines).
struct InputLimits {
  std::size_t lineCharacters = 65535;  // characters of one line
  long long fileBytes = 1LL << 30;     // bytes of one file
  long fileLines = 1L << 24;           // lines of one file
};

// Starts the modules the program runs on (programModules of quilmix/modules.h).
void initProgram();
// Resets them again, backwards (tests and the benchmark).
void resetProgram();

// Sets every field of the run's state; no lists are held until runQuilmix makes them.
void initQuilmix();
// Back to the state before initQuilmix (tests only): removes any list a run left.
void resetQuilmix();

// The bounds of the input in force (initQuilmix sets the defaults; tests set smaller ones).
void setInputLimits(const InputLimits& limits);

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

// The name of the kth frame whose title cleans to stem: the stem itself, then stem-2, stem-3,
// ...; a stem too long to take its number within maxFrameName is cut to make room.
std::string repeatName(std::string_view stem, int k);

// The pieces of a catalog line (frame bytes) as frame text lines of at most maxTextLine
// characters: broken after the last blank that fits (the blanks at the break dropped), or, in
// a word longer than a line, at the limit. No text is lost.
void wrapLine(std::string_view line, std::vector<std::string>& pieces);

}  // namespace quilmix
