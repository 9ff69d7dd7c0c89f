#include "driver/clock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#endif

namespace dos {

#if defined(_WIN32)

// Windows' own time of day in UTC, to the millisecond: no time zone and no
// daylight-saving change can make a run look shorter or longer than it was.
void gettime(time* t)
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    t->ti_hour = static_cast<std::uint8_t>(now.wHour);
    t->ti_min = static_cast<std::uint8_t>(now.wMinute);
    t->ti_sec = static_cast<std::uint8_t>(now.wSecond);
    t->ti_hund = static_cast<std::uint8_t>(now.wMilliseconds / 10);
}

#else

// The system's real-time clock, read as the time of day in UTC. Splitting the
// seconds ourselves needs no time-zone data, so every reading, the first one
// included, costs the same (a clock_gettime call) and no daylight-saving
// change can make a run look shorter or longer than it was.
void gettime(time* t)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto of_day = static_cast<long>(now.tv_sec % 86400);
    t->ti_hour = static_cast<std::uint8_t>(of_day / 3600);
    t->ti_min = static_cast<std::uint8_t>(of_day / 60 % 60);
    t->ti_sec = static_cast<std::uint8_t>(of_day % 60);
    t->ti_hund = static_cast<std::uint8_t>(now.tv_nsec / 10000000);
}

#endif

} // namespace dos
