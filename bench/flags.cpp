/*
 * Sorts a command line into settings for the harness and leftovers for Google Benchmark. `parse`
 * scans the arguments once against `table()`, keeps the last text given for each harness flag, and
 * then runs the table's parsers, which write into one `Options` or return a message that ends the
 * parse. Google Benchmark's own flags stay in the leftovers and are merely looked up, through
 * `find`, in the arguments and then the environment. The same table drives `help`, so a flag added
 * there is both parsed and listed.
 */
#include "bench/flags.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace flags {
namespace {

// The value of --name=value or --name ("true"), or nothing when `arg` is
// another flag.
std::optional<std::string> value_of(std::string_view arg, std::string_view name)
{
    // The prefix test comes first because `substr(2)` throws on an argument shorter than two
    // characters.
    if (!arg.starts_with("--") || !arg.substr(2).starts_with(name))
        return std::nullopt;
    arg.remove_prefix(2 + name.size());
    if (arg.empty())
        return "true";
    // A longer flag that begins with this name ends here: looking for benchmark_out in
    // --benchmark_out_format=json leaves "_format=json", which starts with '_'. "--name=" passes
    // and yields an empty value, which still counts as given.
    if (arg.front() != '=')
        return std::nullopt;
    return std::string(arg.substr(1));
}

// The last value of the flag among the arguments, else its environment
// variable's.
std::optional<std::string> find(const std::vector<std::string>& args, std::string_view name, Environment environment)
{
    std::optional<std::string> value;
    // Starts at 1 to skip the program's name, and runs to the end so that a later value overwrites
    // an earlier one.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (auto v = value_of(args[i], name))
            value = std::move(v);
    if (value)
        return value;
    std::string variable(name);
    // benchmark_min_time is looked up as BENCHMARK_MIN_TIME. The cast matters because `toupper` is
    // undefined for negative char values.
    for (char& c : variable)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A variable that is set but empty still counts as given.
    if (const char* from_environment = environment(variable.c_str()))
        return std::string(from_environment);
    return std::nullopt;
}

// "1,2,4,8": counts from 1 to max_copies, each once, in the order given.
std::optional<std::vector<int>> parse_counts(std::string_view text)
{
    std::vector<int> counts;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // At most nine digits, so `atoi` cannot overflow an int (999999999 fits). The empty test
        // also rejects "", "1,,2" and the trailing comma of "1,".
        if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int n = std::atoi(std::string(item).c_str());
        // Duplicates are compared as numbers, so "1,01" is refused too.
        if (n < 1 || n > max_copies || std::find(counts.begin(), counts.end(), n) != counts.end())
            return std::nullopt;
        counts.push_back(n);
        if (comma == std::string_view::npos)
            return counts;
        text.remove_prefix(comma + 1);
    }
}

std::optional<double> parse_seconds(const std::string& text)
{
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    // The negated comparisons also refuse NaN, for which every comparison is false; infinity fails
    // the upper bound. `*end` catches trailing text such as "5s".
    if (text.empty() || *end != '\0' || !(s > time_limit_above) || !(s <= time_limit_at_most))
        return std::nullopt;
    return s;
}

std::string seconds_bounds()
{
    char text[64];
    std::snprintf(text, sizeof text, "above %g and at most %g", time_limit_above, time_limit_at_most);
    return text;
}

// Text beyond 511 characters is cut off, so a longer help entry needs a larger buffer.
std::string format(const char* pattern, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

std::string parse_copies(const std::string& text, Options& o)
{
    const auto counts = parse_counts(text);
    if (!counts)
        return "--copies takes counts from 1 to " + std::to_string(max_copies) + ", each once, as 1,2,4: '" + text +
               "'";
    o.counts = *counts;
    return {};
}

// A flag that takes seconds, into its field.
std::string parse_seconds_into(const char* flag, const std::string& text, double& into)
{
    // `into` is written only on success, so a refused value leaves the field as it was.
    const auto s = parse_seconds(text);
    if (!s)
        return std::string(flag) + " takes seconds " + seconds_bounds() + ": '" + text + "'";
    into = *s;
    return {};
}

std::string parse_copy_time_limit(const std::string& text, Options& o)
{
    return parse_seconds_into("--copy_time_limit", text, o.copy_time_limit);
}

std::string parse_sustained(const std::string& text, Options& o)
{
    return parse_seconds_into("--sustained", text, o.sustained);
}

} // namespace

