/*
 * Lays out the table of rows to measure, reduces their repetitions to statistics, and turns the
 * finished rows into summary lines and a verdict. rows_of() comes first. Once the rows hold their
 * timings, verdict() judges them against the thresholds of stats, and verdict_text() and
 * summary_line() put the result into words. seen_verdict() is a separate path that judges plain
 * Seen figures, with no Verdict in between. Times are kept in seconds and shares as fractions;
 * they become milliseconds and percentages only where text is formatted. The one state kept
 * between calls is the constant table inside statistics().
 */
#include "bench/method.h"

#include <algorithm>
#include <cstdio>

namespace method {
namespace {

// The vector must not be empty, since the sum is divided by its size.
double mean(const std::vector<double>& v)
{
    double sum = 0;
    for (const double x : v)
        sum += x;
    return sum / static_cast<double>(v.size());
}

// Calls snprintf twice: once without a buffer to learn the length, then to write. The values must
// match the pattern's conversions in type and order, as the template forwards them unchecked.
template <typename... Values>
std::string format(const char* pattern, Values... values)
{
    std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, pattern, values...)), '\0');
    // The length given includes the terminating null, which lands on the one the string already
    // keeps past its end.
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

// The index counts from 0 and the text from 1: index 2 of 4 copies reads "copy 3 of 4".
std::string copy_name(int index, int count)
{
    return "copy " + std::to_string(index + 1) + " of " + std::to_string(count);
}

} // namespace

std::string arithmetics(const std::vector<Benchmark>& table)
{
    std::vector<std::string> names;
    // The linear search keeps the order of first appearance, which a sorted set would lose. It
    // compares characters, not pointers, so equal texts at different addresses count once.
    for (const Benchmark& b : table)
        if (std::find(names.begin(), names.end(), b.arithmetic()) == names.end())
            names.push_back(b.arithmetic());
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text += "; ";
        text += name;
    }
    return text;
}

// For example, 4 copies of 5 runs with 1000 units a run in 0.01 s give 4 * 5 * 1000 / 0.01 =
// 2,000,000 units per second. The seconds must be above zero.
double rate(const Benchmark& b, int copies, int runs_per_call, double seconds)
{
    return copies * runs_per_call * b.per_run / seconds;
}

// The table is built on the first call and constant from then on, so pointers that statistic()
// hands out stay valid. Its order is also the order of marked_statistics(). The three flags of an
// entry are time, google and marked, in that order.
const std::vector<Statistic>& statistics()
{
    static const std::vector<Statistic> all = {
        {"mean", mean, true, true, false, "the mean repetition"},
        {"min", stats::minimum, true, false, true, "the fastest repetition"},
        {"p5", stats::fifth_percentile, true, false, true,
         "the 5th percentile, nearest rank: the ceil(n/20)-th fastest\n"
         "repetition. Quote the rate at this time."},
        {"median", stats::median, true, true, true, "the middle repetition"},
        {"slow_share", stats::slow_share, false, false, false,
         format("the share of repetitions slower than %.1f x the minimum", stats::slow_factor)},
    };
    return all;
}

// Compares the characters of the names. set_statistics() uses the result without a null check, so
// the names it asks for must stay in the table.
const Statistic* statistic(std::string_view name)
{
    for (const Statistic& s : statistics())
        if (name == s.name)
            return &s;
    return nullptr;
}

// With the table as it stands this gives "min p5 median".
std::string marked_statistics()
{
    std::string names;
    for (const Statistic& s : statistics())
        if (s.marked) {
            if (!names.empty())
                names += ' ';
            names += s.name;
        }
    return names;
}

