#include "bench/alloc_counter.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

// Counts every allocation of a bench binary, so a tick that allocates shows,
// and the bytes held, so a codec's peak shows. The one replacement of the global
// operator new in each binary that links it. Kept out of line: inlined, GCC pairs the malloc
// and free with the new- and delete-expressions around them and reports them as
// mismatched.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_live_bytes{0};
std::atomic<std::uint64_t> g_peak_bytes{0};

void release(void* p) {
    if (p != nullptr) g_live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::uint64_t got = malloc_usable_size(p);
    const std::uint64_t live = g_live_bytes.fetch_add(got, std::memory_order_relaxed) + got;
    std::uint64_t peak = g_peak_bytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {}
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept { release(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { release(p); }

std::uint64_t zorvane::bench::allocations() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t zorvane::bench::live_bytes() { return g_live_bytes.load(std::memory_order_relaxed); }
void zorvane::bench::reset_peak_bytes() { g_peak_bytes.store(live_bytes(), std::memory_order_relaxed); }
std::uint64_t zorvane::bench::peak_bytes() { return g_peak_bytes.load(std::memory_order_relaxed); }
