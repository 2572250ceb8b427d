// Terminal session over POSIX: termios, the alternate screen, signals, size and input, and
// the decisions about the terminal (its profile).
//
// The bytes that give the terminal back and the original terminal modes are prepared when the
// terminal is taken, so that a signal handler can restore with write() and tcsetattr() alone.
// The controls in them come from the terminal's entry; those the presenter writes itself
// (scroll region, colours, erasing, cursor moves) are the ANSI ones that every terminal with a
// usable entry here understands.
// Output post-processing is switched off while the terminal is held: a line feed is then a
// plain move down, which the presenter relies on.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <iterator>
#include <string>

#include "platform/clock.h"

namespace platform {
namespace {

// Buttons, motion while a button is held, SGR coordinates; never any-motion (1003), which the
// key decoder would misread as releases.
constexpr char mouseOnBytes[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char mouseOffBytes[] = "\033[?1006l\033[?1002l\033[?1000l";
constexpr std::size_t maxQueued = 1024;  // keys or mouse reports nobody reads are dropped beyond
constexpr std::size_t maxHeldConsole = 64 * 1024;  // console bytes kept while the terminal is held
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGABRT, SIGFPE};
constexpr int otherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

struct TerminalState {
  bool open = false;                  // the terminal is held
  bool inputOpen = false;             // the key decoder reads standard input or pushed bytes
  bool detached = false;              // input from pushed bytes only
  bool piped = false;                 // standard input is not a terminal: read here, pushed in
  bool mouse = false;                 // mouse reports are on
  bool ended = false;                 // standard input has ended
  bool handlers = false;              // the signal handlers are installed
  int ttyFd = STDIN_FILENO;           // the terminal whose modes are changed: input, else output
  bool atexitDone = false;            // closeTerminal is registered with atexit
  bool profileKnown = false;          // profile has been worked out from the environment
  TerminalProfile profile;            // what the terminal is and can do
  std::string enterBytes;             // take the screen: alternate screen, keypad, modes, clear
  std::string exitBytes;              // give it back; both fixed while the terminal is held
  termios original{};                 // the modes found at start
  termios raw{};                      // the modes while held
  int64_t escapeSince = -1;           // when the decoder first said "again", -1 when not waiting
  std::vector<KeyWord> keys;          // decoded keys not yet taken, oldest first (few)
  std::vector<MouseReport> mice;      // decoded mouse reports not yet taken, oldest first
  struct sigaction savedFatal[std::size(fatalSignals)];  // dispositions found when the handlers
  struct sigaction savedOther[std::size(otherSignals)];  //   went in, put back at the end
  std::string heldConsole;            // console text written while the terminal was held
  std::size_t droppedConsole = 0;     // console bytes beyond what is kept
  std::string logFailure;             // why QUILLON_LOG could not be written (empty: it could)
  int wakeRead = -1;                  // read end of the wake pipe, -1 when there is none
  bool askedMargins = false;          // the terminal was asked whether it keeps left and right
                                      //   margins
  long calls = 0;                     // system calls made for the session since it was opened
};

TerminalState ts;

// Signal state, apart from the struct because handlers write it: volatile sig_atomic_t.
volatile sig_atomic_t heldBySignals = 0;  // the terminal is held (handlers restore only then)
volatile sig_atomic_t mouseBySignals = 0; // mouse reports are on
volatile sig_atomic_t changed = 0;        // a resize or resume happened
volatile sig_atomic_t wakeWrite = -1;     // write end of the wake pipe, -1 when there is none

// A handler's byte in the wake pipe ends the input wait even when the signal came just before
// the wait began, when no interrupted call would tell.
void wakeWaiter() {
  int fd = wakeWrite;
  if (fd < 0) return;
  ssize_t w = ::write(fd, "w", 1);
  (void)w;  // a full pipe already holds a wake-up
}

// The number of system calls it made.
long writeAll(const char* p, std::size_t n) {
  long calls = 0;
  while (n > 0) {
    ++calls;
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{STDOUT_FILENO, POLLOUT, 0};
        ++calls;
        ::poll(&pfd, 1, 100);
        continue;
      }
      return calls;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return calls;
}

// Async-signal-safe: only write() and tcsetattr().
void restoreAsync() {
  if (!heldBySignals) return;
  if (mouseBySignals) writeAll(mouseOffBytes, sizeof mouseOffBytes - 1);
  writeAll(ts.exitBytes.data(), ts.exitBytes.size());
  ::tcsetattr(ts.ttyFd, TCSANOW, &ts.original);
}

void reenterAsync() {
  if (!heldBySignals) return;
  ::tcsetattr(ts.ttyFd, TCSANOW, &ts.raw);
  writeAll(ts.enterBytes.data(), ts.enterBytes.size());
  if (mouseBySignals) writeAll(mouseOnBytes, sizeof mouseOnBytes - 1);
  changed = 1;
  wakeWaiter();
}

void onFatal(int sig) {
  restoreAsync();
  heldBySignals = 0;
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void onStop(int) {
  int saved = errno;
  restoreAsync();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);
  // Running again: SIGCONT has re-entered the terminal.
  struct sigaction sa{};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
  errno = saved;
}

void onContinue(int) {
  int saved = errno;
  reenterAsync();
  errno = saved;
}

void onResize(int) {
  int saved = errno;
  changed = 1;
  wakeWaiter();
  errno = saved;
}

void installHandlers() {
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) {
    int s = fatalSignals[i];
    ::sigaction(s, nullptr, &ts.savedFatal[i]);
    // A signal the parent chose to ignore stays ignored (nohup and the like).
    if (ts.savedFatal[i].sa_handler == SIG_IGN && (s == SIGINT || s == SIGHUP || s == SIGQUIT)) continue;
    sa.sa_handler = onFatal;
    sa.sa_flags = SA_NODEFER;
    ::sigaction(s, &sa, nullptr);
  }
  void (*handlers[])(int) = {onStop, onContinue, onResize};
  for (std::size_t i = 0; i < std::size(otherSignals); ++i) {
    ::sigaction(otherSignals[i], nullptr, &ts.savedOther[i]);
    // Without job control (SIGTSTP ignored) there is no suspend to handle.
    if (otherSignals[i] == SIGTSTP && ts.savedOther[i].sa_handler == SIG_IGN) continue;
    sa.sa_handler = handlers[i];
    sa.sa_flags = 0;
    ::sigaction(otherSignals[i], &sa, nullptr);
  }
  ts.handlers = true;
}

void removeHandlers() {
  if (!ts.handlers) return;
  for (std::size_t i = 0; i < std::size(fatalSignals); ++i) ::sigaction(fatalSignals[i], &ts.savedFatal[i], nullptr);
  for (std::size_t i = 0; i < std::size(otherSignals); ++i) ::sigaction(otherSignals[i], &ts.savedOther[i], nullptr);
  ts.handlers = false;
}

void closeAtExit() { closeTerminal(); }

const char* termName() {
  const char* t = std::getenv("TERM");
  return t != nullptr ? t : "";
}

// Moves what the decoder has into the queues. force: take an incomplete sequence as it is.
void decode(bool force) {
  for (;;) {
    InputEvent ev;
    DecodeResult r = nextInputEvent(ev, force);
    if (r == DecodeResult::event) {
      ts.escapeSince = -1;
      if (ev.kind == InputKind::report) {
        // The answer about margins: known to the terminal (set, reset, or set for good).
        if (ts.askedMargins && ev.report.mode == 69) allowMargins(ev.report.value >= 1 && ev.report.value <= 3);
      } else if (ev.kind == InputKind::key) {
        if (ts.keys.size() < maxQueued) ts.keys.push_back(ev.key);
      } else {
        if (ts.mice.size() >= maxQueued) ts.mice.erase(ts.mice.begin());
        ts.mice.push_back(ev.mouse);
      }
      continue;
    }
    if (r == DecodeResult::again) {
      if (ts.escapeSince < 0) ts.escapeSince = monotonicMillis();
    } else {
      ts.escapeSince = -1;
      if (r == DecodeResult::eof) ts.ended = true;
    }
    return;
  }
}

bool queued() { return !ts.keys.empty() || !ts.mice.empty(); }

// The wake pipe: non-blocking at both ends, so that a handler never waits on it and a drain
// stops when it is empty. Without one (pipe2 failed) the wait still ends when a signal
// interrupts it; only a signal that comes just before the wait is then seen late, at the next
// key or time-out.
void openWakePipe() {
  if (ts.wakeRead >= 0) return;
  int fds[2];
  ++ts.calls;
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  ts.wakeRead = fds[0];
  wakeWrite = fds[1];
}

void closeWakePipe() {
  int w = wakeWrite;
  wakeWrite = -1;
  if (w >= 0) ::close(w);
  if (ts.wakeRead >= 0) ::close(ts.wakeRead);
  ts.wakeRead = -1;
}

void drainWakePipe() {
  if (ts.wakeRead < 0) return;
  char buf[64];
  ++ts.calls;
  ssize_t n = ::read(ts.wakeRead, buf, sizeof buf);
  (void)n;  // empty or not, the wake-up has been taken
}

// QUILLON_CALL_COUNT names a file that receives the number of system calls the session made
// (the benchmarks read it); why it could not be written goes to the console.
std::string reportCalls() {
  const char* path = std::getenv("QUILLON_CALL_COUNT");
  if (path == nullptr || path[0] == '\0') return {};
  std::FILE* f = std::fopen(path, "w");
  bool ok = f != nullptr && std::fprintf(f, "%ld\n", ts.calls) > 0;
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (ok) return {};
  return std::string("Quillon: could not write the call count to ") + path + ": " + std::strerror(errno) + "\n";
}

const TerminalProfile& profile() {
  if (!ts.profileKnown) {
    ts.profile = environmentProfile();
    ts.profileKnown = true;
  }
  return ts.profile;
}

// The line-drawing set is switched in and out only where the entry has both controls and the
// locale is not UTF-8 (with UTF-8 the box characters themselves are written).
bool usesLineDrawing(const TerminalProfile& p) {
  return !p.utf8 && !p.entry.lineDrawingOn.empty() && !p.entry.lineDrawingOff.empty();
}

// The entries that name left and right margins (smglr) describe xterm, and many terminals that
// take its name do not keep them: the terminal is asked itself (DECRQM for mode 69), before
// the screen is cleared, and margins are used only once it has answered that it knows them.
// The mode is switched off again on the way out.
constexpr char askMarginsBytes[] = "\033[?69$p";
constexpr char marginsOffBytes[] = "\033[?69l";

void prepareBytes(const TerminalProfile& p) {
  const TerminalEntry& e = p.entry;
  ts.askedMargins = e.leftRightMargins;
  ts.enterBytes = e.enterScreen + e.keypadOn + e.wrapOff + e.hideCursor;
  if (ts.askedMargins) ts.enterBytes += askMarginsBytes;
  ts.enterBytes += "\033[r\033[0m\033[2J";
  ts.exitBytes = ts.askedMargins ? marginsOffBytes : "";
  ts.exitBytes += "\033[r\033[0m";
  if (usesLineDrawing(p)) ts.exitBytes += e.lineDrawingOff;
  ts.exitBytes += e.wrapOn + e.showCursor + e.keypadOff;
  // Without an alternate screen the reader's last screen would stay: it is cleared instead,
  // so that the shell (or a fatal error's report) starts on an empty screen.
  if (!e.leaveScreen.empty()) ts.exitBytes += e.leaveScreen;
  else ts.exitBytes += !e.clearScreen.empty() ? e.clearScreen : std::string("\033[H\033[2J");
}

}  // namespace

