// Terminal harness: a child on a pseudo terminal, its output fed into libvterm.
//
// The master side is non-blocking; every read waits in poll() with a deadline, and writes that
// find the pseudo terminal full read the program's output meanwhile, so neither side can
// block the other. The child is a session leader (forkpty), so stop() kills its whole process
// group, shells and their children included.
#include "tests/support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than the key decoder's ESC wait (50 ms) so that a lone ESC is read as Escape.
constexpr int escPauseMs = 150;

// Never negative, because poll() takes a negative time-out as "wait for ever". The cast cuts
// fractions off, so less than one millisecond left already counts as 0.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Notes the exit status once the child has ended; true when it has.
bool reap(Terminal& t, bool block) {
  // No child, or one already reaped: there is nothing to wait for, and exitStatus keeps what was
  // noted before.
  if (t.pid <= 0) return true;
  int status = 0;
  pid_t r = waitpid(t.pid, &status, block ? 0 : WNOHANG);
  if (r == 0) return false;
  if (r == t.pid) {
    // As in a shell, a normal exit gives its own code and a death by signal gives 128 plus the
    // signal: SIGKILL (9) becomes 137.
    if (WIFEXITED(status)) t.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) t.exitStatus = 128 + WTERMSIG(status);
  }
  // Forgetting the pid matters once the child is reaped: the system may give the number to another
  // process, which stop() would then kill.
  t.pid = -1;
  return true;
}

