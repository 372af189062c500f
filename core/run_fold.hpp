#pragma once
// FNV-1a 64 fed one fixed unit of bytes many times, folded arithmetically instead of fed byte
// by byte: the run digest of byte streams (4-byte words) and the state hash (8-byte scalars).
//   h = core::fold_repeats<8>(h, k, [v](std::uint64_t x) { return feed_scalar(x, v); });
// `feed` must be FNV-1a over exactly Width bytes of one fixed unit; anything else gives a wrong
// digest without any sign of it.
#include "core/hash.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::core {

// FNV-1a works byte by byte: h = (h ^ b) * P. The XOR touches only the low byte of h, and the
// low byte of a product depends only on the low bytes of its factors, so feeding a fixed unit
// of Width bytes maps h to h * P^Width + c, where c depends on the low byte of h alone. Along a
// run of the unit that low byte walks a fixed map on 256 values and soon meets a value it had;
// from there every period is the same affine map of h, and the rest of the run is a power of
// that map, computed as a geometric series. A zero unit is a plain multiply by P^Width.

// P^(Width * 2^j), j = 0..63.
template <std::size_t Width>
inline constexpr std::array<std::uint64_t, 64> kFnvUnitPowers = [] {
    std::array<std::uint64_t, 64> p{};
    p[0] = 1;
    for (std::size_t i = 0; i < Width; ++i) p[0] *= kFnvPrime;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * p[i - 1];
    return p;
}();

// P^(Width * n): the effect of n units of zero bytes.
template <std::size_t Width>
[[nodiscard]] constexpr std::uint64_t fnv_unit_power(std::size_t n) {
    std::uint64_t r = 1;
    for (std::size_t j = 0; n != 0; ++j, n >>= 1) {
        if ((n & 1) != 0) r *= kFnvUnitPowers<Width>[j];
    }
    return r;
}

// h after `feed` (h after one unit) k times.
template <std::size_t Width, class Feed>
[[nodiscard]] std::uint64_t fold_repeats(std::uint64_t h, std::size_t k, Feed&& feed) {
    // Walk until the low byte of h repeats: seen[l] is 1 + the step at which l was met.
    std::array<std::uint16_t, 256> seen{};
    std::array<std::uint64_t, 257> at;  // h at each step walked (read only where written)
    std::size_t step = 0;
    std::size_t first = 0;
    for (;;) {
        if (step == k) return h;
        const auto low = static_cast<std::uint8_t>(h);
        if (seen[low] != 0) {
            first = seen[low] - 1u;
            break;
        }
        seen[low] = static_cast<std::uint16_t>(step + 1);
        at[step] = h;
        h = feed(h);
        ++step;
    }
    // From `first` to `step` is one period: h -> h * m + c, with the same c for every later
    // period, since each starts from the same low byte.
    const std::size_t period = step - first;
    const std::uint64_t m = fnv_unit_power<Width>(period);
    const std::uint64_t c = h - at[first] * m;
    const std::size_t left = k - step;
    std::size_t periods = left / period;
    const std::size_t rest = left % period;
    // (m^q, 1 + m + ... + m^(q-1)) by doubling.
    std::uint64_t mq = 1;
    std::uint64_t geometric = 0;
    std::uint64_t base = m;
    std::uint64_t base_geometric = 1;
    while (periods != 0) {
        if ((periods & 1) != 0) {
            geometric += mq * base_geometric;
            mq *= base;
        }
        base_geometric += base * base_geometric;
        base *= base;
        periods >>= 1;
    }
    h = h * mq + c * geometric;
    // The first `rest` steps of one more period.
    if (rest != 0) {
        const std::uint64_t mr = fnv_unit_power<Width>(rest);
        h = h * mr + (at[first + rest] - at[first] * mr);
    }
    return h;
}

}  // namespace zorvane::core
