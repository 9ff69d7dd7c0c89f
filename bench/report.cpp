/*
 * Corrects benchmark reports on their way to one of Google Benchmark's own reporters, then prints
 * a closing summary. Rated matches each report to its row by function name, passes on a corrected
 * copy, and lets one chosen instance store the measured times in the shared rows. The summary
 * reads those rows afterwards, so it needs the reports to have been collected first. A report with
 * an error or without iterations keeps its counters and adds nothing to its row.
 */
#include "bench/report.h"

#include <algorithm>
#include <string_view>

namespace report {
namespace {

// Tells whether a report holds a duration, since only a duration can be turned into a rate. An
// aggregate whose name is not in the table of statistics counts as no time.
bool is_time(const Run& run)
{
    if (run.run_type == Run::RT_Iteration)
        return true;
    const method::Statistic* s = method::statistic(run.aggregate_name);
    return s != nullptr && s->time;
}

} // namespace

void set_timing(benchmark::UserCounters& counters, const stats::Timing& t)
{
    counters["overlap_pct"] = benchmark::Counter(100 * t.worst_overlap);
    counters["off_cpu_pct"] = benchmark::Counter(100 * stats::off_processor(t));
    counters["off_cpu_worst_pct"] = benchmark::Counter(100 * t.worst_share);
}

void set_steadiness(benchmark::UserCounters& counters, const method::Row& row)
{
    counters["reference_us"] = benchmark::Counter(1e6 * method::reference_of(row));
    counters["halves_apart_pct"] = benchmark::Counter(100 * stats::halves_apart(row.repetition_seconds));
}

Run rerated(const Run& run, const method::Row& row)
{
    // Works on a copy, because the caller collects from the same unmodified report afterwards.
    Run out = run;
    if (out.error_occurred || out.iterations == 0)
        return out;
    const double per_call = out.real_accumulated_time / static_cast<double>(out.iterations);
    // A time of zero gets no rate either, which keeps it out of the rate calculation.
    const bool rated = is_time(out) && per_call > 0;
    if (rated)
        out.counters["rate"] = benchmark::Counter(method::rate(*row.benchmark, row.count, row.runs_per_call, per_call));
    else
        out.counters.erase("rate");
    std::string label = rated ? row.benchmark->unit : "";
    // The label is rebuilt from the unit, so the copies' times have to be appended from the old
    // one before it is overwritten. Other old labels are dropped.
    if (out.run_type == Run::RT_Iteration && out.report_label.starts_with(copy_times_key))
        label += "; " + out.report_label;
    out.report_label = label;
    if (out.run_type == Run::RT_Aggregate) {
        out.counters["copies"] = benchmark::Counter(row.count);
        out.counters["runs_per_call"] = benchmark::Counter(row.runs_per_call);
        set_timing(out.counters, row.timing);
        set_steadiness(out.counters, row);
    }
    return out;
}

// Aggregates overwrite the repetition count with their own iterations, which here is the number of
// repetitions. A lone repetition sets it to at least 1, so a row without aggregates still has a
// count.
void collect(method::Row& row, const Run& run)
{
    if (run.error_occurred || run.iterations == 0)
        return;
    row.measured = true;
    const double per_call = run.real_accumulated_time / static_cast<double>(run.iterations);
    if (run.run_type == Run::RT_Iteration) {
        row.single = per_call;
        row.repetitions = std::max<std::int64_t>(row.repetitions, 1);
        return;
    }
    row.has_statistics = true;
    row.repetitions = run.iterations;
    // The time statistics are read per iteration, like a repetition's time, but slow_share is a
    // plain fraction and is taken undivided. Other statistics are passed over.
    if (run.aggregate_name == "median")
        row.median = per_call;
    else if (run.aggregate_name == "min")
        row.min = per_call;
    else if (run.aggregate_name == "p5")
        row.p5 = per_call;
    else if (run.aggregate_name == "slow_share")
        row.slow = run.real_accumulated_time;
}

bool Rated::ReportContext(const Context& context)
{
    // The library sets the streams on this outer reporter only. Without handing them on first, the
    // inner one would write to its default streams.
    to_->SetOutputStream(&GetOutputStream());
    to_->SetErrorStream(&GetErrorStream());
    return to_->ReportContext(context);
}

void Rated::ReportRuns(const std::vector<Run>& runs)
{
    std::vector<Run> out;
    for (const Run& run : runs) {
        const auto row = std::find_if(rows_.begin(), rows_.end(), [&run](const method::Row& r) {
            return r.name == run.run_name.function_name;
        });
        // A report that matches no row still goes out, unchanged and in its place.
        if (row == rows_.end()) {
            out.push_back(run);
            continue;
        }
        out.push_back(rerated(run, *row));
        if (keeps_)
            collect(*row, run);
    }
    to_->ReportRuns(out);
}

// The file stream closes when the run ends, so its state is read here.
void Rated::Finalize()
{
    to_->Finalize();
    // Flushing first pushes out buffered text, so that a write that fails only then still shows in
    // the stream's state. Until this runs, written() returns its initial true.
    written_ = GetOutputStream().flush().good();
}

std::unique_ptr<benchmark::BenchmarkReporter> file_reporter_for(const std::string& format)
{
    if (format == "json")
        return std::make_unique<benchmark::JSONReporter>();
    if (format == "console")
        return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
    if (format == "csv") {
        BENCHMARK_DISABLE_DEPRECATED_WARNING
        return std::make_unique<benchmark::CSVReporter>();
        BENCHMARK_RESTORE_DEPRECATED_WARNING
    }
    return nullptr;
}

// The pointers refer into the caller's vector, which must outlive them and must not be resized
// meanwhile.
std::vector<const method::Row*> reported(const std::vector<method::Row>& rows)
{
    std::vector<const method::Row*> out;
    for (const method::Row& row : rows)
        if (row.measured)
            out.push_back(&row);
    return out;
}

void print_summary(std::FILE* to, const std::vector<const method::Row*>& rows, const method::Host& host,
                   const method::Verdict& verdict)
{
    // With no rows even the verdict is left out.
    if (rows.empty())
        return;
    std::fputs(method::summary_heading().c_str(), to);
    for (const method::Row* row : rows)
        if (row->quoted() > 0)
            std::fprintf(to, "%s\n",
                         method::summary_line(*row, method::one_copy_of(rows, *row), verdict.unsteady_row(*row)).c_str());
    // Against the whole runs per second of the same copies running on.
    for (const method::Row* row : rows) {
        if (row->quoted() <= 0 || row->sustained <= 0)
            continue;
        const double ratio = row->rate() / row->sustained;
        std::fprintf(to, "%s: the quoted rate is %.3f times the sustained throughput (%lld %s over %g s)",
                     row->name.c_str(), ratio, static_cast<long long>(row->sustained), row->benchmark->unit,
                     row->sustained_seconds);
        // With a limit of 0.05, a ratio of 1.08 adds "MORE THAN 5% ABOVE it", while 0.97 adds
        // nothing.
        if (ratio > 1 + stats::sustained_within || ratio < 1 - stats::sustained_within)
            std::fprintf(to, ": MORE THAN %.0f%% %s it", 100 * stats::sustained_within, ratio > 1 ? "ABOVE" : "BELOW");
        std::fprintf(to, "\n");
    }
    // A row beside its baseline, as the ratio of the quoted times of one run.
    for (const method::Row* row : rows) {
        const method::Row* base = row->baseline;
        // The baseline is reached through the row's own pointer, so it may be one that was not
        // run; its measured flag has to be checked here.
        if (base == nullptr || !base->measured || base->quoted() <= 0 || row->quoted() <= 0)
            continue;
        // Compares time per run, as the two rows may do different numbers of runs per call: 6 ms
        // for 2 runs against 4 ms for 4 runs is 3 ms against 1 ms, printed as 3.00.
        const double own = row->quoted() / row->runs_per_call, theirs = base->quoted() / base->runs_per_call;
        std::fprintf(to, "%s (%s) takes %.2f times as long as %s (%s)\n", row->name.c_str(),
                     row->benchmark->arithmetic(), own / theirs, base->name.c_str(), base->benchmark->arithmetic());
    }
    std::fputs(method::verdict_text(verdict, host).c_str(), to);
}

} // namespace report
