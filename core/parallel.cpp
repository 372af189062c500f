/*
 * Spreads a job's pieces over threads: worker_count fixes the thread cap once per process, and
 * for_each_piece lets the caller's thread and its helpers claim indices from one shared atomic
 * counter until all are taken.
 */
#include "core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace zorvane::core {

namespace {

constexpr std::size_t kMaxWorkers = 8;

}  // namespace

// hardware_concurrency reports 0 when the count is unknown; the clamp turns that into 1.
std::size_t worker_count() {
    // Asking costs a read of the system's files each time; the cores do not change.
    static const std::size_t count =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
    return count;
}

void for_each_piece(std::size_t n, const std::function<void(std::size_t)>& piece) {
    // For n = 3 on eight cores this gives 3, two helpers plus the caller; n = 0 gives 0 and the
    // loop below runs nothing.
    const std::size_t threads = std::min(worker_count(), n);
    if (threads <= 1) {
        for (std::size_t i = 0; i < n; ++i) piece(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < n;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            piece(i);
        }
    };
    // The jthreads join as helpers is destroyed on return, so the call ends only after each helper
    // has stopped claiming pieces.
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
}

}  // namespace zorvane::core
