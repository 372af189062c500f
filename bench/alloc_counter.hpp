#pragma once
// Heap allocations the bench binary has made so far and the bytes it holds, counted by its
// one replacement of the global operator new (alloc_counter.cpp, linked into each bench binary
// that reads these).
//   const std::uint64_t before = bench::allocations();  run();  made = bench::allocations() - before;
//   bench::reset_peak_bytes();  run();  held = bench::peak_bytes() - start_bytes;
// A binary may replace operator new only once: every bench reads these counters.
#include <cstdint>

namespace zorvane::bench {

[[nodiscard]] std::uint64_t allocations();
// Bytes allocated through operator new and not yet freed.
[[nodiscard]] std::uint64_t live_bytes();
// Starts a new peak at the bytes held now.
void reset_peak_bytes();
// The most bytes held at once since reset_peak_bytes.
[[nodiscard]] std::uint64_t peak_bytes();

}  // namespace zorvane::bench
