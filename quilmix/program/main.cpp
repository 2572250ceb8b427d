// quilmix: converts catalog description files into frame source. Brings up the foundation
// modules it uses from the start-up table, reads the command line and runs the conversion.
#include "base/errors.h"
#include "base/switches.h"
#include "quilmix/convert.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The usage text of a run with too few arguments, written to the file given, and the words
// every program knows.
void usage(std::FILE* to) {
  const char* const program[] = {"quilmix"};
  base::setProgramArguments(1, program);
  base::parseCommandLine("");
  quilmix::setConsole(to);
  if (quilmix::runQuilmix() == 0) std::fputs("\n-h, --help shows this text, --version the version.\n", to);
  std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
  quilmix::initProgram();
  if (int status = base::answerStandardWords(argc, argv, "quilmix", usage); status >= 0) return status;

  // The command line is read as one text split at blanks and commas; a word the shell kept
  // whole ("My Catalog.txt", "Ann Lee") is quoted so that it stays one argument.
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) {
    std::string w = argv[i] ? argv[i] : "";
    if (i > 0 && w.find_first_of(" ,") != std::string::npos && w.find('"') == std::string::npos)
      w = "\"" + w + "\"";
    words.push_back(std::move(w));
  }
  std::vector<const char*> pointers;
  for (const std::string& w : words) pointers.push_back(w.c_str());
  base::setProgramArguments(static_cast<int>(pointers.size()), pointers.data());
  base::parseCommandLine("");
  // A cut command line would lose the selector or cut a name without a word.
  if (base::commandLineCut()) base::fail(403, "Command line longer than 128 characters");

  base::exitProgram(quilmix::runQuilmix());
}
