/*
 * Tests the argument-count checker at two levels: its parsing and counting functions called
 * directly, and the built program run as a child process and judged by its exit status. Exit code
 * 0 means that the words after the first are as many as the first one states; an empty command
 * line gives 1. The program cases need the binary to be present in QUILLON_BIN_DIR.
 */
#include "argcheck/argcount.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

TEST(Argcheck, StatedCount) {
  struct Case {
    const char* text;
    // The low 16 bits, signed: 65537 is 0x10001 and leaves 1, 2147483647 leaves 0xFFFF, which is
    // -1.
    int16_t n;
  } cases[] = {
      {"2", 2},          {"+7", 7},          {"-1", -1},          {"$2", 2},
      {"$1f", 31},       {"-$10", -16},      {"  12", 12},        {"x", 0},
      {"3x", 0},         {"", 0},            {"-", 0},            {"$", 0},
      {"$g", 0},         {"65537", 1},       {"2147483647", -1},  {"2147483648", 0},
      {"-2147483648", 0}, {"$FFFFFFFF", -1}, {"$000000000001", 1}, {"$100000000", 0},
      {"1 2", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(argcheck::statedCount(c.text), c.n);
  }
}

TEST(Argcheck, Words) {
  EXPECT_EQ(argcheck::wordCount(""), 0);
  // The literal is split because c is a hex digit and would otherwise join the \x01 escape.
  EXPECT_EQ(argcheck::wordCount("  a\tb\x01" "c  "), 3);
  EXPECT_EQ(argcheck::firstWord("\t 12 x"), "12");
  const char* argv[] = {"argcheck", "2", "a b"};
  EXPECT_EQ(argcheck::commandTail(3, argv), "2 a b");
  EXPECT_EQ(argcheck::exitCode("65535"), 1);  // -1 in 16 bits: expects no argument at all
  EXPECT_EQ(argcheck::exitCode("65537 a"), 0);  // 1 in 16 bits
}

// Runs the built program with the given arguments and returns its exit status.
int run(const std::vector<std::string>& args) {
  const std::string path = QUILLON_BIN_DIR "/argcheck";
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(path.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no case expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Argcheck, ProgramExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{"2", "a", "b"}, 0}, {{"2", "a"}, 1},        {{"2", "a", "b", "c"}, 1},
      {{"0"}, 0},           {{}, 1},                {{"x"}, 0},
      {{"3x", "a", "b", "c"}, 1}, {{"$2", "a", "b"}, 0}, {{"-1"}, 1},
      {{"1", "a b"}, 1},    // a blank inside an argument makes two words
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    EXPECT_EQ(run(c.args), c.code);
  }
}

}  // namespace
