// Input queue and events. The queue is the only buffer of keys between the keyboard and the
// program: keys at the keyboard are taken into it only when it is empty, so that pushed command
// text always runs before anything typed ahead, and it never holds more than 255 codes.
#include "dialogs/input.h"

#include <algorithm>

#include "base/dates.h"
#include "base/translate.h"
#include "screen/keycodes.h"
#include "screen/mouse.h"
#include "screen/screen.h"
#include "screen/windows.h"
#include "tasks/tasks.h"

namespace dialogs {

namespace {

constexpr uint32_t idleTicks = 18;  // "about a second" of the time-out
constexpr int repeatSliceMs = 10;   // how often a held elevator button looks at the clock

struct InputState {
  std::string queue;            // codes not yet consumed, at most queueLimit
  KeyFlags flags;               // class of the key read last
  uint32_t lastEvent = 0;       // clock ticks at the previous event
  RedrawHook redraw = nullptr;  // redraws the text view after a thumb drag
  int held = 0;                 // buttons down when the previous event was taken
  std::size_t typed = 0;        // codes at the end of the queue that came from the keyboard
  bool lastTyped = false;       // the code taken last came from the keyboard
};

InputState is;

uint32_t ticksSince(uint32_t then) {
  uint32_t now = base::clockTicks();
  return now >= then ? now - then : now;  // the count restarts at midnight
}

// Milliseconds until the clock has counted more than `ticks` ticks since `then`: long enough
// that the count has surely moved on (a tick is 65536 / 1193182 s, and where in the tick the
// count stands is not known), so that the wait ends once, after the time-out and not before.
int millisAfterTicks(uint32_t then, uint32_t ticks) {
  uint32_t passed = ticksSince(then);
  if (passed > ticks) return 0;
  uint64_t left = ticks + 1 - passed;
  return static_cast<int>((left * 65536000u + 1193181u) / 1193182u) + 1;
}

void waitForKey() {
  while (!inputAvailable()) {
    // A mouse report that nobody reads would keep the wait from sleeping.
    int b = 0, c = 0, r = 0;
    screen::readMouse(b, c, r);
    idleWait(-1);
  }
}

// Keys from the keyboard join the queue only at its end (pushed text goes in front), so the
// typed ones are always its last `typed` codes: taking from the front keeps them until the
// queue is shorter, cutting the end loses them first.
void keepTyped() { is.typed = std::min(is.typed, is.queue.size()); }
void cutEnd(std::string& q, std::size_t size) {
  if (q.size() <= size) return;
  std::size_t removed = q.size() - size;
  is.typed = is.typed > removed ? is.typed - removed : 0;
  q.resize(size);
}

uint8_t takeFirst() {
  uint8_t c = static_cast<uint8_t>(is.queue.front());
  is.lastTyped = is.queue.size() <= is.typed;
  if (is.lastTyped) --is.typed;
  is.queue.erase(0, 1);
  return c;
}

void putInFront(std::string_view text) {
  std::string q(text);
  q += is.queue;
  cutEnd(q, queueLimit);
  is.queue = std::move(q);
}

bool inElevator(int screenCol) { return screen::elevatorOn() && screenCol > screen::screenColumns() - 3; }

}  // namespace

bool idleWait(int ms) {
  tasks::yield();
  // A task that still has work runs again at the next pass instead of waiting for the user.
  return screen::waitForInput(tasks::othersReady() ? 0 : ms);
}

void initInput() {
  is = InputState{};
  is.lastEvent = base::clockTicks();
}

void resetInput() { is = InputState{}; }

void pushCommand(std::string_view text) {
  std::string t = base::decodeKeys(text);
  if (t.size() + is.queue.size() >= queueLimit + 1) cutEnd(is.queue, queueLimit + 1 - std::min(t.size(), queueLimit + 1));
  putInFront(t);
}

bool inputAvailable() {
  tasks::yield();
  if (is.queue.empty()) {
    while (screen::keyPressed() && is.queue.size() < queueLimit) {
      is.queue.push_back(static_cast<char>(screen::readKeyboard()));
      ++is.typed;
      tasks::yield();
    }
  }
  is.flags = KeyFlags{};
  return !is.queue.empty();
}

void classifyKey(uint8_t c, KeyFlags& f) {
  if (c <= 31) f.control = true;
  if (c >= 'A' && c <= 'Z') f.shift = true;
  // Codes that no key gives, only the editor's control sequences (^U^C is 128): they have
  // no names.
  if (c >= 128 && c <= 146) {
    f.extended = true;
    if (c == 128 || c == 130 || c == 131 || c == 132 || c == 135 || c == 139 || c == 140) f.textKey = true;
  }
  // The cursor keys but keypad 5, Ins and Del: with Ctrl, alone, with Alt.
  if ((c >= screen::keyCtrlHome && c <= screen::keyCtrlLeft) ||
      (c >= screen::keyCtrlRight && c <= screen::keyCtrlPageDown))
    f.control = f.textKey = true;
  if ((c >= screen::keyHome && c <= screen::keyLeft) || (c >= screen::keyRight && c <= screen::keyPageDown))
    f.textKey = true;
  if ((c >= screen::keyAltHome && c <= screen::keyAltLeft) ||
      (c >= screen::keyAltRight && c <= screen::keyAltPageDown))
    f.alt = f.textKey = true;
  if (screen::isFunctionKey(c)) {
    f.functionKey = true;
    if (c >= screen::keyShiftF1 && c <= screen::keyShiftF12) f.shift = true;
    if (c >= screen::keyCtrlF1 && c <= screen::keyCtrlF12) f.control = true;
    if (c >= screen::keyAltF1) f.alt = true;
  }
}

uint8_t readKey() {
  is.flags = KeyFlags{};
  waitForKey();
  uint8_t c = takeFirst();
  classifyKey(c, is.flags);
  if (c <= 31) {
    std::string keys(1, static_cast<char>(c));
    int index = 1;
    int match = base::lookupSequence(keys, index);
    while (match == 0) {
      waitForKey();
      keys.push_back(static_cast<char>(takeFirst() & 31));
      index = 1;
      match = base::lookupSequence(keys, index);
    }
    is.flags = KeyFlags{};
    if (match == 2) {
      const base::Sequence& s = base::sequenceAt(index);
      is.flags.textKey = s.motion;
      is.flags.extended = true;
      putInFront(s.output);
      c = s.output.empty() ? 0 : takeFirst();
    } else {
      c = static_cast<uint8_t>(keys.front());
    }
    if (c != 0) classifyKey(c, is.flags);
  }
  if (c >= screen::keyHome && c <= screen::keyDelete) is.flags.textKey = true;
  return c;
}

const KeyFlags& keyFlags() { return is.flags; }

bool typedAhead(uint8_t c, int k) {
  if (k <= 0) return !is.queue.empty();
  int n = 0;
  for (char q : is.queue)
    if (static_cast<uint8_t>(q) == c && ++n >= k) return true;
  return false;
}

bool carriageReturnWaiting() { return typedAhead(screen::keyEnter, 1); }

std::string takeQueuedLine() {
  std::size_t end = is.queue.find('\r');
  std::string line = is.queue.substr(0, end);
  is.queue.erase(0, end == std::string::npos ? end : end + 1);
  keepTyped();
  return line;
}

bool keyTyped() { return is.lastTyped; }

std::string_view queueText() { return is.queue; }

Event readEvent(bool elevatorRepeat, bool timeOut) {
  uint32_t start = base::clockTicks();
  int buttons = is.held, col = 0, row = 0;
  // A button still held from the click before is not a new click, except on the elevator,
  // where holding it repeats the scroll once a tick has passed. Only a button known to be
  // down is waited on: a new click that comes in meanwhile must not be taken for it.
  if (buttons != 0) screen::readMouse(buttons, col, row);
  while (buttons != 0) {
    int r = row, c = col;
    bool repeats = elevatorRepeat && inElevator(col) && screen::windowAt(r, c) == 0;
    if (repeats && ticksSince(start) > 1) break;
    // Asleep until the mouse moves or lets go; on the elevator it looks at the clock now and
    // then, for the repeat.
    idleWait(repeats ? repeatSliceMs : -1);
    screen::readMouse(buttons, col, row);
  }
  screen::showMouse();
  bool available = false;
  for (;;) {
    available = inputAvailable();
    if (available) break;
    screen::readMouse(buttons, col, row);
    if (buttons != 0) break;
    if (timeOut && ticksSince(is.lastEvent) > idleTicks) break;
    // A resized terminal is laid out again by the caller at once, not after the time-out.
    if (timeOut && screen::sizeChanged()) break;
    bool any = idleWait(timeOut ? millisAfterTicks(is.lastEvent, idleTicks) : -1);
    // Nothing came and the time is up: the wait itself has just looked at the terminal.
    if (!any && timeOut && ticksSince(is.lastEvent) > idleTicks) break;
  }
  is.lastEvent = base::clockTicks();
  is.held = available ? 0 : buttons;
  Event ev;
  ev.row = row;
  ev.col = col;
  ev.window = screen::windowAt(ev.row, ev.col);
  screen::hideMouse();
  if (available) {
    ev.key = readKey();
  } else if (buttons != 0) {
    ev.key = -buttons;
    if (elevatorRepeat && inElevator(col) && ev.window == 0) {
      is.flags = KeyFlags{};
      is.flags.textKey = true;
      if (row == 1) {
        ev.key = screen::keyLineUp;
      } else if (row == screen::screenRows()) {
        ev.key = screen::keyLineDown;
      } else {
        int zone = screen::elevatorZone(row);
        if (zone == screen::zoneAbove) {
          ev.key = screen::keyPageUp;
        } else if (zone == screen::zoneBelow) {
          ev.key = screen::keyPageDown;
        } else if (screen::dragElevator()) {
          if (is.redraw != nullptr) is.redraw();
          ev.key = screen::keyElevatorDrag;
        } else {
          ev.key = 0;
        }
      }
    }
  }
  return ev;
}

void waitForRelease() {
  int col = 0, row = 0;
  while (is.held != 0) {
    screen::readMouse(is.held, col, row);
    if (is.held != 0) idleWait(-1);
  }
}

RedrawHook setRedrawHook(RedrawHook hook) {
  RedrawHook old = is.redraw;
  is.redraw = hook;
  return old;
}

}  // namespace dialogs
