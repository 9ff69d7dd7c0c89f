#include "driver/clock.h"

#include <ctime>

namespace dos {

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

} // namespace dos
