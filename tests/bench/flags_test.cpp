// The harness's command line, in the manner of Google Benchmark's
// commandlineflags test: each flag's values at its edges, the rule that
// matches a flag, the environment form, and what is left for Google
// Benchmark.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/flags.h"

namespace {

// The environment that a case sees.
std::map<std::string, std::string> environment;

// Takes the place of the real environment: parse hands it to flags::parse as the lookup, so a
// variable set on the host cannot change a case. An unset name gives null, which differs from a
// variable set to an empty value. The pointer points into the map's own string and holds only
// until that entry changes.
const char* from_environment(const char* name)
{
    const auto at = environment.find(name);
    return at == environment.end() ? nullptr : at->second.c_str();
}

// Puts a program name in front, as argv[0] would be, so that cases list flags alone. It is also
// why every expected rest below begins with that name. The processor count matters where no
// --copies is given, since the default counts come from it.
flags::Parsed parse(std::vector<std::string> args, int processors = 4)
{
    args.insert(args.begin(), "pelmora-bench");
    return flags::parse(args, processors, from_environment);
}

// The environment map is shared by all tests here and some leave variables in it, so it is emptied
// before each one.
class Flags : public testing::Test {
protected:
    void SetUp() override { environment.clear(); }
};

TEST_F(Flags, CopiesTakesDistinctCountsUpToTheLargest)
{
    struct Case {
        const char* arg;
        std::vector<int> counts; // empty: refused
    };
    // 4096 and 4097 lie on either side of the upper bound. 8,2,1 must keep its order, and 0001
    // reads as 1. 99999999999 does not fit a 32-bit int, so it must be refused and not wrapped
    // into some count within range.
    for (const Case& c : {
             Case{"--copies=1", {1}},
             Case{"--copies=4096", {4096}},
             Case{"--copies=8,2,1", {8, 2, 1}},
             Case{"--copies=0001", {1}},
             Case{"--copies=4097", {}},
             Case{"--copies=0", {}},
             Case{"--copies=1,2,", {}},
             Case{"--copies=,1", {}},
             Case{"--copies=2,,4", {}},
             Case{"--copies=2,2", {}},
             Case{"--copies=-1", {}},
             Case{"--copies=+1", {}},
             Case{"--copies= 1", {}},
             Case{"--copies=x", {}},
             Case{"--copies=", {}},
             Case{"--copies", {}},
             Case{"--copies=99999999999", {}},
         }) {
        const flags::Parsed p = parse({c.arg});
        if (c.counts.empty()) {
            EXPECT_FALSE(p.options) << c.arg;
            // rfind from position 0 can match only at the start, so a result of 0 means that the
            // message begins with this text. The refused value quoted after it is left unchecked.
            EXPECT_EQ(p.message.rfind("--copies takes counts from 1 to 4096, each once, as 1,2,4: '", 0), 0u)
                << c.arg << ": " << p.message;
        } else {
            // An ASSERT leaves the test here, so the empty options are not dereferenced below.
            ASSERT_TRUE(p.options) << c.arg << ": " << p.message;
            EXPECT_EQ(p.options->counts, c.counts) << c.arg;
        }
    }
}

TEST_F(Flags, CountsDefaultToOneAndTheUsableProcessors)
{
    for (const int processors : {1, 2, 15, 4096}) {
        const flags::Parsed p = parse({}, processors);
        ASSERT_TRUE(p.options);
        // With one processor the default is {1} and not {1,1}, as a count may appear only once;
        // with 15 it is {1,15}.
        const std::vector<int> expected = processors == 1 ? std::vector<int>{1} : std::vector<int>{1, processors};
        EXPECT_EQ(p.options->counts, expected) << processors << " processors";
    }
}

TEST_F(Flags, SecondsHaveBothBoundsNamed)
{
    struct Case {
        const char* arg;
        // Zero can mark a refusal because zero seconds is itself refused for both flags.
        double limit; // 0: refused
        double sustained;
    };
    // NaN compares false with every bound, so it needs its own case beside the values out of
    // range, and 1s has text after a readable number. --sustained=10 expects a limit of 60 because
    // the time limit keeps its default.
    for (const Case& c : {
             Case{"--copy_time_limit=0.5", 0.5, 0},
             Case{"--copy_time_limit=86400", 86400, 0},
             Case{"--copy_time_limit=86400.5", 0, 0},
             Case{"--copy_time_limit=0", 0, 0},
             Case{"--copy_time_limit=-1", 0, 0},
             Case{"--copy_time_limit=nan", 0, 0},
             Case{"--copy_time_limit=1s", 0, 0},
             Case{"--sustained=10", 60, 10},
             Case{"--sustained=0", 0, 0},
             Case{"--sustained", 0, 0},
         }) {
        const flags::Parsed p = parse({c.arg});
        if (c.limit == 0) {
            EXPECT_FALSE(p.options) << c.arg;
            // Searched for anywhere in the message, since the flag's name, which differs between
            // the two flags, is not part of this text.
            EXPECT_NE(p.message.find("takes seconds above 0 and at most 86400: '"), std::string::npos)
                << c.arg << ": " << p.message;
        } else {
            ASSERT_TRUE(p.options) << c.arg << ": " << p.message;
            EXPECT_EQ(p.options->copy_time_limit, c.limit) << c.arg;
            EXPECT_EQ(p.options->sustained, c.sustained) << c.arg;
        }
    }
}

TEST_F(Flags, DefaultsWhenNoneIsGiven)
{
    const flags::Parsed p = parse({});
    ASSERT_TRUE(p.options);
    EXPECT_EQ(p.options->copy_time_limit, 60);
    // Zero means that no sustained call was asked for; it cannot be confused with a given value,
    // as --sustained=0 is refused.
    EXPECT_EQ(p.options->sustained, 0);
    EXPECT_FALSE(p.options->help || p.options->min_time || p.options->repetitions || p.options->time_unit ||
                 p.options->aggregates_only);
    EXPECT_EQ(p.options->format, "console");
    EXPECT_EQ(p.options->out, "");
    EXPECT_EQ(p.options->out_format, "json");
}

TEST_F(Flags, TheLastOneWinsAndOnlyTheWholeNameMatches)
{
    // The second --copies replaces the first, giving {3,5} and not {2,3,5}. --copiesx=7 would
    // change the counts if a prefix were enough to match.
    const flags::Parsed p = parse({"--copies=2", "--copies=3,5", "--copiesx=7", "--copy_time_limit=9",
                                   "--benchmark_out_format=csv", "--benchmark_out=a.csv"});
    ASSERT_TRUE(p.options) << p.message;
    EXPECT_EQ(p.options->counts, (std::vector<int>{3, 5}));
    EXPECT_EQ(p.options->copy_time_limit, 9);
    EXPECT_EQ(p.options->out, "a.csv");
    EXPECT_EQ(p.options->out_format, "csv");
    // Google Benchmark sees everything but the harness's own flags.
    EXPECT_EQ(p.options->rest, (std::vector<std::string>{"pelmora-bench", "--copiesx=7", "--benchmark_out_format=csv",
                                                         "--benchmark_out=a.csv"}));
}

TEST_F(Flags, GoogleBenchmarksFlagsCountFromTheCommandLineOrTheEnvironment)
{
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> environment;
        // Whether each flag was given, not what it was set to:
        // --benchmark_display_aggregates_only=false still expects true.
        bool min_time, repetitions, time_unit, aggregates_only;
    };
    for (const Case& c : {
             Case{{"--benchmark_min_time=0.1"}, {}, true, false, false, false},
             Case{{}, {{"BENCHMARK_MIN_TIME", "0.1"}}, true, false, false, false},
             Case{{"--benchmark_repetitions=3"}, {}, false, true, false, false},
             Case{{}, {{"BENCHMARK_REPETITIONS", "3"}}, false, true, false, false},
             Case{{"--benchmark_time_unit=us"}, {}, false, false, true, false},
             Case{{}, {{"BENCHMARK_TIME_UNIT", "us"}}, false, false, true, false},
             Case{{"--benchmark_display_aggregates_only=false"}, {}, false, false, false, true},
             Case{{"--benchmark_report_aggregates_only"}, {}, false, false, false, true},
             Case{{}, {{"BENCHMARK_REPORT_AGGREGATES_ONLY", "true"}}, false, false, false, true},
             Case{{"--benchmark_min_timex=1", "--benchmark_repetitions_x=2"}, {}, false, false, false, false},
             // The harness's own flags have no environment form.
             Case{{}, {{"COPIES", "x"}}, false, false, false, false},
         }) {
        // Assigned whole, so that no variable of the previous case remains.
        environment = c.environment;
        const flags::Parsed p = parse(c.args);
        ASSERT_TRUE(p.options) << p.message;
        // Names the case in failures by its first argument, or by its variable when it has no
        // arguments; each case has at least one of the two.
        const std::string what = c.args.empty() ? c.environment.begin()->first : c.args.front();
        EXPECT_EQ(p.options->min_time, c.min_time) << what;
        EXPECT_EQ(p.options->repetitions, c.repetitions) << what;
        EXPECT_EQ(p.options->time_unit, c.time_unit) << what;
        EXPECT_EQ(p.options->aggregates_only, c.aggregates_only) << what;
    }
}

