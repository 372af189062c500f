#pragma once
// Fixed-width little-endian integers in byte buffers: container headers, and words read for
// hashing, the same bytes on every host; and the big-endian ones zlib's trailers hold.
//   core::store_le(header.data() + 8, std::uint64_t{length});  auto n = core::load_le<std::uint32_t>(p);
// No bounds are checked: the caller holds sizeof(T) bytes at the pointer.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorvane::core {

template <std::unsigned_integral T>
constexpr void store_le(std::uint8_t* at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral T>
[[nodiscard]] inline T load_le(const std::uint8_t* at) {
    T value = 0;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    return value;
}

template <std::unsigned_integral T>
constexpr void store_be(std::uint8_t* at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}

template <std::unsigned_integral T>
[[nodiscard]] constexpr T load_be(const std::uint8_t* at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | at[i]);
    return value;
}

}  // namespace zorvane::core