TerminalProfile decideTerminal(const char* term, const std::string& codeset, const char* noColor,
                               const char* noMouse) {
  TerminalProfile p;
  p.utf8 = isUtf8Codeset(codeset);
  std::string type = term != nullptr ? term : "";
  EntryLookup found = readTerminalEntry(type.c_str(), p.entry);
  if (type.empty()) {
    p.refusal = "TERM is not set: set it to the terminal's type (such as xterm-256color)";
  } else if (found == EntryLookup::missing) {
    p.refusal = "the terminal type \"" + type + "\" (TERM) is not in the terminfo database: set TERM to a "
                "type that is (toe -a lists them)";
  } else if (found == EntryLookup::refused || p.entry.hardcopy) {
    p.refusal = "the terminal type \"" + type + "\" (TERM) is a printing terminal: the reader needs a screen";
  } else if (!p.entry.cursorAddress) {
    p.refusal = "the terminal type \"" + type + "\" (TERM) cannot move the cursor, which a full screen "
                "needs: run the reader in a terminal that can, or set TERM to its type";
  }
  p.usable = p.refusal.empty();
  if (!p.usable) return p;
  bool noColour = noColor != nullptr && noColor[0] != '\0';
  p.colour = !noColour && p.entry.colours >= 8 && p.entry.setColours;
  // The Linux console's entry names a mouse, but the console reports one only through gpm,
  // without the drag and SGR reports the reader needs.
  bool console = type.substr(0, 5) == "linux";
  p.mouse = p.entry.mouse && !console && noMouse == nullptr;
  p.indexScroll = !p.entry.parmScroll;
  return p;
}

