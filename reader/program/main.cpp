// qlread: the interactive reader. The words every program answers (--help, --version) are
// taken before the reader starts, so that they print nothing else and need no terminal. A
// terminal that cannot show a full screen is refused next, before anything is written to it.
#include <cstdio>
#include <string>

#include "base/switches.h"
#include "platform/terminal.h"
#include "reader/reader.h"

namespace {

void usage(std::FILE* to) {
  std::fputs(
      "usage: qlread [textbase [frame]] [-V] [-C] [-E]\n"
      "  textbase    the textbase to open (without it, rootBase of the preferences)\n"
      "  frame       a find expression naming the first frame to show\n"
      "  -V          do not check the version of the textbases opened\n"
      "  -C          start at the textbase's first frame, whatever frame says\n"
      "  -E          start in the wide screen mode (every row of the terminal)\n"
      "  -h, --help  this text;  --version  the version\n"
      "Leave the reader with Alt+F1 (or F2, Go, Quit Quillon); man qlread has the rest.\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = base::answerStandardWords(argc, argv, "qlread", usage); status >= 0) return status;
  if (std::string why; !platform::terminalUsable(why)) {
    std::fprintf(stderr, "qlread: %s\n", why.c_str());
    return 1;
  }
  reader::runReader(argc, argv);
}