// One poll and read: waits up to ms for output, feeds it to the emulator. True when bytes
// arrived; false on time-out or once the program's side is closed (then fd is closed too).
bool readSome(Terminal& t, int ms) {
  if (t.fd < 0) return false;
  pollfd p{t.fd, POLLIN, 0};
  int r = poll(&p, 1, ms);
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = read(t.fd, buf, sizeof buf);
  if (n > 0) {
    t.bytesWritten += static_cast<std::size_t>(n);
    // The flag stays set once a byte of 0x80 or above was seen, so the scan is skipped from then
    // on until start() resets it.
    for (ssize_t i = 0; i < n && !t.eightBit; ++i) t.eightBit = static_cast<unsigned char>(buf[i]) >= 0x80;
    // The emulator may call onTermProp and onOutput from inside this call, so the Terminal's
    // fields can change and replies can be sent before it returns.
    vterm_input_write(t.vt, buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  // EIO (or end of file): every slave descriptor is closed, the program is gone.
  close(t.fd);
  // An fd of -1 is how the other functions learn that the program's side is closed: the wait loops
  // end and writes become no-ops.
  t.fd = -1;
  return false;
}

// Sends all of data, however the pseudo terminal splits it. A partial write moves data forward and
// goes on at once. A full queue is retried for at most 5 seconds in total, after which the test
// fails instead of hanging.
void writeAll(Terminal& t, const char* data, std::size_t len) {
  auto deadline = after(5000);
  while (len > 0 && t.fd >= 0) {
    ssize_t n = write(t.fd, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    if (msLeft(deadline) == 0) {
      ADD_FAILURE() << "harness: the program does not read its input";
      return;
    }
    // The input queue is full: let the program run by draining its output.
    readSome(t, 10);
  }
}

// libvterm's replies (device status, attributes) go back to the program.
void onOutput(const char* s, size_t len, void* user) {
  auto* t = static_cast<Terminal*>(user);
  if (t->fd >= 0) writeAll(*t, s, len);
}

int onTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* t = static_cast<Terminal*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: t->cursorVisible = val->boolean != 0; break;
    case VTERM_PROP_ALTSCREEN: t->altScreen = val->boolean != 0; break;
    case VTERM_PROP_MOUSE: t->mouseMode = val->number; break;
    default: break;
  }
  return 1;
}

// Only the property callback is set. Screen contents are not tracked by callbacks; cellChar and
// cell fetch them from libvterm when asked.
const VTermScreenCallbacks screenCallbacks = {
    nullptr, nullptr, nullptr, onTermProp, nullptr, nullptr, nullptr, nullptr,
};

// The default flag is tested first because libvterm keeps it beside the colour's type, so a
// default colour can also look indexed. A direct RGB colour gives -2, which cellAttr turns into
// -1.
int colourIndex(const VTermColor& c, bool isForeground) {
  if (isForeground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return defaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -2;
}

// The character of a cell; 0 for the right half of a wide character.
char32_t cellChar(const Terminal& t, int row, int col) {
  // Positions count from 1 here and from 0 in libvterm. Outside the screen, or without a running
  // emulator, the answer is a space.
  if (!t.screen || row < 1 || row > t.rows || col < 1 || col > t.cols) return U' ';
  VTermScreenCell c{};
  VTermPos pos{row - 1, col - 1};
  vterm_screen_get_cell(t.screen, pos, &c);
  // libvterm marks the right half of a wide character with all bits set. Otherwise only the first
  // code point of the cell is used, so combining marks are dropped, and an erased cell reads as a
  // space.
  if (c.chars[0] == 0xFFFFFFFFu) return 0;
  return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

// Yields one line more than there are line feeds: "a\n" gives "a" and "". The views point into s,
// whose characters must outlive them.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(s.substr(start));
      return lines;
    }
    lines.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string trimRight(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

// The bytes of a key without modifiers, or with them; empty for an unknown name.
std::string keyBytes(std::string_view name, bool shift, bool alt, bool ctrl) {
  // The xterm modifier parameter: 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl. Ctrl alone is 5,
  // so C-F5 is sent as ESC [ 15 ; 5 ~, and plain F5 as ESC [ 15 ~.
  const int mod = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
  const bool modified = mod > 1;
  const std::string esc = "\x1b";
  // CSI keys with a number and "~": Ins, Del, PgUp, PgDn, F5-F12.
  struct Tilde { std::string_view name; int number; };
  static const Tilde tildes[] = {
      {"Ins", 2},   {"Del", 3},   {"PgUp", 5},  {"PgDn", 6},  {"F5", 15},  {"F6", 17},
      {"F7", 18},   {"F8", 19},   {"F9", 20},   {"F10", 21},  {"F11", 23}, {"F12", 24},
  };
  for (const Tilde& k : tildes) {
    if (name == k.name) {
      std::string s = esc + "[" + std::to_string(k.number);
      if (modified) s += ";" + std::to_string(mod);
      return s + "~";
    }
  }
  // SS3 keys in application mode, CSI 1;m X with modifiers.
  struct Final { std::string_view name; char final; bool ss3; };
  static const Final finals[] = {
      {"Up", 'A', true},   {"Down", 'B', true}, {"Right", 'C', true}, {"Left", 'D', true},
      {"Home", 'H', false}, {"End", 'F', false}, {"F1", 'P', true},   {"F2", 'Q', true},
      {"F3", 'R', true},   {"F4", 'S', true},
  };
  for (const Final& k : finals) {
    if (name == k.name) {
      // A modified key uses the CSI form even when its plain form is SS3: Up is ESC O A, S-Up is
      // ESC [ 1 ; 2 A.
      if (modified) return esc + "[1;" + std::to_string(mod) + k.final;
      return esc + (k.ss3 ? "O" : "[") + k.final;
    }
  }
  // For the remaining keys Alt is an ESC in front of the key's own bytes.
  std::string prefix = alt ? esc : "";
  if (name == "Tab") return shift ? esc + "[Z" : prefix + "\t";
  if (name == "Enter") return prefix + "\r";
  if (name == "Esc") return prefix + esc;
  if (name == "BS" || name == "Backspace") return prefix + (ctrl ? "\x08" : "\x7f");
  // Ctrl-Space is a single zero byte. It is built with an explicit length because a C string would
  // end before it, and an empty result means an unknown key.
  if (name == "Space") return prefix + (ctrl ? std::string(1, '\0') : " ");
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (ctrl) {
      // Ctrl maps letters of either case to 1-26 (C-c is 3) and the other characters from @ to _
      // to their offset from @, so C-[ is 27. Anything else has no control code and returns empty,
      // which sendKey reports.
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 1);
      else if (c >= '@' && c <= '_') c = static_cast<unsigned char>(c - '@');
      else return "";
    } else if (shift && c >= 'a' && c <= 'z') {
      // Shift changes letters only. Shifted digits and punctuation depend on a keyboard layout, so
      // a test names the resulting character itself.
      c = static_cast<unsigned char>(c - 'a' + 'A');
    }
    return prefix + std::string(1, static_cast<char>(c));
  }
  return "";
}

void sendMouse(Terminal& t, int code, int row, int col, char final) {
  // SGR mouse reports carry the column before the row, both counted from 1, the opposite of the
  // argument order here. The final letter is M for a press or a drag and m for a release.
  std::string s = "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" +
                  std::to_string(row) + final;
  sendBytes(t, s);
}

int buttonCode(int button) {
  switch (button) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    // Buttons 4 and 5 are the wheel, which the protocol numbers from 64.
    case 4: return 64;
    case 5: return 65;
    default: return 0;
  }
}

}  // namespace

