// The time-of-day clock the driver times its runs with: a record of four
// 8-bit fields and gettime() to fill it. Nothing else in the program reads a
// clock.
#pragma once

#include <cstdint>

namespace dos {

// Field order as the time-of-day service hands it over: two 16-bit words,
// minutes and hours in the first, hundredths and seconds in the second.
struct time {
    std::uint8_t ti_min;  // 0 to 59
    std::uint8_t ti_hour; // 0 to 23
    std::uint8_t ti_hund; // 0 to 99
    std::uint8_t ti_sec;  // 0 to 59
};

// Fills all four fields with the current time of day.
void gettime(time* t);

} // namespace dos
