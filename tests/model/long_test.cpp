// Long sweeps (CTest label "long"): every float of each range the pass uses,
// and every float of whole binades around them, one binade of one sign per
// test so that ctest spreads them over the processors.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/model/model.h"
#include "tests/model/program.h"

namespace {

using model::Routine;

struct Shard {
    Routine routine;
    std::uint32_t lo, hi; // inclusive, in the order of the reals
    std::string name;
};

void add_binades(std::vector<Shard>& out, Routine r, int lowest, int highest, bool negatives)
{
    for (int e = lowest; e < highest; ++e) {
        const std::uint32_t lo = std::uint32_t(e + 127) << 23, hi = lo + 0x7FFFFFu;
        char name[40];
        std::snprintf(name, sizeof name, "%s_binade_%s%d", model::name(r), e < 0 ? "m" : "", e < 0 ? -e : e);
        out.push_back({r, lo, hi, name});
        if (negatives) {
            std::snprintf(name, sizeof name, "%s_binade_neg_%s%d", model::name(r), e < 0 ? "m" : "", e < 0 ? -e : e);
            out.push_back({r, hi | 0x80000000u, lo | 0x80000000u, name});
        }
    }
}

std::vector<Shard> shards()
{
    std::vector<Shard> out;
    for (auto r : {Routine::sin, Routine::atan, Routine::sqrt, Routine::exp, Routine::log}) {
        const auto range = model::pass_range(r);
        out.push_back({r, range.lo, range.hi, std::string(model::name(r)) + "_pass_range"});
    }
    // The binades that hold the pass's arguments and the reductions' and
    // folds' boundaries, with their neighbours. cos's arguments lie in three
    // clusters: near 0.5 and 1, and x - y, below 2.6e-5 in magnitude, whose
    // top binades are here too.
    add_binades(out, Routine::sin, -4, 3, true);
    add_binades(out, Routine::cos, -8, 2, true);
    add_binades(out, Routine::cos, -18, -15, true);
    add_binades(out, Routine::atan, -2, 2, true);
    add_binades(out, Routine::sqrt, -4, 4, false);
    add_binades(out, Routine::exp, -3, 7, true);
    add_binades(out, Routine::log, -4, 4, false);
    return out;
}

// For ctest's test names: the shard's range, not its bytes.
void PrintTo(const Shard& s, std::ostream* os)
{
    *os << model::name(s.routine) << " " << model::hex(s.lo) << " to " << model::hex(s.hi);
}

class EveryFloat : public ::testing::TestWithParam<Shard> {};

TEST_P(EveryFloat, GivesTheModelsBits)
{
    const Shard& s = GetParam();
    int failures = 0;
    const std::int64_t end = model::ordinal(s.hi);
    for (std::int64_t n = model::ordinal(s.lo); n <= end; ++n) {
        const std::uint32_t x = model::from_ordinal(n);
        const std::uint32_t want = program::expected(s.routine, x, model::evaluate(s.routine, x));
        const std::uint32_t got = program::evaluate(s.routine, x);
        bool same = got == want;
        // log's shards check log10's unrounded sum on the same arguments.
        if (same && s.routine == Routine::log) {
            const model::Wide sum = model::log10_wide(x);
            same = program::log10_matches(x, sum, program::expected(Routine::log10, x, model::narrow(sum)));
        }
        if (!same && ++failures <= 10)
            ADD_FAILURE() << model::name(s.routine) << "(" << model::hex(x) << ") = " << model::hex(got) << ", model "
                          << model::hex(want) << (got == want ? " (log10's sum differs)" : "");
    }
    EXPECT_EQ(failures, 0) << s.name;
}

INSTANTIATE_TEST_SUITE_P(Long, EveryFloat, ::testing::ValuesIn(shards()),
                         [](const auto& info) { return info.param.name; });

} // namespace