Terminal::~Terminal() { stop(*this); }

bool start(Terminal& t, const std::string& program, const std::vector<std::string>& args, int rows,
           int cols, const std::vector<std::string>& env, const std::string& cwd) {
  // Ends whatever an earlier start() left in t, so one Terminal can run several programs in turn.
  stop(t);
  t.rows = rows;
  t.cols = cols;
  t.cursorVisible = true;
  t.altScreen = false;
  t.mouseMode = 0;
  t.bytesWritten = 0;
  t.eightBit = false;
  t.exitStatus = -1;
  t.vt = vterm_new(rows, cols);
  vterm_set_utf8(t.vt, 1);
  t.screen = vterm_obtain_screen(t.vt);
  // The callbacks keep the address of t, so the Terminal must not be moved or copied to another
  // place while the emulator exists.
  vterm_screen_set_callbacks(t.screen, &screenCallbacks, &t);
  // Without this libvterm ignores a program's switch to the alternate screen, and its output would
  // land on the normal one.
  vterm_screen_enable_altscreen(t.screen, 1);
  vterm_screen_reset(t.screen, 1);
  vterm_output_set_callback(t.vt, onOutput, &t);

  // The child reports a failed exec through this pipe; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  // The pointers are taken only after argStore is complete, since growing it could move the
  // strings they point to.
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The size is handed to forkpty, so the program finds the right window size from its first
  // instruction on.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    close(report[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL and LC_CTYPE would override LANG. The caller's env comes after these defaults and can
    // change them; an entry without "=" removes the variable.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    for (const std::string& e : env) {
      std::size_t eq = e.find('=');
      if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      else unsetenv(e.c_str());
    }
    int err = 0;
    // A failed chdir is reported like a failed exec. A relative program path containing a slash is
    // looked up from cwd, since the change comes first.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) err = errno;
    if (err == 0) {
      if (program.find('/') != std::string::npos) execv(program.c_str(), argv.data());
      else execvp(program.c_str(), argv.data());
      err = errno;
    }
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // The parent must drop its own copy of the write end, or the read below would never see end of
  // file after a successful exec.
  close(report[1]);
  int childErr = 0;
  ssize_t got;
  // Blocks until the child has either executed the program (0 bytes) or sent its errno. When
  // start() returns true the exec has therefore happened.
  do got = read(report[0], &childErr, sizeof childErr);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  t.pid = pid;
  t.fd = master;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Programs started later must not hold this terminal open.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  if (got > 0) {
    stop(t);
    return false;
  }
  return true;
}

