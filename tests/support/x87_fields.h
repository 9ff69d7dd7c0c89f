// A long double in the x87 format seen as its two fields, for tests that
// compare extended values bit for bit. Only where long double is x87
// extended (x86, 64-bit significand); the fields are copied byte by byte,
// since the format's 10 bytes sit in a larger, padded object.
#pragma once

#include <cstdint>
#include <cstring>

namespace x87_fields {

struct Fields {
    std::uint64_t significand; // the explicit leading bit included
    std::uint16_t sign_exponent; // the sign and the 15-bit biased exponent
    bool operator==(const Fields&) const = default;
};

inline Fields fields(long double x)
{
    Fields f{};
    std::memcpy(&f.significand, &x, sizeof f.significand);
    std::memcpy(&f.sign_exponent, reinterpret_cast<const unsigned char*>(&x) + 8, sizeof f.sign_exponent);
    return f;
}

inline long double from_fields(std::uint64_t significand, std::uint16_t sign_exponent)
{
    long double x = 0.0L;
    std::memcpy(&x, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &sign_exponent, sizeof sign_exponent);
    return x;
}

} // namespace x87_fields