TerminalProfile environmentProfile() {
  return decideTerminal(std::getenv("TERM"), localeCodeset(), std::getenv("NO_COLOR"),
                        std::getenv("QUILLON_NOMOUSE"));
}

bool interactiveTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool terminalUsable(std::string& why) {
  why.clear();
  if (!interactiveTerminal() || profile().usable) return true;
  why = profile().refusal;
  return false;
}

bool mouseAvailable() {
  if (!interactiveTerminal() || ::isatty(STDIN_FILENO) != 1) return false;
  return profile().usable && profile().mouse;
}

bool colourWanted() { return profile().colour; }

bool indexScrollOnly() { return profile().indexScroll; }

PresenterTerminal presenterTerminal() {
  const TerminalProfile& p = profile();
  PresenterTerminal t;
  t.utf8 = p.utf8;
  if (usesLineDrawing(p)) {
    t.lineDrawing = p.entry.lineDrawing;
    t.lineDrawingOn = p.entry.lineDrawingOn;
    t.lineDrawingOff = p.entry.lineDrawingOff;
    t.lineDrawingEnable = p.entry.lineDrawingEnable;
  }
  t.hideCursor = p.entry.hideCursor;
  t.showCursor = p.entry.showCursor;
  t.eraseChars = p.entry.eraseChars;
  return t;
}

