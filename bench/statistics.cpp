#include "bench/statistics.h"

#include <algorithm>
#include <cstddef>

namespace stats {

double minimum(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double fifth_percentile(const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    // ceil(n / 20) in integers: no rounding of 0.05 * n to get wrong.
    const std::size_t rank = std::max<std::size_t>((sorted.size() + 19) / 20, 1);
    const auto at = sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(sorted.begin(), at, sorted.end());
    return *at;
}

double slow_share(const std::vector<double>& v)
{
    const double limit = slow_factor * minimum(v);
    const auto slow = std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; });
    return static_cast<double>(slow) / static_cast<double>(v.size());
}

double median(const std::vector<double>& v)
{
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

GaugeVerdict gauge_verdict(const std::vector<double>& samples)
{
    const double above = median(samples) / minimum(samples) - 1;
    return {above, above > contended_above};
}

} // namespace stats
