#pragma once
// Saturating conversions and counters. A plain float-to-integer cast of an
// out-of-range value is undefined behaviour; the simulation never does one.
//   auto tx = core::sat_cast<std::uint64_t>(pos_x * 0.125f);   // NaN, negatives -> 0
//   count = core::sat_add(count, 1u);                           // sticks at the max
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace zorvane::core {

// Float to integer with truncation toward zero: NaN gives 0, values below the
// target's minimum give the minimum (0 for unsigned), above the maximum give the maximum.
template <std::integral To, std::floating_point From>
[[nodiscard]] constexpr To sat_cast(From v) {
    if (std::isnan(v)) return 0;
    constexpr To lo = std::numeric_limits<To>::min();
    constexpr To hi = std::numeric_limits<To>::max();
    // 2^bits as a From is exact; compare against it rather than hi, whose
    // conversion to From may round up.
    constexpr From hi_bound = static_cast<From>(static_cast<long double>(hi) + 1.0L);
    if (v >= hi_bound) return hi;
    if constexpr (std::is_signed_v<To>) {
        constexpr From lo_bound = static_cast<From>(lo);
        if (v <= lo_bound) return lo;
    } else {
        if (v <= static_cast<From>(-1.0)) return 0;
    }
    return static_cast<To>(v);
}

template <std::unsigned_integral T>
[[nodiscard]] constexpr T sat_add(T a, T b) {
    const T r = static_cast<T>(a + b);
    return r < a ? std::numeric_limits<T>::max() : r;
}

template <std::unsigned_integral T>
[[nodiscard]] constexpr T sat_sub(T a, T b) {
    return a > b ? static_cast<T>(a - b) : T{0};
}

template <std::signed_integral T>
[[nodiscard]] constexpr T sat_add(T a, T b) {
    T r{};
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    return r;
}

template <std::signed_integral T>
[[nodiscard]] constexpr T sat_sub(T a, T b) {
    T r{};
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    return r;
}

template <std::integral T>
[[nodiscard]] constexpr T sat_mul(T a, T b) {
    T r{};
    if (__builtin_mul_overflow(a, b, &r)) {
        if constexpr (std::is_signed_v<T>) {
            return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        } else {
            return std::numeric_limits<T>::max();
        }
    }
    return r;
}

}  // namespace zorvane::core
