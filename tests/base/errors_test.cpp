/*
 * Drives the fatal error path in death-test children, because that path ends the process, and
 * compares the exit status and the printed report. The heap cases end on the same path when an
 * allocation or a release is refused. Error handling is initialised before anything can fail, in
 * the child or in the parent it is forked from.
 */
#include "base/errors.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The report goes to standard output; death tests match standard error, so the child
// points one at the other before it dies.
void toStderr() { dup2(2, 1); }

// An exit status keeps eight bits, so code 315 arrives as 315 - 256 = 59.
TEST(ErrorsDeath, ReportAndStatusAreTheCodesLowByte) {
  EXPECT_EXIT(
      {
        toStderr();
        base::initErrors();
        base::fail(315, "Frame not open");
      },
      testing::ExitedWithCode(59), "^\nQuillon Error: Frame not open\n$");
}

// The report shows the full code 402, while the status is cut to 146.
TEST(ErrorsDeath, EmptyMessageReportsTheCode) {
  EXPECT_EXIT(
      {
        toStderr();
        base::initErrors();
        base::raiseError(402);
      },
      testing::ExitedWithCode(402 & 0xFF), "Quillon Error: 402\n");
}

void firstHandler() { fputs("first\n", stdout); }
void secondHandler() { fputs("second\n", stdout); }

// The pattern spans handler output and report, so it fixes their order as well as their text.
TEST(ErrorsDeath, ExitHandlersRunNewestFirstBeforeTheReport) {
  EXPECT_EXIT(
      {
        toStderr();
        base::initErrors();
        base::addExitHandler(firstHandler);
        base::addExitHandler(secondHandler);
        base::fail(121, "Not enough heap space");
      },
      testing::ExitedWithCode(121), "second\nfirst\n\nQuillon Error: Not enough heap space\n");
}

TEST(ErrorsDeath, NormalExitPrintsNothing) {
  EXPECT_EXIT(
      {
        toStderr();
        base::initErrors();
        base::exitProgram(0);
      },
      testing::ExitedWithCode(0), "^$");
}

// Budgets 102 and 101 are the two sides of the limit: 102 is larger than the 101 needed, 101 is
// merely equal and is refused.
TEST(Heap, LargestFreeBlockMustBeStrictlyLarger) {
  base::initErrors();
  base::setHeapBudget(102);
  void* p = base::allocate(100);  // needs a free block larger than 101
  ASSERT_NE(p, nullptr);
  base::release(p, 100);
  EXPECT_EQ(base::heapInUse(), 0u);
  base::setHeapBudget(101);
  EXPECT_EXIT(
      {
        toStderr();
        base::allocate(100);
      },
      testing::ExitedWithCode(121), "Not enough heap space");
  base::resetErrors();
}

// The damage is done in a child process, so the second case starts from an intact heap.
TEST(Heap, OverrunAndDoubleReleaseAreCaught) {
  base::initErrors();
  EXPECT_EXIT(
      {
        toStderr();
        auto* p = static_cast<char*>(base::allocate(8));
        p[8] = 'x';  // one past the caller's bytes: the guard
        base::release(p, 8);
      },
      testing::ExitedWithCode(122), "Heap corrupted");
  EXPECT_EXIT(
      {
        toStderr();
        void* p = base::allocate(8);
        base::release(p, 8);
        base::release(p, 8);
      },
      testing::ExitedWithCode(122), "Heap corrupted");
  base::resetErrors();
}

// A negative width gives that many hex digits and keeps the low ones, so 0x12345 at -4 is "2345".
// Width 0 gives a truth word. A positive width pads on the left but does not cut: 123456 at width
// 2 stays whole.
TEST(ValueText, Widths) {
  struct Case {
    int32_t value, width;
    const char* text;
  } cases[] = {
      {10, -4, "000A"}, {3, 0, "TRUE"},    {4, 0, "FALSE"},  {-7, 1, "-7"},
      {42, 5, "   42"}, {0x12345, -4, "2345"}, {-1, -8, "FFFFFFFF"}, {123456, 2, "123456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base::valueText(c.value, c.width), c.text);
  }
}

}  // namespace
