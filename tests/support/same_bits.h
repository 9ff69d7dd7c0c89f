// A float compared with a bit pattern; a failure shows both words in
// hexadecimal and as numbers.
#pragma once

#include <cstdint>
#include <cstdio>

#include <gtest/gtest.h>

#include "tests/support/float_bits.h"

namespace float_bits {

inline ::testing::AssertionResult same_bits(float actual, std::uint32_t expected)
{
    if (bits(actual) == expected)
        return ::testing::AssertionSuccess();
    char text[80];
    std::snprintf(text, sizeof text, "0x%08X (%.9g), expected 0x%08X (%.9g)", unsigned(bits(actual)),
                  double(actual), unsigned(expected), double(from_bits(expected)));
    return ::testing::AssertionFailure() << text;
}

} // namespace float_bits