void pump(Terminal& t, int ms) {
  auto deadline = after(ms);
  while (t.fd >= 0) {
    int left = msLeft(deadline);
    if (left == 0) {
      // One last read without waiting, so that pump(t, 0) still takes in output that is ready.
      readSome(t, 0);
      break;
    }
    readSome(t, left);
  }
}

void sendBytes(Terminal& t, std::string_view bytes) { writeAll(t, bytes.data(), bytes.size()); }

void sendKey(Terminal& t, std::string_view name) {
  bool shift = false, alt = false, ctrl = false;
  std::string_view rest = name;
  // Strips modifier prefixes in any order: "C-M-x" leaves "x" with Ctrl and Alt. At least one
  // character must remain after a prefix, so "C--" is Ctrl with the minus key and a bare "-" is
  // itself.
  while (rest.size() > 2 && rest[1] == '-') {
    char m = rest[0];
    if (m == 'S') shift = true;
    else if (m == 'M' || m == 'A') alt = true;
    else if (m == 'C') ctrl = true;
    else break;
    rest.remove_prefix(2);
  }
  std::string bytes = keyBytes(rest, shift, alt, ctrl);
  if (bytes.empty()) {
    ADD_FAILURE() << "harness: unknown key name \"" << name << "\"";
    return;
  }
  sendBytes(t, bytes);
  if (bytes == "\x1b") pump(t, escPauseMs);
}

// Runs of spaces count as one separator, so a space to be typed is written as the name Space.
void sendKeys(Terminal& t, std::string_view names) {
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(' ', start);
    if (end == std::string_view::npos) end = names.size();
    if (end > start) sendKey(t, names.substr(start, end - start));
    start = end + 1;
  }
}

void sendText(Terminal& t, std::string_view text) { sendBytes(t, text); }

void mousePress(Terminal& t, int row, int col, int button) {
  sendMouse(t, buttonCode(button), row, col, 'M');
}

void mouseDrag(Terminal& t, int row, int col, int button) {
  // Adding 32 marks the report as motion: dragging with button 1 sends 32, with button 3 sends 34.
  sendMouse(t, 32 + buttonCode(button), row, col, 'M');
}

void mouseRelease(Terminal& t, int row, int col, int button) {
  sendMouse(t, buttonCode(button), row, col, 'm');
}

void click(Terminal& t, int row, int col, int button) {
  mousePress(t, row, col, button);
  mouseRelease(t, row, col, button);
}

bool waitUntil(Terminal& t, const std::function<bool()>& ready, int timeoutMs) {
  auto deadline = after(timeoutMs);
  while (true) {
    // Drain what is there (but not forever: a program may write without end).
    while (msLeft(deadline) > 0 && readSome(t, 0)) {
    }
    // Tested after draining and before looking at the deadline or fd, so the condition is tried at
    // least once and can still be met by the last output of a program that has ended.
    if (ready()) return true;
    int left = msLeft(deadline);
    if (left == 0 || t.fd < 0) return false;
    // The wait is cut to 20 ms so that a condition that does not depend on output, such as a file
    // appearing, is tested again soon.
    readSome(t, left < 20 ? left : 20);
  }
}

bool waitForText(Terminal& t, std::string_view text, int timeoutMs) {
  // Searches rows joined by line feeds with trailing spaces removed, so text that wraps over two
  // rows, or ends in blanks at the end of a row, is not found.
  return waitUntil(t, [&] { return screenText(t).find(text) != std::string::npos; }, timeoutMs);
}

bool waitForTextGone(Terminal& t, std::string_view text, int timeoutMs) {
  // True at once if the text was never there; a test that expects it to vanish should first wait
  // for it to appear.
  return waitUntil(t, [&] { return screenText(t).find(text) == std::string::npos; }, timeoutMs);
}

