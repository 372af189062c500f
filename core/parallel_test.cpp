/*
 * Checks that for_each_piece runs each index exactly once for n of 0, 1, 3 and 1000, which covers
 * both the caller-only path and the threaded one, and that worker_count stays within 1 to 8.
 */
#include "core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace zorvane::core {
namespace {

TEST(ForEachPiece, EveryPieceRunsExactlyOnceWhateverTheCount) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1'000}}) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> runs(n);
        for_each_piece(n, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
    EXPECT_GE(worker_count(), 1u);
    EXPECT_LE(worker_count(), 8u);
}

}  // namespace
}  // namespace zorvane::core
