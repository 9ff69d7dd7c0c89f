// A second evaluation of the Whetstone arithmetic, on GNU MPFR: every
// extended step correctly rounded at a 64-bit significand, every store and
// every float argument correctly rounded to binary32 (subnormals included).
// It shares no code with the program; its constants come from their bit
// patterns. Values cross this interface as bit patterns, so nothing here
// depends on the host's byte order or on its long double.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace model {

// The significand width of the extended steps: 64 (the program's rule) or
// 53, which evaluates every step as hardware double would.
void set_precision(int bits);
int precision();

std::uint32_t sin(std::uint32_t x);
std::uint32_t cos(std::uint32_t x);
std::uint32_t atan(std::uint32_t x);
std::uint32_t sqrt(std::uint32_t x);
std::uint32_t exp(std::uint32_t x);
std::uint32_t log(std::uint32_t x);

// log10's sum, which the routine returns unrounded:
// (-1)^negative * significand * 2^exponent, the significand normalised to its
// top bit (0 for a zero).
struct Wide {
    bool negative;
    std::int32_t exponent;
    std::uint64_t significand;
};
Wide log10_wide(std::uint32_t x);
std::uint32_t log10(std::uint32_t x); // the sum rounded to float
// log's product before its one rounding to float.
Wide log_product(std::uint32_t x);
// A wide value rounded to float by the model's one narrowing rule.
std::uint32_t narrow(const Wide& w);

enum class Routine { sin, cos, atan, sqrt, exp, log10, log };
inline constexpr std::array<Routine, 7> routines = {Routine::sin,  Routine::cos,   Routine::atan, Routine::sqrt,
                                                    Routine::exp,  Routine::log10, Routine::log};
inline const char* name(Routine r)
{
    constexpr const char* names[] = {"sin", "cos", "atan", "sqrt", "exp", "log10", "log"};
    return names[int(r)];
}
std::uint32_t evaluate(Routine r, std::uint32_t x); // float result

// The Whetstone unit's variables; floats as bit patterns.
struct State {
    std::uint32_t x1, x2, x3, x4;
    std::uint32_t x, y, z;
    std::uint32_t t, t1, t2;
    std::uint32_t e1[5];
    std::int16_t j, k, l;
};

// The run's entry (t, t1, t2 and the weights) on a zeroed state.
State entry();
// The entry with other factors, for tests that show each module reads t, t1
// and t2 where it should.
State entry_with_factors(std::uint32_t t, std::uint32_t t1, std::uint32_t t2);
// t = 0.4, t1 = 0.6, t2 = 3.0: every module stays finite.
inline constexpr std::uint32_t other_factors[3] = {0x3ECCCCCDu, 0x3F19999Au, 0x40400000u};
// t = 1.0, t2 = 5.0: module 7's x and y move apart (in the run they stay
// within 3e-5 of each other, which hides the order of its updates and the
// sign of x - y).
inline constexpr std::uint32_t apart_factors[3] = {0x3F800000u, 0x3F001062u, 0x40A00000u};
// Module n (1 to 4, 6 to 11) of a pass, as the run performs it.
void module(int n, State& s);
// The order of the modules in a pass.
inline constexpr std::array<int, 10> pass_modules = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11};

// A run of modules from an entry, as the tests compare the program's with
// the model's, and as the table holds the model's: each state after the
// entry and after each module has a label, "entry", "1", "2" ... with the
// run's prefix ("other-entry", "apart-7").
struct Module_Run {
    const char* prefix;
    const std::uint32_t* factors; // t, t1 and t2 in place of the entry's; null: the entry's own
    std::span<const int> modules;
};
inline constexpr int module_seven[] = {7};
inline constexpr Module_Run pass_run = {"", nullptr, pass_modules};
inline constexpr Module_Run other_factors_run = {"other-", other_factors, pass_modules};
inline constexpr Module_Run apart_run = {"apart-", apart_factors, module_seven};
inline constexpr const Module_Run* module_runs[] = {&pass_run, &other_factors_run, &apart_run};

// The label of the state after module n of the run, or after its entry (n 0).
inline std::string label(const Module_Run& run, int n)
{
    std::string text = run.prefix;
    text += n == 0 ? std::string("entry") : std::to_string(n);
    return text;
}

// The model through the run: visit(label, state) after the entry and after
// each module.
template <class Visit>
void run_modules(const Module_Run& run, Visit&& visit)
{
    State s = run.factors ? entry_with_factors(run.factors[0], run.factors[1], run.factors[2]) : entry();
    visit(label(run, 0), s);
    for (const int n : run.modules) {
        module(n, s);
        visit(label(run, n), s);
    }
}

// The distinct arguments (sorted) that one pass hands each routine: sin, cos
// and atan from module 7, log, exp and sqrt from module 11; log10 gets log's.
std::vector<std::uint32_t> pass_arguments(Routine r);

// Arguments where a routine's steps change course: zeros, the ends of the
// normal and subnormal ranges, each scaling and fold boundary with its
// neighbours, and the routine's own critical points.
std::vector<std::uint32_t> edge_arguments(Routine r);

// The part of the finite floats where a routine does its full work (sin and
// cos: the quotient fits 16 bits; exp: |x| <= 88; sqrt and the logarithms:
// positive), as its lowest and highest float.
struct Range {
    std::uint32_t lo, hi;
};
Range working_range(Routine r);
// A few reduction steps around the point where the polynomial's highest
// terms weigh most (for atan, |x| near 1), positive side.
Range focus_range(Routine r);
// The smallest range (in the order of the reals) holding a pass's arguments.
Range pass_range(Routine r);

// Floats in the order of the reals, as integers: -0 and +0 are neighbours.
std::int64_t ordinal(std::uint32_t f);
std::uint32_t from_ordinal(std::int64_t n);

// `count` finite floats drawn evenly (by ordinal) from [lo, hi], or from the
// whole finite range; a fixed seed gives a fixed list.
std::vector<std::uint32_t> random_between(std::uint32_t lo, std::uint32_t hi, std::size_t count, std::uint64_t seed);
std::vector<std::uint32_t> random_finite(std::size_t count, std::uint64_t seed);

inline std::string hex(std::uint32_t bits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(bits));
    return text;
}

} // namespace model
