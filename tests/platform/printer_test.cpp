#include "platform/printer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
struct EnvGuard {
  std::string name;
  std::string old;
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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Printer, NamedFileReceivesWholeJobs) {
  std::string path = testing::TempDir() + "/printer_out.txt";
  unlink(path.c_str());
  EnvGuard guard("QUILLON_PRINTER", path.c_str());
  EXPECT_TRUE(platform::printerReady());
  EXPECT_EQ(platform::printerName(), path);
  EXPECT_TRUE(platform::printText("     one\n\f\n"));
  EXPECT_TRUE(platform::printText("     two\n"));
  EXPECT_EQ(readFile(path), "     one\n\f\n     two\n");
}

TEST(Printer, SpoolerIsRunWithoutAShell) {
  // A stand-in lp on PATH that records its arguments and its input.
  std::string dir = testing::TempDir() + "/fake_lp_bin";
  mkdir(dir.c_str(), 0755);
  std::string log = dir + "/log";
  std::string script = dir + "/lp";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nprintf '%s|' \"$@\" > " << log << "\n/bin/cat >> " << log << "\n";
  }
  chmod(script.c_str(), 0755);
  EnvGuard file("QUILLON_PRINTER", nullptr);
  EnvGuard path("PATH", dir.c_str());
  EXPECT_TRUE(platform::printerReady());
  EXPECT_EQ(platform::printerName(), "lp");
  EXPECT_TRUE(platform::printText("$(touch /tmp/quillon_never) `x` ;\n"));
  EXPECT_EQ(readFile(log), "-s|-|$(touch /tmp/quillon_never) `x` ;\n");
}

TEST(Printer, NeitherFileNorSpoolerIsNotReady) {
  EnvGuard file("QUILLON_PRINTER", nullptr);
  EnvGuard path("PATH", "/nonexistent-quillon-dir");
  EXPECT_FALSE(platform::printerReady());
  EXPECT_EQ(platform::printerName(), "");
  EXPECT_FALSE(platform::printText("x\n"));
}

}  // namespace
