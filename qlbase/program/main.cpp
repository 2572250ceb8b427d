// qlbase: builds textbases from frame source and looks after them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/switches.h"
#include "qlbase/build.h"
#include "qlbase/import.h"
#include "qlbase/indexing.h"
#include "qlbase/tool.h"
#include "search/fulltext.h"

namespace {

const char usageText[] =
    "usage: qlbase build SOURCE NAME   build NAME.qtb and NAME.ndx from frame source, and\n"
    "                                  the search index NAME.fts (build -n: without it)\n"
    "       qlbase dump NAME           write the textbase back as frame source\n"
    "       qlbase check NAME          report everything a reader would trip over\n"
    "       qlbase compact NAME        rewrite without dead space, with a fresh index\n"
    "       qlbase info NAME           frames, keys, bytes live and dead, index fill\n"
    "       qlbase index [-e|-n] NAME  make the search index NAME.fts again (-e: English\n"
    "                                  words stemmed, -n: not; else as it was)\n"
    "       qlbase import [-k info|markdown|text] [-p] SOURCE [-t NAME]\n"
    "                                  an info manual, Markdown or text as frame source\n"
    "                                  (-t: straight into the textbase NAME; -p: text pages)\n"
    "       qlbase -h | --help | --version\n";

// The stream is a parameter because usage() writes to stderr, while answerStandardWords gets this
// function to call with a stream of its own choice.
void printUsage(std::FILE* to) { std::fputs(usageText, to); }

// Status 2 stands for a command line that was not understood, apart from the 1 of a failed build.
int usage() {
  printUsage(stderr);
  return 2;
}

void printErrors(const std::vector<qlbase::Diagnostic>& errors) {
  for (const auto& d : errors) std::fprintf(stderr, "qlbase: %s\n", qlbase::formatDiagnostic(d).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // A negative status means that no standard word was given and the run goes on; 0 or more is the
  // exit status, returned before any module is set up.
  if (int status = base::answerStandardWords(argc, argv, "qlbase", printUsage); status >= 0) return status;
  qlbase::initModules();
  // How many frames make a part of the search index: tests make several parts of a few.
  if (const char* per = std::getenv("QUILLON_INDEX_PART_FRAMES")) search::setFramesPerPart(std::atoi(per));

  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& command = args[0];
  std::vector<qlbase::Diagnostic> errors;
  int status = 0;
  // The number of words is part of each test, so a known command with too few or too many falls
  // through to the usage text.
  if (command == "build" && (args.size() == 3 || (args.size() == 4 && args[1] == "-n"))) {
    qlbase::BuildReport report;
    bool indexed = args.size() == 3;
    // Indexing is set on both paths and before the build starts, as buildTextbase is not told of
    // it in its arguments.
    qlbase::setIndexing(indexed);
    // Counting from the end serves both forms: in "build -n a b" as in "build a b", the source is
    // a and the name b.
    const std::string& source = args[args.size() - 2];
    const std::string& name = args.back();
    if (qlbase::buildTextbase(source, name, report, errors)) {
      std::printf("qlbase: built %s: %d frames, %d marks, %d keys%s\n", name.c_str(), report.frames, report.marks,
                  report.keys, indexed ? ", search index" : "");
    } else {
      status = 1;
    }
  } else if (command == "index" && (args.size() == 2 || (args.size() == 3 && (args[1] == "-e" || args[1] == "-n")))) {
    // With no option the stemming is left as it was; the test above lets only -e or -n through, so
    // what is not -e here is -n.
    qlbase::Stemming stemming = args.size() == 2 ? qlbase::Stemming::keep
                                : args[1] == "-e" ? qlbase::Stemming::english
                                                  : qlbase::Stemming::plain;
    status = qlbase::indexCommand(args.back(), stemming, errors);
  } else if (command == "dump" && args.size() == 2) {
    status = qlbase::dumpCommand(args[1], errors);
  } else if (command == "check" && args.size() == 2) {
    status = qlbase::checkCommand(args[1], errors);
  } else if (command == "compact" && args.size() == 2) {
    status = qlbase::compactCommand(args[1], errors);
  } else if (command == "info" && args.size() == 2) {
    status = qlbase::infoCommand(args[1], errors);
  } else if (command == "import") {
    // Import gets its words unchecked, without the command itself, and judges them on its own; its
    // status 2 asks for the usage text.
    status = qlbase::importCommand(std::vector<std::string>(args.begin() + 1, args.end()), errors);
    if (status == 2) return usage();
  } else {
    return usage();
  }
  // Diagnostics are printed whatever the status, so a command can succeed and still have something
  // to report.
  printErrors(errors);
  // What printf still holds is written out before exitProgram takes over, so the output does not
  // depend on how that ends the process.
  std::fflush(stdout);
  base::exitProgram(status);
}
