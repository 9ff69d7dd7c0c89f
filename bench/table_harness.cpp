// pelmora-bench's benchmarks: the two runs of pelmora-companion.
#include "bench/table_common.h"

namespace table {

const std::vector<method::Benchmark>& benchmarks()
{
    static const std::vector<method::Benchmark> all = {dhrystone(drystone), whetstone()};
    return all;
}

} // namespace table
