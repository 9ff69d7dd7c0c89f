#include "driver/clock.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

constexpr long hundredths_per_day = 8640000;

// The system's own reading of the clock that gettime reads, as hundredths
// into the UTC day. The reference must be that same clock: under qemu-user
// std::time() can lag the real-time clock by milliseconds, so a second read
// from it just after gettime may still be the one before.
long system_hundredths_of_day()
{
#if defined(_WIN32)
    FILETIME now{};
    GetSystemTimeAsFileTime(&now); // 100 ns steps since 1601, a whole number of days before 1970
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return static_cast<long>(ticks / 100000 % hundredths_per_day);
#else
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long>(now.tv_sec % 86400 * 100 + now.tv_nsec / 10000000);
#endif
}

long hundredths_of_day(const dos::time& t)
{
    return ((t.ti_hour * 60L + t.ti_min) * 60L + t.ti_sec) * 100L + t.ti_hund;
}

// Reads the clock between two system readings and checks every field for
// range, and the whole reading, hundredths included, for lying between the
// two (allowing for midnight between them).
void expect_between_system_readings()
{
    const long before = system_hundredths_of_day();
    dos::time now{};
    dos::gettime(&now);
    const long after = system_hundredths_of_day();

    EXPECT_LE(now.ti_hour, 23);
    EXPECT_LE(now.ti_min, 59);
    EXPECT_LE(now.ti_sec, 59);
    EXPECT_LE(now.ti_hund, 99);
    const long read = hundredths_of_day(now);
    const long since_before = (read - before + hundredths_per_day) % hundredths_per_day;
    const long window = (after - before + hundredths_per_day) % hundredths_per_day;
    EXPECT_LE(since_before, window) << read << " hundredths into the day, the system says " << before
                                    << " to " << after;
}

// Sets the process's time zone to a POSIX rule, or (null) leaves it with
// none.
void set_zone(const char* rule)
{
#if defined(_WIN32)
    _putenv_s("TZ", rule != nullptr ? rule : "");
    _tzset();
#else
    if (rule != nullptr)
        setenv("TZ", rule, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

// The clock reads the time of day in UTC, so that no zone and no
// daylight-saving change can bend a run: its reading agrees with the
// system's UTC clock to the hundredth, in zones ahead of UTC and behind it,
// with and without daylight saving in effect. The rules need no zone data.
TEST(Clock, ReadsTheTimeOfDayInUtcWhateverTheZone)
{
    const char* const zones[] = {
        "UTC0",
        "XST-9",                        // 9 hours ahead
        "YST+5YDT,M3.2.0,M11.1.0",      // 5 behind, 4 in a northern summer
        "ZST-9:30ZDT,M10.1.0,M4.1.0/3", // 9:30 ahead, 10:30 in a southern summer
        "WST+11:45",                    // 11:45 behind
    };
    const char* const started = std::getenv("TZ");
    const std::string saved = started != nullptr ? started : "";
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        set_zone(zone);
        expect_between_system_readings();
    }
    set_zone(started != nullptr ? saved.c_str() : nullptr);
}

// Readings spread over more than a tenth of a second cover hundredths
// beyond the first ten, so a clock that gave tenths, or any other step, in
// the hundredths field cannot agree with the system in all of them.
TEST(Clock, GivesHundredthsOfASecond)
{
    for (int reading = 0; reading < 30; ++reading) {
        SCOPED_TRACE(reading);
        expect_between_system_readings();
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
}

} // namespace
