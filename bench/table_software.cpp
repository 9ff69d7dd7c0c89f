// pelmora-bench-software's benchmarks: Whetstone in this build's arithmetic
// and in the software one, once as the product builds it and once with the
// wide integers in 32-bit limbs, each compared with the first.
#include "bench/software_copies.h"
#include "bench/table_common.h"

namespace table {

const std::vector<method::Benchmark>& benchmarks()
{
    static const std::vector<method::Benchmark> all = {
        dhrystone(drystone),
        whetstone(),
        {"BM_Whetstone_software", "KWips", whetstone_work, 100, 1, "BM_Whetstone", software::Whetstone,
         software::check_whetstone_state, software::arithmetic_name},
        {"BM_Whetstone_software_limbs", "KWips", whetstone_work, 100, 1, "BM_Whetstone", software_limbs::Whetstone,
         software_limbs::check_whetstone_state, software_limbs::arithmetic_name},
    };
    return all;
}

} // namespace table