const std::vector<Flag>& table()
{
    // Each help text pads its first line so that the description starts at column 26, the indent
    // `help` gives the later lines: "  --copies" is 10 characters and "=N[,N...]" plus 7 spaces is
    // 16. A renamed flag needs its padding adjusted.
    static const std::vector<Flag> all = {
        {"copies", false, false, parse_copies,
         [](int processors) {
             return format("=N[,N...]       the counts of copies to run, from 1 to %d\n"
                           "(BM_Dhrystone/copies:N); default 1,%d",
                           max_copies, processors);
         }},
        {"copy_time_limit", false, false, parse_copy_time_limit,
         [](int) {
             return format("=S     a copy whose call has not finished within S seconds\n"
                           "counts as hung (default %g; above %g, at most %g)",
                           Options{}.copy_time_limit, time_limit_above, time_limit_at_most);
         }},
        {"sustained", false, false, parse_sustained,
         [](int) {
             return std::string("=S           afterwards, each row's copies run on for S seconds;\n"
                                "the summary gives the quoted rate's ratio to their\n"
                                "whole runs per second (off unless given)");
         }},
        {"version", true, false,
         [](const std::string&, Options& o) {
             o.version = true;
             return std::string();
         },
         [](int) { return std::string("               the harness's version, and nothing else"); }},
        {"help", true, true,
         [](const std::string&, Options& o) {
             o.help = true;
             return std::string();
         },
         [](int) { return std::string("                  this text, then Google Benchmark's flags"); }},
    };
    return all;
}

std::string indented(std::string lines, std::size_t by)
{
    // The search resumes after the newline just handled; the inserted spaces hold no newline, so
    // the loop ends.
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1))
        lines.insert(at + 1, by, ' ');
    return lines;
}

std::string help(int processors)
{
    std::string text;
    for (const Flag& f : table())
        text += std::string("  --") + f.name + indented(f.help(processors), 26) + "\n";
    return text;
}

const char* version()
{
    return PELMORA_VERSION;
}


Parsed parse(const std::vector<std::string>& args, int processors, Environment environment)
{
    // The lambda is needed because `std::getenv` returns `char*`, and its pointer does not convert
    // to `Environment`.
    if (environment == nullptr)
        environment = [](const char* name) -> const char* { return std::getenv(name); };
    Options o;
    // With 8 processors the default is {1, 8}; with one it stays {1}, so that no count appears
    // twice.
    o.counts = {1};
    if (processors > 1)
        o.counts.push_back(processors);

    // One pass: each of the harness's flags is taken out of Google
    // Benchmark's sight (unless it must see it too), its last value kept.
    std::vector<std::optional<std::string>> given(table().size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool stripped = false;
        // `i > 0` keeps the program's name from being matched, so it always goes first into
        // `rest`.
        for (std::size_t f = 0; i > 0 && f < table().size(); ++f) {
            const Flag& flag = table()[f];
            // A bare flag must match exactly: --version=1 is not taken and passes on to `rest`.
            auto value = flag.bare ? (args[i] == std::string("--") + flag.name ? std::optional<std::string>("true")
                                                                               : std::nullopt)
                                   : value_of(args[i], flag.name);
            if (!value)
                continue;
            given[f] = std::move(value);
            stripped = !flag.passed_on;
            break;
        }
        if (!stripped)
            o.rest.push_back(args[i]);
    }
    // Values are checked only after the scan, so an earlier bad value that a later one replaces
    // does no harm: --copies=x --copies=2 is accepted. With several bad flags, the first in table
    // order is reported.
    for (std::size_t f = 0; f < table().size(); ++f)
        if (given[f])
            if (std::string error = table()[f].parse(*given[f], o); !error.empty())
                return {std::nullopt, error};
    o.min_time = find(args, "benchmark_min_time", environment).has_value();
    o.repetitions = find(args, "benchmark_repetitions", environment).has_value();
    o.time_unit = find(args, "benchmark_time_unit", environment).has_value();
    o.aggregates_only = find(args, "benchmark_report_aggregates_only", environment).has_value() ||
                        find(args, "benchmark_display_aggregates_only", environment).has_value();
    o.format = find(args, "benchmark_format", environment).value_or("console");
    o.out = find(args, "benchmark_out", environment).value_or("");
    o.out_format = find(args, "benchmark_out_format", environment).value_or("json");
    return {o, {}};
}

} // namespace flags
