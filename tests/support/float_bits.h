// Floats seen as their bit patterns, for tests that compare bit for bit.
#pragma once

#include <cstdint>

#include "port/bit.h"

namespace float_bits {

inline std::uint32_t bits(float f)
{
    return port::bit_cast<std::uint32_t>(f);
}

inline float from_bits(std::uint32_t u)
{
    return port::bit_cast<float>(u);
}

} // namespace float_bits
