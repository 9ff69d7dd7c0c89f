// The harness's reporting on synthetic rows, as Google Benchmark's
// output_test does: the rates and counters that each row gets, the figures
// gathered from them, and the summary's every figure, worked out by hand
// from known repetition times.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/report.h"

namespace {

using Report = report::Run;

// The summary prints this text in brackets after a row's name when it compares that row with its
// baseline, so a change here must be matched in the expected "takes 2.50 times as long as" line.
const char* x87()
{
    return "x87 extended";
}
const char* software()
{
    return "software extended";
}

void nothing() {}
std::string right()
{
    return {};
}

// The 300000 is the work of one run, from which the expected rates below are built: one copy
// making one run in 0.015 s gives 300000 / 0.015 = 20e6. The rows take their runs per call from
// the argument to row(), not from the 8 here.
const method::Benchmark dhrystone{"BM_Dhrystone", "Dhrystones/s", 300000, 200, 8, nullptr, nothing, right, x87};
const method::Benchmark whetstone{"BM_Whetstone", "KWips", 300000, 100, 1, nullptr, nothing, right, x87};
// The baseline is given here as a name. row() does not turn it into a pointer, so a test that
// wants the comparison has to set the row's baseline itself.
const method::Benchmark whetstone_software{"BM_Whetstone_software", "KWips", 300000, 100, 1, "BM_Whetstone",
                                           nothing, right, software};

// Builds a row by hand, without method::rows_of. The row keeps a pointer to `b`, so the benchmark
// must outlive it, as the constants above do. runs_per_call is taken as given, so the caller has
// to pass a value that fits the number of copies.
method::Row row(const method::Benchmark& b, int copies, int runs_per_call)
{
    method::Row r;
    r.name = b.name + std::string("/copies:") + std::to_string(copies);
    r.benchmark = &b;
    r.count = copies;
    r.runs_per_call = runs_per_call;
    return r;
}

// A repetition of `calls` calls of `seconds` each.
Report repetition(const method::Row& r, double seconds, std::int64_t calls = 1)
{
    Report run;
    // The Collect test picks the row for a run by comparing this name with the row's, so it has to
    // be the full name with "/copies:N", not the benchmark's bare name.
    run.run_name.function_name = r.name;
    run.run_type = Report::RT_Iteration;
    run.iterations = calls;
    // The accumulated time is the total over the calls, so the time of one call is found by
    // dividing by the iterations: 7 calls of 0.015 s are stored as 0.105 s and must still be rated
    // as 0.015 s.
    run.real_accumulated_time = seconds * static_cast<double>(calls);
    // A marker that no true rate here equals. If it is still 1 afterwards the run was passed on
    // untouched, which is what the tests of a failed run and of an unknown row look for.
    run.counters["rate"] = benchmark::Counter(1);
    return run;
}

// An aggregate over `repetitions`, whose statistic is `value` (seconds a
// call, or a share), as Google Benchmark gives it.
Report aggregate(const method::Row& r, const char* name, double value, std::int64_t repetitions = 200)
{
    Report run;
    run.run_name.function_name = r.name;
    run.run_type = Report::RT_Aggregate;
    run.aggregate_name = name;
    run.iterations = repetitions;
    // A time is stored multiplied by the repetitions, so that dividing by the iterations gives it
    // back: 0.1 s over 200 repetitions is stored as 20. The slow share is stored as it is, and
    // reading it must not divide it again.
    run.real_accumulated_time = std::string(name) == "slow_share" ? value : value * static_cast<double>(repetitions);
    run.counters["rate"] = benchmark::Counter(1);
    // A wrong value on purpose: the counter test expects the figure worked out from the row's own
    // calls, so an aggregate that kept 123 would fail there.
    run.counters["off_cpu_pct"] = benchmark::Counter(123);
    return run;
}

// Prints the summary into memory and returns it as a string, with the verdict worked out from the
// same rows and host, so the two cannot disagree.
std::string summary(const std::vector<const method::Row*>& rows, const method::Host& host)
{
    char* text = nullptr;
    std::size_t size = 0;
    // The stream allocates the buffer itself and sets `text` and `size` when it is flushed or
    // closed. Hence the order below: close first, then copy by size, then free the buffer, which
    // belongs to the caller.
    std::FILE* to = open_memstream(&text, &size);
    report::print_summary(to, rows, host, method::verdict(rows, host));
    std::fclose(to);
    std::string out(text, size);
    std::free(text);
    return out;
}

TEST(Rerated, EachTimeRowGetsEveryCopysWorkOverItsTime)
{
    // A call of `four` does 4 x 8 x 300000 = 9.6e6 units of work, so its expected rates are 9.6e6
    // over the time: 96e6 at 0.1 s, 120e6 at 0.08 s, 48e6 at 0.2 s.
    const method::Row one = row(dhrystone, 1, 1), four = row(dhrystone, 4, 8);
    struct Case {
        Report run;
        const method::Row* row;
        double rate; // 0: no rate and no label
    };
    // The statistics that are themselves the time of a call get a rate. A standard deviation, a
    // coefficient of variation and a slow share are not such times, and work divided by them would
    // mean nothing.
    for (const Case& c : {
             Case{repetition(one, 0.015), &one, 20e6},
             Case{repetition(one, 0.015, 7), &one, 20e6},      // a time per call, whatever the calls
             Case{repetition(four, 0.125), &four, 76.8e6},     // 4 copies x 8 runs x 300000 / 0.125 s
             Case{aggregate(four, "p5", 0.1), &four, 96e6},
             Case{aggregate(four, "min", 0.08), &four, 120e6},
             Case{aggregate(four, "median", 0.2), &four, 48e6},
             Case{aggregate(four, "mean", 0.25), &four, 38.4e6},
             Case{aggregate(four, "stddev", 0.01), &four, 0},
             Case{aggregate(four, "cv", 0.01), &four, 0},
             Case{aggregate(four, "slow_share", 0.5), &four, 0},
         }) {
        const Report out = report::rerated(c.run, *c.row);
        const std::string what = c.row->name + " " + (c.run.aggregate_name.empty() ? "repetition" : c.run.aggregate_name);
        if (c.rate > 0) {
            ASSERT_EQ(out.counters.count("rate"), 1u) << what;
            EXPECT_NEAR(out.counters.at("rate").value, c.rate, c.rate * 1e-12) << what;
            EXPECT_EQ(out.report_label, "Dhrystones/s") << what;
        } else {
            // The counter has to be removed, not set to zero: aggregate() put a 1 there, and
            // leaving it would show a rate beside a figure that has none.
            EXPECT_EQ(out.counters.count("rate"), 0u) << what;
            EXPECT_EQ(out.report_label, "") << what;
        }
    }
}

TEST(Rerated, AggregateRowsCarryTheWholeRowsCounters)
{
    // Each copy of a call is given as its start, its end, its processor time and its processor.
    // Over both calls the six copies have 5.15 s of processor time in 5.9 s of wall time, about
    // 12.7% off. The worst single copy is the second of the first call, at 50%.
    method::Row r = row(whetstone, 3, 1);
    stats::add_call(r.timing, {{0, 1, 1, 0}, {0, 1, 0.5, 1}, {0, 0.9, 0.9, 2}}); // overlap 0.9
    stats::add_call(r.timing, {{0, 1, 1, 0}, {0, 1, 1, 1}, {0, 1, 0.75, 2}});
    // These counters describe the row's calls as a whole, so they are the same under each
    // statistic, including those that lose their rate.
    for (const char* name : {"mean", "median", "stddev", "cv", "min", "p5", "slow_share"}) {
        const Report out = report::rerated(aggregate(r, name, 0.1, 5), r);
        EXPECT_EQ(out.counters.at("copies").value, 3) << name;
        EXPECT_EQ(out.counters.at("runs_per_call").value, 1) << name;
        EXPECT_NEAR(out.counters.at("overlap_pct").value, 90, 1e-9) << name;
        EXPECT_NEAR(out.counters.at("off_cpu_pct").value, 100 * (1 - 5.15 / 5.9), 1e-9) << name;
        EXPECT_NEAR(out.counters.at("off_cpu_worst_pct").value, 50, 1e-9) << name;
    }
    // A repetition keeps its own, set while it ran, and its copies' own
    // times after the unit.
    Report own = repetition(r, 0.1);
    // The 7 differs from the row's own 12.7%, so the check below can tell whether the repetition's
    // value was kept or overwritten.
    own.counters["off_cpu_pct"] = benchmark::Counter(7);
    own.report_label = "copies' ms: 100.0 99.5 90.0";
    const Report out = report::rerated(own, r);
    EXPECT_EQ(out.counters.at("off_cpu_pct").value, 7);
    EXPECT_EQ(out.report_label, "KWips; copies' ms: 100.0 99.5 90.0");
}

TEST(Rerated, LeavesAFailedRowAsItIs)
{
    // With no time and no iterations, the time of a call would be 0 / 0. The error therefore has
    // to be noticed before anything is computed, and the run returned with its marker rate of 1.
    const method::Row r = row(dhrystone, 2, 8);
    Report failed = repetition(r, 0);
    failed.error_occurred = true;
    failed.iterations = 0;
    const Report out = report::rerated(failed, r);
    EXPECT_TRUE(out.error_occurred);
    EXPECT_EQ(out.counters.at("rate").value, 1);
}

TEST(Collect, TakesTheStatisticsOrTheOneRepetition)
{
    // `a` gets two repetitions and their statistics, `b` a single repetition without any. The two
    // rows show both sources of the quoted time.
    method::Row a = row(dhrystone, 1, 1), b = row(dhrystone, 2, 8);
    for (const Report& run : {repetition(a, 0.02), repetition(a, 0.03), aggregate(a, "mean", 0.5, 2),
                           aggregate(a, "median", 0.025, 2), aggregate(a, "stddev", 0.005, 2),
                           aggregate(a, "min", 0.02, 2), aggregate(a, "p5", 0.021, 2),
                           aggregate(a, "slow_share", 0.5, 2), repetition(b, 0.16)})
        report::collect(run.run_name.function_name == a.name ? a : b, run);
    EXPECT_TRUE(a.measured);
    EXPECT_TRUE(a.has_statistics);
    EXPECT_EQ(a.repetitions, 2);
    // With statistics the quoted time is the 5th percentile, 0.021. The other times fed in, such
    // as the mean of 0.5 or the last repetition of 0.03, would give another figure.
    EXPECT_DOUBLE_EQ(a.quoted(), 0.021);
    EXPECT_DOUBLE_EQ(a.min, 0.02);
    EXPECT_DOUBLE_EQ(a.median, 0.025);
    EXPECT_DOUBLE_EQ(a.slow, 0.5);
    EXPECT_TRUE(b.measured);
    EXPECT_FALSE(b.has_statistics);
    // Without statistics the one repetition's time is quoted, and the rate follows from it: 2
    // copies x 8 runs x 300000 / 0.16 s = 30e6.
    EXPECT_DOUBLE_EQ(b.quoted(), 0.16);
    EXPECT_DOUBLE_EQ(b.rate(), 2 * 8 * 300000 / 0.16);
}

// The row with statistics at p5 = `p5`.
const method::Row* figures_of(method::Row& f, double p5, double min, double median, double slow)
{
    // Fills in by hand the fields that report::collect would set, so the summary can be tested
    // with exact figures. The pointer returned is to the caller's row, which must stay alive and
    // in place while the list of figures is used.
    f.measured = true;
    f.repetitions = 200;
    f.has_statistics = true;
    f.p5 = p5;
    f.min = min;
    f.median = median;
    f.slow = slow;
    return &f;
}

TEST(Summary, GivesEveryFigureOfAQuietRun)
{
    // The rates come from the 5th percentiles set below: 300000 / 0.015625 = 19200000 for d1, and
    // 9.6e6 / 0.140625 = 68266666.67 for d4, which is expected cut to 68266666, not rounded up.
    method::Row d1 = row(dhrystone, 1, 1), d4 = row(dhrystone, 4, 8), w1 = row(whetstone, 1, 1),
                s1 = row(whetstone_software, 1, 1);
    s1.baseline = &w1;
    stats::add_call(d1.timing, {{0, 0.015, 0.01497, 0}});                       // 0.2% off
    stats::add_call(d4.timing, {{0, 0.125, 0.125, 0}, {0.001, 0.120, 0.1178, 1}, // 1% off, overlap 95.2%
                                {0, 0.125, 0.125, 2}, {0, 0.125, 0.125, 3}});
    // The sustained rates put one row on each side of the 1% limit and one within it: 19.2 / 18.5
    // is 1.038, 2.4 / 2.45 is 0.980, and 68.27 / 67.9 is 1.005, which gets no remark.
    d4.sustained = 67.9e6;
    d4.sustained_seconds = 10;
    d1.sustained = 18.5e6;
    d1.sustained_seconds = 10;
    w1.sustained = 2.45e6;
    w1.sustained_seconds = 10;
    // No field links d4 to d1, so the line "3.56 times one copy" needs both in this list: 68266666
    // / 19200000 = 3.56, and 3.56 / 4 = 88.9%. The software row is compared by time through its
    // baseline: 0.3125 / 0.125 = 2.50.
    const std::vector<const method::Row*> figures = {
        figures_of(d1, 0.015625, 0.0146484375, 0.016, 0.05), figures_of(d4, 0.140625, 0.12, 0.13, 0),
        figures_of(w1, 0.125, 0.12, 0.13, 0), figures_of(s1, 0.3125, 0.3, 0.31, 0)};
    method::Host host;
    host.steal_known = true;
    host.steal = 0.001;
    host.steal_seconds = 52.3;
    // References: d1's median 1.02, the fastest; w1's 1.0404, 2% above it.
    d1.reference = {1.0, 1.02, 1.1};
    w1.reference = {1.0404, 1.0404};
    const std::string text = summary(figures, host);

    // The leading newline ties each text to the start of a line, and a closing one shows that
    // nothing follows. The first Whetstone entry stops at its bracket and so checks the rate
    // alone.
    for (const char* line : {
             "\nBM_Dhrystone/copies:1: 19200000 Dhrystones/s (5th percentile 15.625 ms; minimum 14.648 ms, median "
             "16.000 ms; 5.0% of 200 repetitions slower than 1.3 x the minimum); off the processor 0.2% (worst copy "
             "1 of 1 in one call 0.2%)\n",
             "\nBM_Dhrystone/copies:4: 68266666 Dhrystones/s (5th percentile 140.625 ms; minimum 120.000 ms, median "
             "130.000 ms; 0.0% of 200 repetitions slower than 1.3 x the minimum); 8 runs a call; 3.56 times one "
             "copy, 88.9% of 4; overlap at least 95.2%; off the processor 0.2% (worst copy 2 of 4 in one call 1.0%)\n",
             "\nBM_Whetstone/copies:1: 2400000 KWips (",
             "\nBM_Dhrystone/copies:1: the quoted rate is 1.038 times the sustained throughput (18500000 "
             "Dhrystones/s over 10 s): MORE THAN 1% ABOVE it\n",
             "\nBM_Dhrystone/copies:4: the quoted rate is 1.005 times the sustained throughput (67900000 "
             "Dhrystones/s over 10 s)\n",
             "\nBM_Whetstone/copies:1: the quoted rate is 0.980 times the sustained throughput (2450000 KWips over "
             "10 s): MORE THAN 1% BELOW it\n",
             "\nBM_Whetstone_software/copies:1 (software extended) takes 2.50 times as long as "
             "BM_Whetstone/copies:1 (x87 extended)\n",
             "\nContention: the copies ran on 4 processors; steal time 0.10% over 52.3 s; no row, processor or steal time above "
             "2% off the processor.\nReference: on each row's own processors, the slowest row's 2.0% above the "
             "fastest's (unsteady above 3%).\nVerdict: quiet.\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << "no line\n" << line << "\nin\n" << text;
    }
    // Within 1% of the sustained throughput, no warning; Whetstone has no
    // baseline.
    EXPECT_EQ(text.find("BM_Dhrystone/copies:4: the quoted rate is 1.005 times the sustained throughput (67900000 "
                        "Dhrystones/s over 10 s): MORE"),
              std::string::npos);
    EXPECT_EQ(text.find("BM_Whetstone/copies:1 (x87 extended) takes"), std::string::npos);
    EXPECT_EQ(text.find("WARNING"), std::string::npos);
}

TEST(Summary, OneRepetitionIsQuotedAsItIs)
{
    // No call is added to the timing, so the overlap and the share off the processor are those of
    // an empty one, 100% and 0%. The rate is 2 x 300000 / 0.25 = 2400000.
    method::Row f = row(whetstone, 2, 1);
    f.measured = true;
    f.repetitions = 1;
    f.single = 0.25;
    // An empty host has no known steal time, and the summary has to say so instead of printing a
    // share of zero.
    const std::string text = summary({&f}, {});
    EXPECT_NE(text.find("BM_Whetstone/copies:2: 2400000 KWips (one repetition, 250.000 ms a call: too few for the 5th "
                        "percentile); overlap at least 100.0%; off the processor 0.0%\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("no steal time known"), std::string::npos) << text;
}

TEST(Summary, TheVerdictNamesWhatWasContended)
{
    // `busy` has 1.5 s of processor time in 2 s, 25% off, and the loss is all on processor 4.
    // `apart` lost nothing: its second copy started late, but kept its processor for the whole 0.8
    // s it ran.
    method::Row quiet = row(dhrystone, 1, 1), busy = row(dhrystone, 2, 8), apart = row(whetstone, 2, 1);
    stats::add_call(quiet.timing, {{0, 1, 1, 5}});
    stats::add_call(busy.timing, {{0, 1, 1, 3}, {0, 1, 0.5, 4}}); // processor 4 half off
    stats::add_call(apart.timing, {{0, 1, 1, 3}, {0.2, 1, 0.8, 5}}); // together 80% of the span
    const std::vector<const method::Row*> figures = {figures_of(quiet, 1, 1, 1, 0), figures_of(busy, 1, 1, 1, 0),
                                                     figures_of(apart, 1, 1, 1, 0)};
    method::Host host;
    host.steal_known = true;
    host.steal = 0.03;
    const method::Verdict v = method::verdict(figures, host);
    EXPECT_TRUE(v.contended);
    // `apart` is not named although its overlap of 80% is below 95%: a low overlap is reported on
    // the row's own line and is no contention.
    EXPECT_EQ(v.rows, std::vector<std::string>{"BM_Dhrystone/copies:2"});
    ASSERT_EQ(v.processors.size(), 1u);
    EXPECT_EQ(v.processors[0].processor, 4);
    // The processors of the three rows are merged, without repeats and in rising order, though 3
    // and 5 were each used by two rows.
    EXPECT_EQ(v.ran_on, (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(v.steal);
    const std::string text = summary(figures, host);
    EXPECT_NE(text.find("; off the processor 25.0% (worst copy 2 of 2 in one call 50.0%)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("overlap at least 80.0% (BELOW 95% in 1 of 1 calls: the copies did not all run together)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Contention: the copies ran on 3 processors; steal time 3.00% over 0.0 s.\nWARNING: the host was "
                        "contended (more than 2% off the processor): BM_Dhrystone/copies:2; processor 4 50.0%; "
                        "steal time; the figures may be low"),
              std::string::npos)
        << text;
}

// Beside the worst call's overlap, the 5th percentile's, where it is not
// the worst call's by rank (more than 20 calls).
TEST(Summary, GivesTheFifthPercentileOverlapBesideTheWorst)
{
    // The 5th percentile's overlap is that of the ceil(n / 20)-th worst call. With 40 calls this
    // is the second worst, 96%. With 20 it is the worst itself, and giving it again would add
    // nothing.
    method::Row many = row(dhrystone, 2, 8), few = row(dhrystone, 2, 8);
    for (int i = 0; i < 40; ++i) {
        // Both slow calls come before the 20th, so `few` has them too and differs from `many` in
        // its number of calls alone. The 96% call is above the 95% limit, hence "1 of 40".
        const double second = i == 3 ? 0.05 : i == 9 ? 0.096 : 0.1; // overlaps 50%, 96%, else 100%
        stats::add_call(many.timing, {{0, 0.1, 0.1, 0}, {0, second, second, 1}});
        if (i < 20)
            stats::add_call(few.timing, {{0, 0.1, 0.1, 0}, {0, second, second, 1}});
    }
    figures_of(many, 0.1, 0.1, 0.1, 0);
    figures_of(few, 0.1, 0.1, 0.1, 0);
    EXPECT_NE(method::summary_line(many, nullptr)
                  .find("; overlap at least 50.0% (BELOW 95% in 1 of 40 calls: the copies did not all run together), "
                        "in 95% of calls at least 96.0%;"),
              std::string::npos)
        << method::summary_line(many, nullptr);
    EXPECT_EQ(method::summary_line(few, nullptr).find("in 95% of calls"), std::string::npos)
        << method::summary_line(few, nullptr);
}

TEST(Summary, EachSourceOfContentionAlone)
{
    method::Row r = row(dhrystone, 1, 1);
    // The row and its processor are 1% off, below the limit, so the three verdicts that follow
    // depend on the steal time alone.
    stats::add_call(r.timing, {{0, 1, 0.99, 0}});
    const std::vector<const method::Row*> figures = {figures_of(r, 1, 1, 1, 0)};
    method::Host host;
    host.steal_known = true;
    host.steal = 0.02; // at the threshold: not above it
    EXPECT_FALSE(method::verdict(figures, host).contended);
    host.steal = 0.0201;
    EXPECT_TRUE(method::verdict(figures, host).contended);
    host.steal_known = false; // unknown steal time is no contention
    EXPECT_FALSE(method::verdict(figures, host).contended);
    // Calls add up in the timing: 0.99 and 0.95 s of processor time in 2 s of wall time are 3%
    // off. `figures` holds a pointer to this row, so the next verdict sees the added call.
    stats::add_call(r.timing, {{0, 1, 0.95, 0}}); // row and processor 0 at 3%
    const method::Verdict v = method::verdict(figures, host);
    EXPECT_EQ(v.rows, std::vector<std::string>{"BM_Dhrystone/copies:1"});
    EXPECT_EQ(v.processors.size(), 1u);
}

// Fixtures in which each figure differs from the one it could be taken for.
TEST(Summary, EachFigureComesFromItsOwnQuantity)
{
    method::Row r = row(dhrystone, 2, 8), other = row(whetstone, 2, 1);
    // Three calls, one of them apart (overlap 80%): "1 of 3", not "3 of 3"
    // nor "1 of 1". Copy 1 loses 4% in one call and nothing else (1.4% over
    // the row); copy 2 loses 1.5% in every call: copy 2 is the worse over
    // the row, copy 1 in one call. Over the row 1.5% is off the processor:
    // below 2%, though its worst copy in one call is above it.
    stats::add_call(r.timing, {{0, 1, 0.96, 4}, {0, 1, 0.985, 5}});
    stats::add_call(r.timing, {{0.2, 1, 0.8, 4}, {0, 1, 0.985, 5}});
    stats::add_call(r.timing, {{0, 1, 1, 4}, {0, 1, 0.985, 5}});
    // A row at 1.5% whose copy on processor 8 lost 3%: the processor is
    // named, the row is not.
    stats::add_call(other.timing, {{0, 1, 0.97, 8}, {0, 1, 1, 9}});
    const std::vector<const method::Row*> rows = {figures_of(r, 0.1, 0.1, 0.1, 0), figures_of(other, 1, 1, 1, 0)};
    method::Host host;
    // The steal time is known and left at its default, so it adds nothing to the verdict, and the
    // one processor has to account for "contended" by itself.
    host.steal_known = true;
    const std::string text = summary(rows, host);
    EXPECT_NE(text.find("; overlap at least 80.0% (BELOW 95% in 1 of 3 calls: the copies did not all run together); "
                        "off the processor 1.5% (worst copy 1 of 2 in one call 4.0%)\n"),
              std::string::npos)
        << text;
    const method::Verdict v = method::verdict(rows, host);
    // The verdict goes by the share over the whole row. The 4% that a copy of `r` lost in one call
    // is shown on its line but does not make the row contended.
    EXPECT_TRUE(v.rows.empty());
    ASSERT_EQ(v.processors.size(), 1u);
    EXPECT_EQ(v.processors[0].processor, 8);
    // The closing line counts processors, whereas contended rows appear in it by name.
    EXPECT_NE(text.find("Verdict: contended (1 processor).\n"), std::string::npos) << text;
}

// 2n repetitions whose odd and even ones' 5th percentiles are `apart` apart.
std::vector<double> halves(std::size_t n, double apart)
{
    // Use it with n = 20. The 5th percentile of 20 values is the fastest, here k = 0, so the
    // halves differ by exactly `apart`: 0.01025 against 0.01 for 0.025. With more values the
    // second fastest would count, and the added 1e-4 would shrink the ratio. With fewer, the
    // halves are not judged.
    std::vector<double> v;
    for (std::size_t k = 0; k < n; ++k) {
        // Pushed first, so the slower values are the first, third and later odd repetitions.
        v.push_back(0.01 * (1 + apart) + 1e-4 * static_cast<double>(k));
        v.push_back(0.01 + 1e-4 * static_cast<double>(k));
    }
    return v;
}

TEST(Verdict, UnsteadyRowsAreNamedWithTheirFigures)
{
    // Every copy kept its processor: no clock inside the machine saw a loss.
    method::Row fast = row(dhrystone, 1, 1), slow = row(whetstone, 1, 1), split = row(dhrystone, 2, 8),
                edge = row(whetstone, 2, 1);
    // One full call for each row is enough, even for those of two copies: with no loss anywhere,
    // contention is ruled out and what remains is the unsteadiness.
    for (method::Row* r : {&fast, &slow, &split, &edge})
        stats::add_call(r->timing, {{0, 1, 1, 0}});
    // The median is 1.0, so the 1.2 does not count against the row. This is also the fastest
    // median of the run, against which the other rows are measured.
    fast.reference = {1.0, 1.0, 1.2};
    // Its fastest sample is the run's fastest, its median 5% slower: the
    // median, not the minimum, is a row's reference.
    slow.reference = {1.0, 1.05, 1.06};
    // Its reference is only 1% slower, below the 3% limit, so the 2.5% between its halves must be
    // what names it. `slow` is the reverse case: it has no repetition times and is named for its
    // reference alone.
    split.reference = {1.01};
    split.repetition_seconds = halves(20, 0.025);
    edge.reference = {1.029};                     // just below the thresholds
    edge.repetition_seconds = halves(20, 0.019);
    const std::vector<const method::Row*> rows = {figures_of(fast, 0.01, 0.01, 0.01, 0), figures_of(slow, 0.1, 0.1, 0.1, 0),
                                                  figures_of(split, 0.1, 0.1, 0.1, 0), figures_of(edge, 0.1, 0.1, 0.1, 0)};
    method::Host host;
    host.steal_known = true;
    const method::Verdict v = method::verdict(rows, host);
    EXPECT_FALSE(v.contended);
    EXPECT_STREQ(v.word(), "unsteady");
    // The unsteady rows come in the order of the list, and each keeps the figure that named it.
    // `edge`, at 2.9% and 1.9%, is below both limits.
    ASSERT_EQ(v.unsteady.size(), 2u);
    EXPECT_EQ(v.unsteady[0].row, &slow);
    EXPECT_NEAR(v.unsteady[0].reference_slower, 0.05, 1e-12);
    EXPECT_EQ(v.unsteady[1].row, &split);
    EXPECT_NEAR(v.unsteady[1].halves_apart, 0.025, 1e-12);
    // A row that was not named gives a null pointer, so a caller has to test the result before
    // using it.
    EXPECT_EQ(v.unsteady_row(fast), nullptr);
    const std::string text = summary(rows, host);
    for (const char* line : {
             "\nBM_Dhrystone/copies:1: 30000000 Dhrystones/s (5th",
             "\nBM_Whetstone/copies:1: 3000000 KWips UNSTEADY (5th",
             "\nBM_Dhrystone/copies:2: 48000000 Dhrystones/s UNSTEADY (5th",
             "\nBM_Whetstone/copies:2: 6000000 KWips (5th",
             "\nReference: on each row's own processors, the slowest row's 5.0% above the fastest's (unsteady above "
             "3%).\nWARNING: the machine's speed moved under these rows, and no clock inside it saw why: "
             "BM_Whetstone/copies:1 reference 5.0% slower than the run's fastest; BM_Dhrystone/copies:2 odd and even "
             "repetitions' 5th percentiles 2.5% apart; their figures may be off",
             "\nVerdict: unsteady (BM_Whetstone/copies:1, BM_Dhrystone/copies:2).\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << "no line\n" << line << "\nin\n" << text;
}

TEST(Verdict, ContendedRowsAreNotAlsoUnsteady)
{
    // `lost` would be unsteady too, at 20% above the fastest reference, but its lost processor
    // time already explains that. `moved` kept its processor and is 10% slower than `fine`, so it
    // is the one left to name.
    method::Row lost = row(dhrystone, 1, 1), moved = row(whetstone, 1, 1), fine = row(whetstone, 2, 1);
    stats::add_call(lost.timing, {{0, 1, 0.9, 0}}); // 10% off its processor
    stats::add_call(moved.timing, {{0, 1, 1, 1}});
    stats::add_call(fine.timing, {{0, 1, 1, 2}, {0, 1, 1, 3}});
    lost.reference = {1.2};
    moved.reference = {1.1};
    fine.reference = {1.0};
    const std::vector<const method::Row*> rows = {figures_of(lost, 1, 1, 1, 0), figures_of(moved, 1, 1, 1, 0),
                                                  figures_of(fine, 1, 1, 1, 0)};
    method::Host host;
    host.steal_known = true;
    host.steal = 0.03;
    const method::Verdict v = method::verdict(rows, host);
    // When both kinds are found, the single word is the graver "contended", while the closing line
    // of the summary still lists the two.
    EXPECT_STREQ(v.word(), "contended");
    ASSERT_EQ(v.unsteady.size(), 1u);
    EXPECT_EQ(v.unsteady[0].row, &moved);
    EXPECT_NE(summary(rows, host).find("\nVerdict: contended (BM_Dhrystone/copies:1; 1 processor; steal time); "
                                       "unsteady (BM_Whetstone/copies:1).\n"),
              std::string::npos)
        << summary(rows, host);
}

// What the page's rows give: no processor time, no steal time, no
// reference; the halves alone.
TEST(Verdict, WithoutClocksTheHalvesStillJudge)
{
    method::Row r = row(dhrystone, 1, 1);
    // Marks the processor time of 0 in the next call as unknown. Read as a measurement, it would
    // put the row 100% off its processor. The -1 likewise stands for no known processor.
    r.processor_time = false;
    stats::add_call(r.timing, {{0, 1, 0, -1}});
    method::set_statistics(r, halves(20, 0.05));
    EXPECT_EQ(r.repetitions, 40);
    // The fastest of the 40 values is the first of the even half, 0.01 s.
    EXPECT_DOUBLE_EQ(r.min, 0.01);
    // The verdict compares the halves from this list, in the order in which the repetitions ran.
    // Sorting it would mix the halves and hide the 5% between them.
    r.repetition_seconds = halves(20, 0.05);
    const std::vector<const method::Row*> rows = {&r};
    const method::Verdict v = method::verdict(rows, {});
    EXPECT_FALSE(v.contended) << "a row without processor time is not 100% off it";
    EXPECT_STREQ(v.word(), "unsteady");
    const std::string text = summary(rows, {});
    EXPECT_NE(text.find("Contention: neither the copies' processor time nor the host's steal time is known here.\n"
                        "WARNING: the machine's speed moved"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("off the processor"), std::string::npos) << text;
}

// A reporter that keeps what it is given.
class Keeper : public benchmark::BenchmarkReporter {
public:
    // Returning true tells Google Benchmark to go on with the run.
    bool ReportContext(const Context&) override { return true; }
    // Appends, so the runs of several calls pile up in the order they came, and the test can tell
    // them apart by index.
    void ReportRuns(const std::vector<Report>& runs) override { kept.insert(kept.end(), runs.begin(), runs.end()); }
    std::vector<Report> kept;
};

TEST(Rated, RatesTheRowsItKnowsAndPassesTheRestOn)
{
    std::vector<method::Row> rows = {row(dhrystone, 1, 1), row(dhrystone, 2, 8)};
    Keeper keeper;
    // The reporter writes what it collects into `rows` itself, so the vector must outlive it and
    // must not be resized meanwhile. The last argument chooses whether it collects at all.
    report::Rated rated(&keeper, rows, true);
    Report stranger = repetition(row(whetstone, 1, 1), 0.5);
    // The rows come in another order than in the table, with an unknown one between them, so
    // matching by position would rate the wrong ones. What is passed on keeps the order given.
    rated.ReportRuns({repetition(rows[1], 0.1), stranger, repetition(rows[0], 0.01)});
    ASSERT_EQ(keeper.kept.size(), 3u);
    EXPECT_DOUBLE_EQ(keeper.kept[0].counters.at("rate").value, 2 * 8 * 300000 / 0.1);
    EXPECT_EQ(keeper.kept[1].counters.at("rate").value, 1);
    EXPECT_DOUBLE_EQ(keeper.kept[2].counters.at("rate").value, 300000 / 0.01);
    EXPECT_TRUE(rows[0].measured);
    EXPECT_TRUE(rows[1].measured);
    EXPECT_DOUBLE_EQ(rows[1].quoted(), 0.1);
    EXPECT_DOUBLE_EQ(rows[0].quoted(), 0.01);
    // The file's reporter keeps nothing: the display's is the one.
    std::vector<method::Row> other = {row(dhrystone, 1, 1)};
    report::Rated passing(&keeper, other, false);
    passing.ReportRuns({repetition(other[0], 0.01)});
    EXPECT_FALSE(other[0].measured);
}

} // namespace
