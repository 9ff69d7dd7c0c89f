// What both benchmark units need from the compiler and the machine: the
// attributes that decide what is a call of its own (attributes.h), and the
// arithmetic with a 64-bit significand that float expressions are evaluated
// in.
#pragma once

#include <cstdint>
#include <limits>

#include "port/attributes.h"

// ext: the type that float expressions are evaluated in between stores.
// Chosen at configure time (PELMORA_EXTENDED):
//   x87       long double with its 64-bit significand (x86-64, i686);
//   software  the same rule in software, on any processor;
//   double    hardware double: a 53-bit significand, a deliberate departure
//             that keeps the run's values and a hardware figure.
#if defined(PELMORA_EXTENDED_SOFTWARE)
#include "port/soft_ext.h"
#else

namespace port {

#if defined(PELMORA_EXTENDED_DOUBLE)
using ext = double;
inline constexpr char arithmetic[] = "double";
#else
using ext = long double;
inline constexpr char arithmetic[] = "x87 extended";
static_assert(std::numeric_limits<ext>::digits == 64,
              "the x87 arithmetic needs long double with a 64-bit significand; "
              "configure with PELMORA_EXTENDED=double or software");
#endif

// Truncation toward zero. Outside the range (or NaN) the result is the
// lowest value, as the x87 integer store delivers it, instead of an
// undefined conversion.
inline std::int16_t trunc_int16(ext q)
{
    if (q > ext{-32769.0} && q < ext{32768.0})
        return static_cast<std::int16_t>(q);
    return std::numeric_limits<std::int16_t>::min();
}

inline std::int32_t trunc_int32(ext q)
{
    if (q > ext{-2147483649.0} && q < ext{2147483648.0})
        return static_cast<std::int32_t>(q);
    return std::numeric_limits<std::int32_t>::min();
}

} // namespace port

#endif
