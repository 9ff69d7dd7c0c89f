// The reference: a short loop, timed between a row's repetitions outside
// the timed part on the processors that the row's copies use, whose time
// rises when the machine runs slower there, whatever the cause.
#pragma once

#include <vector>

namespace gauge {

// Takes one sample (about 1.5 ms) where the process may run, from
// `timing` (null: the loop's), and keeps it.
double sample(double (*timing)() = nullptr);

// Takes one sample on that processor, the process's own set of processors
// put back afterwards; -1: where the process may run.
double sample_on(int processor);

// A sample: the fastest of three timings in a row, from `timing`.
double fastest_of_three(double (*timing)());

// Every sample so far, in seconds.
const std::vector<double>& samples();

} // namespace gauge
