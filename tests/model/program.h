// The program's side of the comparison: its routines and unit variables seen
// as bit patterns, for any choice of extended arithmetic. Needs no MPFR.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/float_bits.h"
#include "tests/model/model.h"
#include "whetstone/whetstone_internal.h"

namespace program {

using model::Routine;

using float_bits::bits;

inline float value(std::uint32_t b)
{
    return float_bits::from_bits(b);
}

inline std::uint32_t evaluate(Routine r, std::uint32_t xb)
{
    const float x = value(xb);
    switch (r) {
    case Routine::sin: return bits(wstone::sin(x));
    case Routine::cos: return bits(wstone::cos(x));
    case Routine::atan: return bits(wstone::atan(x));
    case Routine::sqrt: return bits(wstone::sqrt(x));
    case Routine::exp: return bits(wstone::exp(x));
    case Routine::log10: return bits(static_cast<float>(wstone::log10(x)));
    case Routine::log: return bits(wstone::log(x));
    }
    return 0;
}

// Whether log10's unrounded sum is exactly the model's. With a 64-bit ext
// (x87 or software) the model's value is rebuilt as an ext, exactly: the
// 64-bit significand converted from an integer, then scaled by powers of two.
// A double ext cannot hold it, and is compared after rounding to float.
inline bool log10_matches(std::uint32_t xb, const model::Wide& w, std::uint32_t rounded)
{
#if defined(PELMORA_EXTENDED_DOUBLE)
    (void)w;
    return bits(static_cast<float>(wstone::log10(value(xb)))) == rounded;
#else
    (void)rounded;
    const port::ext got = wstone::log10(value(xb));
    port::ext want = static_cast<port::ext>(w.significand);
    for (std::int32_t e = w.exponent; e != 0;) {
        const std::int32_t s = e > 60 ? 60 : e < -60 ? -60 : e;
        want = want * std::ldexp(1.0, s);
        e -= s;
    }
    if (w.negative)
        want = -want;
    // == does not tell the zeros apart; the sign of the float conversion does.
    return got == want && std::signbit(static_cast<float>(got)) == std::signbit(static_cast<float>(want));
#endif
}

inline model::State unit_state()
{
    model::State s{};
    s.x1 = bits(wstone::x1);
    s.x2 = bits(wstone::x2);
    s.x3 = bits(wstone::x3);
    s.x4 = bits(wstone::x4);
    s.x = bits(wstone::x);
    s.y = bits(wstone::y);
    s.z = bits(wstone::z);
    s.t = bits(wstone::t);
    s.t1 = bits(wstone::t1);
    s.t2 = bits(wstone::t2);
    for (int i = 0; i < 5; ++i)
        s.e1[i] = bits(wstone::e1[i]);
    s.j = wstone::j;
    s.k = wstone::k;
    s.l = wstone::l;
    return s;
}

// The unit's variables as at program start (all but ntimes zero).
inline void clear_unit()
{
    for (volatile float* f : {&wstone::x1, &wstone::x2, &wstone::x3, &wstone::x4, &wstone::x, &wstone::y, &wstone::z,
                              &wstone::t, &wstone::t1, &wstone::t2})
        *f = 0.0f;
    for (auto& e : wstone::e1)
        e = 0.0f;
    wstone::j = 0;
    wstone::k = 0;
    wstone::l = 0;
}

// Every variable that differs, as "name got 0x.. want 0x..", or "".
inline std::string differences(const model::State& got, const model::State& want)
{
    std::string out;
    auto check = [&](const char* name, std::uint32_t g, std::uint32_t w) {
        if (g != w)
            out += std::string(name) + " got " + model::hex(g) + " want " + model::hex(w) + "; ";
    };
    check("x1", got.x1, want.x1);
    check("x2", got.x2, want.x2);
    check("x3", got.x3, want.x3);
    check("x4", got.x4, want.x4);
    check("x", got.x, want.x);
    check("y", got.y, want.y);
    check("z", got.z, want.z);
    check("t", got.t, want.t);
    check("t1", got.t1, want.t1);
    check("t2", got.t2, want.t2);
    const char* e_names[] = {"e1[0]", "e1[1]", "e1[2]", "e1[3]", "e1[4]"};
    for (int i = 0; i < 5; ++i)
        check(e_names[i], got.e1[i], want.e1[i]);
    check("j", std::uint16_t(got.j), std::uint16_t(want.j));
    check("k", std::uint16_t(got.k), std::uint16_t(want.k));
    check("l", std::uint16_t(got.l), std::uint16_t(want.l));
    return out;
}

// The unit through the model's run of modules, from program start: the
// entry, the run's factors (if it has its own) and each module; every
// difference from want(label) after the entry and after each module, as
// "after <label>: <differences>", or "".
template <class Want>
std::string run_differences(const model::Module_Run& run, Want&& want)
{
    std::string out;
    const auto compare = [&](int n) {
        const std::string label = model::label(run, n);
        const std::string d = differences(unit_state(), want(label));
        if (!d.empty()) {
            out += "after ";
            out += label;
            out += ": ";
            out += d;
        }
    };
    clear_unit();
    wstone::run_entry();
    if (run.factors) {
        wstone::t = value(run.factors[0]);
        wstone::t1 = value(run.factors[1]);
        wstone::t2 = value(run.factors[2]);
    }
    compare(0);
    for (const int n : run.modules) {
        wstone::run_module(n);
        compare(n);
    }
    return out;
}

// The double build's known departures from the 64-bit rule: arguments where
// evaluating log10's sum and log's product in double rounds twice.
struct Departure {
    Routine routine;
    std::uint32_t argument;
    std::uint32_t double_result;
};
inline constexpr Departure double_departures[] = {
    {Routine::log, 0x1651A3D0u, 0xC26426C4u}, {Routine::log, 0x1651A3D1u, 0xC26426C4u},
    {Routine::log, 0x1651A3D2u, 0xC26426C4u}, {Routine::log, 0x1651A3D3u, 0xC26426C4u},
    {Routine::log, 0x1651A3D4u, 0xC26426C4u},
};

// The result this build must give where the model gives `want`.
inline std::uint32_t expected(Routine r, std::uint32_t x, std::uint32_t want)
{
#if defined(PELMORA_EXTENDED_DOUBLE)
    for (const auto& d : double_departures)
        if (d.routine == r && d.argument == x)
            return d.double_result;
#else
    (void)r;
    (void)x;
#endif
    return want;
}

} // namespace program