// Two benchmarks with counts 1 and 4 give four rows: the first benchmark at 1 and 4, then the
// second at 1 and 4. Each row keeps the address of its benchmark, so the table has to outlive the
// rows.
std::vector<Row> rows_of(const std::vector<Benchmark>& table, const std::vector<int>& counts)
{
    std::vector<Row> rows;
    rows.reserve(table.size() * counts.size());
    for (const Benchmark& b : table)
        for (const int n : counts) {
            Row& row = rows.emplace_back();
            row.name = b.name + std::string("/copies:") + std::to_string(n);
            row.benchmark = &b;
            row.count = n;
            row.runs_per_call = b.runs_per_call_of(n);
        }
    // Baselines are resolved in a second pass, when the vector has its final size: a row's
    // baseline may come later in the table, and a pointer taken while rows were still being added
    // could be left dangling by a reallocation.
    for (Row& row : rows) {
        if (row.benchmark->baseline == nullptr)
            continue;
        // A baseline name that matches no row leaves the pointer null. If a count is given twice,
        // the last matching row wins.
        for (const Row& other : rows)
            if (std::string_view(other.benchmark->name) == row.benchmark->baseline && other.count == row.count)
                row.baseline = &other;
    }
    return rows;
}

// Benchmarks are compared by address, so the rows must come from the same table. Asking for a
// quoted time above zero lets summary_line() divide by it. A row with one copy can get itself
// back.
const Row* one_copy_of(const std::vector<const Row*>& rows, const Row& row)
{
    for (const Row* r : rows)
        if (r->benchmark == row.benchmark && r->count == 1 && r->quoted() > 0)
            return r;
    return nullptr;
}

// No repetition leaves the row unmeasured and its figures untouched; one repetition sets only
// `single`; two or more also set the statistics, and from then on Row::quoted() returns p5 instead
// of `single`.
void set_statistics(Row& row, const std::vector<double>& seconds)
{
    row.measured = !seconds.empty();
    row.repetitions = static_cast<std::int64_t>(seconds.size());
    row.has_statistics = seconds.size() >= 2;
    if (seconds.empty())
        return;
    row.single = seconds.back();
    if (!row.has_statistics)
        return;
    row.median = statistic("median")->compute(seconds);
    row.min = statistic("min")->compute(seconds);
    row.p5 = statistic("p5")->compute(seconds);
    row.slow = statistic("slow_share")->compute(seconds);
}

// The wording names p5 outright, as quoted_statistic and Row::quoted() do on their own. Quoting
// another statistic means changing all three.
std::string summary_heading()
{
    return "\nTo quote: the rate at the 5th-percentile time (the p5 row). On a shared host other\n"
           "work slows whole stretches of calls; the fast end of many single calls repeats\n"
           "within a few percent from run to run, while the mean and the median do not.\n"
           "Each copy is timed from its own start to its own end, and a call's rate adds up\n"
           "each copy's work over its own time; N copies make several runs a call.\n";
}

std::string summary_line(const Row& row, const Row* one_copy, const Unsteady* unsteady)
{
    // The cast drops the fraction of the rate: 1234.9 prints as 1234.
    std::string line = format("%s: %lld %s", row.name.c_str(), static_cast<long long>(row.rate()), row.benchmark->unit);
    if (unsteady != nullptr)
        line += " UNSTEADY";
    if (row.has_statistics)
        line += format(" (5th percentile %.3f ms; minimum %.3f ms, median %.3f ms; %.1f%% of %lld "
                       "repetitions slower than %.1f x the minimum)",
                       1e3 * row.p5, 1e3 * row.min, 1e3 * row.median, 100 * row.slow,
                       static_cast<long long>(row.repetitions), stats::slow_factor);
    else
        line += format(" (one repetition, %.3f ms a call: too few for the 5th percentile)", 1e3 * row.single);
    if (row.runs_per_call > 1)
        line += format("; %d runs a call", row.runs_per_call);
    // How close the copies come to N times one copy.
    if (one_copy != nullptr && row.count > 1) {
        // At 3.80 times one copy, a row of 4 copies reads "3.80 times one copy, 95.0% of 4".
        const double times = scaling(row.count, row.runs_per_call, row.quoted(), one_copy->runs_per_call,
                                     one_copy->quoted());
        line += format("; %.2f times one copy, %.1f%% of %d", times, 100 * times / row.count, row.count);
    }
    const stats::Timing& t = row.timing;
    if (row.count > 1) {
        line += format("; overlap at least %.1f%%", 100 * t.worst_overlap);
        if (t.calls_apart > 0)
            line += format(" (BELOW %.0f%% in %ld of %ld calls: the copies did not all run together)",
                           100 * stats::overlap_at_least, t.calls_apart, t.calls);
        // With 20 calls or fewer the 5th percentile is the worst call.
        if (t.calls > 20)
            line += format(", in 95%% of calls at least %.1f%%", 100 * stats::overlap_fifth_percentile(t));
    }
    // Without processor time, as in a browser, the whole clause is left out rather than shown as
    // zero.
    if (row.processor_time) {
        line += format("; off the processor %.1f%%", 100 * stats::off_processor(t));
        if (t.worst_copy >= 0)
            line += format(" (worst %s in one call %.1f%%)", copy_name(t.worst_copy, row.count).c_str(),
                           100 * t.worst_share);
    }
    return line;
}

