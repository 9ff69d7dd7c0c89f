// What a measurement is, for pelmora-bench and the page's Measure alike:
// the benchmarks' table, the statistics by name, a call's time from every
// copy's own start and end, the summary's line of a row, and the verdict's
// rules and words. No Google Benchmark and no processes here, so that the
// page's WebAssembly module links it as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/statistics.h"

namespace method {

// One benchmark of a table: what a run is and how it is timed.
struct Benchmark {
    const char* name;  // BM_Dhrystone
    const char* unit;  // of its rate: Dhrystones/s, KWips
    double per_run;    // one run's work: Dhrystone passes, or thousands of Whetstone instructions
    // Repetitions by default: enough that the 5th percentile is the tenth
    // (Dhrystone) or fifth (Whetstone) fastest, not the fastest alone.
    int repetitions;
    // The runs that each of N > 1 copies makes in one timed call, so that a
    // few milliseconds that one copy loses weigh little (one copy: one run).
    int runs_per_call;
    // The benchmark whose time this one's is compared with at the same
    // count, or null.
    const char* baseline;
    void (*call)();           // one whole run
    std::string (*check)();   // empty when the state a run left is right; else what differs
    const char* (*arithmetic)(); // the arithmetic the run computes in

    int runs_per_call_of(int copies) const { return copies > 1 ? runs_per_call : 1; }
};

// The arithmetics that the table's benchmarks run in, each once, in the
// table's order, separated by "; ".
std::string arithmetics(const std::vector<Benchmark>& table);

// Every copy's work per second when a call of `runs_per_call` runs in each
// of `copies` copies takes `seconds`.
double rate(const Benchmark& b, int copies, int runs_per_call, double seconds);

// A statistic of a row's repetitions (seconds a call, or a share), in the
// manner of Google Benchmark's Statistics{name_, compute_, unit_}.
struct Statistic {
    const char* name;
    double (*compute)(const std::vector<double>&);
    bool time;         // a time a call, so that a rate goes with it; else a share
    bool google;       // computed by Google Benchmark itself; the harness registers the others
    bool marked;       // marked in the picture of the repetitions (bench/plot.py)
    std::string help;  // its lines of --help, after the name
};

// Every statistic that a row's report, summary or picture names.
const std::vector<Statistic>& statistics();

// The statistic of that name, or null.
const Statistic* statistic(std::string_view name);

// The statistic whose rate the summary quotes.
inline constexpr char quoted_statistic[] = "p5";

// The marked statistics' names, in the table's order, separated by spaces:
// the JSON's context gives them to the picture.
std::string marked_statistics();

// The host's figures besides the copies.
struct Host {
    bool steal_known = false;
    double steal = 0; // the steal share over the processors the copies ran on
    double steal_seconds = 0; // the wall time between its two readings
};

// One benchmark at one count of copies: the harness's row, and the page's.
struct Row {
    std::string name; // BM_Dhrystone/copies:4
    const Benchmark* benchmark = nullptr;
    int count = 1; // of copies
    int runs_per_call = 1;
    const Row* baseline = nullptr; // compared with, at the same count
    stats::Timing timing;          // the copies' own times over every timed call
    bool processor_time = true;    // the copies' processor time is known (not in a browser)
    bool failed = false;           // its copies failed: no further repetition runs

    // Its statistics, seconds a call (slow: a share).
    bool measured = false;       // a repetition or statistic of it came without error
    std::int64_t repetitions = 0;
    bool has_statistics = false; // else the one repetition's time, `single`
    double single = 0;
    double median = 0, min = 0, p5 = 0, slow = 0;

    std::vector<double> repetition_seconds; // each repetition's own time a call, in order
    std::vector<double> reference;          // the reference's samples beside the row, seconds

    double sustained = 0;        // work per second under --sustained; 0: not measured
    double sustained_seconds = 0;

