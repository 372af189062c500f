#pragma once
// FNV-1a 64: the state hash of worlds and sessions and any other stable digest.
//   core::Fnv1a64 h; h.write_u64_le(x); std::uint64_t d = h.value;
// Streaming and allocation-free; the digest depends only on the bytes fed, in order.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::core {

inline constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
inline constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;

struct Fnv1a64 {
    std::uint64_t value = kFnvOffset;

    void write_byte(std::uint8_t b) {
        value ^= b;
        value *= kFnvPrime;
    }
    void write(std::span<const std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) write_byte(b);
    }
    // Eight little-endian bytes of x.
    void write_u64_le(std::uint64_t x) {
        for (int i = 0; i < 8; ++i) write_byte(static_cast<std::uint8_t>(x >> (8 * i)));
    }
};

[[nodiscard]] inline std::uint64_t fnv1a64(std::span<const std::uint8_t> bytes) {
    Fnv1a64 h;
    h.write(bytes);
    return h.value;
}

}  // namespace zorvane::core
