#pragma once
// Adler-32 as its definition reads, one byte and one reduction at a time: what core::adler32's
// lanes are held to, bit for bit.
//   EXPECT_EQ(core::adler32(start, bytes), core::testing::adler32_reference(start, bytes));
// Slow on purpose; tests only.
#include <cstdint>
#include <span>

namespace zorvane::core::testing {

[[nodiscard]] inline std::uint32_t adler32_reference(
    std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kBase = 65521;
    std::uint32_t a = (adler & 0xFFFFu) % kBase;
    std::uint32_t b = (adler >> 16) % kBase;
    for (const std::uint8_t x : bytes) {
        a = (a + x) % kBase;
        b = (b + a) % kBase;
    }
    return (b << 16) | a;
}

}  // namespace zorvane::core::testing
