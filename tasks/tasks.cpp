// Cooperative tasks: the task ring, the scheduler, mailboxes, ports and deadlines.
//
// A switch is Boost.Context's jump_fcontext: it saves the registers that calls preserve on
// the running task's stack and loads the next task's; nothing else (no signal mask, no system
// call) is touched, so a switch costs a few nanoseconds on every processor Boost supports. The
// context the jump leaves behind is handed to the task it lands in, which files it in the
// record of the task it came from. A new task's stack is made by make_fcontext so that the
// first jump to it enters taskStart, which calls the task's entry.
//
// Guard words: the guard of task N (N >= 2) is the lowest word of the stack of task N - 1,
// the region given out just before it, and holds its own address. When task N - 1 runs down
// into it, the overrun is reported, naming task N, when task N is next resumed. The main
// task's stack is the process stack and is not ours, so task 1 has no guard word; every
// created stack also has an unmapped page below it, which stops a deeper overrun at once.
//
// Built with AddressSanitizer, every switch is announced to it so that it follows the
// change of stack.
#include "tasks/tasks.h"

#include <cstddef>
#include <string>
#include <vector>

#include <boost/context/detail/fcontext.hpp>

#include "base/errors.h"
#include "platform/clock.h"
#include "platform/stacks.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_ASAN 1
#endif
#endif

#ifdef QUILLON_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

// The floating-point control state belongs to each task. Boost's x86 switch keeps MXCSR and
// the x87 control word itself; on other processors (the ARM64 switch keeps only the registers
// that calls preserve) the environment is saved and restored around the switch here.
#if !defined(__x86_64__) && !defined(__i386__)
#define QUILLON_SAVE_FENV 1
#include <cfenv>
#endif

namespace tasks {
namespace {

// Native stacks are never smaller than this, whatever the word count asked for: the code
// that runs on them (file layer, formatting, sanitizers) needs far more than 16-bit figures.
// AddressSanitizer's frames are several times larger (the find evaluator's deepest accepted
// expression takes about 190 KiB there, against 26 KiB natively), so its stacks are
// four times the size. The pages are only touched as far as a task reaches.
#ifdef QUILLON_ASAN
constexpr std::size_t minimumStack = 1024u * 1024u;
#else
constexpr std::size_t minimumStack = 256u * 1024u;
#endif

// One task.
struct Task {
  int next = 0;                     // number of the next task in the ring
  void* savedFrame = nullptr;       // its context (fcontext_t) while suspended
  uint8_t state = ready;            // ready, waiting or running
  int number = 0;                   // task number, also its index in the table
  std::uintptr_t* guard = nullptr;  // the guard word, nullptr for none
  TaskEntry entry = nullptr;        // what the task runs (nullptr for the main task)
  platform::StackRegion stack;      // its native stack (empty for the main task)
  const void* asanBottom = nullptr; // stack bounds announced to the sanitizer
  std::size_t asanSize = 0;
#ifdef QUILLON_SAVE_FENV
  std::fenv_t fenv{};               // its floating-point environment while suspended
#endif
};

struct State {
  std::vector<Task> tasks;                    // every task record, indexed by task number
  int current = 0;                            // the running task
  bool newTask = false;                       // true until the first switch after a create
  bool waitPending = false;                   // the next switch files the task as waiting
  int taskCount = 0;                          // tasks created (0 after initialisation)
  std::array<Mailbox*, portCount> ports{};    // mailbox of each port, nullptr for none
  int lastPort = firstFreePort - 1;           // last port number given out on demand
  bool initialised = false;                   // initTasks has run
  int switchedFrom = 0;                       // the task the latest switch came from
};

State s;

namespace ctx = boost::context::detail;

// Runs first on the stack of the task a jump lands in: files the context the jump left in
// the task it came from, and tells the sanitizer that the stack has changed.
void finishSwitch([[maybe_unused]] void* fakeStack, ctx::transfer_t from) {
  Task& came = s.tasks[static_cast<std::size_t>(s.switchedFrom)];
  came.savedFrame = from.fctx;
#ifdef QUILLON_ASAN
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(fakeStack, &bottom, &size);
  if (came.asanBottom == nullptr) {
    came.asanBottom = bottom;
    came.asanSize = size;
  }
#endif
}

void switchTo(int from, int to) {
  void* fakeStack = nullptr;  // this task's fake stack, kept in its own frame across the switch
  s.switchedFrom = from;
#ifdef QUILLON_SAVE_FENV
  std::fegetenv(&s.tasks[static_cast<std::size_t>(from)].fenv);
#endif
#ifdef QUILLON_ASAN
  Task& t = s.tasks[static_cast<std::size_t>(to)];
  __sanitizer_start_switch_fiber(&fakeStack, t.asanBottom, t.asanSize);
#endif
  ctx::transfer_t back = ctx::jump_fcontext(s.tasks[static_cast<std::size_t>(to)].savedFrame, nullptr);
  finishSwitch(fakeStack, back);
#ifdef QUILLON_SAVE_FENV
  std::fesetenv(&s.tasks[static_cast<std::size_t>(from)].fenv);
#endif
}

// Where every created task begins: reached by the first jump to it.
[[noreturn]] void taskStart(ctx::transfer_t from) {
  finishSwitch(nullptr, from);
#ifdef QUILLON_SAVE_FENV
  std::fesetenv(&s.tasks[static_cast<std::size_t>(s.current)].fenv);
#endif
  TaskEntry entry = s.tasks[static_cast<std::size_t>(s.current)].entry;
  entry();
  base::fail(93, "Task " + std::to_string(s.current) + " ended");
}

Task& task(int number) {
  if (number < 0 || number >= static_cast<int>(s.tasks.size())) {
    base::fail(93, "No task " + std::to_string(number));
  }
  return s.tasks[static_cast<std::size_t>(number)];
}

// Ticks of about 18.2 a second from the monotonic clock, so that a deadline never jumps at
// midnight as the BIOS count did.
uint32_t ticksNow() {
  int64_t ms = platform::monotonicMillis();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 1193182u / 65536000u);
}

}  // namespace

