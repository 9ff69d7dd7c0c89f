// Whetstone: 300 passes over the single-precision Whetstone modules at loop
// scale 10, with the unit's own sine, cosine, arc tangent, square root,
// exponential and logarithm.
#pragma once

#include <cstdint>

// The number of passes in one run, and the work of one pass at loop scale 10
// in thousands of Whetstone instructions: together the work that the KWips
// rate counts.
inline constexpr std::int16_t whetstone_passes = 300;
inline constexpr std::int32_t whetstone_kwi_per_pass = 1000;

// One whole benchmark run.
void Whetstone();
