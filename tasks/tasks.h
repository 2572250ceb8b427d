// Cooperative tasks, mailboxes and ports.
//
// Tasks run one at a time and switch only inside yield (directly, or through wait, wake, send
// and receive); nothing is pre-empted, so the module's state needs no locking. Each created
// task has a private native stack with an unmapped page below it; the task records form a
// ring in which a new task is inserted directly after the task that creates it, and the
// scheduler walks the ring from the task after the current one to the first ready task.
//
// Messages travel by reference: a mailbox holds pointers to records owned by their senders,
// whose first two words are the routing words (Message). A client sends a request with reply
// (its own port in destination before the exchange) and takes the answer with receive on its
// own mailbox; the server receives, fills in the same record and replies.
//
// Fatal errors: 91 "Stack N overrun" (the guard word of task N was overwritten, found when N
// is next resumed), 92 "Cannot wait with only one task running", and 92 as well when every
// task would be waiting ("Cannot wait with every task waiting") or when a second task waits on
// a mailbox slot that another task already waits on; 93 for a message routed to a port that has
// no mailbox, a port number out of range, or a task whose entry returns.
#pragma once

#include <array>
#include <cstdint>

namespace tasks {

// Predefined ports; numbers given out on demand start at firstFreePort. 1, 2, 4 and 6 are
// reserved.
inline constexpr int serverPort = 0;     // the textbase server
inline constexpr int evaluatorPort = 3;  // the find evaluator
inline constexpr int readerPort = 5;     // the main task's answer port
inline constexpr int firstFreePort = 7;
inline constexpr int portCount = 64;     // size of the port table (ports 0 to 63)

// Task states.
inline constexpr uint8_t ready = 0;
inline constexpr uint8_t waiting = 1;
inline constexpr uint8_t running = 2;

// No task recorded in a wait slot.
inline constexpr int noTask = -1;

// The head of every message: the protocol record of a server starts with one of these.
struct Message {
  uint16_t destination = 0;  // the port the message goes to (high byte if not 0, else low byte)
  uint16_t source = 0;       // the port that answers go to
};

// A bounded queue of 8 message references with room for one waiting sender and one waiting
// receiver. Slots are numbered 1 to 8 as the indexes are; slots[0] is unused.
struct Mailbox {
  int16_t count = 0;               // messages held, 0 to 8
  int16_t putIndex = 1;            // slot the next message goes to, 1 to 8
  int16_t getIndex = 1;            // slot the next message comes from, 1 to 8
  int receiverWaiting = noTask;    // number of the task waiting to receive, or noTask
  int senderWaiting = noTask;      // number of the task waiting to send, or noTask
  std::array<Message*, 9> slots{};  // slots 1 to 8
};

// What a created task runs; it must never return (a return is fatal error 93).
using TaskEntry = void (*)();

// Makes the calling code the main task (number 0, running, no guard, a ring of one) and
// clears the port table. Called once at start-up, from the program's own stack.
void initTasks();

// Back to the state before initTasks: every task record and stack is dropped (the tasks are
// simply never resumed). Only the main task may call it (93 otherwise); tests call it
// between cases.
void resetTasks();

// Creates a task with a stack of at least 2 * words bytes (never less than 256 KiB natively,
// 1 MiB under AddressSanitizer) and runs entry on it at once, with newTask() true; the
// creating task is filed as ready and returns from createTask when the scheduler next comes
// back to it, with newTask() false.
void createTask(int words, TaskEntry entry);

// True right after a task has been created and is running for the first time; every switch
// clears it.
bool newTask();

// The running task's number: 0 for the main task, then 1, 2, ... in order of creation.
int currentTask();

// Number of task records, the main task included.
int taskTotal();

// The state (ready, waiting, running) of task number, which must exist.
uint8_t taskState(int number);

// True when a task other than the running one is ready: yielding would let it run. When it is
// false every other task waits, so the running task may sleep until something comes from
// outside.
bool othersReady();

// Lets the other ready tasks run; returns when the scheduler comes back to this task.
void yield();

// Records the current task in slot and suspends it until wake(slot) makes it ready.
void wait(int& slot);

// Makes the task recorded in slot ready, empties the slot and yields. An empty slot only
// yields.
void wake(int& slot);

// Turns a number of clock ticks (about 18.2 a second) into an absolute deadline.
void startDeadline(uint32_t& deadline);
// True when the tick count now is at or after the deadline.
bool deadlinePassed(uint32_t deadline);

// Empty, both indexes 1, nobody waiting.
void initMailbox(Mailbox& mailbox);
// Puts message into mailbox, first waiting while it holds 8; wakes a waiting receiver.
void send(Mailbox& mailbox, Message* message);
// Takes the oldest message, first waiting while the mailbox is empty; wakes a waiting sender.
Message* receive(Mailbox& mailbox);

// Initialises mailbox and names it by port (0 to portCount - 1); a negative port asks for the
// next number from 7 up. Returns the port number.
int registerPort(int port, Mailbox& mailbox);

// Sends message to the mailbox of the port its destination word names.
void route(Message* message);
// Exchanges destination and source, then routes the message.
void reply(Message* message);

// Lowest usable address of a created task's stack, where the guard word of the task created
// after it lies (diagnostics and tests; 0 for the main task).
std::uintptr_t stackLow(int number);

}  // namespace tasks
