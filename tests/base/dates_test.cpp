/*
 * Checks the fixed-width text forms of dates and times, first from given numbers and then from the
 * running clock, where length, separators and an upper bound are all that can be known.
 */
#include "base/dates.h"

#include <gtest/gtest.h>

namespace {

TEST(Dates, TextForms) {
  EXPECT_EQ(base::dateText(1991, 3, 7), "03/07/1991");
  // Month and day are padded with zeros, but a short year with a blank.
  EXPECT_EQ(base::dateText(991, 12, 31), "12/31/ 991");
  EXPECT_EQ(base::timeText(9, 5, 0), "09:05:00");
  EXPECT_EQ(base::timeText(23, 59, 59), "23:59:59");
}

TEST(Dates, CurrentDateAndTimeHaveTheirForms) {
  const std::string d = base::currentDate();
  const std::string t = base::currentTime();
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(d[2], '/');
  EXPECT_EQ(d[5], '/');
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
  // A day has about 1573040 ticks.
  EXPECT_LT(base::clockTicks(), 1573100u);
}

}  // namespace
