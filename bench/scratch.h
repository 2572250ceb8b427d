// Scratch space of a benchmark program: private directories made under $TMPDIR (or /tmp)
// and removed once the benchmarks have run. The removal is done by the main program after
// the run, never at exit, so that the forked children of the terminal benchmarks, which end
// through exit(), cannot take the files away from under the parent.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace scratch {

// The directories made so far.
inline std::vector<std::string>& made() {
  static std::vector<std::string> dirs;
  return dirs;
}

// A fresh empty directory of this program's own; empty when none can be made.
inline std::string directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillon-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  made().push_back(pattern);
  return pattern;
}

// Runs the benchmarks the command line names, then removes every scratch directory; the
// program's exit status.
inline int runAndClean(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  int status = benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
  if (status == 0) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& dir : made()) {
    std::error_code failed;
    std::filesystem::remove_all(dir, failed);
    if (failed) {
      std::fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), failed.message().c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace scratch
