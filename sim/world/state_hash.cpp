#include "sim/world/state_hash.hpp"

#include "sim/world/state_hash_stream.hpp"
#include "core/fatal.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"
#include "core/run_fold.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace zorvane::sim {

namespace {

// FNV-1a works byte by byte: h = (h ^ b) * P. Two exact shortcuts keep the pass short while
// giving the digest of the plain byte stream: a zero byte leaves only the multiply, so a
// scalar's high zero bytes fold into one multiply by a power of P; and a run of one repeated
// scalar folds arithmetically (core/run_fold.hpp).
constexpr std::uint64_t kP = core::kFnvPrime;

// P^0 .. P^9.
constexpr std::array<std::uint64_t, 10> kPowP = [] {
    std::array<std::uint64_t, 10> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * kP;
    return p;
}();

// Runs shorter than this are fed value by value.
constexpr std::size_t kFoldMinRun = 24;

// The state hash's digest of 8-byte scalars.
class FastDigest {
public:
    [[nodiscard]] std::uint64_t value() const { return h_; }

    void scalar(std::uint64_t v) { h_ = feed(h_, v); }

    // One byte value per tile (tile kinds, flags).
    void bytes_per_tile(std::span<const std::uint8_t> values) { runs(values); }

    // 32-bit values (u32, or the bit patterns of f32) per tile.
    template <class T>
    void words_per_tile(std::span<const T> values) {
        static_assert(sizeof(T) == sizeof(std::uint32_t));
        runs(values);
    }

private:
    // h after the 8 little-endian bytes of v.
    static std::uint64_t feed(std::uint64_t h, std::uint64_t v) {
        if (v == 0) return h * kPowP[8];
        const unsigned n = (static_cast<unsigned>(std::bit_width(v)) + 7) / 8;  // significant bytes, 1..8
        for (unsigned i = 1; i < n; ++i) {
            h = (h ^ (v & 0xFF)) * kP;
            v >>= 8;
        }
        // The last significant byte, then the 8 - n zero bytes above it.
        return (h ^ v) * kPowP[9 - n];
    }

    template <class T>
    void runs(std::span<const T> values) {
        const std::size_t n = values.size();
        std::size_t i = 0;
        while (i < n) {
            const T v = values[i];
            const std::size_t j = run_end(values, i);
            repeat(bits(v), j - i);
            i = j;
        }
    }

    // The end of the run of values equal to values[i], compared 32 bytes at a time.
    template <class T>
    static std::size_t run_end(std::span<const T> values, std::size_t i) {
        constexpr std::size_t kPerWord = sizeof(std::uint64_t) / sizeof(T);
        const std::size_t n = values.size();
        const T* p = values.data();
        const std::uint64_t pattern =
            bits(p[i]) * (sizeof(T) == 1 ? 0x0101010101010101ULL : 0x0000000100000001ULL);
        const auto differs = [p, pattern](std::size_t at) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + at, sizeof word);
            return word ^ pattern;
        };
        std::size_t j = i + 1;
        while (j + 4 * kPerWord <= n && (differs(j) | differs(j + kPerWord) | differs(j + 2 * kPerWord) |
                                            differs(j + 3 * kPerWord)) == 0) {
            j += 4 * kPerWord;
        }
        while (j + kPerWord <= n && differs(j) == 0) j += kPerWord;
        while (j < n && same(p[j], p[i])) ++j;
        return j;
    }

    template <class T>
    static std::uint64_t bits(T v) {
        if constexpr (sizeof(T) == 1) {
            return static_cast<std::uint8_t>(v);
        } else {
            return std::bit_cast<std::uint32_t>(v);
        }
    }
    template <class T>
    static bool same(T a, T b) {
        return bits(a) == bits(b);
    }

    // Feeds the scalar v, k times.
    void repeat(std::uint64_t v, std::size_t k) {
        if (v == 0) {
            h_ *= core::fnv_unit_power<8>(k);
            return;
        }
        if (k < kFoldMinRun) {
            for (std::size_t t = 0; t < k; ++t) h_ = feed(h_, v);
            return;
        }
        h_ = core::fold_repeats<8>(h_, k, [v](std::uint64_t h) { return feed(h, v); });
    }

    std::uint64_t h_ = core::kFnvOffset;
};

// Only counts the bytes the digest would see.
class StreamLength {
public:
    [[nodiscard]] std::size_t value() const { return bytes_; }
    void scalar(std::uint64_t) { bytes_ += 8; }
    void bytes_per_tile(std::span<const std::uint8_t> values) { bytes_ += 8 * values.size(); }
    template <class T>
    void words_per_tile(std::span<const T> values) {
        bytes_ += 8 * values.size();
    }

private:
    std::size_t bytes_ = 0;
};

}  // namespace

std::uint64_t World::state_hash() const {
    FastDigest digest;
    world::stream_state(*this, digest);
    return digest.value();
}

namespace world {

std::size_t state_hash_stream_length(const World& w) {
    StreamLength length;
    stream_state(w, length);
    return length.value();
}

}  // namespace world

}  // namespace zorvane::sim
