// The program against the reference model's table of expected bits, which a
// generator on the build machine writes at build time. Runs in every build,
// on every processor: the table needs no MPFR and is read as hexadecimal text.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/model/program.h"
#include "whetstone/whetstone.h"

namespace {

using model::Routine;

// One 'R' line. Argument and result are float bit patterns, so comparing them as integers tells -0
// from +0, which a float == would not.
struct Row {
    Routine routine;
    std::uint32_t argument, result;
};

// One 'W' line, for log10 only, whose result is wider than float: the double build is checked
// against the rounded result, the other builds against the unrounded sum.
struct WideRow {
    std::uint32_t argument, result;
    model::Wide sum;
};

struct Table {
    bool complete = false;
    std::vector<Row> rows;
    std::vector<WideRow> sums;
    std::map<std::string, model::State> states;
};

// A file that cannot be opened gives an empty table with complete still false, and a line that
// does not parse is skipped without a message; HoldsEveryRoutineAndEveryModule is where either
// shows.
Table read_table()
{
    Table table;
    std::FILE* in = std::fopen(MODEL_TABLE, "r");
    if (!in)
        return table;
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
        // Sized for the longest field read into it: %23s stores up to 23 characters and the
        // terminating null.
        char name[24];
        unsigned a, r;
        if (line[0] == 'R' && std::sscanf(line, "R %15s %x %x", name, &a, &r) == 3) {
            for (auto routine : model::routines)
                if (std::strcmp(model::name(routine), name) == 0)
                    table.rows.push_back({routine, a, r});
        } else if (line[0] == 'W') {
            int negative;
            std::int32_t exponent;
            std::uint64_t significand;
            if (std::sscanf(line, "W %x %x %d %" SCNd32 " %" SCNx64, &a, &r, &negative, &exponent, &significand) == 5)
                table.sums.push_back({a, r, {negative != 0, exponent, significand}});
        } else if (line[0] == 'S') {
            model::State s{};
            unsigned f[15];
            int j, k, l;
            // 19 conversions: the label, 15 hexadecimal words and 3 decimal integers. Any fewer
            // and the line is dropped whole.
            if (std::sscanf(line, "S %23s %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %d %d %d", name, &f[0], &f[1],
                            &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9], &f[10], &f[11], &f[12], &f[13],
                            &f[14], &j, &k, &l) == 19) {
                // Filled by position, so the columns of an 'S' line must follow the order of
                // State's members: ten scalars, the five elements of e1, then j, k and l.
                s = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], {f[10], f[11], f[12], f[13], f[14]},
                     std::int16_t(j), std::int16_t(k), std::int16_t(l)};
                // A repeated label replaces the earlier state, whereas repeated 'R' and 'W' lines
                // each add a row.
                table.states[name] = s;
            }
        } else if (line[0] == 'E') {
            table.complete = true;
        }
    }
    std::fclose(in);
    return table;
}

const Table& table()
{
    // Read once, at the first call; every test then shares the same table.
    static const Table t = read_table();
    return t;
}

TEST(ModelTable, HoldsEveryRoutineAndEveryModule)
{
    // The row tests below loop over whatever was read and would pass on an empty table, so this
    // check and the counts after it give them their meaning.
    ASSERT_TRUE(table().complete) << "missing or truncated: " << MODEL_TABLE;
    for (auto r : model::routines) {
        std::size_t n = 0;
        for (const auto& row : table().rows)
            n += row.routine == r;
        // log10 is counted by its 'W' rows, the ones that its own test goes through.
        if (r == Routine::log10)
            n = table().sums.size();
        EXPECT_GT(n, 1000u) << model::name(r);
    }
    for (const model::Module_Run* run : model::module_runs) {
        EXPECT_EQ(table().states.count(model::label(*run, 0)), 1u) << model::label(*run, 0);
        for (const int n : run->modules)
            EXPECT_EQ(table().states.count(model::label(*run, n)), 1u) << model::label(*run, n);
    }
}

TEST(ModelTable, RoutinesGiveTheModelsBits)
{
    int failures = 0;
    for (const auto& row : table().rows) {
        const std::uint32_t want = program::expected(row.routine, row.argument, row.result);
        const std::uint32_t got = program::evaluate(row.routine, row.argument);
        // Each mismatch is counted but only the first 20 are printed: 25 mismatches give 20
        // messages and a final count of 25.
        if (got != want && ++failures <= 20)
            ADD_FAILURE() << model::name(row.routine) << "(" << model::hex(row.argument) << ") = " << model::hex(got)
                          << ", model " << model::hex(want);
    }
    EXPECT_EQ(failures, 0);
}

TEST(ModelTable, Log10ReturnsTheModelsUnroundedSum)
{
    int failures = 0;
    for (const auto& row : table().sums) {
        const std::uint32_t want = program::expected(Routine::log10, row.argument, row.result);
        // Outside the double build the unrounded sums decide, so a failure message can show the
        // same float bits on both sides.
        if (!program::log10_matches(row.argument, row.sum, want) && ++failures <= 20)
            ADD_FAILURE() << "log10(" << model::hex(row.argument) << ") as float "
                          << model::hex(program::evaluate(Routine::log10, row.argument)) << ", model "
                          << model::hex(want);
    }
    EXPECT_EQ(failures, 0);
}

std::string differences_from_table(const model::Module_Run& run)
{
    // at() throws for a label the table lacks, so a missing state fails the test instead of being
    // compared as zeros.
    return program::run_differences(run, [](const std::string& label) { return table().states.at(label); });
}

TEST(ModelTable, EachModuleLeavesTheModelsState)
{
    EXPECT_EQ(differences_from_table(model::pass_run), "");
}

// Other values of t, t1 and t2 show that each module reads the factor its
// statements name (a division by t2 is not a multiplication by 0.5).
TEST(ModelTable, EachModuleFollowsTheFactorsItReads)
{
    EXPECT_EQ(differences_from_table(model::other_factors_run), "");
}

TEST(ModelTable, ModuleSevenUpdatesInOrderWithXAndYApart)
{
    EXPECT_EQ(differences_from_table(model::apart_run), "");
}

TEST(ModelTable, WhetstoneLeavesTheStateOfOnePass_WholeRun)
{
    // The unit's variables are globals that earlier tests have changed, so they are zeroed before
    // the run.
    program::clear_unit();
    Whetstone();
    EXPECT_EQ(program::differences(program::unit_state(), table().states.at("11")), "");
}

} // namespace
