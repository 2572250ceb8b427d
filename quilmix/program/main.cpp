// quilmix: converts catalog description files into frame source. Brings up the foundation
// modules it uses, in their fixed order, reads the command line and runs the conversion.
#include "base/errors.h"
#include "base/switches.h"
#include "quilmix/convert.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  quilmix::initProgram();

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

  base::exitProgram(quilmix::runQuilmix());
}
