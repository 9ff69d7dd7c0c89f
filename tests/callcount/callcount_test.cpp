// Proves that the optimised program makes all of its calls: runs it under
// callgrind and compares the number of calls along every edge of the call
// graph with the number that the fixed pass counts imply (calls.txt). The
// reads and writes that the calls make are counted by access_test.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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

struct Expected {
    std::map<Edge, long long> calls; // calls in one run, along every edge of the graph
    std::set<std::string> library;   // the C library's routines among the callees
};

// The call graph of calls.txt: "caller callee sites calls" lines, and the
// library's routines after "library".
Expected read_graph()
{
    Expected graph;
    std::ifstream in(CALL_GRAPH);
    EXPECT_TRUE(in) << CALL_GRAPH;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string caller, callee;
        long long sites = 0, calls = 0;
        if (!(words >> caller))
            continue;
        if (caller == "library") {
            while (words >> callee)
                graph.library.insert(callee);
            continue;
        }
        EXPECT_TRUE(words >> callee >> sites >> calls) << line;
        graph.calls[{caller, callee}] = calls;
    }
    EXPECT_FALSE(graph.calls.empty()) << "no calls in " << CALL_GRAPH;
    return graph;
}

const Expected& graph()
{
    static const Expected g = read_graph();
    return g;
}

// Checks the graph's calls for which `part` holds, and that each routine of
// that part (every name in it but the library's) makes no other call.
template <typename Part>
void expect_calls(Part part)
{
    std::set<std::string> callers;
    for (const auto& [edge, count] : graph().calls) {
        if (!part(edge))
            continue;
        const auto it = profile().calls.find(edge);
        EXPECT_EQ(it == profile().calls.end() ? 0 : it->second, count) << edge.first << " -> " << edge.second;
        for (const auto& name : {edge.first, edge.second})
            if (graph().library.count(name) == 0)
                callers.insert(name);
    }
    // main also calls the clock, the timing and printf.
    callers.erase("main");
    EXPECT_FALSE(callers.empty());
    for (const auto& [edge, count] : profile().calls) {
        if (callers.count(edge.first) != 0) {
            EXPECT_EQ(graph().calls.count(edge), 1u)
                << "unexpected call " << edge.first << " -> " << edge.second << " (" << count << ")";
        }
    }
}

bool in_whetstone(const Edge& edge)
{
    return edge.second == "Whetstone" || edge.first == "Whetstone" || edge.first.starts_with("wstone::");
}

TEST(CallCount, DhrystoneMakesEveryCallOfEveryPass)
{
    expect_calls([](const Edge& edge) { return !in_whetstone(edge); });
}

TEST(CallCount, WhetstoneMakesEveryCallOfEveryPass)
{
    expect_calls(in_whetstone);
}

} // namespace