// Every row's timing in one, by processor.
stats::Timing all_of(const std::vector<const Row*>& rows)
{
    // Only the processor and wall times are added up; the other fields keep their defaults, so the
    // result serves for shares by processor and not for overlaps or counts of calls.
    stats::Timing all;
    for (const Row* row : rows) {
        const stats::Timing& t = row->timing;
        all.cpu += t.cpu;
        all.wall += t.wall;
        // The vectors are indexed by processor number and can differ in length from row to row.
        // Taking the larger size means a short row never cuts off the sums of a longer one:
        // lengths 2 and 8 give 8.
        all.processor_cpu.resize(std::max(all.processor_cpu.size(), t.processor_cpu.size()));
        all.processor_wall.resize(all.processor_cpu.size());
        for (std::size_t p = 0; p < t.processor_cpu.size(); ++p) {
            all.processor_cpu[p] += t.processor_cpu[p];
            all.processor_wall[p] += t.processor_wall[p];
        }
    }
    return all;
}

std::vector<int> ran_on(const std::vector<const Row*>& rows)
{
    std::vector<int> out;
    for (const stats::ProcessorShare& p : stats::processor_shares(all_of(rows)))
        out.push_back(p.processor);
    return out;
}

// The median keeps one disturbed sample from moving the row's figure. verdict() takes the 0 as "no
// reference" and leaves such a row out of the comparison.
double reference_of(const Row& row)
{
    return row.reference.empty() ? 0 : stats::median(row.reference);
}

// Rows are matched by address: pass the very object that verdict() was given, as a copy of it
// would not be found. The pointer returned goes into `unsteady` and lasts as long as that vector
// is unchanged.
const Unsteady* Verdict::unsteady_row(const Row& row) const
{
    for (const Unsteady& u : unsteady)
        if (u.row == &row)
            return &u;
    return nullptr;
}

// The order matters: the contended rows are named first, then the fastest reference is found over
// all rows, and only then is each row tested for unsteadiness, which needs both.
Verdict verdict(const std::vector<const Row*>& rows, const Host& host)
{
    Verdict v;
    for (const Row* row : rows)
        v.processor_time = v.processor_time || row->processor_time;
    for (const Row* row : rows)
        if (row->processor_time && stats::off_processor(row->timing) > stats::off_processor_above)
            v.rows.push_back(row->name);
    v.ran_on = ran_on(rows);
    for (const stats::ProcessorShare& p : stats::processor_shares(all_of(rows)))
        if (p.off_processor > stats::off_processor_above)
            v.processors.push_back(p);
    v.steal = host.steal_known && host.steal > stats::off_processor_above;
    v.contended = !v.rows.empty() || !v.processors.empty() || v.steal;

    for (const Row* row : rows)
        if (const double r = reference_of(*row); r > 0) {
            // Zero stands for "none yet", so the first reference is taken as it is; a plain
            // minimum would stay at 0.
            v.fastest_reference = v.fastest_reference > 0 ? std::min(v.fastest_reference, r) : r;
            v.slowest_reference = std::max(v.slowest_reference, r);
        }
    for (const Row* row : rows) {
        const double r = reference_of(*row);
        // If r is above zero, the fastest reference is too, so the division holds. References of
        // 1.50 ms and 1.65 ms make the second row 1.65 / 1.50 - 1 = 0.10 slower.
        const Unsteady u{row, r > 0 ? r / v.fastest_reference - 1 : 0, stats::halves_apart(row->repetition_seconds)};
        // A row whose own processor time saw its loss is contended, not
        // unsteady.
        if (std::find(v.rows.begin(), v.rows.end(), row->name) != v.rows.end())
            continue;
        if (u.reference_slower > stats::reference_slower_above || u.halves_apart > stats::halves_apart_above)
            v.unsteady.push_back(u);
    }
    return v;
}

