/*
 * Pins down the saturating conversions and counters at their edges: NaN, infinities, values just
 * below and at 2^bits, truncation toward zero, and overflow of sums and products both ways.
 */
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zorvane::core {
namespace {

TEST(SatCast, FloatToIntegerSaturates) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(sat_cast<std::uint64_t>(kNan), 0u);
    // -0.5f lies above the -1 cutoff, so it reaches the plain cast, which truncates it to 0.
    EXPECT_EQ(sat_cast<std::uint64_t>(-0.5f), 0u);
    EXPECT_EQ(sat_cast<std::uint64_t>(-1e30f), 0u);
    EXPECT_EQ(sat_cast<std::uint64_t>(553.99f), 553u);
    EXPECT_EQ(sat_cast<std::uint64_t>(kInf), std::numeric_limits<std::uint64_t>::max());
    // This float rounds to exactly 2^64, which is the bound itself, so the maximum comes back.
    EXPECT_EQ(sat_cast<std::uint64_t>(1.8446744e19f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(sat_cast<std::uint16_t>(70000.0f), 65535u);
    // A double holds 4294967295 exactly, below the 2^32 bound, so it converts unchanged.
    EXPECT_EQ(sat_cast<std::uint32_t>(4294967295.0), 4294967295u);
    EXPECT_EQ(sat_cast<std::int32_t>(-1e20f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(sat_cast<std::int32_t>(1e20f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(sat_cast<std::int32_t>(-2.9f), -2);
    EXPECT_EQ(sat_cast<std::int8_t>(kNan), 0);
    EXPECT_EQ(sat_cast<std::uint8_t>(255.9f), 255u);
    // 256.0f equals the bound 2^8, while 255.9f above truncates to 255.
    EXPECT_EQ(sat_cast<std::uint8_t>(256.0f), 255u);
}

TEST(SatArith, CountersStickAtTheirBounds) {
    EXPECT_EQ(sat_add<std::uint32_t>(0xFFFFFFFEu, 5u), 0xFFFFFFFFu);
    EXPECT_EQ(sat_add<std::uint16_t>(1, 2), 3);
    EXPECT_EQ(sat_sub<std::uint32_t>(3u, 5u), 0u);
    EXPECT_EQ(sat_add<std::int32_t>(std::numeric_limits<std::int32_t>::max(), 1),
        std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(sat_add<std::int32_t>(std::numeric_limits<std::int32_t>::min(), -1),
        std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(sat_mul<std::uint64_t>(1ULL << 40, 1ULL << 40), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace zorvane::core