bool backgroundErase() { return std::string_view(termName()).substr(0, 6) != "screen"; }

bool openTerminal(bool mouse) {
  if (ts.open) return true;
  // A terminal that cannot show a screen is not taken: nothing is drawn on it half-way.
  bool interactive = interactiveTerminal() && profile().usable;
  bool keyboard = ::isatty(STDIN_FILENO) == 1;
  ts.ttyFd = keyboard ? STDIN_FILENO : STDOUT_FILENO;
  if (interactive) ::tcgetattr(ts.ttyFd, &ts.original);
  if (!ts.inputOpen) {
    ts.detached = false;
    if (keyboard && interactive) {
      ts.inputOpen = openKeyDecoder(STDIN_FILENO, nullptr, false);
    } else {
      // Not a terminal: the decoder must not touch the descriptor (it would write its keypad
      // controls into it), so the bytes are read here and pushed in.
      const char* t = termName();
      ts.inputOpen = openKeyDecoder(-1, t[0] != '\0' ? t : "xterm", true);
      if (!ts.inputOpen) ts.inputOpen = openKeyDecoder(-1, "xterm", true);
      ts.piped = ts.inputOpen;
    }
    // Without a decoder no key can ever come.
    if (!ts.inputOpen) ts.ended = true;
  }
  if (!interactive || !ts.inputOpen) return false;
  // termkey has made the input raw; output processing goes too. With the keys coming from
  // elsewhere, the terminal stops echoing what is typed at it.
  ::tcgetattr(ts.ttyFd, &ts.raw);
  ts.raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  if (!keyboard) ts.raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
  ::tcsetattr(ts.ttyFd, TCSANOW, &ts.raw);
  ts.open = true;
  ts.mouse = mouse;
  mouseBySignals = mouse ? 1 : 0;
  heldBySignals = 1;
  changed = 0;
  openWakePipe();
  installHandlers();
  if (!ts.atexitDone) {
    std::atexit(closeAtExit);
    ts.atexitDone = true;
  }
  prepareBytes(profile());
  std::string s = ts.enterBytes;
  if (mouse) s += mouseOnBytes;
  ts.calls += writeAll(s.data(), s.size());
  return true;
}

void openDetachedInput() {
  closeTerminal();
  ts.inputOpen = openKeyDecoder(-1, "xterm", true);
  ts.detached = true;
}

void closeTerminal() {
  std::string callReport;
  if (ts.open) {
    heldBySignals = 0;
    std::string s;
    if (ts.mouse) s += mouseOffBytes;
    s += ts.exitBytes;
    ts.calls += writeAll(s.data(), s.size());
    removeHandlers();
    closeWakePipe();
  }
  if (ts.inputOpen) closeKeyDecoder();  // termkey puts its modes back
  if (ts.open) {
    ++ts.calls;
    ::tcsetattr(ts.ttyFd, TCSANOW, &ts.original);
    callReport = reportCalls();
  }
  // What was written for standard output while the screen was held, now that it can be read.
  std::string held = std::move(ts.heldConsole);
  if (ts.droppedConsole > 0) held += "(" + std::to_string(ts.droppedConsole) + " more bytes of messages left out)\n";
  if (!ts.logFailure.empty()) held += "Quillon: " + ts.logFailure + "\n";
  held += callReport;
  ts.open = false;
  if (!held.empty()) writeConsole(held);
  bool atexitDone = ts.atexitDone;
  ts = TerminalState{};
  ts.atexitDone = atexitDone;
  changed = 0;
}

