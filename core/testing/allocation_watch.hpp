#pragma once
// A watch over a test binary's heap: how many requests, the largest single one and the most
// bytes held at once while it runs, so that a decoder of hostile input can be held to a bound
// and a warm tick to none.
//   core::watch_allocations();  (void)decode(bytes);  EXPECT_LE(core::largest_allocation(), bound);
// The counting lives in allocation_watch_replacement.hpp, which exactly one source of the
// binary includes: it replaces the global operator new (under AddressSanitizer it installs
// the runtime's hooks instead).
#include <cstddef>
#include <cstdint>

namespace zorvane::core {

// Starts recording the requests for memory (how many, the largest single one) and the most
// bytes held at once (operator new, and every malloc under AddressSanitizer), on every thread.
void watch_allocations();
// Stops recording; the largest request since watch_allocations, in bytes.
std::size_t largest_allocation();
// Stops recording; the requests made since watch_allocations.
std::uint64_t allocations_made();
// Stops recording; the most bytes held at once since watch_allocations, above what was held then.
std::int64_t most_bytes_held();

}  // namespace zorvane::core
