// A stand-in for the time-of-day clock, linked into a test build of the
// program: each reading returns the next time of PELMORA_TEST_CLOCK (a list
// such as "23:59:59.90 00:00:00.40") and writes "clock" on a line of its own
// to standard error, unbuffered, so a test can see where the readings fall
// among the program's own lines. Each reading then waits for one byte or
// the end of standard input (at once from the null device), so that a test
// can hold the program at a reading while it changes the program's
// surroundings.
//
// PELMORA_TEST_STDOUT_BUFFERING (full, line or none) sets standard output's
// buffering before main runs, as a terminal (line) or stdbuf would: the
// same driver then meets every write failure at the write of each line, or
// of each piece, instead of only at a flush.
#include "driver/clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

[[maybe_unused]] const bool buffering_set = [] {
    const char* mode = std::getenv("PELMORA_TEST_STDOUT_BUFFERING");
    if (mode == nullptr)
        return false;
    const int how = std::strcmp(mode, "full") == 0   ? _IOFBF
                    : std::strcmp(mode, "line") == 0 ? _IOLBF
                    : std::strcmp(mode, "none") == 0 ? _IONBF
                                                     : -1;
    if (how == -1 || std::setvbuf(stdout, nullptr, how, BUFSIZ) != 0)
        std::abort();
    return true;
}();

} // namespace

namespace dos {

void gettime(time* t)
{
    static const char* next = std::getenv("PELMORA_TEST_CLOCK");
    int hour = 0, min = 0, sec = 0, hund = 0, used = 0;
    if (next == nullptr || std::sscanf(next, " %d:%d:%d.%d%n", &hour, &min, &sec, &hund, &used) != 4)
        std::abort();
    next += used;
    t->ti_hour = static_cast<std::uint8_t>(hour);
    t->ti_min = static_cast<std::uint8_t>(min);
    t->ti_sec = static_cast<std::uint8_t>(sec);
    t->ti_hund = static_cast<std::uint8_t>(hund);
    const char mark[] = "clock\n";
    if (write(STDERR_FILENO, mark, sizeof mark - 1) < 0)
        std::abort();
    char go;
    if (read(STDIN_FILENO, &go, 1) < 0)
        std::abort();
}

} // namespace dos
