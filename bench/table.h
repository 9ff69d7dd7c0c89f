// The benchmarks that a harness program times, one table per program,
// chosen when it is linked: table_harness.cpp for pelmora-bench,
// table_software.cpp for pelmora-bench-software, table_spoiled.cpp for the
// harness test's pelmora-bench-spoiled.
#pragma once

#include <vector>

#include "bench/method.h"

namespace table {

const std::vector<method::Benchmark>& benchmarks();

} // namespace table
