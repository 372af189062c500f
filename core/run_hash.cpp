#include "core/run_hash.hpp"

#include "core/little_endian.hpp"

#include <array>

namespace zorvane::core {

namespace {

// FNV-1a works byte by byte: h = (h ^ b) * P. The XOR touches only the low
// byte of h, and the low byte of a product depends only on the low bytes of
// its factors, so feeding a fixed 4-byte pattern maps h to h * P^4 + c, where c
// depends on the low byte of h alone. Along a run of the pattern that low byte
// walks a fixed map on 256 values and soon meets a value it had; from there
// every period is the same affine map of h, and the rest of the run is a power
// of that map, computed as a geometric series. A zero pattern is a plain
// multiply by P^4 per repetition.
constexpr std::uint64_t kP = kFnvPrime;

// kP4Pow2[j] = P^(4 * 2^j).
constexpr std::array<std::uint64_t, 64> kP4Pow2 = [] {
    std::array<std::uint64_t, 64> p{};
    p[0] = kP * kP * kP * kP;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * p[i - 1];
    return p;
}();

// P^(4 n): the effect of n zero patterns.
std::uint64_t pow_p4(std::size_t n) {
    std::uint64_t r = 1;
    for (std::size_t j = 0; n != 0; ++j, n >>= 1) {
        if ((n & 1) != 0) r *= kP4Pow2[j];
    }
    return r;
}

std::uint64_t feed_word(std::uint64_t h, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        h = (h ^ (w & 0xFF)) * kP;
        w >>= 8;
    }
    return h;
}

std::uint64_t feed_bytes(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kP;
    return h;
}

// Runs of fewer repetitions are fed byte by byte.
constexpr std::size_t kFoldMinRun = 24;

}  // namespace

void RunFnv1a64::repeat_word(std::uint32_t pattern, std::size_t k) {
    if (pattern == 0) {
        value *= pow_p4(k);
        return;
    }
    // Walk until the low byte of h repeats: seen[l] is 1 + the step at which l was met.
    std::array<std::uint16_t, 256> seen{};
    std::array<std::uint64_t, 257> at;  // h at each step walked (read only where written)
    std::uint64_t h = value;
    std::size_t step = 0;
    std::size_t first = 0;
    for (;;) {
        if (step == k) {
            value = h;
            return;
        }
        const auto low = static_cast<std::uint8_t>(h);
        if (seen[low] != 0) {
            first = seen[low] - 1u;
            break;
        }
        seen[low] = static_cast<std::uint16_t>(step + 1);
        at[step] = h;
        h = feed_word(h, pattern);
        ++step;
    }
    // From `first` to `step` is one period: h -> h * m + c, with the same c for
    // every later period, since each starts from the same low byte.
    const std::size_t period = step - first;
    const std::uint64_t m = pow_p4(period);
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
        const std::uint64_t mr = pow_p4(rest);
        h = h * mr + (at[first + rest] - at[first] * mr);
    }
    value = h;
}

void RunFnv1a64::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // At i: the run of the 4 bytes there, repeated; folded when long, else fed
    // as it stands (so every byte is looked at a bounded number of times).
    while (i + 4 <= n) {
        const std::uint32_t pattern = load_le<std::uint32_t>(p + i);
        const std::uint64_t twice = pattern | (std::uint64_t{pattern} << 32);
        std::size_t j = i + 4;
        while (j + 32 <= n &&
               ((load_le<std::uint64_t>(p + j) ^ twice) | (load_le<std::uint64_t>(p + j + 8) ^ twice) |
                   (load_le<std::uint64_t>(p + j + 16) ^ twice) |
                   (load_le<std::uint64_t>(p + j + 24) ^ twice)) == 0) {
            j += 32;
        }
        while (j + 4 <= n && load_le<std::uint32_t>(p + j) == pattern) j += 4;
        const std::size_t k = (j - i) / 4;
        if (k >= kFoldMinRun) {
            repeat_word(pattern, k);
        } else {
            value = feed_bytes(value, p + i, j - i);
        }
        i = j;
    }
    value = feed_bytes(value, p + i, n - i);
}

}  // namespace zorvane::core
