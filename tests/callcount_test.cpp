// Proves that the optimised program does all of its work: runs it under
// callgrind and compares the number of calls along every edge of the call
// graph with the number that the fixed pass counts imply.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// A function's name as callgrind shows it, without its parameter list; the
// string routines under the name of their standard function rather than the
// variant (__strcmp_avx2 and the like) that the C library picked for this CPU.
std::string plain_name(std::string name)
{
    if (const auto paren = name.find('('); paren != std::string::npos)
        name.erase(paren);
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
    const std::string out = ::testing::TempDir() + "pelmora_callgrind.out";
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
            caller = plain_name(line.substr(3));
        else if (line.rfind("cfn=", 0) == 0)
            callee = plain_name(line.substr(4));
        else if (line.rfind("calls=", 0) == 0)
            profile.calls[{caller, callee}] += std::stoll(line.substr(6));
    }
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

} // namespace
