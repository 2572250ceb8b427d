#include "base/modules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every init and reset writes its letter: upper case for init, lower case for reset.
std::string calls;

// Two folders' tables, the second standing on the first.
constexpr base::Module lower[] = {
    {"a", 1u << 0, [] { calls += 'A'; }, [] { calls += 'a'; }},
    {"b", 1u << 1, [] { calls += 'B'; }, nullptr},
    {"c", 1u << 2, nullptr, [] { calls += 'c'; }},
    {"d", 1u << 3, [] { calls += 'D'; }, [] { calls += 'd'; }},
};
constexpr base::Module upper[] = {
    {"e", 1u << 0, [] { calls += 'E'; }, [] { calls += 'e'; }},
    {"f", 1u << 1, [] { calls += 'F'; }, [] { calls += 'f'; }},
};
static_assert(base::distinctBits(lower) && base::distinctBits(upper));

TEST(Modules, StartInTableOrderAndStopBackwardsOverTheMaskOnly) {
  struct Case {
    uint32_t lowerMask, upperMask;
    const char* started;
    const char* stopped;
  } cases[] = {
      {0xF, 0x3, "ABDEF", "fedca"},
      // A subset: the others are neither started nor reset.
      {(1u << 3) | (1u << 0), 1u << 1, "ADF", "fda"},
      {1u << 1, 0, "B", ""},
      {0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    const base::ModuleSet sets[] = {{lower, c.lowerMask}, {upper, c.upperMask}};
    calls.clear();
    base::startModules(sets);
    EXPECT_EQ(calls, c.started);
    calls.clear();
    base::stopModules(sets);
    EXPECT_EQ(calls, c.stopped);
  }
}

}  // namespace