// Builds the detailed text and, beside it, the short lists of names that the closing "Verdict:"
// line puts in brackets.
std::string verdict_text(const Verdict& v, const Host& host)
{
    std::string text;
    std::string contended_by; // the verdict line's names
    if (!v.processor_time && !host.steal_known) {
        text = "Contention: neither the copies' processor time nor the host's steal time is known here.\n";
    } else {
        text = format("Contention: the copies ran on %zu processor%s", v.ran_on.size(),
                      v.ran_on.size() == 1 ? "" : "s");
        text += host.steal_known ? format("; steal time %.2f%% over %.1f s", 100 * host.steal, host.steal_seconds)
                                 : std::string("; no steal time known (no /proc/stat)");
        if (!v.contended) {
            text += format("; no row, processor or steal time above %.0f%% off the processor.\n",
                           100 * stats::off_processor_above);
        } else {
            text += format(".\nWARNING: the host was contended (more than %.0f%% off the processor):",
                           100 * stats::off_processor_above);
            for (const std::string& name : v.rows) {
                text += " " + name + ";";
                contended_by += (contended_by.empty() ? "" : ", ") + name;
            }
            for (const stats::ProcessorShare& p : v.processors)
                text += format(" processor %d %.1f%%;", p.processor, 100 * p.off_processor);
            // The closing line gives only the number of processors, as the text above lists each.
            // Two rows, one processor and steal time read "a, b; 1 processor; steal time".
            if (!v.processors.empty())
                contended_by += format("%s%zu processor%s", contended_by.empty() ? "" : "; ", v.processors.size(),
                                       v.processors.size() == 1 ? "" : "s");
            if (v.steal) {
                text += " steal time;";
                contended_by += contended_by.empty() ? "steal time" : "; steal time";
            }
            text += " the figures may be low: measure again when it is quiet.\n";
        }
    }
    if (v.fastest_reference > 0)
        text += format("Reference: on each row's own processors, the slowest row's %.1f%% above the fastest's "
                       "(unsteady above %.0f%%).\n",
                       100 * (v.slowest_reference / v.fastest_reference - 1), 100 * stats::reference_slower_above);
    std::string unsteady_by;
    if (!v.unsteady.empty()) {
        text += "WARNING: the machine's speed moved under these rows, and no clock inside it saw why:";
        for (const Unsteady& u : v.unsteady) {
            text += " " + u.row->name;
            if (u.reference_slower > stats::reference_slower_above)
                text += format(" reference %.1f%% slower than the run's fastest", 100 * u.reference_slower);
            // The comma appears only when the reference was already given as a reason for the same
            // row.
            if (u.halves_apart > stats::halves_apart_above)
                text += format("%s odd and even repetitions' 5th percentiles %.1f%% apart",
                               u.reference_slower > stats::reference_slower_above ? "," : "",
                               100 * u.halves_apart);
            text += ";";
            unsteady_by += (unsteady_by.empty() ? "" : ", ") + u.row->name;
        }
        text += " their figures may be off: measure again when it is quiet.\n";
    }
    // Both words can appear, as in "contended (a); unsteady (b)". "quiet" needs both lists of
    // causes to be empty, the same condition as in Verdict::word().
    text += "Verdict: ";
    if (v.contended)
        text += "contended (" + contended_by + ")";
    if (!v.unsteady.empty())
        text += (v.contended ? "; unsteady (" : "unsteady (") + unsteady_by + ")";
    if (!v.contended && v.unsteady.empty())
        text += "quiet";
    return text + ".\n";
}

