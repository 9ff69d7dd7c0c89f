// pelmora-bench's benchmarks: the two runs of pelmora-companion.
#include "bench/table_common.h"

namespace table {

const std::vector<Benchmark>& benchmarks()
{
    static const std::vector<Benchmark> all = {dhrystone(drystone), whetstone()};
    return all;
}

} // namespace table
