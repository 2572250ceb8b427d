// Command-line switches: separates switches (words that begin with a minus sign after a
// blank) from positional arguments, keeps the switch letters, and records where each
// argument starts so that arguments can be fetched by number. Double quotes group text
// that holds blanks or commas; blanks and commas separate arguments.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace base {

inline constexpr int maxArgs = 16;          // arguments 1 to 16 after entry 0
inline constexpr std::size_t maxCommandText = 128;
inline constexpr std::size_t maxSwitchLetters = 16;

// Clears the command text, switches, arguments and the program's argument words.
void initSwitches();
void resetSwitches();

// The program's own argument words (argv), used when parseCommandLine is given no text.
// Called from main before parseCommandLine("").
void setProgramArguments(int argc, const char* const* argv);

// Parses text, or, when text is empty, the program's command line built as " " + word 0 +
// " " + word 1 ... (entry 0 is then the program's path). The text is cut to 128
// characters. Every word after a blank that begins with a minus sign is a switch and is
// taken out of the text: a switch starting with a digit (-25) is dropped, any other adds
// all its characters, upper-cased, to the switch letters (at most 16 in all).
void parseCommandLine(std::string_view text);
// The letter, upper-cased, is among the switch letters (-s, -S and -qs all give S).
bool hasSwitch(char letter);
// The number of arguments after entry 0.
int argCount();
// Argument n (0 to 16) as written, quotes included; empty for any other n or none.
std::string getArg(int n);

// The command text from the start of argument n to its end, trimmed: the rest of the command
// line as one text, quotes and commas included; empty when there is no argument n.
std::string restOfLine(int n);
// True when the program's own command line was longer than the command text holds and was
// cut (its arguments could not all be read).
bool commandLineCut();

// The command text left after the switches were taken out, and the switch letters.
const std::string& commandText();
const std::string& switchLetters();

// The version every program of the system reports.
std::string_view quillonVersion();

// Answers the words that every program knows before it reads its command line its own way.
// They are recognised whole, wherever they stand among argv[1...], before the switch parser
// could take their letters as switches: --help and -h call usage with standard error and
// give status 0; --version writes "PROGRAM (Quillon) VERSION" on standard output and gives 0;
// any other word that starts with "--" (but "--" alone) writes "PROGRAM: unknown option
// WORD", then calls usage, on standard error, and gives 2. The first such word counts.
// Returns -1, having written nothing, when argv holds none of them.
int answerStandardWords(int argc, const char* const* argv, std::string_view program,
                        void (*usage)(std::FILE* to));

}  // namespace base
