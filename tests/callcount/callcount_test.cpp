// Proves that the optimised program makes all of its calls: runs it under
// callgrind and compares the number of calls along every edge of the call
// graph with the number that the fixed pass counts imply. The reads and
// writes that the calls make are counted by access_test.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/symbol_name.h"

namespace {

// A function's name as callgrind shows it; the string routines under the
// name of their standard function rather than the variant (__strcmp_avx2 and
// the like) that the C library picked for this CPU.
std::string function_name(const std::string& symbol)
{
    std::string name = plain_name(symbol);
    if (name.rfind("__str", 0) == 0)
        name = name.substr(2, name.find('_', 2) - 2);
    return name;
}

using Edge = std::pair<std::string, std::string>; // caller, callee

struct Profile {
    std::map<Edge, long long> calls;
};

Profile run_under_callgrind()
{
    // A name of this process's own, beside other builds' runs.
    const std::string out = ::testing::TempDir() + "pelmora_callgrind." + std::to_string(getpid()) + ".out";
    // Library calls bound at start, so none of them goes through the resolver.
    const std::string command = "LD_BIND_NOW=1 " + std::string(VALGRIND) +
                                " --tool=callgrind --compress-strings=no --compress-pos=no"
                                " --callgrind-out-file=" + out + " " PROGRAM " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    Profile profile;
    std::ifstream in(out);
    std::string line, caller, callee;
    while (std::getline(in, line)) {
        if (line.rfind("fn=", 0) == 0)
            caller = function_name(line.substr(3));
        else if (line.rfind("cfn=", 0) == 0)
            callee = function_name(line.substr(4));
        else if (line.rfind("calls=", 0) == 0)
            profile.calls[{caller, callee}] += std::stoll(line.substr(6));
    }
    EXPECT_FALSE(profile.calls.empty()) << "no calls in " << out;
    std::remove(out.c_str());
    return profile;
}

const Profile& profile()
{
    static const Profile p = run_under_callgrind();
    return p;
}

// Checks the listed calls, and that the given callers make no other call.
void expect_calls(const std::map<Edge, long long>& expected, const std::set<std::string>& callers)
{
    for (const auto& [edge, count] : expected) {
        const auto it = profile().calls.find(edge);
        EXPECT_EQ(it == profile().calls.end() ? 0 : it->second, count)
            << edge.first << " -> " << edge.second;
    }
    for (const auto& [edge, count] : profile().calls) {
        if (callers.count(edge.first) != 0) {
            EXPECT_EQ(expected.count(edge), 1u)
                << "unexpected call " << edge.first << " -> " << edge.second << " (" << count << ")";
        }
    }
}

constexpr long long passes = 300000;

TEST(CallCount, DhrystoneMakesEveryCallOfEveryPass)
{
    expect_calls({
        {{"main", "drystone"}, 1},
        // Two copies in the set-up, one in every pass.
        {{"drystone", "strcpy"}, 2 + passes},
        {{"drystone", "Proc_5"}, passes},
        {{"drystone", "Proc_4"}, passes},
        {{"drystone", "Func_2"}, passes},
        {{"drystone", "Proc_7"}, passes},
        {{"drystone", "Proc_8"}, passes},
        {{"drystone", "Proc_1"}, passes},
        // Once for 'A', once for 'B'.
        {{"drystone", "Func_1"}, 2 * passes},
        {{"drystone", "Proc_2"}, passes},
        {{"Func_2", "Func_1"}, passes},
        {{"Func_2", "strcmp"}, passes},
        {{"Proc_1", "Proc_3"}, passes},
        {{"Proc_1", "Proc_6"}, passes},
        {{"Proc_1", "Proc_7"}, passes},
        {{"Proc_3", "Proc_7"}, passes},
        {{"Proc_6", "Func_3"}, passes},
    },
    // Proc_2, Proc_4, Proc_5, Proc_7, Proc_8, Func_1 and Func_3 call nothing.
    {"drystone", "Proc_1", "Proc_2", "Proc_3", "Proc_4", "Proc_5", "Proc_6", "Proc_7", "Proc_8",
     "Func_1", "Func_2", "Func_3"});
}

constexpr long long whetstone_passes = 300;

TEST(CallCount, WhetstoneMakesEveryCallOfEveryPass)
{
    constexpr long long p = whetstone_passes;
    expect_calls({
        {{"main", "Whetstone"}, 1},
        {{"Whetstone", "wstone::pa"}, 140 * p},
        // Module 7, per iteration: cos(x + y), cos(x - y), sin, cos, atan for
        // x and again for y.
        {{"Whetstone", "wstone::cos"}, 6 * 320 * p},
        {{"Whetstone", "wstone::sin"}, 2 * 320 * p},
        {{"Whetstone", "wstone::atan"}, 2 * 320 * p},
        {{"Whetstone", "wstone::p3"}, 8990 * p},
        {{"Whetstone", "wstone::p0"}, 6160 * p},
        {{"Whetstone", "wstone::log"}, 930 * p},
        {{"Whetstone", "wstone::exp"}, 930 * p},
        {{"Whetstone", "wstone::sqrt"}, 930 * p},
        {{"wstone::cos", "wstone::sin"}, 6 * 320 * p},
        {{"wstone::sin", "wstone::fabs"}, 8 * 320 * p},
        // Once to decide on the reciprocal, once on the reflection.
        {{"wstone::atan", "wstone::fabs"}, 2 * 2 * 320 * p},
        {{"wstone::exp", "wstone::fabs"}, 930 * p},
        {{"wstone::log", "wstone::log10"}, 930 * p},
    },
    // pa, p0, p3, fabs, sqrt and log10 call nothing.
    {"Whetstone", "wstone::pa", "wstone::p0", "wstone::p3", "wstone::fabs", "wstone::sin", "wstone::cos",
     "wstone::atan", "wstone::sqrt", "wstone::exp", "wstone::log10", "wstone::log"});
}

} // namespace
