// Pelmora companion: times one Dhrystone run and then one Whetstone run with
// the time-of-day clock and prints a rate for each.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dhrystone/dhrystone.h"
#include "driver/clock.h"
#include "driver/timing.h"
#include "port/port.h"
#include "whetstone/whetstone.h"

namespace {

// The result lines, and the same lines for a run that ended within one step
// of the clock (a count of 0, which has no rate). The rate is a signed 32-bit
// value, printed with the conversion that fits it on this platform.
constexpr char dhrystone_text[] = "Drystone  result for Your computer : %" PRId32 " \n \n";
constexpr char dhrystone_short_text[] = "Drystone  result for Your computer : run too short to time \n \n";
constexpr char whetstone_text[] = "Whetstone result for Your computer (in KWips) : %" PRId32 " \n \n";
constexpr char whetstone_short_text[] =
    "Whetstone result for Your computer (in KWips) : run too short to time \n \n";

void print_result(const char* rate_text, const char* short_text, std::uint32_t count)
{
    if (count == 0)
        std::fputs(short_text, stdout);
    else
        std::printf(rate_text, rate(count));
}

} // namespace

int main()
{
    dos::time starttime;
    dos::time endtime;
    std::uint32_t dr;
    std::uint32_t wr;

    // The float expressions' 64-bit significand, whatever this thread
    // started with.
    port::use_extended_precision();

    std::printf("Pelmora companion...\n");
    std::printf("Please wait...\n");
    // On the screen (or in the pipe) before the first run starts.
    std::fflush(stdout);

    dos::gettime(&starttime);
    drystone();
    dos::gettime(&endtime);
    dr = elapsed_hundredths(starttime, endtime);

    dos::gettime(&starttime);
    Whetstone();
    dos::gettime(&endtime);
    wr = elapsed_hundredths(starttime, endtime);

    print_result(dhrystone_text, dhrystone_short_text, dr);
    print_result(whetstone_text, whetstone_short_text, wr);

    // The error indicator keeps any failed write, the banner's included.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return EXIT_FAILURE;
    return EXIT_SUCCESS;
}
