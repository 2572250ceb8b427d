// Printer output through a named file or device, or the system spooler. The spooler is run
// with posix_spawn and an argument vector of our own, so no text of the job or of the
// environment ever reaches a shell.
#include "platform/printer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

const char* printerFile() {
  const char* name = std::getenv("QUILLON_PRINTER");
  return (name != nullptr && name[0] != '\0') ? name : nullptr;
}

// The full path of lp on PATH, or empty.
std::string findSpooler() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/lp";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool writeAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool printToFile(const char* name, std::string_view text) {
  int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = writeAll(fd, text);
  if (close(fd) != 0) ok = false;
  return ok;
}

bool printToSpooler(const std::string& lp, std::string_view text) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull >= 0) {
    // lp's own messages would land on the reader's screen.
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    posix_spawn_file_actions_adddup2(&actions, devNull, 2);
  }
  char arg0[] = "lp";
  char arg1[] = "-s";
  char arg2[] = "-";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, lp.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (devNull >= 0) close(devNull);
  close(pipeFds[0]);
  if (rc != 0) {
    close(pipeFds[1]);
    return false;
  }
  // A spooler that stops reading early must fail the job, not kill the reader.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  bool ok = writeAll(pipeFds[1], text);
  close(pipeFds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool printerReady() {
  if (const char* name = printerFile()) {
    int fd = open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  return !findSpooler().empty();
}

bool printText(std::string_view text) {
  if (const char* name = printerFile()) return printToFile(name, text);
  std::string lp = findSpooler();
  return !lp.empty() && printToSpooler(lp, text);
}

std::string printerName() {
  if (const char* name = printerFile()) return name;
  return findSpooler().empty() ? std::string() : std::string("lp");
}

}  // namespace platform