bool waitQuiet(Terminal& t, int quietMs, int timeoutMs) {
  auto deadline = after(timeoutMs);
  while (t.fd >= 0) {
    int left = msLeft(deadline);
    if (left == 0) return false;
    int wait = quietMs < left ? quietMs : left;
    if (!readSome(t, wait)) {
      // Silence counts only if it lasted the full quietMs. With quietMs 100 and 30 ms left, a
      // silent 30 ms wait is not enough and the next round returns false. A closed terminal counts
      // as quiet.
      if (t.fd < 0 || wait == quietMs) return true;
    }
  }
  return true;
}

Cell cell(const Terminal& t, int row, int col) {
  Cell out;
  if (!t.screen || row < 1 || row > t.rows || col < 1 || col > t.cols) return out;
  VTermScreenCell c{};
  VTermPos pos{row - 1, col - 1};
  vterm_screen_get_cell(t.screen, pos, &c);
  out.ch = cellChar(t, row, col);
  out.utf8 = out.ch == 0 ? "" : utf8(out.ch);
  out.fg = colourIndex(c.fg, true);
  out.bg = colourIndex(c.bg, false);
  out.bold = c.attrs.bold != 0;
  out.underline = c.attrs.underline != 0;
  out.italic = c.attrs.italic != 0;
  out.blink = c.attrs.blink != 0;
  out.reverse = c.attrs.reverse != 0;
  return out;
}

int ansiColour(int pc) {
  // Exchanges bits 0 and 2, red and blue, which the two numberings hold in opposite order; bit 3,
  // brightness, stays. 1 becomes 4, and 12 becomes 9.
  static const int low[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return low[pc & 7] + (pc & 8);
}

int cellAttr(const Terminal& t, int row, int col) {
  Cell c = cell(t, row, col);
  // Default colours count as light grey on black. Colours outside the first 16 have no PC
  // attribute and give -1.
  int fg = c.fg == defaultColour ? 7 : c.fg;
  int bg = c.bg == defaultColour ? 0 : c.bg;
  if (fg < 0 || fg > 15 || bg < 0 || bg > 15) return -1;
  // The ANSI-to-PC map is its own inverse.
  fg = ansiColour(fg);
  bg = ansiColour(bg);
  if (c.reverse) std::swap(fg, bg);
  // Background in the high four bits, foreground in the low: ANSI 11 on 4 maps to 14 on 1, giving
  // 1 * 16 + 14 = 30.
  return bg * 16 + fg;
}

std::string rowText(const Terminal& t, int row) {
  if (row < 1 || row > t.rows) return "";
  std::string s;
  for (int col = 1; col <= t.cols; ++col) {
    char32_t c = cellChar(t, row, col);
    // The right half of a wide character is skipped, so after one the position in the string no
    // longer equals the column.
    if (c != 0) s += utf8(c);
  }
  return trimRight(s);
}

std::string screenText(const Terminal& t) {
  std::string s;
  for (int row = 1; row <= t.rows; ++row) {
    if (row > 1) s += '\n';
    s += rowText(t, row);
  }
  return s;
}

int cursorRow(const Terminal& t) {
  // Rows and columns count from 1, so 0 can mean that no emulator exists, before start() or after
  // stop().
  if (!t.vt) return 0;
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
  return pos.row + 1;
}

int cursorCol(const Terminal& t) {
  if (!t.vt) return 0;
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(t.vt), &pos);
  return pos.col + 1;
}

int waitExit(Terminal& t, int timeoutMs) {
  auto deadline = after(timeoutMs);
  while (true) {
    // Output is read while waiting, since a program blocked on a full pseudo terminal would never
    // exit. Once fd is closed there is nothing to poll, and a short sleep keeps the loop from
    // spinning.
    if (t.fd >= 0) readSome(t, 10);
    else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (reap(t, false)) {
      // Output written just before the end is still in the pseudo terminal.
      for (int i = 0; i < 1000 && readSome(t, 0); ++i) {
      }
      return t.exitStatus;
    }
    // Time-out: the child is still running and stays so until stop().
    if (msLeft(deadline) == 0) return -1;
  }
}

