#include "driver/timing.h"

#include <limits>

// The rate is divided with a 64-bit significand, which long double is here.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the rate division needs long double with a 64-bit significand (x87 extended)");

namespace {

// 30000000.0 as a float (bits 0x4BE4E1C0), exact: 100 hundredths per second
// times the work of one run (300000 Dhrystone passes, or 300 Whetstone passes
// of 1000 thousand Whetstone instructions).
constexpr float rate_numerator = 0x1.c9c38p+24f;

// Hundredths of a second in one day: the correction for a run that passes
// midnight.
constexpr std::int32_t hundredths_per_day = 8640000;

} // namespace

std::uint32_t elapsed_hundredths(const dos::time& start, const dos::time& end)
{
    const std::int32_t d_hour = std::int32_t{end.ti_hour} - start.ti_hour;
    const std::int32_t d_min = std::int32_t{end.ti_min} - start.ti_min;
    const std::int32_t d_sec = std::int32_t{end.ti_sec} - start.ti_sec;
    const std::int32_t d_hund = std::int32_t{end.ti_hund} - start.ti_hund;
    std::int32_t d = d_hour * 360000 + d_min * 6000 + d_sec * 100 + d_hund;
    if (d < 0)
        d += hundredths_per_day;
    return static_cast<std::uint32_t>(d);
}

std::int32_t rate(std::uint32_t count)
{
    const long double quotient = static_cast<long double>(rate_numerator) /
                                 static_cast<long double>(std::uint64_t{count});
    return static_cast<std::int32_t>(quotient);
}
