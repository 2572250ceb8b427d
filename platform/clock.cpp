// Clock services on POSIX clock_gettime and localtime_r.
#include "platform/clock.h"

#include <ctime>
#include <time.h>

namespace platform {
namespace {

struct ClockState {
  std::time_t second = -1;   // the second of the real-time clock last turned into local time
  int64_t secondOfDay = 0;   // its second of the local day
};

ClockState cs;

}  // namespace

DateTime localNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t monotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t biosTicks() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The local time of day is worked out once a second: the input waits ask for the ticks
  // several times a key, and the time zone's rules take longer than the rest.
  if (ts.tv_sec != cs.second) {
    std::time_t now = ts.tv_sec;
    std::tm tm{};
    localtime_r(&now, &tm);
    cs.second = ts.tv_sec;
    cs.secondOfDay = static_cast<int64_t>(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec;
  }
  int64_t msSinceMidnight = cs.secondOfDay * 1000 + ts.tv_nsec / 1000000;
  // 1193182 / 65536 ticks per second.
  return static_cast<uint32_t>(msSinceMidnight * 1193182 / 65536 / 1000);
}

void sleepMillis(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