void resize(Terminal& t, int rows, int cols) {
  if (!t.vt) return;
  t.rows = rows;
  t.cols = cols;
  // The emulator is resized before the program is told, so what the program redraws after SIGWINCH
  // meets a screen of the new size.
  vterm_set_size(t.vt, rows, cols);
  if (t.fd >= 0) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(t.fd, TIOCSWINSZ, &ws);
  }
}

void stop(Terminal& t) {
  if (t.pid > 0) {
    // A negative pid addresses the whole process group; the second call reaches the child itself
    // should the group signal fail. SIGKILL cannot be caught, so the blocking reap that follows
    // does not wait on the program's goodwill.
    kill(-t.pid, SIGKILL);
    kill(t.pid, SIGKILL);
    reap(t, true);
  }
  if (t.fd >= 0) {
    close(t.fd);
    t.fd = -1;
  }
  // The emulator lives until here, not just until the program ends, so tests can still examine the
  // final screen after waitExit.
  if (t.vt) {
    vterm_free(t.vt);
    t.vt = nullptr;
    t.screen = nullptr;
  }
}

testing::AssertionResult showsAt(const Terminal& t, int row, int col, std::string_view picture) {
  std::vector<std::string_view> lines = splitLines(picture);
  bool same = true;
  std::string want, have;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::u32string expected = toUtf32(lines[i]);
    std::string seen;
    const int r = row + static_cast<int>(i);
    for (std::size_t j = 0; j < expected.size(); ++j) {
      char32_t c = cellChar(t, r, col + static_cast<int>(j));
      if (r < 1 || r > t.rows || col + static_cast<int>(j) > t.cols) c = 0;
      // '?' in the picture accepts anything, even a position off the screen. Each code point
      // stands for one column, so a wide character needs a '?' after it for its right half, which
      // reads as 0.
      if (expected[j] != U'?' && expected[j] != c) same = false;
      // A middle dot in the failure message stands for a column with no character of its own: a
      // right half or a place off the screen.
      seen += c == 0 ? std::string("\xC2\xB7") : utf8(c);
    }
    want += "  |" + std::string(lines[i]) + "|\n";
    have += "  |" + seen + "|\n";
  }
  if (same) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "at row " << row << ", column " << col << " expected\n"
                                     << want << "but the screen shows\n" << have;
}

testing::AssertionResult shows(const Terminal& t, std::string_view picture) {
  std::vector<std::string_view> lines = splitLines(picture);
  // Compares the whole screen: rows below the picture must be blank, and a picture with more lines
  // than the screen fails. Trailing spaces are ignored on both sides, and '?' is an ordinary
  // character here, unlike in showsAt.
  bool same = static_cast<int>(lines.size()) <= t.rows;
  for (int r = 1; r <= t.rows && same; ++r) {
    std::string expected = r <= static_cast<int>(lines.size()) ? trimRight(lines[r - 1]) : "";
    if (rowText(t, r) != expected) same = false;
  }
  if (same) return testing::AssertionSuccess();
  std::string want, have;
  for (std::string_view l : lines) want += "  |" + trimRight(l) + "\n";
  for (int r = 1; r <= t.rows; ++r) have += "  |" + rowText(t, r) + "\n";
  return testing::AssertionFailure() << "expected the screen\n" << want << "but it shows\n" << have;
}

// The lead byte tells the length and each further byte carries six bits: U+00E9 becomes C3 A9,
// U+20AC becomes E2 82 AC.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::u32string toUtf32(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The number of continuation bytes, read from the lead byte's top bits; -1 for a byte that
    // cannot start a character. A sequence cut off by the end of the text is treated the same way.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: 0x1F for one further byte, 0x0F for two, 0x07 for
    // three.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      // Only the lead byte is skipped, so decoding picks up at the very next byte and a valid
      // character after a broken one is not lost.
      ++i;
      continue;
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace harness
