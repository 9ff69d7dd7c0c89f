// The harness's statistics of a benchmark's repetitions, beside Google
// Benchmark's mean, median, standard deviation and coefficient of
// variation, and the contention gauge's verdict on its samples.
#pragma once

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

// The gauge's samples are contended when their median lies more than this
// share above their minimum.
inline constexpr double contended_above = 0.05;

struct GaugeVerdict {
    double median_above_minimum; // (median / minimum) - 1
    bool contended;
};

// Needs at least two samples.
GaugeVerdict gauge_verdict(const std::vector<double>& samples);

} // namespace stats
