// The harness's command line: its own flags, taken out of the arguments
// before Google Benchmark sees them, and which of Google Benchmark's flags
// the user gave, which replace the harness's defaults. One rule for every
// flag, Google Benchmark's: --name=value (a true one also as --name), the
// last one winning, and otherwise the environment variable NAME.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace flags {

// The most copies that --copies takes.
inline constexpr int max_copies = 4096;

// --copy_time_limit's bounds, in seconds: above the first, at most the
// second.
inline constexpr double time_limit_above = 0;
inline constexpr double time_limit_at_most = 86400;

struct Options {
    std::vector<int> counts;     // --copies, or 1 and the processors
    double copy_time_limit = 60; // --copy_time_limit
    double sustained = 0;        // --sustained, seconds; 0 is off
    bool help = false;           // --help, which Google Benchmark sees too
    bool version = false;        // --version

    // Google Benchmark's flags that the user gave, on the command line or
    // in the environment.
    bool min_time = false;
    bool repetitions = false;
    bool time_unit = false;
    bool aggregates_only = false; // report or display
    std::string format = "console";
    std::string out;
    std::string out_format = "json";

    // The arguments left for Google Benchmark, the program's name first.
    std::vector<std::string> rest;
};

struct Parsed {
    std::optional<Options> options;
    std::string message; // why not, when there are none
};

// One of the harness's own flags: --name=value, or --name alone (bare: only
// so). Its value goes to `parse`, which sets the options or says why not;
// a flag that Google Benchmark must also see is passed on.
struct Flag {
    const char* name;
    bool bare;
    bool passed_on;
    std::string (*parse)(const std::string& value, Options& o);
    // Its lines of --help, after "--name": its value's form, then what it
    // does, from the processors that the process may use.
    std::string (*help)(int processors);
};

// Every flag of the harness's, in the order --help lists them and their
// values are checked.
const std::vector<Flag>& table();

// The text of --help on the harness's flags.
std::string help(int processors);

// LINES with every line after the first indented by BY spaces, so that a
// help text's lines line up under its first.
std::string indented(std::string lines, std::size_t by);

// The version that --version prints.
const char* version();

// Where an environment variable is read; std::getenv by default.
using Environment = const char* (*)(const char* name);

// The arguments as main has them, and the processors that the process may
// use (the default count of copies besides one).
Parsed parse(const std::vector<std::string>& args, int processors, Environment environment = nullptr);

} // namespace flags
