// The method's table: rows for every benchmark and count with each
// baseline at the row's own count, and the run's arithmetics when its
// benchmarks differ.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/method.h"

namespace {

void nothing() {}
std::string right()
{
    return {};
}
const char* x87()
{
    return "x87 extended";
}
const char* software()
{
    return "software extended, wide integers in 32-bit limbs";
}

const std::vector<method::Benchmark> table = {
    {"BM_Dhrystone", "Dhrystones/s", 300000, 200, 8, nullptr, nothing, right, x87},
    {"BM_Whetstone", "KWips", 300000, 100, 1, nullptr, nothing, right, x87},
    {"BM_Whetstone_software", "KWips", 300000, 100, 1, "BM_Whetstone", nothing, right, software},
};

TEST(Rows, EachBaselineIsTheRowAtTheSameCount)
{
    const std::vector<method::Row> rows = method::rows_of(table, {1, 4, 2});
    ASSERT_EQ(rows.size(), 9u);
    std::vector<std::string> names;
    for (const method::Row& r : rows)
        names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "BM_Dhrystone/copies:1", "BM_Dhrystone/copies:4", "BM_Dhrystone/copies:2",
                         "BM_Whetstone/copies:1", "BM_Whetstone/copies:4", "BM_Whetstone/copies:2",
                         "BM_Whetstone_software/copies:1", "BM_Whetstone_software/copies:4",
                         "BM_Whetstone_software/copies:2"}));
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(rows[i].baseline, nullptr) << rows[i].name;
    for (std::size_t i = 6; i < 9; ++i) {
        EXPECT_EQ(rows[i].baseline, &rows[i - 3]) << rows[i].name;
        EXPECT_EQ(rows[i].benchmark, &table[2]);
    }
    // One copy makes one run a call; more make the table's runs a call.
    EXPECT_EQ(rows[0].runs_per_call, 1);
    EXPECT_EQ(rows[1].runs_per_call, 8);
    EXPECT_EQ(rows[2].runs_per_call, 8);
    EXPECT_EQ(rows[4].runs_per_call, 1);
}

TEST(Rows, TheArithmeticsOfATableAreEachNamedOnce)
{
    EXPECT_EQ(method::arithmetics(table), "x87 extended; software extended, wide integers in 32-bit limbs");
    EXPECT_EQ(method::arithmetics({table[0], table[1]}), "x87 extended");
}

} // namespace
