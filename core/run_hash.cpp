#include "core/run_hash.hpp"

#include "core/little_endian.hpp"
#include "core/run_fold.hpp"

#include <array>

namespace zorvane::core {

namespace {

constexpr std::uint64_t kP = kFnvPrime;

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
        value *= fnv_unit_power<4>(k);
        return;
    }
    value = fold_repeats<4>(value, k, [pattern](std::uint64_t h) { return feed_word(h, pattern); });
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