double scaling(int copies, int runs_per_call, double seconds, int one_runs_per_call, double one_seconds)
{
    return (copies * runs_per_call / seconds) / (one_runs_per_call / one_seconds);
}

// A share exactly at the threshold does not count as above it.
bool slow_share_above(double slow_share)
{
    return slow_share > stats::slow_share_above;
}

bool scaling_above_copies(double scaling, int copies)
{
    return scaling > copies;
}

// Multiplying instead of dividing keeps zero calls harmless: 0 > 0 is false. If the required share
// were 0.75, 100 calls would allow 25 apart, and the 26th would make this true.
bool calls_apart_above(std::int64_t calls_apart, std::int64_t calls)
{
    return static_cast<double>(calls_apart) > static_cast<double>(calls) * (1 - stats::overlap_calls_at_least);
}

// The limit scales with the call, so a longer call tolerates a coarser timer.
bool timer_too_coarse(double step_seconds, double call_seconds)
{
    return step_seconds > stats::timer_step_at_most * call_seconds;
}

// Collects the reasons for each word separately and chooses the word at the end. Unlike verdict(),
// it still lists unsteady reasons for a row that was also contended.
std::string seen_verdict(const std::vector<Seen>& rows, bool hidden, double step_seconds)
{
    std::string contended;
    std::string unsteady;
    if (hidden)
        contended += "the page was hidden during Measure, and the browser slows a hidden page\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Seen& r = rows[i];
        const int n = static_cast<int>(i) + 1;
        if (slow_share_above(r.slow_share))
            contended += format("row %d (%s): %.0f%% of its calls were slow, above %.0f%%\n", n,
                                r.copies == 1 ? "one copy" : "all copies", 100 * r.slow_share,
                                100 * stats::slow_share_above);
        if (r.copies > 1 && calls_apart_above(r.calls_apart, r.calls))
            contended += format("row %d: the copies ran together for less than %.0f%% of %d of %d calls\n", n,
                                100 * stats::overlap_at_least, static_cast<int>(r.calls_apart),
                                static_cast<int>(r.calls));
        // A one-copy time of 0 means there is nothing to compare with, so the scaling is not
        // computed.
        if (r.copies > 1 && r.one_copy_seconds > 0) {
            const double s = scaling(r.copies, r.runs_per_call, r.seconds, r.one_copy_runs_per_call, r.one_copy_seconds);
            if (scaling_above_copies(s, r.copies))
                unsteady += format("row %d: %d copies ran %.2f times one copy, more than %d can\n", n, r.copies, s,
                                   r.copies);
        }
        if (timer_too_coarse(step_seconds, r.seconds))
            unsteady += format("row %d: the timer steps by %.3f ms, more than %.1f%% of a call\n", n,
                               1e3 * step_seconds, 100 * stats::timer_step_at_most);
    }
    // A loop of its own puts these lines after the other unsteady reasons of all rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].halves_apart > stats::halves_apart_above)
            unsteady += format("row %d: its odd and even calls' 5th percentiles lie %.1f%% apart, above %.0f%%\n",
                               static_cast<int>(i) + 1, 100 * rows[i].halves_apart, 100 * stats::halves_apart_above);
    // Contended takes precedence, and any unsteady reasons then follow under that word. Every
    // reason ends in its own newline, so the parts join without separators.
    return !contended.empty() ? "contended\n" + contended + unsteady
         : !unsteady.empty()  ? "unsteady\n" + unsteady
                              : "quiet\n";
}

} // namespace method
