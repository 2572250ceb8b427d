// qlread asleep while it waits for the user: in the command loop, in a message box and in a
// menu it sleeps in one wait instead of looking at the terminal every millisecond, and a key
// still wakes it. (The resize tests of screen_test show that a resize does too.)
#include <fstream>
#include <string>

#include "tests/reader/qlread_fixture.h"

namespace {

// How many times the process has been given the processor so far (voluntary and involuntary
// context switches): a process that sleeps in one wait is woken only by what it waits for.
long switches(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line))
    if (line.find("ctxt_switches:") != std::string::npos) total += std::atol(line.c_str() + line.find(':') + 1);
  return total;
}

class Idle : public readertest::Qlread {};

TEST_F(Idle, WaitsSleepUntilSomethingHappens) {
  ASSERT_TRUE(startOn("#O Test\n#F Start\n\nStart text.\n", "Start text."));
  struct Case {
    const char* open;   // the key that opens the wait, empty for the command loop's own
    const char* shows;  // what it shows while it waits
    const char* close;  // the key that ends it
  } cases[] = {{"", "Start text.", ""}, {"M-F5", " ok ", "Enter"}, {"F2", "Options", "Esc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    if (c.open[0] != '\0') key(c.open);
    ASSERT_TRUE(shows(c.shows)) << harness::screenText(t);
    harness::waitQuiet(t, 200);
    long before = switches(t.pid);
    harness::pump(t, 1500);
    // The reader's clock wakes the command loop about once a second; a wait that looked at
    // the terminal every millisecond was woken about 1,500 times.
    EXPECT_LT(switches(t.pid) - before, 20);
    if (c.close[0] != '\0') {
      key(c.close);
      ASSERT_TRUE(harness::waitForTextGone(t, c.shows)) << harness::screenText(t);
    }
  }
  // And a key still wakes it.
  key("M-F5");
  EXPECT_TRUE(shows(" ok ")) << harness::screenText(t);
}

}  // namespace
