#pragma once
// Heap allocations the bench binary has made so far, counted by its one
// replacement of the global operator new (in site_bench.cpp).
//   const std::uint64_t before = bench::allocations();  run();  made = bench::allocations() - before;
// A binary may replace operator new only once: every bench reads this counter.
#include <cstdint>

namespace zorvane::bench {

[[nodiscard]] std::uint64_t allocations();

}  // namespace zorvane::bench
