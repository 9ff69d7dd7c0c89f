// Wide-integer primitives for the software extended type: 64 x 64 -> 128
// products, 128-bit shifts and a 128 / 64 division, all inlined into their
// callers and free of library calls (no __int128 division, which would call
// __udivti3, and no 64-bit division, which is a call on 32-bit targets).
//
// One switch picks the product (port/arithmetic.h, with the reasons):
// unsigned __int128 on 64-bit targets but WebAssembly, 32-bit limbs
// everywhere else. This header is the only place where unsigned __int128
// appears.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "port/arithmetic.h"
#include "port/attributes.h"

namespace port::inline PELMORA_ARITHMETIC::wide {

struct u128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

#if PELMORA_WIDE_INT128
// A GNU extension, marked as one so that -Wpedantic accepts it.
__extension__ typedef unsigned __int128 native_u128;
inline constexpr char product_path[] = "unsigned __int128";
#else
inline constexpr char product_path[] = "32-bit limbs";
#endif

PELMORA_INLINE constexpr u128 mul(std::uint64_t a, std::uint64_t b)
{
#if PELMORA_WIDE_INT128
    const native_u128 p = static_cast<native_u128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const std::uint64_t ll = a_lo * b_lo;
    const std::uint64_t lh = a_lo * b_hi;
    const std::uint64_t hl = a_hi * b_lo;
    const std::uint64_t hh = a_hi * b_hi;
    // The middle column: at most 3 * (2^32 - 1), no overflow of 64 bits.
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
#endif
}

PELMORA_INLINE constexpr std::uint64_t mul_hi(std::uint64_t a, std::uint64_t b)
{
    return mul(a, b).hi;
}

PELMORA_INLINE constexpr u128 sub(u128 a, u128 b)
{
    return {a.hi - b.hi - (a.lo < b.lo ? 1u : 0u), a.lo - b.lo};
}

// a >> dist with every bit shifted out gathered into the lowest bit ("jam"):
// the result rounds exactly as the unshifted value would. Any dist >= 0.
PELMORA_INLINE constexpr u128 shift_right_jam(u128 a, std::uint32_t dist)
{
    if (dist == 0)
        return a;
    if (dist < 64) {
        const std::uint64_t lost = a.lo << (64 - dist);
        return {a.hi >> dist, (a.hi << (64 - dist)) | (a.lo >> dist) | (lost != 0 ? 1u : 0u)};
    }
    if (dist == 64)
        return {0, a.hi | (a.lo != 0 ? 1u : 0u)};
    if (dist < 128) {
        const std::uint64_t lost = (a.hi << (128 - dist)) | a.lo;
        return {0, (a.hi >> (dist - 64)) | (lost != 0 ? 1u : 0u)};
    }
    return {0, (a.hi | a.lo) != 0 ? 1u : 0u};
}

// a << dist for dist in 0..63.
PELMORA_INLINE constexpr u128 shift_left(u128 a, std::uint32_t dist)
{
    if (dist == 0)
        return a;
    return {(a.hi << dist) | (a.lo >> (64 - dist)), a.lo << dist};
}

// The first guess of the reciprocal below: 2^63 over the largest d32 of
// each of 256 equal ranges of d32 in (2^31, 2^32], from below and within
// 2^-8 of 2^63 / d32 for every d32 of its range. Worked out at compile
// time; 1 KiB. Against the linear guess it saves one Newton step, which
// made a Whetstone run 2-4% faster with GCC and Clang.
inline constexpr std::array<std::uint32_t, 256> reciprocal_start = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint64_t i = 0; i < 256; ++i)
        t[i] = std::uint32_t((std::uint64_t{1} << 63) / ((std::uint64_t{1} << 31) + ((i + 1) << 23)));
    return t;
}();

// An underestimate of 2^128 / d minus 2^64, for d in [2^63, 2^64), within a
// few units. Only products: a first guess of 1/d from the table (relative
// error 2^-8), two Newton steps on the top 32 bits (to about 2^-29, each
// step squares the error and truncation only lowers the value), then one
// step that triples the precision, y(1 + e + e^2), at full width.
PELMORA_INLINE constexpr std::uint64_t reciprocal(std::uint64_t d)
{
    // r approximates 2^63 / d32 from below, d32 rounded up so that it does;
    // d's bits below its leading one pick the table's range.
    const std::uint64_t d32 = (d >> 32) + 1; // (2^31, 2^32]
    std::uint64_t r = reciprocal_start[(d >> 55) & 0xFF];
    for (int step = 0; step < 2; ++step) {
        const std::uint64_t t = (std::uint64_t{0} - r * d32) >> 32; // 2^31 (2 - D r), below 2^32
        r = (r * t) >> 31;
    }
    if (r < (std::uint64_t{1} << 31))
        r = std::uint64_t{1} << 31;
    // y = 2^64 + v, close below 2^128 / d.
    std::uint64_t v = (r - (std::uint64_t{1} << 31)) << 33;
    // e 2^128 = 2^128 - y d, with y d = (d + hi(v d)) 2^64 + lo(v d).
    const u128 vd = mul(v, d);
    const u128 yd = {d + vd.hi, vd.lo};
    const u128 e128 = sub({0, 0}, yd);            // mod 2^128; e < 2^-28
    const std::uint64_t es = (e128.hi << 28) | (e128.lo >> 36); // e 2^92
    const std::uint64_t f = es + (mul_hi(es, es) >> 28);        // (e + e^2) 2^92
    // y (e + e^2) = (f 2^64 + v f) / 2^92.
    v += (f >> 28) + (mul_hi(v, f) >> 28);
    return v;
}

// The quotient and remainder of (n_hi 2^64 + n_lo) / d, for d >= 2^63 and
// n_hi < d (so that the quotient fits 64 bits). The reciprocal gives an
// underestimate a few units short at most; the remainder corrects it.
struct quotient {
    std::uint64_t q;
    std::uint64_t r;
};

PELMORA_INLINE constexpr quotient divide(std::uint64_t n_hi, std::uint64_t n_lo, std::uint64_t d)
{
    const std::uint64_t v = reciprocal(d);
    std::uint64_t q = n_hi + mul_hi(n_hi, v);
    u128 r = sub({n_hi, n_lo}, mul(q, d));
    while (r.hi != 0 || r.lo >= d) {
        r = sub(r, {0, d});
        ++q;
    }
    return {q, r.lo};
}

} // namespace port::inline PELMORA_ARITHMETIC::wide
