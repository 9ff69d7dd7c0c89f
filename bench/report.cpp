#include "bench/report.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "bench/statistics.h"

namespace report {
namespace {

const Work* work_of(const std::vector<Work>& works, const std::string& function)
{
    for (const Work& w : works)
        if (function == w.function)
            return &w;
    return nullptr;
}

Figures& figures_of(std::vector<Figures>& figures, const std::string& function, int copies, const Work* work)
{
    for (Figures& f : figures)
        if (f.function == function && f.copies == copies)
            return f;
    figures.push_back({});
    figures.back().function = function;
    figures.back().copies = copies;
    figures.back().work = work;
    return figures.back();
}

const Figures* find(const std::vector<Figures>& figures, const std::string& function, int copies)
{
    for (const Figures& f : figures)
        if (f.function == function && f.copies == copies && f.quoted() > 0)
            return &f;
    return nullptr;
}

std::string row_name(const Figures& f)
{
    return f.function + "/copies:" + std::to_string(f.copies);
}

} // namespace

int copies_of(const Run& run)
{
    // The arguments as the name shows them: "copies:4", maybe among others.
    const std::string_view key = "copies:";
    const std::string& args = run.run_name.args;
    const auto at = args.find(key);
    if (at == std::string::npos)
        return 1;
    return std::atoi(args.c_str() + at + key.size());
}

// Google Benchmark applies every statistic to the counters as well, so the
// minimum of the per-repetition rates would be the rate of the slowest
// repetition. A row's rate is instead every copy's work divided by the row's
// own time per call; only rows that are a time per call have one (a
// repetition, the mean, median, minimum and 5th percentile). The counter is
// a plain number: its unit is in the label and already per second.
std::vector<Run> rated(const std::vector<Run>& runs, const std::vector<Work>& works, std::vector<Figures>& figures)
{
    std::vector<Run> out = runs;
    for (Run& run : out) {
        const Work* work = work_of(works, run.run_name.function_name);
        if (run.error_occurred || work == nullptr || run.iterations == 0)
            continue;
        const int copies = copies_of(run);
        const double per_call = run.real_accumulated_time / static_cast<double>(run.iterations);
        Figures& f = figures_of(figures, run.run_name.function_name, copies, work);
        const bool is_time = run.run_type == Run::RT_Iteration || run.aggregate_name == "mean" ||
                             run.aggregate_name == "median" || run.aggregate_name == "min" ||
                             run.aggregate_name == "p5";
        if (run.run_type == Run::RT_Iteration) {
            f.single = per_call;
            f.repetitions = std::max<std::int64_t>(f.repetitions, 1);
        } else {
            f.has_statistics = true;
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
        if (is_time && per_call > 0) {
            run.counters["rate"] = benchmark::Counter(copies * work->per_run / per_call);
            run.report_label = work->unit;
        } else {
            run.counters.erase("rate");
            run.report_label.clear();
        }
    }
    return out;
}

bool Rated::ReportContext(const Context& context)
{
    to_->SetOutputStream(&GetOutputStream());
    to_->SetErrorStream(&GetErrorStream());
    return to_->ReportContext(context);
}

void Rated::ReportRuns(const std::vector<Run>& runs)
{
    to_->ReportRuns(rated(runs, works_, figures_));
}

// The file stream closes when the run ends, so its state is read here.
void Rated::Finalize()
{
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
        BENCHMARK_DISABLE_DEPRECATED_WARNING
        return std::make_unique<benchmark::CSVReporter>();
        BENCHMARK_RESTORE_DEPRECATED_WARNING
    }
    return nullptr;
}

void print_summary(std::FILE* to, const std::vector<Figures>& figures, const std::vector<double>& gauge_samples,
                   const char* hardware_arithmetic)
{
    if (!figures.empty()) {
        std::fprintf(to, "\nTo quote: the rate at the 5th-percentile time (the p5 row). On a shared host other\n"
                         "work slows whole stretches of calls; the fast end of many single calls repeats\n"
                         "within a few percent from run to run, while the mean and the median do not.\n"
                         "With N copies the rate is N runs' work over the time from their release to the\n"
                         "last one's end.\n");
    }
    for (const Figures& f : figures) {
        if (f.quoted() <= 0)
            continue;
        std::fprintf(to, "%s: %lld %s", row_name(f).c_str(), static_cast<long long>(f.rate()), f.work->unit);
        if (f.has_statistics)
            std::fprintf(to,
                         " (5th percentile %.3f ms; minimum %.3f ms, median %.3f ms; %.1f%% of %lld "
                         "repetitions slower than %.1f x the minimum)",
                         1e3 * f.p5, 1e3 * f.min, 1e3 * f.median, 100 * f.slow,
                         static_cast<long long>(f.repetitions), stats::slow_factor);
        else
            std::fprintf(to, " (one repetition, %.3f ms a call: too few for the 5th percentile)", 1e3 * f.single);
        // How close the copies come to N times one copy.
        if (const Figures* one = find(figures, f.function, 1); one != nullptr && f.copies > 1) {
            const double scaling = f.rate() / one->rate();
            std::fprintf(to, "; %.2f times one copy, %.1f%% of %d", scaling, 100 * scaling / f.copies, f.copies);
        }
        std::fprintf(to, "\n");
    }
    // The software arithmetic beside the hardware, as the ratio of the
    // quoted times at the same count.
    for (const Figures& f : figures) {
        const Figures* hardware = find(figures, "BM_Whetstone", f.copies);
        if (hardware == nullptr || &f == hardware || f.quoted() <= 0 || !f.function.starts_with("BM_Whetstone_"))
            continue;
        std::fprintf(to, "%s (%s) takes %.2f times as long as %s (%s)\n", row_name(f).c_str(), f.work->arithmetic,
                     f.quoted() / hardware->quoted(), row_name(*hardware).c_str(), hardware_arithmetic);
    }

    if (gauge_samples.size() < 2)
        return;
    const stats::GaugeVerdict verdict = stats::gauge_verdict(gauge_samples);
    std::fprintf(to, "Contention gauge: %zu samples between the repetitions, median %.1f%% above the minimum",
                 gauge_samples.size(), 100 * verdict.median_above_minimum);
    if (verdict.contended)
        std::fprintf(to, ".\nWARNING: the host was contended while it measured (more than %.0f%%): the figures "
                         "may be low; measure again when it is quiet.\n",
                     100 * stats::contended_above);
    else
        std::fprintf(to, ": the host was quiet.\n");
}

} // namespace report
