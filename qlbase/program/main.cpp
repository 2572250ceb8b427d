// qlbase: builds textbases from frame source and looks after them.
#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/switches.h"
#include "qlbase/build.h"
#include "qlbase/import.h"
#include "qlbase/tool.h"

namespace {

const char usageText[] =
    "usage: qlbase build SOURCE NAME   build NAME.qtb and NAME.ndx from frame source\n"
    "       qlbase dump NAME           write the textbase back as frame source\n"
    "       qlbase check NAME          report everything a reader would trip over\n"
    "       qlbase compact NAME        rewrite without dead space, with a fresh index\n"
    "       qlbase info NAME           frames, keys, bytes live and dead, index fill\n"
    "       qlbase import [-k info|markdown|text] [-p] SOURCE [-t NAME]\n"
    "                                  an info manual, Markdown or text as frame source\n"
    "                                  (-t: straight into the textbase NAME; -p: text pages)\n"
    "       qlbase -h | --help | --version\n";

void printUsage(std::FILE* to) { std::fputs(usageText, to); }

int usage() {
  printUsage(stderr);
  return 2;
}

void printErrors(const std::vector<qlbase::Diagnostic>& errors) {
  for (const auto& d : errors) std::fprintf(stderr, "qlbase: %s\n", qlbase::formatDiagnostic(d).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = base::answerStandardWords(argc, argv, "qlbase", printUsage); status >= 0) return status;
  qlbase::initModules();

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& command = args[0];
  std::vector<qlbase::Diagnostic> errors;
  // The frames a build parsed live to the end of the program, which ends without freeing them.
  std::vector<qlbase::SourceFrame> parsed;
  int status = 0;
  if (command == "build" && args.size() == 3) {
    qlbase::BuildReport report;
    if (qlbase::buildTextbase(args[1], args[2], report, errors, parsed)) {
      std::printf("qlbase: built %s: %d frames, %d marks, %d keys\n", args[2].c_str(), report.frames, report.marks,
                  report.keys);
    } else {
      status = 1;
    }
  } else if (command == "dump" && args.size() == 2) {
    status = qlbase::dumpCommand(args[1], errors);
  } else if (command == "check" && args.size() == 2) {
    status = qlbase::checkCommand(args[1], errors);
  } else if (command == "compact" && args.size() == 2) {
    status = qlbase::compactCommand(args[1], errors);
  } else if (command == "info" && args.size() == 2) {
    status = qlbase::infoCommand(args[1], errors);
  } else if (command == "import") {
    status = qlbase::importCommand(std::vector<std::string>(args.begin() + 1, args.end()), errors);
    if (status == 2) return usage();
  } else {
    return usage();
  }
  printErrors(errors);
  std::fflush(stdout);
  base::exitProgram(status);
}