    // The time to quote: the 5th percentile, or the one repetition; 0 when
    // the row has none.
    double quoted() const { return has_statistics ? p5 : single; }
    double rate() const { return method::rate(*benchmark, count, runs_per_call, quoted()); }
};

// One row per benchmark and count, in that order, each baseline resolved
// once to its row at the same count. The rows point into each other and
// into the table: keep both where they are.
std::vector<Row> rows_of(const std::vector<Benchmark>& table, const std::vector<int>& counts);

// The same benchmark's row with one copy that has a time, or null.
const Row* one_copy_of(const std::vector<const Row*>& rows, const Row& row);

// The row's statistics from its repetitions' own times, seconds a call, as
// Google Benchmark's aggregates give them to the harness (the page has no
// Google Benchmark).
void set_statistics(Row& row, const std::vector<double>& seconds);

// A row's reference: the median of its samples; 0 when it has none.
double reference_of(const Row& row);

// A row that the machine's speed moved under: its reference slower than
// the run's fastest, or its halves apart, beyond the thresholds of
// bench/statistics.h.
struct Unsteady {
    const Row* row;
    double reference_slower; // its reference over the run's fastest, minus 1; 0 when unknown
    double halves_apart;     // stats::halves_apart of its repetitions
};

// The verdict, in one of three words: quiet; contended (the copies lost
// their processor, or the host stole it: the rows and processors whose
// copies were off their processor more than stats::off_processor_above,
// and the steal time); unsteady (the machine's speed moved and no clock
// inside it saw why: the rows of `unsteady`). When both hold, the word is
// contended and the verdict's line names the unsteady rows too; a row
// named contended is not also named unsteady.
struct Verdict {
    std::vector<std::string> rows;
    std::vector<stats::ProcessorShare> processors; // above the threshold
    std::vector<int> ran_on;                      // every processor the copies ran on
    bool steal = false;
    bool contended = false;
    bool processor_time = false; // some row's copies had their processor time known
    std::vector<Unsteady> unsteady;
    double fastest_reference = 0; // the run's fastest row reference, seconds; 0: none
    double slowest_reference = 0;

    const char* word() const { return contended ? "contended" : unsteady.empty() ? "quiet" : "unsteady"; }
    // The row's entry in `unsteady`, or null.
    const Unsteady* unsteady_row(const Row& row) const;
};
Verdict verdict(const std::vector<const Row*>& rows, const Host& host);

// Every processor that the rows' copies ran on; the steal time is read over
// these.
std::vector<int> ran_on(const std::vector<const Row*>& rows);

// The summary's line of a row (without its newline); `one_copy` is the
// same benchmark's row with one copy, or null; `unsteady` the row's entry
// in the verdict, or null, which marks its quoted rate.
std::string summary_line(const Row& row, const Row* one_copy, const Unsteady* unsteady = nullptr);

// The text before the rows' lines.
std::string summary_heading();

// The verdict's lines, each with its newline.
std::string verdict_text(const Verdict& v, const Host& host);

// How many times one copy's rate the row's copies ran: the rates of
// `copies` copies of `runs_per_call` runs a call in `seconds`, and of one
// copy of `one_runs_per_call` runs in `one_seconds`.
double scaling(int copies, int runs_per_call, double seconds, int one_runs_per_call, double one_seconds);

// The rules of a verdict without processor time (a browser has none): each
// true when its row was disturbed, against a threshold of bench/statistics.h.
bool slow_share_above(double slow_share);                       // stats::slow_share_above
bool scaling_above_copies(double scaling, int copies);          // more than the copies can
bool calls_apart_above(std::int64_t calls_apart, std::int64_t calls); // stats::overlap_calls_at_least
bool timer_too_coarse(double step_seconds, double call_seconds); // stats::timer_step_at_most

// What such a verdict knows of a row.
struct Seen {
    int copies = 1;
    double seconds = 0;          // the quoted time a call
    int runs_per_call = 1;
    double one_copy_seconds = 0; // the one-copy row's; 0 for that row itself
    int one_copy_runs_per_call = 1;
    double slow_share = 0;
    std::int64_t calls = 0;
    std::int64_t calls_apart = 0; // calls whose overlap was below stats::overlap_at_least
    double halves_apart = 0;      // its halves' distance where the verdict found it unsteady, else 0
};

// The page's verdict: its word, then each reason in words, a line each
// (rows counted from 1). Contended: the page hidden, slow calls, copies
// apart; unsteady: a scaling above the copies, a coarse timer, halves apart.
std::string seen_verdict(const std::vector<Seen>& rows, bool hidden, double step_seconds);

} // namespace method
