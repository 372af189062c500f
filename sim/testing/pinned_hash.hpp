#pragma once
// The pinned-hash tables' common ground: which rows run where, and the check that prints the
// hash a row computed before it compares, so that a deliberate change is a one-line edit.
//   if (row.long_run && !kLongRows) GTEST_SKIP();  expect_pinned("ticked hash", row.name, got, row.hash);
// Only for tests (it reports through GoogleTest); the rows themselves stay in their tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <string_view>

namespace zorvane::sim::testing {

// The long rows run in the Release build only; the checked build keeps to the short ones, which
// must read the same there.
#ifdef NDEBUG
inline constexpr bool kLongRows = true;
#else
inline constexpr bool kLongRows = false;
#endif

inline void expect_pinned(std::string_view table, const char* name, std::uint64_t got, std::uint64_t pinned) {
    std::printf("[%.*s] %s: 0x%016llXULL\n", static_cast<int>(table.size()), table.data(), name,
        static_cast<unsigned long long>(got));
    EXPECT_EQ(got, pinned) << name << " now hashes to 0x" << std::hex << std::uppercase << got << "ULL";
}

}  // namespace zorvane::sim::testing
