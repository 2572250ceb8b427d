// argcheck count [argument ...]: exits with 0 when count further arguments follow the
// count, else with 1. Prints nothing, but for the words every program knows, taken only in
// the place of the count (a batch file's own arguments, which follow it, are always counted).
#include <cstdio>
#include <string_view>

#include "argcheck/argcount.h"

int main(int argc, char** argv) {
  std::string_view first = argc > 1 && argv[1] != nullptr ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(
        "usage: argcheck COUNT [ARGUMENT...]\n"
        "Exits with 0 when COUNT arguments follow COUNT, else with 1; prints nothing.\n"
        "COUNT is decimal or $ and hexadecimal; anything else counts as 0.\n"
        "  -h, --help  this text;  --version  the version\n",
        stderr);
    return 0;
  }
  if (first == "--version") {
    std::fputs("argcheck (Quillon) " QUILLON_VERSION "\n", stdout);
    if (std::fflush(stdout) == 0) return 0;
    std::fputs("argcheck: cannot write to standard output\n", stderr);
    return 1;
  }
  return argcheck::exitCode(argcheck::commandTail(argc, argv));
}