TEST_F(Flags, OutputFlagsFromTheEnvironmentYieldToTheCommandLine)
{
    environment = {{"BENCHMARK_FORMAT", "json"}, {"BENCHMARK_OUT", "env.json"}, {"BENCHMARK_OUT_FORMAT", "csv"}};
    const flags::Parsed from_environment_only = parse({});
    ASSERT_TRUE(from_environment_only.options);
    EXPECT_EQ(from_environment_only.options->format, "json");
    EXPECT_EQ(from_environment_only.options->out, "env.json");
    EXPECT_EQ(from_environment_only.options->out_format, "csv");
    // The variables are still set for this second parse, so csv and arg.json show that the command
    // line wins over them.
    const flags::Parsed both = parse({"--benchmark_format=csv", "--benchmark_out=arg.json"});
    ASSERT_TRUE(both.options);
    EXPECT_EQ(both.options->format, "csv");
    EXPECT_EQ(both.options->out, "arg.json");
}

TEST_F(Flags, HelpIsSeenAndLeftForGoogleBenchmark)
{
    const flags::Parsed p = parse({"--help", "--copies=2"});
    ASSERT_TRUE(p.options);
    EXPECT_TRUE(p.options->help);
    // --copies=2 is taken out while --help stays, so Google Benchmark can act on it too.
    EXPECT_EQ(p.options->rest, (std::vector<std::string>{"pelmora-bench", "--help"}));
    EXPECT_FALSE(parse({"--helpful"}).options->help);
}

