// The edge arguments of each routine. Plain float arithmetic on the host:
// the points only need to land on or beside each boundary, and every
// neighbour within a few steps is listed with it.
#include <algorithm>
#include <bit>
#include <cmath>

#include "tests/model/model.h"
#include "tests/support/float_bits.h"
#include "tests/support/splitmix64.h"

namespace model {
namespace {

using float_bits::bits;
using test_random::splitmix64;

// The float `steps` places away from f in the order of the reals.
std::uint32_t step(std::uint32_t f, int steps)
{
    return from_ordinal(ordinal(f) + steps);
}

void around(std::vector<std::uint32_t>& out, std::uint32_t f, int reach = 2)
{
    for (int s = -reach; s <= reach; ++s) {
        const std::uint32_t g = step(f, s);
        if ((g & 0x7F800000u) != 0x7F800000u) // finite only
            out.push_back(g);
    }
}

void both_signs(std::vector<std::uint32_t>& out, float f, int reach = 2)
{
    around(out, bits(f), reach);
    around(out, bits(-f), reach);
}

} // namespace

// -0 is ordinal -1 and +0 is 0, so a range from a negative to a positive
// float holds both zeros.
std::int64_t ordinal(std::uint32_t f)
{
    if (f & 0x80000000u)
        return -std::int64_t(f & 0x7FFFFFFFu) - 1;
    return std::int64_t(f);
}

std::uint32_t from_ordinal(std::int64_t n)
{
    if (n < 0)
        return 0x80000000u | std::uint32_t(-(n + 1));
    return std::uint32_t(n);
}

std::vector<std::uint32_t> random_between(std::uint32_t lo, std::uint32_t hi, std::size_t count, std::uint64_t seed)
{
    const std::int64_t a = ordinal(lo), span = ordinal(hi) - a + 1;
    std::vector<std::uint32_t> out;
    out.reserve(count);
    while (out.size() < count)
        out.push_back(from_ordinal(a + std::int64_t(splitmix64(seed) % std::uint64_t(span))));
    return out;
}

std::vector<std::uint32_t> random_finite(std::size_t count, std::uint64_t seed)
{
    std::vector<std::uint32_t> out;
    out.reserve(count);
    while (out.size() < count) {
        const auto f = std::uint32_t(splitmix64(seed));
        if ((f & 0x7F800000u) != 0x7F800000u)
            out.push_back(f);
    }
    return out;
}

Range working_range(Routine r)
{
    switch (r) {
    case Routine::sin:
    case Routine::cos: return {0xC84F0F00u, 0x484F0F00u}; // +-212028, a little past 131072 pi_2
    case Routine::exp: return {0xC2B00000u, 0x42B00000u}; // +-88
    case Routine::sqrt:
    case Routine::log10:
    case Routine::log: return {0x00000001u, 0x7F7FFFFFu};
    case Routine::atan: break;
    }
    return {0xFF7FFFFFu, 0x7F7FFFFFu};
}

Range focus_range(Routine r)
{
    switch (r) {
    case Routine::sin:
    case Routine::cos: return {0x3F800000u, 0x41490FDBu};  // 1 to 8 pi_2
    case Routine::atan: return {0x3F400000u, 0x3FA00000u}; // 0.75 to 1.25
    case Routine::sqrt: return {0x3E800000u, 0x41800000u}; // 0.25 to 16
    case Routine::exp: return {0x3F000000u, 0x40A00000u};  // 0.5 to 5
    case Routine::log10:
    case Routine::log: return {0x3F000000u, 0x42C80000u}; // 0.5 to 100
    }
    return {0, 0};
}

Range pass_range(Routine r)
{
    const auto args = pass_arguments(r);
    auto [lo, hi] = std::minmax_element(args.begin(), args.end(),
                                        [](std::uint32_t a, std::uint32_t b) { return ordinal(a) < ordinal(b); });
    return {*lo, *hi};
}

std::vector<std::uint32_t> edge_arguments(Routine r)
{
    std::vector<std::uint32_t> out;
    // Common to every routine: zeros, the ends of the normal and subnormal
    // ranges, a few subnormals, small whole numbers and powers of two.
    for (std::uint32_t f : {0x00000000u, 0x00000001u, 0x00000002u, 0x00000003u, 0x00012345u, 0x00400000u,
                            0x007FFFFFu, 0x00800000u, 0x00800001u, 0x7F7FFFFFu, 0x7F7FFFFEu, 0x3F800000u,
                            0x00000000u}) {
        out.push_back(f);
        out.push_back(f | 0x80000000u);
    }
    for (float f : {0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 10.0f, 88.0f, 1e-20f, 1e20f})
        both_signs(out, f);

    const float pi_2 = std::bit_cast<float>(0x3FC90FDBu);
    switch (r) {
    case Routine::sin:
    case Routine::cos:
        // Multiples of pi_2: the fold boundaries (x_norm = +-1, +-2, +-4) and
        // the whole-turn step (7 pi_2 has x_norm exactly 7).
        for (int k = -12; k <= 12; ++k)
            both_signs(out, float(double(k) * double(pi_2)), 3);
        // Where x_norm / 4 leaves the 16-bit range: x_norm near 131072.
        for (int k : {131068, 131071, 131072, 131073, 131076, 262144})
            both_signs(out, float(double(k) * double(pi_2)), 3);
        // cos adds pi_2 first: the boundaries seen from its argument.
        if (r == Routine::cos)
            for (int k = -9; k <= 9; ++k)
                both_signs(out, float(double(k) * double(pi_2) - double(pi_2)), 2);
        break;
    case Routine::atan:
        for (float f : {1.0f, 0.999f, 1.001f, 1.5f, 1e5f, 1e30f})
            both_signs(out, f, 4);
        break;
    case Routine::sqrt:
        // Each scaling pass is a power of 4; its boundaries 0.25 and 1.
        for (int e = -148; e <= 126; e += 2)
            around(out, bits(std::ldexp(1.0f, e)), 2);
        for (float f : {9.0f, 16.0f, 100.0f, 0.0625f})
            around(out, bits(f), 2);
        break;
    case Routine::exp:
        // The cut-off at |x| = 88, the loop's test at 1 and its later steps,
        // and the arguments below about -87.34 whose results are subnormal.
        for (float f : {88.0f, 87.9f, 87.5f, 87.34f, 87.3365f, 1.0f, 3.0f, 5.0f, 0.5f, 1e-8f})
            both_signs(out, f, 3);
        for (float f = -88.0f; f < -87.3f; f += 0.05f)
            around(out, bits(f), 1);
        // Odd whole numbers: the loop's last step leaves exactly 1 - 2 = -1.
        for (int n = 1; n <= 87; n += 2)
            both_signs(out, float(n), 1);
        break;
    case Routine::log10:
    case Routine::log:
        // Powers of ten: the scaling loops' tests at 1 and 10.
        for (int e = -45; e <= 38; ++e)
            around(out, bits(float(std::pow(10.0, e))), 2);
        around(out, bits(std::bit_cast<float>(0x404A62C2u)), 3); // c_r10
        // Where a double evaluation of log rounds twice.
        for (std::uint32_t f = 0x1651A3CEu; f <= 0x1651A3D6u; ++f)
            out.push_back(f);
        break;
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace model
