// The argument count test of argcheck: the first argument states how many further
// arguments must follow it, and the exit code says whether they do. Arguments are the
// words of the command line, separated by characters of code 32 or less.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace argcheck {

// The command line after the program name: the argument words joined by blanks.
std::string commandTail(int argc, const char* const* argv);
// The number of words of text, separated by characters of code 32 or less.
int wordCount(std::string_view text);
// The first word of text; empty when there is none.
std::string firstWord(std::string_view text);
// The count an argument states: optional leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, and nothing else. The number is built in 32 bits
// (decimal below 2147483648, hexadecimal at most 32 significant bits) and its low 16 bits
// are the result; 0 for anything that is not such a number.
int16_t statedCount(std::string_view text);
// 0 when the words of the command tail number the stated count + 1, else 1.
int exitCode(std::string_view tail);

}  // namespace argcheck