TEST_F(Flags, VersionIsTakenOutAndIsTheProjectsOwn)
{
    const flags::Parsed p = parse({"--version", "--benchmark_list_tests"});
    ASSERT_TRUE(p.options);
    EXPECT_TRUE(p.options->version);
    // Unlike --help, --version does not reach Google Benchmark.
    EXPECT_EQ(p.options->rest, (std::vector<std::string>{"pelmora-bench", "--benchmark_list_tests"}));
    EXPECT_FALSE(parse({"--versions"}).options->version);
    EXPECT_STREQ(flags::version(), PELMORA_PROJECT_VERSION);
}

// Every flag of the table is listed in --help and taken out of Google
// Benchmark's sight unless it must see it.
TEST_F(Flags, EveryFlagOfTheTableIsListedAndStripped)
{
    // The argument is the processor count, which shows up as the default 1,7 in the text searched
    // for next.
    const std::string help = flags::help(7);
    EXPECT_NE(help.find("from 1 to 4096\n                          (BM_Dhrystone/copies:N); default 1,7\n"),
              std::string::npos)
        << help;
    for (const flags::Flag& f : flags::table()) {
        const std::string arg = std::string("--") + f.name;
        EXPECT_NE(help.find("  " + arg), std::string::npos) << f.name;
        // A flag that takes a value is given 1, so each such flag in the table has to accept 1 for
        // this test to pass.
        const flags::Parsed p = parse({f.bare ? arg : arg + "=1"});
        ASSERT_TRUE(p.options) << f.name << ": " << p.message;
        // The program name is always left, so a size of 1 means that the flag was taken out and 2
        // that it was passed on.
        EXPECT_EQ(p.options->rest.size(), f.passed_on ? 2u : 1u) << f.name;
    }
}

} // namespace
