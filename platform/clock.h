// The clock services the PC gave through DOS and the BIOS timer, on POSIX clocks: the local
// date and time, a monotonic millisecond count, the BIOS tick count since midnight (about 18.2
// ticks a second) and a sleep.
#pragma once

#include <cstdint>

namespace platform {

// A local calendar date and time of day.
struct DateTime {
  int year = 0;    // full year, e.g. 2026
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int second = 0;  // 0 to 59
};

// The local date and time now.
DateTime localNow();

// Milliseconds from an arbitrary fixed point; never goes backwards.
int64_t monotonicMillis();

// Timer ticks since local midnight at 1193182 / 65536 (about 18.2) ticks a second, as the PC
// timer counted them.
uint32_t biosTicks();

// Sleeps for ms milliseconds (0 or less returns at once).
void sleepMillis(int ms);

}  // namespace platform
