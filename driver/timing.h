// How the driver turns two clock readings into a count of hundredths and a
// count into a rate.
#pragma once

#include <cstdint>

#include "driver/clock.h"

// Elapsed hundredths from start to end: the signed sum of the field
// differences, plus one day when the run passed midnight (the sum is then
// negative).
std::uint32_t elapsed_hundredths(const dos::time& start, const dos::time& end);

// 30000000 divided by the count, truncated toward zero. The count must not be
// 0: such a run was shorter than one step of the clock and has no rate.
std::int32_t rate(std::uint32_t count);