void initTasks() {
  resetTasks();
  Task mainTask;
  mainTask.next = 0;
  mainTask.state = running;
  mainTask.number = 0;
  s.tasks.push_back(mainTask);
  s.initialised = true;
}

void resetTasks() {
  if (s.current != 0) base::fail(93, "Tasks reset from task " + std::to_string(s.current));
  for (Task& t : s.tasks) {
#ifdef QUILLON_ASAN
    // A task dropped here is parked inside its frames, whose red zones stay marked; the next
    // mapping at these addresses (any file mapping) must not inherit them.
    if (t.stack.low != nullptr) __asan_unpoison_memory_region(t.stack.low, t.stack.size);
#endif
    platform::unmapStack(t.stack);
  }
  s.tasks.clear();
  s.current = 0;
  s.newTask = false;
  s.waitPending = false;
  s.taskCount = 0;
  s.ports.fill(nullptr);
  s.lastPort = firstFreePort - 1;
  s.initialised = false;
  s.switchedFrom = 0;
}

void createTask(int words, TaskEntry entry) {
  if (!s.initialised || entry == nullptr) base::fail(93, "Tasks not initialised");
  s.newTask = true;
  int creator = s.current;
  task(creator).state = ready;

  Task t;
  t.number = ++s.taskCount;
  t.state = running;
  t.entry = entry;
  std::size_t bytes = words > 0 ? 2u * static_cast<std::size_t>(words) : 0u;
  if (bytes < minimumStack) bytes = minimumStack;
  if (!platform::mapStack(bytes, t.stack)) base::fail(121, "Not enough memory for a task stack");
#ifdef QUILLON_ASAN
  // The same addresses may have held a stack dropped by resetTasks with frames still marked.
  __asan_unpoison_memory_region(t.stack.low, t.stack.size);
#endif
  t.asanBottom = t.stack.low;
  t.asanSize = t.stack.size;
  if (t.number >= 2) {
    Task& above = task(t.number - 1);
    t.guard = static_cast<std::uintptr_t*>(above.stack.low);
    *t.guard = reinterpret_cast<std::uintptr_t>(t.guard);
  }
  // A new task starts with the floating-point environment of the task that creates it.
#ifdef QUILLON_SAVE_FENV
  std::fegetenv(&t.fenv);
#endif
  t.savedFrame = ctx::make_fcontext(static_cast<char*>(t.stack.low) + t.stack.size, t.stack.size, &taskStart);

  t.next = task(creator).next;
  s.tasks.push_back(t);
  task(creator).next = t.number;
  s.current = t.number;
  switchTo(creator, t.number);
}

