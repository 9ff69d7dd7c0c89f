#include "bench/gauge.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <sched.h>

namespace gauge {
namespace {

// Eight independent add chains: the loop is bound by how many adds the core
// retires per cycle, not by the latency of one chain or by memory, so on a
// quiet host every sample takes the same time and on a shared one a sample
// that loses the core to other work takes longer. About half a millisecond.
constexpr std::uint32_t rounds = 1u << 20;

std::vector<double> seconds;

// One timing of the loop.
double time_loop()
{
    std::uint32_t a0 = 0, a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < rounds; ++i) {
        a0 += 3, a1 += 5, a2 += 7, a3 += 11, a4 += 13, a5 += 17, a6 += 19, a7 += 23;
        // Each sum is opaque to the compiler, which can neither fold the
        // loop into eight multiplications nor merge the chains into vector
        // adds; one statement per chain leaves the register choice to it.
        asm volatile("" : "+r"(a0));
        asm volatile("" : "+r"(a1));
        asm volatile("" : "+r"(a2));
        asm volatile("" : "+r"(a3));
        asm volatile("" : "+r"(a4));
        asm volatile("" : "+r"(a5));
        asm volatile("" : "+r"(a6));
        asm volatile("" : "+r"(a7));
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

} // namespace

// A sample is the fastest of three timings in a row: the first loop after a
// benchmark call runs cold (its code and branches evicted by the call) and
// up to a fifth slower on a quiet host, which would read as contention;
// other work on the host slows all three.
double fastest_of_three(double (*timing)())
{
    double fastest = timing();
    for (int n = 1; n < 3; ++n)
        fastest = std::min(fastest, timing());
    return fastest;
}

double sample(double (*timing)())
{
    seconds.push_back(fastest_of_three(timing != nullptr ? timing : time_loop));
    return seconds.back();
}

double sample_on(int processor)
{
    cpu_set_t own;
    if (processor < 0 || sched_getaffinity(0, sizeof own, &own) != 0)
        return sample();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    const bool moved = sched_setaffinity(0, sizeof one, &one) == 0;
    const double s = sample();
    if (moved)
        sched_setaffinity(0, sizeof own, &own);
    return s;
}

const std::vector<double>& samples()
{
    return seconds;
}

} // namespace gauge