bool terminalOpen() { return ts.open; }

void terminalSize(int& rows, int& cols) {
  rows = 25;
  cols = 80;
  winsize ws{};
  ++ts.calls;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
    return;
  }
  const char* l = std::getenv("LINES");
  const char* c = std::getenv("COLUMNS");
  if (l != nullptr && std::atoi(l) > 0) rows = std::atoi(l);
  if (c != nullptr && std::atoi(c) > 0) cols = std::atoi(c);
}

bool takeTerminalChange() {
  if (!changed) return false;
  changed = 0;
  return true;
}

void writeTerminal(std::string_view bytes) {
  if (!ts.open || bytes.empty()) return;
  ts.calls += writeAll(bytes.data(), bytes.size());
}

void writeConsole(std::string_view text) {
  if (text.empty()) return;
  if (!ts.open) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return;
  }
  const char* log = std::getenv("QUILLON_LOG");
  if (log != nullptr && log[0] != '\0' && ts.logFailure.empty()) {
    int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    bool written = false;
    if (fd >= 0) {
      written = true;
      for (std::size_t done = 0; done < text.size() && written;) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
      }
      if (::close(fd) != 0) written = false;
    }
    if (written) return;
    ts.logFailure = std::string("could not write the log ") + log + ": " + std::strerror(errno);
  }
  std::size_t room = maxHeldConsole - std::min(maxHeldConsole, ts.heldConsole.size());
  ts.heldConsole.append(text.substr(0, room));
  ts.droppedConsole += text.size() - std::min(room, text.size());
}

bool pollInput(int timeoutMs) {
  if (!ts.inputOpen) return false;
  decode(false);
  if (ts.detached) {
    if (ts.escapeSince >= 0) decode(true);
    return queued();
  }
  int64_t start = timeoutMs > 0 ? monotonicMillis() : 0;
  while (!queued() && !ts.ended) {
    int wait = timeoutMs;
    if (timeoutMs > 0) {
      int64_t left = timeoutMs - (monotonicMillis() - start);
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    if (ts.escapeSince >= 0) {
      int64_t escLeft = escapeWaitMillis() - (monotonicMillis() - ts.escapeSince);
      int e = escLeft > 0 ? static_cast<int>(escLeft) : 0;
      if (wait < 0 || e < wait) wait = e;
    }
    // The one place the program sleeps for input: until a byte, a signal or the time-out.
    pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {ts.wakeRead, POLLIN, 0}};
    nfds_t count = ts.wakeRead >= 0 ? 2 : 1;
    ++ts.calls;
    int n = ::poll(pfd, count, wait);
    if (n < 0) {
      if (errno != EINTR) return false;
      // A signal: the caller looks at what it changed (a resize, a resume).
      drainWakePipe();
      return queued();
    }
    if (pfd[0].revents != 0) {
      ++ts.calls;
      if (ts.piped) {
        char buf[128];  // small enough that the decoder's buffer always takes it
        ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got > 0) pushKeyBytes(std::string_view(buf, static_cast<std::size_t>(got)));
        else if (got == 0 || errno != EINTR) ts.ended = true;
      } else if (!readKeyBytes()) {
        ts.ended = true;
      }
      decode(false);
    }
    if (count == 2 && pfd[1].revents != 0) {
      drainWakePipe();
      return queued();
    }
    if (n > 0) continue;
    if (ts.escapeSince >= 0 && monotonicMillis() - ts.escapeSince >= escapeWaitMillis()) {
      decode(true);
      continue;
    }
    if (timeoutMs == 0 || (timeoutMs > 0 && monotonicMillis() - start >= timeoutMs)) break;
  }
  return queued();
}

bool keyWaiting() {
  decode(false);
  return !ts.keys.empty();
}

bool takeKey(KeyWord& key) {
  decode(false);
  if (ts.keys.empty()) return false;
  key = ts.keys.front();
  ts.keys.erase(ts.keys.begin());
  return true;
}

bool takeMouse(MouseReport& report) {
  decode(false);
  if (ts.mice.empty()) return false;
  report = ts.mice.front();
  ts.mice.erase(ts.mice.begin());
  return true;
}

bool inputEnded() { return ts.ended; }

long sessionCalls() { return ts.calls; }

}  // namespace platform
