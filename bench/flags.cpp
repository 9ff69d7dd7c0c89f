/*
 * Turns the argument list into one Options value, or into a message and no options at the first
 * harness flag whose value does not parse. Each lookup goes through find, which scans the
 * arguments with value_of and then asks the given environment reader. The harness's own values are
 * checked strictly here, while Google Benchmark's are only noted or copied and stay in the
 * arguments passed on. Nothing is kept between calls.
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
    if (!arg.starts_with("--") || !arg.substr(2).starts_with(name))
        return std::nullopt;
    // For the name "copies", "--copies=1,4" leaves "=1,4" and yields "1,4", while "--copies_x"
    // leaves "_x" and is another flag, so a shared prefix does not match.
    arg.remove_prefix(2 + name.size());
    if (arg.empty())
        return "true";
    if (arg.front() != '=')
        return std::nullopt;
    return std::string(arg.substr(1));
}

// The last value of the flag among the arguments, else its environment
// variable's.
std::optional<std::string> find(const std::vector<std::string>& args, std::string_view name, Environment environment)
{
    std::optional<std::string> value;
    // Starts at 1 because the first argument is the program's name; going on after a match lets a
    // later flag replace an earlier one.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (auto v = value_of(args[i], name))
            value = std::move(v);
    if (value)
        return value;
    std::string variable(name);
    for (char& c : variable)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
        // An empty item covers "", "1,,2" and a trailing comma. At most nine digits keeps the
        // number within int, so atoi cannot overflow; a bare --copies arrives as "true" and fails
        // on its letters.
        if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        const int n = std::atoi(std::string(item).c_str());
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
    // The comparisons are negated so that NaN, for which both are false, is refused; infinity
    // fails the upper bound, and trailing text such as "5s" leaves end short of the terminator.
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

// Given to find for the harness's own flags, so that only the command line sets them.
const char* no_environment(const char*)
{
    return nullptr;
}

} // namespace

Parsed parse(const std::vector<std::string>& args, int processors, Environment environment)
{
    if (environment == nullptr)
        environment = [](const char* name) -> const char* { return std::getenv(name); };
    Options o;
    // With 8 processors the default is 1 and 8; with one it is just 1, so no count appears twice.
    o.counts = {1};
    if (processors > 1)
        o.counts.push_back(processors);

    if (const auto text = find(args, "copies", no_environment)) {
        const auto counts = parse_counts(*text);
        if (!counts)
            return {std::nullopt, "--copies takes counts from 1 to " + std::to_string(max_copies) +
                                      ", each once, as 1,2,4: '" + *text + "'"};
        o.counts = *counts;
    }
    if (const auto text = find(args, "copy_time_limit", no_environment)) {
        const auto s = parse_seconds(*text);
        if (!s)
            return {std::nullopt, "--copy_time_limit takes seconds " + seconds_bounds() + ": '" + *text + "'"};
        o.copy_time_limit = *s;
    }
    if (const auto text = find(args, "sustained", no_environment)) {
        const auto s = parse_seconds(*text);
        if (!s)
            return {std::nullopt, "--sustained takes seconds " + seconds_bounds() + ": '" + *text + "'"};
        o.sustained = *s;
    }
    // The harness's own flags stay out of Google Benchmark's sight.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Drops every occurrence, including those a later one overrode.
        if (i > 0 && (value_of(arg, "copies") || value_of(arg, "copy_time_limit") || value_of(arg, "sustained")))
            continue;
        if (i > 0 && arg == "--help")
            o.help = true;
        o.rest.push_back(arg);
    }
    // Only presence counts for these: a flag given as false still displaces the harness's default.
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
