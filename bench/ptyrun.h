// Running a pager side by side with less in pseudo terminals fed into libvterm, for the
// benchmarks that count the bytes a screen change costs. Both sides start the same way: an
// xterm-256color terminal of the given size in UTF-8, and less without history or options.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/scratch.h"

namespace ptyrun {

struct Pty {
  int fd = -1;              // the master side
  pid_t pid = -1;           // the program in it
  VTerm* vt = nullptr;      // the emulated screen the program's output goes to
  std::size_t bytes = 0;    // bytes the program has written
  std::chrono::steady_clock::time_point lastByte{};  // when readQuiet last got a byte
  int rows = 25, cols = 80;
};

// Writes lines to a file in a fresh scratch directory (the same text for both sides) and
// returns its path; empty when it cannot be written.
inline std::string writeTextFile(const std::vector<std::string>& lines) {
  std::string dir = scratch::directory();
  if (dir.empty()) return {};
  std::string path = dir + "/text.txt";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return {};
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  bool ok = write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
  ok = close(fd) == 0 && ok;
  return ok ? path : std::string();
}

// Reads what the program writes until it has been quiet for quietMs; the bytes read.
inline std::size_t readQuiet(Pty& p, int quietMs) {
  std::size_t got = 0;
  char buf[16384];
  for (;;) {
    pollfd pfd{p.fd, POLLIN, 0};
    if (poll(&pfd, 1, quietMs) <= 0) break;
    ssize_t n = read(p.fd, buf, sizeof buf);
    if (n <= 0) break;
    p.lastByte = std::chrono::steady_clock::now();
    vterm_input_write(p.vt, buf, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  p.bytes += got;
  return got;
}

// Starts less on file, or (lessFile null) runs child() in the forked process; then waits
// until the start-up output has settled for settleMs.
inline bool startPty(Pty& p, int rows, int cols, const char* lessFile, void (*child)(), int settleMs) {
  p.rows = rows;
  p.cols = cols;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  p.pid = forkpty(&p.fd, nullptr, nullptr, &ws);
  if (p.pid < 0) return false;
  if (p.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LESSHISTFILE", "-", 1);
    unsetenv("LESS");
    if (lessFile != nullptr) {
      execlp("less", "less", lessFile, static_cast<char*>(nullptr));
      _exit(127);
    }
    child();
    _exit(0);
  }
  p.vt = vterm_new(rows, cols);
  vterm_set_utf8(p.vt, 1);
  // The emulator's answers (to a question about a mode, say) go back to the program, as a
  // terminal's do. The Pty must stay where it is while the program runs.
  vterm_output_set_callback(
      p.vt,
      [](const char* bytes, std::size_t len, void* user) {
        if (write(static_cast<Pty*>(user)->fd, bytes, len) < 0) {
        }
      },
      &p);
  VTermScreen* s = vterm_obtain_screen(p.vt);
  vterm_screen_enable_altscreen(s, 1);
  vterm_screen_reset(s, 1);
  readQuiet(p, settleMs);
  return true;
}

// Asks the program to quit with "q", then makes sure it is gone.
inline void stopPty(Pty& p) {
  if (write(p.fd, "q", 1) != 1) {
  }
  readQuiet(p, 200);
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  close(p.fd);
  vterm_free(p.vt);
}

// The text of a 0-based row of the emulated screen, trailing blanks removed.
inline std::string rowOf(Pty& p, int row) {
  VTermScreen* s = vterm_obtain_screen(p.vt);
  char buf[400];
  VTermRect r{row, row + 1, 0, p.cols};
  std::size_t n = vterm_screen_get_text(s, buf, sizeof buf, r);
  std::string t(buf, n);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace ptyrun
