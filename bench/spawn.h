// Starting a program from a benchmark as a user would start it (posix_spawn), its standard
// output into a file, and waiting for its exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace spawnrun {

// The peak resident memory of a running process in KiB (its VmHWM), 0 when it is gone.
inline long peakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Runs a program with its standard output into outPath; its exit status (-1 when it could
// not be started). With peakKiB, the program's peak resident memory in KiB goes there: it is
// read from the running process, since the figure the system keeps for a child also counts
// what the parent held before the program replaced it.
inline int runProgram(const std::vector<std::string>& args, const std::string& outPath, long* peakKiB = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (peakKiB != nullptr) {
    *peakKiB = 0;
    for (;;) {
      *peakKiB = std::max(*peakKiB, peakOf(pid));
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0) return -1;
      usleep(2000);
    }
  } else if (waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace spawnrun
