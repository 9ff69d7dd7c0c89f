// The contention gauge: a short loop, timed between the repetitions outside
// the timed part, whose time rises when other work takes the processor.
#pragma once

#include <vector>

namespace gauge {

// Takes one sample (about 3 ms).
void sample();

// A sample: the fastest of three timings in a row, from `timing`.
double fastest_of_three(double (*timing)());

// Every sample so far, in seconds.
const std::vector<double>& samples();

} // namespace gauge
