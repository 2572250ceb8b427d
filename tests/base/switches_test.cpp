/*
 * Checks how a command line is split into switches and numbered arguments. The text comes from the
 * call itself or, when that is empty, from the program arguments stored before it. Switch words
 * are taken out first and their characters collected in upper case; the remaining words fill a
 * table with the program name at entry 0. The parsed state is shared by all the query functions,
 * so initSwitches comes before parsing and resetSwitches ends a test.
 */
#include "base/switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Entry 0, then arguments 1 to argCount.
Args parsedArgs() {
  Args out{base::getArg(0)};
  for (int i = 1; i <= base::argCount(); ++i) out.push_back(base::getArg(i));
  return out;
}

TEST(Switches, ProgramCommandLine) {
  base::initSwitches();
  const char* argv[] = {"/bin/qlread", "a.txt", "-s", "b.txt"};
  base::setProgramArguments(4, argv);
  // The empty text selects the arguments stored one line above, so that call has to come first.
  base::parseCommandLine("");
  EXPECT_EQ(base::switchLetters(), "S");
  EXPECT_TRUE(base::hasSwitch('s'));
  EXPECT_TRUE(base::hasSwitch('S'));
  EXPECT_FALSE(base::hasSwitch('V'));
  EXPECT_EQ(base::argCount(), 2);
  EXPECT_EQ(parsedArgs(), (Args{"/bin/qlread", "a.txt", "b.txt"}));
  // Asking beyond the two arguments, beyond the table or below 0 gives an empty text, not an
  // error.
  EXPECT_EQ(base::getArg(3), "");
  EXPECT_EQ(base::getArg(17), "");
  EXPECT_EQ(base::getArg(-1), "");
  base::resetSwitches();
}

TEST(Switches, GivenTexts) {
  // A comma separates arguments as a blank does, and quotes keep a phrase together but stay in the
  // text. A minus followed by a number is dropped and adds no switch. Of the seventeen letters in
  // the longest switch word only sixteen are kept.
  struct Case {
    const char* text;
    const char* switches;
    Args args;  // entry 0 first
  } cases[] = {
      {"p x-y", "", {"p", "x-y"}},
      {"p \"a b\" c", "", {"p", "\"a b\"", "c"}},
      {"p a,b", "", {"p", "a", "b"}},
      {"p a, b", "", {"p", "a", "b"}},
      {"p a -25 b", "", {"p", "a", "b"}},
      {"p -qs a", "QS", {"p", "a"}},
      {"p -V -c", "VC", {"p"}},
      {"p -x\"a b\" c", "X\"A B\"", {"p", "c"}},  // every character of a switch word counts
      {"p -s,a", "S", {"p", "", "a"}},           // the comma stays and starts an empty argument
      {"-s a", "", {"-s", "a"}},                 // no blank before the minus: not a switch
      {"  p   a  ", "", {"p", "a"}},
      {"p -abcdefghijklmnopq", "ABCDEFGHIJKLMNOP", {"p"}},
      {"p -", "", {"p"}},
      {"", "", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears what the case before left and any stored program arguments, so the empty text in the
    // last case really has nothing to parse.
    base::initSwitches();
    base::parseCommandLine(c.text);
    EXPECT_EQ(base::switchLetters(), c.switches);
    EXPECT_EQ(parsedArgs(), c.args);
  }
  base::resetSwitches();
}

// Gives the text as it was written from the numbered argument on, so quotes and commas survive
// that splitting would use up. Switches are taken out before arguments are counted: base is number
// 1 even with a switch in front of it.
TEST(Switches, TheRestOfTheLineFromAnArgument) {
  struct Case {
    const char* text;
    int n;
    const char* rest;
  } cases[] = {
      {"p base apple OR pear", 2, "apple OR pear"},
      {"p base  \"red apple\" OR pear,plum -c", 2, "\"red apple\" OR pear,plum"},  // switches out
      {"p -c base apple", 1, "base apple"},
      {"p base", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    base::initSwitches();
    base::parseCommandLine(c.text);
    EXPECT_EQ(base::restOfLine(c.n), c.rest);
  }
  base::resetSwitches();
}

TEST(Switches, LimitsOfTheTable) {
  base::initSwitches();
  std::string text = "p";
  for (int i = 1; i <= 20; ++i) text += " " + std::to_string(i);
  base::parseCommandLine(text);
  // Arguments 17 to 20 are dropped without an error.
  EXPECT_EQ(base::argCount(), 16);
  EXPECT_EQ(base::getArg(16), "16");

  // The command text is cut to 128 characters before the switches are taken out.
  base::parseCommandLine("p " + std::string(122, 'x') + " -s -t");
  // The text is 2 + 122 + 3 + 3 = 130 characters long. The cut at 128 removes the last minus and
  // its letter, so only the first switch is left.
  EXPECT_EQ(base::switchLetters(), "S");
  EXPECT_EQ(base::getArg(1), std::string(122, 'x'));
  EXPECT_TRUE(base::commandLineCut());
  // Exactly 128 characters, the longest text that is not cut.
  base::parseCommandLine("p " + std::string(126, 'x'));
  EXPECT_FALSE(base::commandLineCut());

  const char* argv[] = {"prog", "-25", "name"};
  base::setProgramArguments(3, argv);
  base::parseCommandLine("");
  EXPECT_EQ(base::argCount(), 1);
  EXPECT_EQ(base::getArg(1), "name");
  base::resetSwitches();
}

}  // namespace
