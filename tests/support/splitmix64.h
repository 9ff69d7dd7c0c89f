// SplitMix64, the tests' one pseudo-random generator: a fixed seed gives the
// same cases on every machine and every run, so a failure can be repeated.
#pragma once

#include <cstdint>

namespace test_random {

// The next 64 bits of the sequence that `state` is at; advances it.
inline std::uint64_t splitmix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace test_random
