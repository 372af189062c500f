#pragma once
// The counting behind core/testing/allocation_watch.hpp: include it in exactly one source of a
// test binary, since it replaces the global operator new there.
//   #include "core/testing/allocation_watch_replacement.hpp"  // in one *_test.cpp of the binary
// Under AddressSanitizer operator new stays the sanitizer's (which checks new/delete pairing) and
// its allocator hooks do the counting; elsewhere the replacement is kept out of line so GCC does
// not pair its malloc with the delete-expressions around it.
#include "core/testing/allocation_watch.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace zorvane::core::allocation_watch_detail {

inline std::atomic<bool> g_watching{false};
inline std::atomic<std::size_t> g_largest{0};
inline std::atomic<std::uint64_t> g_made{0};
// Bytes held, counted from whenever the counting began (so it may go below zero), and the most
// held since the watch began.
inline std::atomic<std::int64_t> g_held{0};
inline std::atomic<std::int64_t> g_held_at_watch{0};
inline std::atomic<std::int64_t> g_peak_held{0};

// `requested` is what the caller asked for, `held` what the allocator set aside for it.
inline void note_request(std::size_t requested, std::size_t held_size) {
    const std::int64_t held =
        g_held.fetch_add(static_cast<std::int64_t>(held_size), std::memory_order_relaxed) +
        static_cast<std::int64_t>(held_size);
    if (!g_watching.load(std::memory_order_relaxed)) return;
    g_made.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (requested > seen && !g_largest.compare_exchange_weak(seen, requested, std::memory_order_relaxed)) {
    }
    std::int64_t peak = g_peak_held.load(std::memory_order_relaxed);
    while (held > peak && !g_peak_held.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {}
}

inline void note_release(std::size_t size) {
    g_held.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
}

}  // namespace zorvane::core::allocation_watch_detail

#if defined(ZORVANE_SANITIZED)
// The sanitizer runtime's allocation hooks (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
namespace zorvane::core::allocation_watch_detail {
inline void on_malloc(const volatile void*, std::size_t size) { note_request(size, size); }
inline void on_free(const volatile void* p) {
    if (p != nullptr) note_release(__sanitizer_get_allocated_size(p));
}
}  // namespace zorvane::core::allocation_watch_detail
#else
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        zorvane::core::allocation_watch_detail::note_request(size, ::malloc_usable_size(p));
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) zorvane::core::allocation_watch_detail::note_request(size, ::malloc_usable_size(p));
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p != nullptr) zorvane::core::allocation_watch_detail::note_release(::malloc_usable_size(p));
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
#endif

namespace zorvane::core {

void watch_allocations() {
    using namespace allocation_watch_detail;
#if defined(ZORVANE_SANITIZED)
    static const int installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    static_cast<void>(installed);
#endif
    g_largest.store(0, std::memory_order_relaxed);
    g_made.store(0, std::memory_order_relaxed);
    const std::int64_t held = g_held.load(std::memory_order_relaxed);
    g_held_at_watch.store(held, std::memory_order_relaxed);
    g_peak_held.store(held, std::memory_order_relaxed);
    g_watching.store(true, std::memory_order_relaxed);
}

std::size_t largest_allocation() {
    using namespace allocation_watch_detail;
    g_watching.store(false, std::memory_order_relaxed);
    return g_largest.load(std::memory_order_relaxed);
}

std::uint64_t allocations_made() {
    using namespace allocation_watch_detail;
    g_watching.store(false, std::memory_order_relaxed);
    return g_made.load(std::memory_order_relaxed);
}

std::int64_t most_bytes_held() {
    using namespace allocation_watch_detail;
    g_watching.store(false, std::memory_order_relaxed);
    return g_peak_held.load(std::memory_order_relaxed) - g_held_at_watch.load(std::memory_order_relaxed);
}

}  // namespace zorvane::core
