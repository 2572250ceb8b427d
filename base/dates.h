// Dates and times: the one text form of dates (MM/DD/YYYY) and times (HH:MM:SS) the system
// uses everywhere, and the current date, time and timer tick count from the platform clock.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// Nothing to set up; kept so that start-up initialises every module in its order.
void initDates();

// MM/DD/YYYY: month and day as two digits with a leading zero, the year right-aligned in
// four characters (991 gives " 991").
std::string dateText(int year, int month, int day);
// HH:MM:SS, each part two digits with a leading zero.
std::string timeText(int hour, int minute, int second);
// Today's local date as dateText gives it (10 characters).
std::string currentDate();
// The local time now as timeText gives it (8 characters).
std::string currentTime();
// Timer ticks since local midnight, about 18.2 a second.
uint32_t clockTicks();

}  // namespace base
