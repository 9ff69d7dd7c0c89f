// The harness's statistics of a benchmark's repetitions, beside Google
// Benchmark's mean, median, standard deviation and coefficient of
// variation, and the thresholds of the verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stats {

// The fastest repetition.
double minimum(const std::vector<double>& v);

// Nearest rank: the value that 5% of the repetitions reach or beat, itself
// one of the measured values (the ceil(n / 20)-th fastest, the fastest when
// there are 20 or fewer).
double fifth_percentile(const std::vector<double>& v);

// A repetition slower than this many times the fastest is one that a
// disturbance from outside caught.
inline constexpr double slow_factor = 1.3;

// The share of repetitions slower (strictly) than slow_factor times the
// fastest.
double slow_share(const std::vector<double>& v);

// The middle value, or the mean of the two middle ones.
double median(const std::vector<double>& v);


// A copy is off its processor more than this share of its calls' wall time
// when something else took the processor: another process, or the host's
// own work (steal time). It applies alike to a row, to the copies that ran
// on one processor, and to the steal time. A copy whose processor is free
// loses 0.1-0.2% of its wall time; one that shares it with one busy
// process loses about half.
inline constexpr double off_processor_above = 0.02;

// The whole-machine figure needs the copies to run together: a call in
// which every copy ran for less than this share of its span says so.
inline constexpr double overlap_at_least = 0.95;

// The quoted rate (the fast end of single calls) and the sustained
// throughput of the same copies (whole runs over seconds) measure one
// speed: a quoted rate further than this from it, either way, is one that
// the calls' own timing moved.
inline constexpr double sustained_within = 0.01;

// One copy in one call, in seconds from the call's release.
struct CopyCall {
    double start, end; // its own start and end of the call
    double cpu;        // the processor time it got meanwhile
    int processor;     // where it started
};

// A call's time: every copy's own time, combined so that the copies' work
// over it is the sum of each copy's work over its own time (the harmonic
// mean).
double own_time(const std::vector<CopyCall>& copies);

// The share of the call's span, from the release to the last end, in which
// every copy was running (from the last start to the first end).
double overlap(const std::vector<CopyCall>& copies);

// 1 - processor time / wall time, over the given copies; 0 when no wall
// time passed.
double off_processor(const std::vector<CopyCall>& copies);

// One copy's share.
double off_processor(const CopyCall& copy);

// The copies' own times over a set of calls: a repetition's or a row's.
struct Timing {
    double cpu = 0, wall = 0;   // over every copy and call
    double worst_share = 0;     // the off-processor share of the worst copy in its call
    int worst_copy = -1;        // which copy that was (from 0)
    double worst_overlap = 1;   // the overlap of the worst call
    std::vector<double> overlaps; // every call's, in order
    long calls = 0, calls_apart = 0; // calls, and those below overlap_at_least
    // By the processor each copy started its call on.
    std::vector<double> processor_cpu, processor_wall;
};

void add_call(Timing& t, const std::vector<CopyCall>& copies);

// The overlap that 95% of the calls reach or exceed (nearest rank, as
// fifth_percentile takes a time): the worst call's with 20 calls or fewer;
// 1 with none.
double overlap_fifth_percentile(const Timing& t);

// 1 - processor time / wall time over every copy and call.
double off_processor(const Timing& t);

// The processors that the copies ran on, and their share on each.
struct ProcessorShare {
    int processor;
    double off_processor;
};
std::vector<ProcessorShare> processor_shares(const Timing& t);

// The copies' whole runs per second, each copy's runs over its own time,
// added up.
double runs_per_second(const std::vector<CopyCall>& copies, const std::vector<std::int64_t>& runs);

// Cumulative time of one processor from /proc/stat, in its ticks.
struct ProcessorTicks {
    int processor;
    std::uint64_t total, steal;
};

// The per-processor lines ("cpuN ...") of /proc/stat's text.
std::vector<ProcessorTicks> parse_proc_stat(const std::string& text);

// The steal share over the given processors between two readings: the
// ticks that the host gave elsewhere over all ticks; 0 when none passed.
double steal_share(const std::vector<ProcessorTicks>& before, const std::vector<ProcessorTicks>& after,
                   const std::vector<int>& processors);

// The reference loop's median over the samples taken beside a row, on the
// processors the row's copies used, more than this share above the
// fastest such median of the run: the machine ran slower for that row in a
// way no clock inside it saw. The reference's own spread bounds it from
// below (a row's median moves by about 1% under load when nothing slows
// the machine); a row that runs 30% slow from start to end lies far above.
inline constexpr double reference_slower_above = 0.03;

// The 5th percentiles of a row's odd and even repetitions more than this
// share apart: the quoted figure rests on too few fast repetitions to
// repeat. Each half's p5 is the figure of a run of half the length, so on
// a steady machine they agree within the 1% that a run's figure repeats
// in; 2% is beyond what rounding to one repetition in a hundred moves.
inline constexpr double halves_apart_above = 0.02;

// A run with no processor time (the page's Measure) sees a disturbance only
// in its times: a row with more than this share of its repetitions slow
// (above slow_factor times the fastest) lost whole stretches to something
// else. A steady row has a few percent slow; a hidden tab or a busy
// neighbour makes half of them slow.
inline constexpr double slow_share_above = 0.25;

// In at least this share of a row's calls the copies ran together (each
// call's overlap at least overlap_at_least): 19 calls in 20, so that the
// 5th percentile of the calls' overlap reaches overlap_at_least.
inline constexpr double overlap_calls_at_least = 0.95;

// The timer's step weighs at most this share of a call's quoted time, so
// that rounding to the step moves the quoted figure by less than half of
// the 1% that a run's figure repeats in.
inline constexpr double timer_step_at_most = 0.005;

// The halves are compared only with at least this many repetitions in
// each, so that each half's p5 is not its fastest alone.
inline constexpr std::size_t halves_at_least = 20;

// How far apart the 5th percentiles of the odd and even repetitions (from
// the first, in order) are: the larger over the smaller, minus 1; 0 with
// fewer than halves_at_least in either.
double halves_apart(const std::vector<double>& v);

} // namespace stats
