// Proves that the optimised program does all of its work: runs it under
// callgrind and compares the number of calls along every edge of the call
// graph with the number that the fixed pass counts imply, and the number of
// stores that the main functions make with the stores their statements list.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dhrystone/dhrystone.h"

namespace {

// A function's name as callgrind shows it, without its parameter list; the
// string routines under the name of their standard function rather than the
// variant (__strcmp_avx2 and the like) that the C library picked for this CPU.
std::string plain_name(std::string name)
{
    const std::string anonymous = "(anonymous namespace)::";
    for (auto at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous))
        name.erase(at, anonymous.size());
    if (const auto paren = name.find('('); paren != std::string::npos)
        name.erase(paren);
    if (name.rfind("__str", 0) == 0)
        name = name.substr(2, name.find('_', 2) - 2);
    return name;
}

using Edge = std::pair<std::string, std::string>; // caller, callee

struct Profile {
    std::map<Edge, long long> calls;
    std::map<std::string, long long> calls_made;
    // Data writes made by a function's own instructions.
    std::map<std::string, long long> own_writes;
};

Profile run_under_callgrind()
{
    const std::string out = ::testing::TempDir() + "pelmora_callgrind.out";
    // Library calls bound at start, so none of them goes through the resolver.
    const std::string command = "LD_BIND_NOW=1 " + std::string(VALGRIND) +
                                " --tool=callgrind --cache-sim=yes --compress-strings=no --compress-pos=no"
                                " --callgrind-out-file=" + out + " " PROGRAM " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    Profile profile;
    std::ifstream in(out);
    std::string line, caller, callee;
    std::size_t writes_column = 0;
    bool inclusive = false; // the cost line after calls= is the callee's
    while (std::getline(in, line)) {
        if (line.rfind("events:", 0) == 0) {
            std::istringstream events(line.substr(7));
            std::string event;
            for (std::size_t n = 1; events >> event; ++n)
                if (event == "Dw")
                    writes_column = n;
        } else if (line.rfind("fn=", 0) == 0) {
            caller = plain_name(line.substr(3));
        } else if (line.rfind("cfn=", 0) == 0) {
            callee = plain_name(line.substr(4));
        } else if (line.rfind("calls=", 0) == 0) {
            const long long n = std::stoll(line.substr(6));
            profile.calls[{caller, callee}] += n;
            profile.calls_made[caller] += n;
            inclusive = true;
        } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '+' ||
                                     line[0] == '-' || line[0] == '*')) {
            if (!inclusive && writes_column != 0) {
                std::istringstream costs(line);
                std::vector<std::string> fields;
                for (std::string f; costs >> f;)
                    fields.push_back(f);
                if (fields.size() > writes_column)
                    profile.own_writes[caller] += std::stoll(fields[writes_column]);
            }
            inclusive = false;
        }
    }
    EXPECT_NE(writes_column, 0u) << "no Dw column in " << out;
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

// The stores that a function's statements list are a floor for the data
// writes its own code makes, less one return address for each call it makes.
// A loop, a module or a copy that is optimised away takes the count below it.
TEST(CallCount, FunctionsMakeAtLeastTheirListedStores)
{
    // Per Dhrystone pass: Int_1_Loc, Int_2_Loc, Enum_Loc, Bool_Glob; the
    // loop's Int_3_Loc and Int_1_Loc; Ch_Index three times; steps 12 to 14;
    // Run_Index. Set-up: six record and pointer stores, Arr_2_Glob[8][7],
    // Number_Of_Runs, Run_Index.
    const long long drystone_stores = 9 + 13 * passes;
    // Per Whetstone pass, counting each loop's own i = 1 and i = i + 1:
    // module 1: 4 + 1; module 2: 4 + 1 + 120 * 5; module 3: 1 + 140;
    // module 4: 2 + 3450 * 4; module 6: 3 + 1 + 2100 * 6; module 7: 2 + 1 +
    // 320 * 3; module 8: 3 + 1 + 8990; module 9: 6 + 1 + 6160; module 10:
    // 2 + 1; module 11: 1 + 1 + 930 * 2; cycle_no. Entry: I, t, t1, t2, the
    // eleven weights and cycle_no = 1.
    const long long per_pass = 5 + 605 + 141 + 13802 + 12604 + 963 + 8994 + 6167 + 3 + 1862 + 1;
    const long long whetstone_stores = 16 + per_pass * whetstone_passes;
    const std::pair<const char*, long long> floors[] = {
        {"drystone", drystone_stores},
        // Next_Record, the whole record word by word, then five field stores.
        {"Proc_1", (1 + static_cast<long long>(sizeof(Rec_Type) / sizeof(std::uintptr_t)) + 5) * passes},
        // Int_Loc, three A1 cells, Int_Index and two turns, three more.
        {"Proc_8", 12 * passes},
        {"Whetstone", whetstone_stores},
        // j = 0, then six turns of four elements and j.
        {"wstone::pa", (1 + 6 * 5) * 140 * whetstone_passes},
        {"wstone::p3", 3 * 8990 * whetstone_passes},
        {"wstone::p0", 3 * 6160 * whetstone_passes},
    };
    for (const auto& [name, floor] : floors) {
        const auto writes = profile().own_writes.find(name);
        const auto made = profile().calls_made.find(name);
        ASSERT_NE(writes, profile().own_writes.end()) << name;
        const long long own = writes->second - (made == profile().calls_made.end() ? 0 : made->second);
        EXPECT_GE(own, floor) << name;
    }
}

} // namespace
