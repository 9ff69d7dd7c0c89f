// The program's routines and modules against the reference model, called
// directly: every argument a pass hands each routine, the edges, and dense
// samples of the pass's range, the working range and the whole finite range.
#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <ostream>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/model/model.h"
#include "tests/model/program.h"
#include "whetstone/whetstone.h"

namespace model {
// For ctest's test names.
void PrintTo(Routine r, std::ostream* os)
{
    *os << name(r);
}
} // namespace model

namespace {

using model::Routine;

// Compares the program with the model on every argument; names the first
// few that differ.
void expect_same(Routine r, const std::vector<std::uint32_t>& args, const char* what)
{
    int failures = 0;
    for (auto x : args) {
        const std::uint32_t want = program::expected(r, x, model::evaluate(r, x));
        const std::uint32_t got = program::evaluate(r, x);
        bool same = got == want;
        if (same && r == Routine::log10)
            same = program::log10_matches(x, model::log10_wide(x), want);
        if (!same && ++failures <= 10)
            ADD_FAILURE() << what << ": " << model::name(r) << "(" << model::hex(x) << " = "
                          << std::bit_cast<float>(x) << ") = " << model::hex(got) << ", model " << model::hex(want)
                          << (got == want ? " (the unrounded sum differs)" : "");
    }
    EXPECT_EQ(failures, 0) << what << ", " << args.size() << " arguments";
}

class Routines : public ::testing::TestWithParam<Routine> {};

TEST_P(Routines, GiveTheModelsBitsOnThePassArguments)
{
    const auto args = model::pass_arguments(GetParam());
    ASSERT_FALSE(args.empty());
    expect_same(GetParam(), args, "pass arguments");
}

TEST_P(Routines, GiveTheModelsBitsOnTheEdges)
{
    expect_same(GetParam(), model::edge_arguments(GetParam()), "edges");
}

TEST_P(Routines, GiveTheModelsBitsOnRandomArguments)
{
    const Routine r = GetParam();
    const auto seed = 100 + std::uint64_t(r);
    const auto pass = model::pass_range(r), working = model::working_range(r);
    expect_same(r, model::random_between(pass.lo, pass.hi, 20000, seed), "the pass's range");
    expect_same(r, model::random_between(working.lo, working.hi, 20000, seed + 10), "the working range");
    expect_same(r, model::random_finite(10000, seed + 20), "all finite floats");
    const auto focus = model::focus_range(r);
    auto near = model::random_between(focus.lo, focus.hi, 20000, seed + 30);
    for (std::size_t i = 0; i < near.size(); i += 2)
        near[i] |= 0x80000000u; // half of them negative
    expect_same(r, near, "the focus range");
}

INSTANTIATE_TEST_SUITE_P(Model, Routines, ::testing::ValuesIn(model::routines),
                         [](const auto& info) { return std::string(model::name(info.param)); });

// The model itself against values the routines' descriptions fix exactly,
// so that an error shared by the program and the model still shows.
TEST(Model, GivesTheExactValuesOfTheRoutinesDescriptions)
{
    const std::uint32_t pi_2 = 0x3FC90FDBu;
    const auto times_pi_2 = [&](int k) { return std::bit_cast<std::uint32_t>(float(k * double(std::bit_cast<float>(pi_2)))); };
    struct Case {
        Routine r;
        std::uint32_t x, want;
    };
    const Case cases[] = {
        {Routine::sin, 0x00000000u, 0x00000000u},   {Routine::sin, pi_2, 0x3F800000u},
        {Routine::cos, 0x00000000u, 0x3F800000u},   {Routine::sin, times_pi_2(2), 0x00000000u},
        {Routine::sin, times_pi_2(4), 0x00000000u}, {Routine::sin, times_pi_2(7), 0xBF800000u},
        {Routine::sqrt, 0x3F800000u, 0x3F800000u},  {Routine::sqrt, 0x3E800000u, 0x3F000000u},
        {Routine::sqrt, 0x40800000u, 0x40000000u},  {Routine::sqrt, 0x41100000u, 0x40400000u},
        {Routine::sqrt, 0x41800000u, 0x40800000u},  {Routine::sqrt, 0x42C80000u, 0x41200000u},
        {Routine::sqrt, 0xBF800000u, 0x00000000u},  {Routine::exp, 0x00000000u, 0x3F800000u},
        {Routine::exp, 0x42B10000u, 0x00000000u},   {Routine::exp, 0xC2B10000u, 0x00000000u},
        {Routine::log10, 0x42C80000u, 0x40000000u}, {Routine::log, 0x00000000u, 0x00000000u},
        {Routine::log10, 0xBF800000u, 0x00000000u}, {Routine::atan, 0x00000000u, 0x00000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model::hex(model::evaluate(c.r, c.x)), model::hex(c.want)) << model::name(c.r) << "(" << model::hex(c.x) << ")";
    // exp(88) is near 1.65e38; below about -87.34 the results are subnormal.
    EXPECT_NEAR(std::bit_cast<float>(model::exp(0x42B00000u)), 1.65e38f, 0.01e38f);
    const std::uint32_t tiny = model::exp(std::bit_cast<std::uint32_t>(-88.0f));
    EXPECT_TRUE(tiny > 0 && tiny < 0x00800000u) << model::hex(tiny);
}

// Each departure of the double build is a double rounding: log's 64-bit
// product lies just below (in magnitude) the midpoint of two floats and rounds
// once to the model's result; rounded to double first it lands on the
// midpoint itself, which ties to the even neighbour, the double build's
// result. The model at 53 bits, every step as double, gives that result.
TEST(Model, DoubleBuildDeparturesAreDoubleRoundings)
{
    for (const auto& d : program::double_departures) {
        const model::Wide p = model::log_product(d.argument);
        ASSERT_TRUE(p.significand >> 63) << model::hex(d.argument);
        const std::uint64_t below_float = p.significand & ((1ull << 40) - 1), half = 1ull << 39;
        EXPECT_LT(below_float, half) << model::hex(d.argument);
        // Round to 53 bits, ties to even, then look at the 24-bit cut again.
        const std::uint64_t low11 = p.significand & 0x7FFu, kept = p.significand >> 11;
        const std::uint64_t rounded = (kept + (low11 > 0x400u || (low11 == 0x400u && (kept & 1)))) << 11;
        EXPECT_EQ(rounded & ((1ull << 40) - 1), half) << model::hex(d.argument);
        const std::uint32_t once = model::log(d.argument);
        EXPECT_NE(once, d.double_result);
        EXPECT_EQ(d.double_result % 2, 0u);
        EXPECT_EQ(std::max(once, d.double_result) - std::min(once, d.double_result), 1u);
        model::set_precision(53);
        EXPECT_EQ(model::hex(model::log(d.argument)), model::hex(d.double_result));
        model::set_precision(64);
    }
    // No other argument nearby departs.
    int departing = 0;
    for (std::uint32_t x = 0x1651A3C0u; x <= 0x1651A3E0u; ++x) {
        const std::uint32_t wide = model::log(x);
        model::set_precision(53);
        departing += model::log(x) != wide;
        model::set_precision(64);
    }
    EXPECT_EQ(departing, int(std::size(program::double_departures)));
}

TEST(Model, LeavesTheModuleValuesOfTheText)
{
    model::State s = model::entry();
    model::module(1, s);
    model::module(2, s);
    EXPECT_EQ(model::hex(s.e1[1]), "0xBD8BF755");
    EXPECT_EQ(model::hex(s.e1[4]), "0xBF8FDE79");
    model::module(3, s);
    EXPECT_EQ(model::hex(s.e1[1]), "0xBD62A622");
    EXPECT_EQ(model::hex(s.e1[2]), "0xBEE5162A");
    EXPECT_EQ(model::hex(s.e1[3]), "0xBF360219");
    EXPECT_EQ(model::hex(s.e1[4]), "0xBF8D3234");
    model::module(4, s);
    EXPECT_EQ(s.j, 1);
    model::module(6, s);
    model::module(7, s);
    for (auto v : {s.x, s.y})
        EXPECT_TRUE(std::bit_cast<float>(v) > 0.49f && std::bit_cast<float>(v) < 0.5f) << model::hex(v);
    model::module(8, s);
    EXPECT_EQ(model::hex(s.x), "0x3F0C9395");
    EXPECT_EQ(model::hex(s.y), "0x3F0C9262");
    EXPECT_EQ(model::hex(s.z), "0x3F0C92FC");
    model::module(9, s);
    model::module(10, s);
    model::module(11, s);
    EXPECT_TRUE(std::bit_cast<float>(s.x) > 0.834f && std::bit_cast<float>(s.x) < 0.836f) << model::hex(s.x);
    EXPECT_EQ(model::hex(s.e1[1]), "0x40400000");
    EXPECT_EQ(model::hex(s.e1[2]), "0x40000000");
    EXPECT_EQ(s.j, 2);
    EXPECT_EQ(s.k, 3);
    EXPECT_EQ(s.l, 3);
}

// The model's states through one of its runs of modules, by label.
std::map<std::string, model::State> model_states(const model::Module_Run& run)
{
    std::map<std::string, model::State> states;
    model::run_modules(run, [&](const std::string& label, const model::State& s) { states[label] = s; });
    return states;
}

std::string differences_from_model(const model::Module_Run& run)
{
    const auto want = model_states(run);
    return program::run_differences(run, [&](const std::string& label) { return want.at(label); });
}

TEST(ModelModules, EachLeavesTheModelsState)
{
    EXPECT_EQ(differences_from_model(model::pass_run), "");
}

// Other values of t, t1 and t2 show that each module reads the factor its
// statements name (a division by t2 is not a multiplication by 0.5).
TEST(ModelModules, EachFollowsTheFactorsItReads)
{
    EXPECT_EQ(differences_from_model(model::other_factors_run), "");
}

TEST(ModelModules, SevenUpdatesInOrderWithXAndYApart)
{
    EXPECT_EQ(differences_from_model(model::apart_run), "");
    // Apart indeed: cos(x - y) is no longer 1 in float.
    const model::State want = model_states(model::apart_run).at("apart-7");
    EXPECT_GT(std::fabs(program::value(want.x) - program::value(want.y)), 0.1f);
}

TEST(ModelModules, WhetstoneLeavesTheModelsStateOfOnePass_WholeRun)
{
    const model::State want = model_states(model::pass_run).at("11");
    program::clear_unit();
    Whetstone();
    EXPECT_EQ(program::differences(program::unit_state(), want), "");
}

} // namespace
