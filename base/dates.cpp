// Dates and times. No state of its own: the clock is the platform's.
#include "base/dates.h"

#include "base/errors.h"
#include "platform/clock.h"

namespace base {
namespace {

// Two digits with a leading zero; larger or negative values are written in full.
std::string twoDigits(int v) {
  std::string t = std::to_string(v);
  if (v >= 0 && t.size() < 2) t.insert(0, 1, '0');
  return t;
}

}  // namespace

void initDates() {}

std::string dateText(int year, int month, int day) {
  return twoDigits(month) + "/" + twoDigits(day) + "/" + valueText(year, 4);
}

std::string timeText(int hour, int minute, int second) {
  return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

std::string currentDate() {
  const platform::DateTime now = platform::localNow();
  return dateText(now.year, now.month, now.day);
}

std::string currentTime() {
  const platform::DateTime now = platform::localNow();
  return timeText(now.hour, now.minute, now.second);
}

uint32_t clockTicks() { return platform::biosTicks(); }

}  // namespace base
