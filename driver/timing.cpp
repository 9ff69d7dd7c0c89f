#include "driver/timing.h"

#include "dhrystone/dhrystone.h"
#include "port/port.h"
#include "whetstone/whetstone.h"

namespace {

// 30000000.0 as a float (bits 0x4BE4E1C0), exact: 100 hundredths per second
// times the work of one run (300000 Dhrystone passes, or 300 Whetstone passes
// of 1000 thousand Whetstone instructions).
constexpr float rate_numerator = 0x1.c9c38p+24f;
static_assert(rate_numerator == 100.0f * dhrystone_passes, "the Dhrystone rate counts one run's passes");
static_assert(rate_numerator == 100.0f * whetstone_passes * whetstone_kwi_per_pass,
              "the KWips rate counts one run's thousands of Whetstone instructions");

// Hundredths of a second in an hour, a minute, a second, and in one day: the
// correction for a run that passes midnight.
constexpr std::int32_t hundredths_per_hour = 360000;
constexpr std::int32_t hundredths_per_minute = 6000;
constexpr std::int32_t hundredths_per_second = 100;
constexpr std::int32_t hundredths_per_day = 24 * hundredths_per_hour;

} // namespace

std::uint32_t elapsed_hundredths(const dos::time& start, const dos::time& end)
{
    const std::int32_t d_hour = std::int32_t{end.ti_hour} - start.ti_hour;
    const std::int32_t d_min = std::int32_t{end.ti_min} - start.ti_min;
    const std::int32_t d_sec = std::int32_t{end.ti_sec} - start.ti_sec;
    const std::int32_t d_hund = std::int32_t{end.ti_hund} - start.ti_hund;
    std::int32_t d = d_hour * hundredths_per_hour + d_min * hundredths_per_minute +
                     d_sec * hundredths_per_second + d_hund;
    if (d < 0)
        d += hundredths_per_day;
    return static_cast<std::uint32_t>(d);
}

// Divided with ext's significand, as the program's float expressions are; a
// count widens exactly, through 64 bits, so it is never read as negative.
std::int32_t rate(std::uint32_t count)
{
    const port::ext quotient = port::ext{rate_numerator} / static_cast<port::ext>(std::uint64_t{count});
    return port::trunc_int32(quotient);
}