bool newTask() { return s.newTask; }

int currentTask() { return s.current; }

int taskTotal() { return static_cast<int>(s.tasks.size()); }

uint8_t taskState(int number) { return task(number).state; }

bool othersReady() {
  for (const Task& t : s.tasks)
    if (t.number != s.current && t.state == ready) return true;
  return false;
}

void yield() {
  s.newTask = false;
  int cur = s.current;
  Task& me = task(cur);
  if (me.next == cur) return;
  me.state = s.waitPending ? waiting : ready;
  s.waitPending = false;
  int found = noTask;
  for (int n = me.next;; n = task(n).next) {
    if (task(n).state == ready) {
      found = n;
      break;
    }
    if (n == cur) break;
  }
  if (found == noTask) base::fail(92, "Cannot wait with every task waiting");
  Task& next = task(found);
  if (next.guard != nullptr && *next.guard != reinterpret_cast<std::uintptr_t>(next.guard)) {
    base::fail(91, "Stack " + std::to_string(next.number) + " overrun");
  }
  next.state = running;
  s.current = found;
  if (found != cur) switchTo(cur, found);
}

void wait(int& slot) {
  Task& me = task(s.current);
  if (me.next == s.current) base::fail(92, "Cannot wait with only one task running");
  if (slot != noTask && slot != s.current) {
    base::fail(92, "Cannot wait where task " + std::to_string(slot) + " already waits");
  }
  slot = s.current;
  s.waitPending = true;
  yield();
}

void wake(int& slot) {
  if (slot != noTask) {
    task(slot).state = ready;
    slot = noTask;
  }
  yield();
}

void startDeadline(uint32_t& deadline) { deadline += ticksNow(); }

bool deadlinePassed(uint32_t deadline) {
  return static_cast<int32_t>(ticksNow() - deadline) >= 0;
}

void initMailbox(Mailbox& mailbox) { mailbox = Mailbox{}; }

void send(Mailbox& mailbox, Message* message) {
  // A loop rather than one wait: a third task may have filled the box again between the wake
  // and this task's turn.
  while (mailbox.count >= 8) wait(mailbox.senderWaiting);
  ++mailbox.count;
  mailbox.slots[static_cast<std::size_t>(mailbox.putIndex)] = message;
  mailbox.putIndex = static_cast<int16_t>(mailbox.putIndex == 8 ? 1 : mailbox.putIndex + 1);
  if (mailbox.receiverWaiting != noTask) wake(mailbox.receiverWaiting);
}

Message* receive(Mailbox& mailbox) {
  while (mailbox.count <= 0) wait(mailbox.receiverWaiting);
  --mailbox.count;
  Message* message = mailbox.slots[static_cast<std::size_t>(mailbox.getIndex)];
  mailbox.slots[static_cast<std::size_t>(mailbox.getIndex)] = nullptr;
  mailbox.getIndex = static_cast<int16_t>(mailbox.getIndex == 8 ? 1 : mailbox.getIndex + 1);
  if (mailbox.senderWaiting != noTask) wake(mailbox.senderWaiting);
  return message;
}

int registerPort(int port, Mailbox& mailbox) {
  if (port < 0) port = ++s.lastPort;
  if (port >= portCount) base::fail(93, "Port table full");
  initMailbox(mailbox);
  s.ports[static_cast<std::size_t>(port)] = &mailbox;
  return port;
}

void route(Message* message) {
  int port = message->destination >> 8;
  if (port == 0) port = message->destination & 0xFF;
  if (port >= portCount || s.ports[static_cast<std::size_t>(port)] == nullptr) {
    base::fail(93, "No mailbox on port " + std::to_string(port));
  }
  send(*s.ports[static_cast<std::size_t>(port)], message);
}

void reply(Message* message) {
  uint16_t d = message->destination;
  message->destination = message->source;
  message->source = d;
  route(message);
}

std::uintptr_t stackLow(int number) {
  return reinterpret_cast<std::uintptr_t>(task(number).stack.low);
}

}  // namespace tasks
