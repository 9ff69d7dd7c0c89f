/*
 * Sits between the benchmark library and its own reporters. Each reported run is matched by name
 * to a Row; a corrected copy goes on to the wrapped reporter, while the run's times are gathered
 * into one Figures entry per row. After the runs, print_summary turns those entries and the host's
 * readings into text, asking verdict whether the host was contended. Entries point at their Row
 * and are looked up by its address, so the rows must outlive the figures and stay where they are.
 */
#include "bench/report.h"

#include <algorithm>
#include <string_view>

namespace report {
namespace {

// True where the run's accumulated time is a duration a rate can be worked out from. Other
// aggregates, such as a standard deviation or slow_share, give false, and rerated then leaves them
// without a rate.
bool is_time(const Run& run)
{
    return run.run_type == Run::RT_Iteration || run.aggregate_name == "mean" || run.aggregate_name == "median" ||
           run.aggregate_name == "min" || run.aggregate_name == "p5";
}

// Matches by the row's address, not its name. An entry without a positive quoted time counts as
// not found, so callers can divide by its time.
const Figures* find(const std::vector<Figures>& figures, const Row* row)
{
    for (const Figures& f : figures)
        if (f.row == row && f.quoted() > 0)
            return &f;
    return nullptr;
}

// The figures of the benchmark's row with one copy.
const Figures* one_copy_of(const std::vector<Figures>& figures, const Row& row)
{
    // Two rows belong to the same benchmark only if they point at the same Work object. The
    // positive time keeps the later division by this entry's rate finite.
    for (const Figures& f : figures)
        if (f.row->work == row.work && f.row->copies == 1 && f.quoted() > 0)
            return &f;
    return nullptr;
}

const Figures* baseline_of(const std::vector<Figures>& figures, const Row& row)
{
    // Null has two causes, which the caller treats alike: the row names no baseline, or the
    // baseline has no quotable time, for instance because it failed or never ran.
    if (row.baseline == nullptr)
        return nullptr;
    return find(figures, row.baseline);
}

std::string copy_name(int index, int count)
{
    // The index counts from 0 and the text from 1: index 0 of 4 gives "copy 1 of 4".
    return "copy " + std::to_string(index + 1) + " of " + std::to_string(count);
}

} // namespace

void set_timing(benchmark::UserCounters& counters, const stats::Timing& t)
{
    counters["overlap_pct"] = benchmark::Counter(100 * t.worst_overlap);
    counters["off_cpu_pct"] = benchmark::Counter(100 * stats::off_processor(t));
    counters["off_cpu_worst_pct"] = benchmark::Counter(100 * t.worst_share);
}

Run rerated(const Run& run, const Row& row)
{
    Run out = run;
    // Without iterations there is no time per call to divide by, so such a run passes through with
    // its counters and label as they came.
    if (out.error_occurred || out.iterations == 0)
        return out;
    const double per_call = out.real_accumulated_time / static_cast<double>(out.iterations);
    const bool rated = is_time(out) && per_call > 0;
    // With 4 copies, 2 runs a call, 1000 units a run and 0.5 s a call, the rate is 4 * 2 * 1000 /
    // 0.5 = 16000.
    if (rated)
        out.counters["rate"] = benchmark::Counter(row.copies * row.runs_per_call * row.work->per_run / per_call);
    else
        out.counters.erase("rate");
    // The label is rebuilt from nothing, so the unit appears only beside a rate. Once the unit
    // stands in front, the label no longer starts with the key, so passing a result through here
    // again would lose the copies' times.
    std::string label = rated ? row.work->unit : "";
    if (out.run_type == Run::RT_Iteration && out.report_label.starts_with(copy_times_key))
        label += "; " + out.report_label;
    out.report_label = label;
    // The library has put these counters through the statistic as well: a standard deviation over
    // repetitions that all ran 4 copies would show copies as 0. The row's own values replace them.
    if (out.run_type == Run::RT_Aggregate) {
        out.counters["copies"] = benchmark::Counter(row.copies);
        out.counters["runs_per_call"] = benchmark::Counter(row.runs_per_call);
        set_timing(out.counters, row.timing);
    }
    return out;
}

void collect(std::vector<Figures>& figures, const Run& run, const Row& row)
{
    // A row whose runs all end here gets no entry, and so no line in the summary.
    if (run.error_occurred || run.iterations == 0)
        return;
    auto at = std::find_if(figures.begin(), figures.end(), [&row](const Figures& f) { return f.row == &row; });
    if (at == figures.end()) {
        figures.push_back({});
        figures.back().row = &row;
        // Adding an element may move the vector's storage, so the iterator from the search is
        // taken afresh. New entries go at the end, which makes the summary follow the order of
        // first reports.
        at = figures.end() - 1;
    }
    Figures& f = *at;
    const double per_call = run.real_accumulated_time / static_cast<double>(run.iterations);
    if (run.run_type == Run::RT_Iteration) {
        f.single = per_call;
        // Each repetition overwrites single, but the maximum keeps a larger count that an
        // aggregate has already stored.
        f.repetitions = std::max<std::int64_t>(f.repetitions, 1);
        return;
    }
    // Set by every aggregate, even one not stored below, such as the mean. From then on quoted()
    // reads p5, so a row whose p5 never arrives has a quoted time of 0 and is left out of the
    // summary.
    f.has_statistics = true;
    // An aggregate's iterations are the number of repetitions it was computed over.
    f.repetitions = run.iterations;
    if (run.aggregate_name == "median")
        f.median = per_call;
    else if (run.aggregate_name == "min")
        f.min = per_call;
    else if (run.aggregate_name == "p5")
        f.p5 = per_call;
    else if (run.aggregate_name == "slow_share")
        f.slow = run.real_accumulated_time;
}

bool Rated::ReportContext(const Context& context)
{
    // The streams must be passed on before ReportContext, since the wrapped reporter may already
    // write its heading there.
    to_->SetOutputStream(&GetOutputStream());
    to_->SetErrorStream(&GetErrorStream());
    return to_->ReportContext(context);
}

void Rated::ReportRuns(const std::vector<Run>& runs)
{
    std::vector<Run> out;
    for (const Run& run : runs) {
        // Only the function name is compared, without the suffixes the library adds to the full
        // name, such as the repetition count. A run that matches no row is forwarded unchanged and
        // adds no figures.
        const auto row = std::find_if(rows_.begin(), rows_.end(),
                                      [&run](const Row& r) { return r.name == run.run_name.function_name; });
        if (row == rows_.end()) {
            out.push_back(run);
            continue;
        }
        out.push_back(rerated(run, *row));
        collect(figures_, run, *row);
    }
    to_->ReportRuns(out);
}

// The file stream closes when the run ends, so its state is read here.
void Rated::Finalize()
{
    // The wrapped reporter goes first because it may still write closing text, as the JSON one
    // does; flushing before that would miss a failure in those last bytes.
    to_->Finalize();
    written_ = GetOutputStream().flush().good();
}

std::unique_ptr<benchmark::BenchmarkReporter> file_reporter_for(const std::string& format)
{
    if (format == "json")
        return std::make_unique<benchmark::JSONReporter>();
    if (format == "console")
        return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
    if (format == "csv") {
        // The library marks its CSV reporter as deprecated. The pair of macros silences that
        // warning for this statement alone; they act at compile time, so the second takes effect
        // although it follows a return.
        BENCHMARK_DISABLE_DEPRECATED_WARNING
        return std::make_unique<benchmark::CSVReporter>();
        BENCHMARK_RESTORE_DEPRECATED_WARNING
    }
    return nullptr;
}

Verdict verdict(const std::vector<Figures>& figures, const Host& host)
{
    Verdict v;
    stats::Timing all;
    for (const Figures& f : figures) {
        const stats::Timing& t = f.row->timing;
        if (stats::off_processor(t) > stats::off_processor_above)
            v.rows.push_back(f.row->name);
        all.cpu += t.cpu;
        all.wall += t.wall;
        // The vectors are indexed by processor and may differ in length between rows. The sum
        // grows to the longest and never shrinks: after lengths 2 and 4 it has 4 slots, and the
        // shorter row adds to the first two.
        all.processor_cpu.resize(std::max(all.processor_cpu.size(), t.processor_cpu.size()));
        all.processor_wall.resize(all.processor_cpu.size());
        for (std::size_t p = 0; p < t.processor_cpu.size(); ++p) {
            all.processor_cpu[p] += t.processor_cpu[p];
            all.processor_wall[p] += t.processor_wall[p];
        }
    }
    // Taken from the summed times, so a processor's share covers all the rows that used it. One
    // processor can therefore be over the threshold while no single row is, and the reverse.
    for (const stats::ProcessorShare& p : stats::processor_shares(all)) {
        v.ran_on.push_back(p.processor);
        if (p.off_processor > stats::off_processor_above)
            v.processors.push_back(p);
    }
    v.steal = host.steal_known && host.steal > stats::off_processor_above;
    v.contended = !v.rows.empty() || !v.processors.empty() || v.steal;
    return v;
}

void print_summary(std::FILE* to, const std::vector<Figures>& figures, const Host& host)
{
    if (!figures.empty()) {
        std::fprintf(to, "\nTo quote: the rate at the 5th-percentile time (the p5 row). On a shared host other\n"
                         "work slows whole stretches of calls; the fast end of many single calls repeats\n"
                         "within a few percent from run to run, while the mean and the median do not.\n"
                         "Each copy is timed from its own start to its own end, and a call's rate adds up\n"
                         "each copy's work over its own time; N copies make several runs a call.\n");
    }
    for (const Figures& f : figures) {
        // Must come before any call to rate(), which divides by the quoted time.
        if (f.quoted() <= 0)
            continue;
        const Row& row = *f.row;
        std::fprintf(to, "%s: %lld %s", row.name.c_str(), static_cast<long long>(f.rate()), row.work->unit);
        if (f.has_statistics)
            std::fprintf(to,
                         " (5th percentile %.3f ms; minimum %.3f ms, median %.3f ms; %.1f%% of %lld "
                         "repetitions slower than %.1f x the minimum)",
                         1e3 * f.p5, 1e3 * f.min, 1e3 * f.median, 100 * f.slow,
                         static_cast<long long>(f.repetitions), stats::slow_factor);
        else
            std::fprintf(to, " (one repetition, %.3f ms a call: too few for the 5th percentile)", 1e3 * f.single);
        if (row.runs_per_call > 1)
            std::fprintf(to, "; %d runs a call", row.runs_per_call);
        // How close the copies come to N times one copy.
        if (const Figures* one = one_copy_of(figures, row); one != nullptr && row.copies > 1) {
            // If 4 copies reach 3.6 times the rate of one, this prints 3.60 times and 90.0% of 4.
            const double scaling = f.rate() / one->rate();
            std::fprintf(to, "; %.2f times one copy, %.1f%% of %d", scaling, 100 * scaling / row.copies, row.copies);
        }
        const stats::Timing& t = row.timing;
        if (row.copies > 1) {
            std::fprintf(to, "; overlap at least %.1f%%", 100 * t.worst_overlap);
            if (t.calls_apart > 0)
                std::fprintf(to, " (BELOW %.0f%% in %ld of %ld calls: the copies did not all run together)",
                             100 * stats::overlap_at_least, t.calls_apart, t.calls);
        }
        std::fprintf(to, "; off the processor %.1f%%", 100 * stats::off_processor(t));
        // A negative index means that no worst copy was recorded.
        if (t.worst_copy >= 0)
            std::fprintf(to, " (worst %s in one call %.1f%%)", copy_name(t.worst_copy, row.copies).c_str(),
                         100 * t.worst_share);
        std::fprintf(to, "\n");
    }
    // Against the whole runs per second of the same copies running on.
    for (const Figures& f : figures) {
        const Row& row = *f.row;
        if (f.quoted() <= 0 || row.sustained <= 0)
            continue;
        const double ratio = f.rate() / row.sustained;
        std::fprintf(to, "%s: the quoted rate is %.3f times the sustained throughput (%lld %s over %g s)", row.name.c_str(),
                     ratio, static_cast<long long>(row.sustained), row.work->unit, row.sustained_seconds);
        // A ratio of 1.05 gets the extra remark, one of 1.02 does not.
        if (ratio > 1.03)
            std::fprintf(to, ": MORE THAN 3%% ABOVE it");
        std::fprintf(to, "\n");
    }
    // A row beside its baseline, as the ratio of the quoted times of one run.
    for (const Figures& f : figures) {
        const Figures* base = baseline_of(figures, *f.row);
        if (base == nullptr || f.quoted() <= 0)
            continue;
        // Times are compared per run, as the two rows may pack different numbers of runs into a
        // call: 0.6 s for 3 runs against 0.2 s for 2 is 0.2 over 0.1, so 2.00 times and not 3.
        const double own = f.quoted() / f.row->runs_per_call, theirs = base->quoted() / base->row->runs_per_call;
        std::fprintf(to, "%s (%s) takes %.2f times as long as %s (%s)\n", f.row->name.c_str(),
                     f.row->work->arithmetic(), own / theirs, base->row->name.c_str(),
                     base->row->work->arithmetic());
    }

    // With no figures, verdict would find nothing above the threshold and the host would be called
    // quiet without a measurement.
    if (figures.empty())
        return;
    // Judges every entry, including those the loops above skipped for want of a quotable time.
    const Verdict v = verdict(figures, host);
    std::fprintf(to, "Contention: the copies ran on %zu processor%s", v.ran_on.size(), v.ran_on.size() == 1 ? "" : "s");
    if (host.steal_known)
        std::fprintf(to, "; steal time %.2f%%", 100 * host.steal);
    else
        std::fprintf(to, "; no steal time known (no /proc/stat)");
    if (!v.contended) {
        std::fprintf(to, "; no row, processor or steal time above %.0f%% off the processor: the host was quiet.\n",
                     100 * stats::off_processor_above);
    } else {
        std::fprintf(to, ".\nWARNING: the host was contended (more than %.0f%% off the processor):",
                     100 * stats::off_processor_above);
        for (const std::string& name : v.rows)
            std::fprintf(to, " %s;", name.c_str());
        for (const stats::ProcessorShare& p : v.processors)
            std::fprintf(to, " processor %d %.1f%%;", p.processor, 100 * p.off_processor);
        if (v.steal)
            std::fprintf(to, " steal time;");
        std::fprintf(to, " the figures may be low: measure again when it is quiet.\n");
    }
    // A single sample is its own median and minimum and would always show 0.0%. This line is
    // information only and does not enter the verdict.
    if (host.gauge_samples.size() >= 2) {
        // The reference loop: its time moves with noise from outside the
        // machine, which no processor-time clock inside it sees.
        const stats::GaugeVerdict g = stats::gauge_verdict(host.gauge_samples);
        std::fprintf(to, "Reference loop: %zu samples between the repetitions, median %.1f%% above the minimum.\n",
                     host.gauge_samples.size(), 100 * g.median_above_minimum);
    }
}

} // namespace report
