// qlread's command line: everything after the textbase is the find expression of the first
// frame, however the shell split it; a line longer than the command text holds is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/reader/qlread_fixture.h"

namespace {

class Arguments : public readertest::Qlread {};

TEST_F(Arguments, TheRestOfTheLineIsTheFindExpression) {
  build("base",
        "#O Test\n#F Start\n\nThe start frame.\n"
        "#F Apple\n#REF apple\n\nAn apple page.\n"
        "#F Pear\n#REF pear\n\nA pear page.\n"
        "#F Red\n#REF red apple\n\nA red apple page.\n");
  struct Case {
    std::vector<std::string> args;
    const char* counter;  // "1 of 2" when both pages were found
  } cases[] = {
      {{"base", "apple", "OR", "pear"}, "1 of 2"},
      {{"base", "apple OR pear"}, "1 of 2"},
      {{"base", "\"red apple\" OR pear"}, "1 of 2"},
      {{"base", "apple", "BUTNOT", "pear", "-v"}, nullptr},  // a switch is not part of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    run(c.args);
    if (c.counter != nullptr) {
      EXPECT_TRUE(shows(c.counter)) << harness::screenText(t);
    } else {
      EXPECT_TRUE(shows("An apple page.")) << harness::screenText(t);
      EXPECT_FALSE(harness::waitForText(t, " of ", 300));
    }
    harness::stop(t);
  }
}

TEST_F(Arguments, ALineLongerThanTheCommandTextHoldsIsRefused) {
  build("base", "#O Test\n#F Start\n\nThe start frame.\n");
  run({"base", "apple", "OR", std::string(120, 'x')});
  EXPECT_EQ(harness::waitExit(t), 403 & 0xFF);
  EXPECT_NE(harness::screenText(t).find("Quillon Error: Command line longer than 128 characters"), std::string::npos)
      << harness::screenText(t);
}

}  // namespace
