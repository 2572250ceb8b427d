#include "tasks/tasks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/modules.h"
#include "tasks/modules.h"

namespace {

// What the test tasks did, in order.
std::string trace;
tasks::Mailbox box;
tasks::Mailbox answers;
int parked = tasks::noTask;
bool sawNewTask = false;

void toStderr() { dup2(2, 1); }

constexpr base::ModuleSet taskModules[] = {{base::modules, base::modErrors}, {tasks::modules, tasks::modTasks}};

class Tasks : public testing::Test {
 protected:
  void SetUp() override {
    base::startModules(taskModules);
    trace.clear();
    parked = tasks::noTask;
    sawNewTask = false;
  }
  void TearDown() override { base::stopModules(taskModules); }
};

// Yields for ever, writing its number each time it runs.
void chatty() {
  sawNewTask = tasks::newTask();
  for (;;) {
    trace += std::to_string(tasks::currentTask());
    tasks::yield();
  }
}

TEST_F(Tasks, NewTaskRunsFirstAndIsInsertedAfterItsCreator) {
  tasks::createTask(1500, chatty);  // 1
  EXPECT_TRUE(sawNewTask);
  EXPECT_FALSE(tasks::newTask());
  tasks::createTask(1500, chatty);  // 2, inserted after the main task: ring 0, 2, 1
  EXPECT_EQ(trace, "121");  // task 2 yields to task 1, the next in the ring, then to us
  trace.clear();
  tasks::yield();
  tasks::yield();
  EXPECT_EQ(trace, "2121");
  EXPECT_EQ(tasks::currentTask(), 0);
  EXPECT_EQ(tasks::taskState(0), tasks::running);
  EXPECT_EQ(tasks::taskState(1), tasks::ready);
}

TEST_F(Tasks, YieldAloneReturnsAtOnce) {
  tasks::yield();
  EXPECT_EQ(tasks::currentTask(), 0);
}

// Receives messages one at a time, noting each, until it is left waiting.
void slowReceiver() {
  for (;;) {
    tasks::Message* m = tasks::receive(box);
    trace += std::to_string(m->source) + ",";
  }
}

TEST_F(Tasks, FullMailboxSuspendsTheSenderAndIndexesWrap) {
  tasks::initMailbox(box);
  std::vector<tasks::Message> msgs(20);
  // Nobody receives yet: the ninth send would wait, so fill with 8 and check the indexes.
  for (int i = 0; i < 8; ++i) tasks::send(box, &msgs[i]);
  EXPECT_EQ(box.count, 8);
  EXPECT_EQ(box.putIndex, 1);
  tasks::createTask(1500, slowReceiver);  // takes all 8, then waits
  EXPECT_EQ(box.count, 0);
  EXPECT_EQ(box.getIndex, 1);
  EXPECT_EQ(box.receiverWaiting, 1);
  for (int i = 0; i < 20; ++i) msgs[i].source = static_cast<uint16_t>(i);
  for (int i = 0; i < 11; ++i) tasks::send(box, &msgs[i]);  // each send wakes the receiver
  EXPECT_EQ(box.count, 0);
  EXPECT_EQ(box.getIndex, 4);  // 19 messages through: 8 then wrapped
  EXPECT_EQ(trace, "0,0,0,0,0,0,0,0,0,1,2,3,4,5,6,7,8,9,10,");
}

// The reader's input wait sleeps only when no other task is ready: a server waiting for a
// request is not, one that yields is.
TEST_F(Tasks, OthersReadyUntilEveryOtherTaskWaits) {
  EXPECT_FALSE(tasks::othersReady());
  tasks::initMailbox(box);
  tasks::createTask(1500, slowReceiver);
  EXPECT_FALSE(tasks::othersReady()) << "the receiver waits for a message";
  tasks::Message m;
  tasks::send(box, &m);  // it runs, takes the message and waits again
  EXPECT_EQ(trace, "0,");
  EXPECT_FALSE(tasks::othersReady());
  tasks::createTask(1500, chatty);
  EXPECT_TRUE(tasks::othersReady()) << "a task that only yields is always ready";
}

// A receiver that takes one message only when told to, so that the sender fills the box.
void gatedReceiver() {
  for (;;) {
    tasks::wait(parked);
    tasks::Message* m = tasks::receive(box);
    trace += std::to_string(m->source) + ",";
  }
}
// Sends 10 messages into box, noting each send that returned.
void eagerSender() {
  static tasks::Message msgs[10];
  for (int i = 0; i < 10; ++i) {
    msgs[i].source = static_cast<uint16_t>(i);
    tasks::send(box, &msgs[i]);
    trace += "s" + std::to_string(i) + ",";
  }
  for (;;) tasks::wait(parked);
}

TEST_F(Tasks, NinthSendWaitsUntilAReceiveTakesOne) {
  tasks::initMailbox(box);
  tasks::createTask(1500, gatedReceiver);  // 1: waits in parked
  int gate = parked;
  parked = tasks::noTask;
  tasks::createTask(1500, eagerSender);  // 2: sends 8, then waits as sender
  EXPECT_EQ(box.count, 8);
  EXPECT_EQ(box.senderWaiting, 2);
  EXPECT_EQ(trace, "s0,s1,s2,s3,s4,s5,s6,s7,");
  trace.clear();
  parked = gate;
  tasks::wake(parked);  // the receiver takes message 0 and wakes the sender
  EXPECT_EQ(box.count, 7);
  tasks::yield();  // the sender puts message 8 and waits again on the tenth
  EXPECT_EQ(trace, "s8,0,");
  EXPECT_EQ(box.count, 8);
  EXPECT_EQ(box.senderWaiting, 2);
}

TEST_F(Tasks, PortsOnDemandStartAtSeven) {
  tasks::Mailbox a, b;
  EXPECT_EQ(tasks::registerPort(-1, a), 7);
  EXPECT_EQ(tasks::registerPort(-1, b), 8);
  EXPECT_EQ(tasks::registerPort(3, a), 3);
}

TEST_F(Tasks, RouteTakesTheHighByteWhenItIsNotZero) {
  tasks::Mailbox three, five;
  tasks::registerPort(3, three);
  tasks::registerPort(5, five);
  struct Case {
    uint16_t destination;
    tasks::Mailbox* expected;
  } cases[] = {{0x0003, &three}, {0x0503, &five}, {0x0005, &five}, {0x0300, &three}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    tasks::Message m{c.destination, 0};
    tasks::route(&m);
    EXPECT_EQ(c.expected->count, 1);
    EXPECT_EQ(tasks::receive(*c.expected), &m);
  }
}

// A server that adds 1 to the source word of each request it answers (after the exchange that
// is the client's port again, so the answer carries the count in the record's payload).
struct Request {
  tasks::Message head;
  int value = 0;
};
void adder() {
  tasks::registerPort(tasks::serverPort, box);
  for (;;) {
    auto* r = reinterpret_cast<Request*>(tasks::receive(box));
    r->value += 1;
    tasks::reply(&r->head);
  }
}

TEST_F(Tasks, RequestAndAnswerTravelInTheSameRecord) {
  tasks::registerPort(tasks::readerPort, answers);
  tasks::createTask(1500, adder);
  Request r;
  for (int i = 0; i < 1000; ++i) {
    r.head.destination = tasks::readerPort;
    r.head.source = tasks::serverPort;
    tasks::reply(&r.head);
    ASSERT_EQ(tasks::receive(answers), &r.head);
    EXPECT_EQ(r.head.destination, tasks::readerPort);
    EXPECT_EQ(r.head.source, tasks::serverPort);
  }
  EXPECT_EQ(r.value, 1000);
}

// Uses a good part of its private stack, far more than 16-bit stacks ever had.
int deepSum = 0;
void deepUser() {
  volatile char big[128 * 1024];
  std::memset(const_cast<char*>(big), 1, sizeof big);
  int sum = 0;
  for (std::size_t i = 0; i < sizeof big; i += 4096) sum += big[i];
  deepSum = sum;
  for (;;) tasks::wait(parked);
}

TEST_F(Tasks, TaskStacksHoldLargeFrames) {
  tasks::createTask(1500, deepUser);
  EXPECT_EQ(deepSum, 32);
}

// Rounds upwards in its own floating-point state.
int seenRounding = 0;
void roundsUp() {
  std::fesetround(FE_UPWARD);
  for (;;) {
    seenRounding = std::fegetround();
    tasks::yield();
  }
}

TEST_F(Tasks, EachTaskKeepsItsOwnFloatingPointControl) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  tasks::createTask(1500, roundsUp);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  tasks::yield();
  EXPECT_EQ(seenRounding, FE_UPWARD);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST_F(Tasks, DeadlineOfZeroTicksHasPassedAndOneOfSecondsHasNot) {
  uint32_t now = 0;
  tasks::startDeadline(now);
  EXPECT_TRUE(tasks::deadlinePassed(now));
  uint32_t later = 100;
  tasks::startDeadline(later);
  EXPECT_FALSE(tasks::deadlinePassed(later));
}

TEST(TasksDeath, WaitWithOneTaskStops) {
  EXPECT_EXIT(
      {
        toStderr();
        base::startModules(taskModules);
        int slot = tasks::noTask;
        tasks::wait(slot);
      },
      testing::ExitedWithCode(92), "Quillon Error: Cannot wait with only one task running\n");
}

void waitForever() {
  for (;;) tasks::wait(parked);
}

TEST(TasksDeath, EveryTaskWaitingStopsInsteadOfHanging) {
  EXPECT_EXIT(
      {
        toStderr();
        base::startModules(taskModules);
        tasks::createTask(1500, waitForever);
        tasks::Mailbox empty;
        tasks::initMailbox(empty);
        tasks::receive(empty);
      },
      testing::ExitedWithCode(92), "Quillon Error: Cannot wait with every task waiting\n");
}

// Task 1 runs down into the lowest word of its stack, which is task 2's guard.
void overrunner() {
  for (;;) {
    *reinterpret_cast<std::uintptr_t*>(tasks::stackLow(1)) = 0;
    tasks::yield();
  }
}

TEST(TasksDeath, OverrunNamesTheTaskThatOwnsTheGuard) {
  EXPECT_EXIT(
      {
        toStderr();
        base::startModules(taskModules);
        tasks::createTask(1500, overrunner);  // 1
        tasks::createTask(1500, chatty);      // 2: guard at the bottom of task 1's stack
        // Task 2 ran, then task 1 overran into that guard; task 2 is checked on its resume.
        tasks::yield();
      },
      testing::ExitedWithCode(91), "Quillon Error: Stack 2 overrun\n");
}

int recurse(int n) {
  volatile char pad[512];
  pad[0] = static_cast<char>(n);
  return n == 0 ? pad[0] : recurse(n - 1) + pad[0];
}
void runaway() {
  deepSum = recurse(1 << 20);
  for (;;) tasks::wait(parked);
}

TEST(TasksDeath, RunningOffTheStackStopsAtTheGuardPage) {
  EXPECT_DEATH(
      {
        base::startModules(taskModules);
        tasks::createTask(1500, runaway);
      },
      "");
}

void receiveFromBox() {
  for (;;) tasks::receive(box);
}

TEST(TasksDeath, ASecondReceiverOnOneMailboxIsFatal) {
  EXPECT_EXIT(
      {
        toStderr();
        base::startModules(taskModules);
        tasks::initMailbox(box);
        tasks::createTask(1500, receiveFromBox);  // 1 waits to receive
        tasks::createTask(1500, receiveFromBox);  // 2 would overwrite its place
      },
      testing::ExitedWithCode(92), "Quillon Error: Cannot wait where task 1 already waits\n");
}

void returner() {}

TEST(TasksDeath, AnEntryThatReturnsIsFatal) {
  EXPECT_EXIT(
      {
        toStderr();
        base::startModules(taskModules);
        tasks::createTask(1500, returner);
      },
      testing::ExitedWithCode(93), "Quillon Error: Task 1 ended\n");
}

}  // namespace
