/*
 * Tests printing through the two environment variables that steer it: QUILLON_PRINTER names a file
 * that takes the jobs, and without it an lp program found on PATH is run. Each test sets these
 * through guards, then checks readiness, name and what arrived. The guards change the whole
 * process's environment and undo it when the test ends.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
struct EnvGuard {
  std::string name;
  std::string old;
  // Tells an unset variable from one set to an empty string, so that the destructor restores
  // either exactly.
  bool had = false;
  EnvGuard(const char* n, const char* value) : name(n) {
    if (const char* o = std::getenv(n)) {
      old = o;
      had = true;
    }
    if (value != nullptr) {
      setenv(n, value, 1);
    } else {
      unsetenv(n);
    }
  }
  ~EnvGuard() {
    if (had) {
      setenv(name.c_str(), old.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

// A private directory for one test, removed with everything in it when the test ends.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp fills in the X's in place; if it fails, path stays empty, which the tests assert
    // against.
    std::string pattern = testing::TempDir() + "quillon-printer-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code failed;
    if (!path.empty()) std::filesystem::remove_all(path, failed);
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Printer, NamedFileReceivesWholeJobs) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string path = dir.path + "/printer_out.txt";
  EnvGuard guard("QUILLON_PRINTER", path.c_str());
  EXPECT_TRUE(platform::printerReady());
  EXPECT_EQ(platform::printerName(), path);
  EXPECT_TRUE(platform::printText("     one\n\f\n"));
  EXPECT_TRUE(platform::printText("     two\n"));
  // The second job follows the first instead of replacing it, form feed kept.
  EXPECT_EQ(readFile(path), "     one\n\f\n     two\n");
}

TEST(Printer, SpoolerIsRunWithoutAShell) {
  // A stand-in lp on PATH that records its arguments and its input.
  TempDir bin;
  ASSERT_FALSE(bin.path.empty());
  const std::string& dir = bin.path;
  std::string log = dir + "/log";
  std::string script = dir + "/lp";
  {
    std::ofstream out(script);
    // Each argument is logged with a bar after it, so -s and - give "-s|-|". cat has its full path
    // because PATH will hold only this directory.
    out << "#!/bin/sh\nprintf '%s|' \"$@\" > " << log << "\n/bin/cat >> " << log << "\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  EnvGuard file("QUILLON_PRINTER", nullptr);
  EnvGuard path("PATH", dir.c_str());
  EXPECT_TRUE(platform::printerReady());
  EXPECT_EQ(platform::printerName(), "lp");
  // A shell expanding this text would create the file never.
  const std::string text = "$(/bin/touch " + dir + "/never) `x` ;\n";
  EXPECT_TRUE(platform::printText(text));
  EXPECT_EQ(readFile(log), "-s|-|" + text);
  EXPECT_FALSE(std::filesystem::exists(dir + "/never"));
}

TEST(Printer, NeitherFileNorSpoolerIsNotReady) {
  EnvGuard file("QUILLON_PRINTER", nullptr);
  EnvGuard path("PATH", "/nonexistent-quillon-dir");
  EXPECT_FALSE(platform::printerReady());
  EXPECT_EQ(platform::printerName(), "");
  EXPECT_FALSE(platform::printText("x\n"));
}

}  // namespace
