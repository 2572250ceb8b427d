// The words every program answers before its own command line is read (--help, -h,
// --version, unknown "--" options), run through the four built programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;  // what it wrote on standard output
  std::string err;  // what it wrote on standard error
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a built program with its standard output going to outPath (a file in dir when empty).
Outcome run(const std::string& dir, const std::vector<std::string>& words, std::string outPath = {}) {
  std::string program = std::string(QUILLON_BIN_DIR) + "/" + words[0];
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv[0] = program.data();
  argv.push_back(nullptr);
  if (outPath.empty()) outPath = dir + "/out";
  std::string errPath = dir + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Outcome r;
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    r.err = "cannot start " + program;
    return r;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (outPath.rfind(dir, 0) == 0) r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

TEST(CommandLine, EveryProgramAnswersHelpAndVersionBeforeItsOwnCommandLine) {
  char pattern[] = "/tmp/quillon-commandline-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  struct Case {
    std::vector<std::string> words;
    const char* outPath;  // standard output's file, nullptr for one of the test's own
    int status;
    std::string out;      // standard output exactly
    const char* err;      // a text standard error must hold ("" for nothing at all)
  } cases[] = {
      {{"qlread", "--help"}, nullptr, 0, "", "usage: qlread [textbase [frame]]"},
      {{"qlread", "-h"}, nullptr, 0, "", "usage: qlread"},
      {{"qlread", "guide", "--help", "-E"}, nullptr, 0, "", "usage: qlread"},
      {{"qlread", "--version"}, nullptr, 0, "qlread (Quillon) 1.904\n", ""},
      {{"qlread", "--wide"}, nullptr, 2, "", "qlread: unknown option --wide\nusage: qlread"},
      {{"qlbase", "--help"}, nullptr, 0, "", "usage: qlbase build SOURCE NAME"},
      {{"qlbase", "--version"}, nullptr, 0, "qlbase (Quillon) 1.904\n", ""},
      {{"qlbase", "--version"}, "/dev/full", 1, "", "qlbase: cannot write to standard output"},
      {{"qlbase", "build", "--force", "x"}, nullptr, 2, "", "qlbase: unknown option --force"},
      {{"qlbase"}, nullptr, 2, "", "usage: qlbase"},
      {{"quilmix", "--help"}, nullptr, 0, "", "use: QUILMIX catFile stlFile ownerName selector"},
      {{"quilmix", "--version"}, nullptr, 0, "quilmix (Quillon) 1.904\n", ""},
      {{"quilmix", "a", "--out", "b", "c"}, nullptr, 2, "", "quilmix: unknown option --out"},
      {{"argcheck", "--help"}, nullptr, 0, "", "usage: argcheck COUNT"},
      {{"argcheck", "-h"}, nullptr, 0, "", "usage: argcheck"},
      {{"argcheck", "--version"}, nullptr, 0, "argcheck (Quillon) 1.904\n", ""},
      // After the count every word is an argument to count, these too.
      {{"argcheck", "2", "--help"}, nullptr, 1, "", ""},
      {{"argcheck", "1", "--version"}, nullptr, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    Outcome r = run(dir, c.words, c.outPath != nullptr ? c.outPath : "");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (*c.err == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
  // Without its arguments quilmix prints the same usage as its console output, status 0.
  Outcome bare = run(dir, {"quilmix"});
  EXPECT_EQ(bare.status, 0);
  EXPECT_NE(bare.out.find("use: QUILMIX catFile stlFile ownerName selector"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
