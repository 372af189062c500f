#include "core/adler32.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane::core {
namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes the byte-by-byte sums take in 32 bits before they must be reduced, from sums
// below kBase: 255 n (n + 1) / 2 + (n + 1) (kBase - 1) stays below 2^32.
constexpr std::size_t kMaxRun = 5552;

struct Sums {
    std::uint32_t a;
    std::uint32_t b;
};

void add_bytes(Sums& s, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const std::size_t run = std::min(n, kMaxRun);
        for (std::size_t i = 0; i < run; ++i) {
            s.a += p[i];
            s.b += s.a;
        }
        s.a %= kBase;
        s.b %= kBase;
        p += run;
        n -= run;
    }
}

#if defined(__SSE2__)

constexpr std::size_t kBlock = 32;
// Blocks summed in the lanes before the sums are folded into the scalar ones: the lane that
// gathers the running byte sum per block stays below 2^32 (at most 255 * 32 * k^2 / 2 over its
// two halves, with k = 1,024 about 2^32 / 2, and each half takes about half of it).
constexpr std::size_t kLaneBlocks = 1'024;

// The four 32-bit lanes of v, added in 64 bits.
std::uint64_t lanes_sum(__m128i v) {
    alignas(16) std::uint32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), v);
    return std::uint64_t{lane[0]} + lane[1] + lane[2] + lane[3];
}

// Whole blocks of kBlock bytes. Over n bytes x_0 .. x_{n-1}, a gains the sum of the bytes and b
// gains n a + the sum of (n - i) x_i: block by block that is kBlock times the bytes of the
// blocks before each block, plus each block's own bytes weighted kBlock down to 1.
void add_blocks(Sums& s, const std::uint8_t* p, std::size_t blocks) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights_0 = _mm_set_epi16(25, 26, 27, 28, 29, 30, 31, 32);
    const __m128i weights_1 = _mm_set_epi16(17, 18, 19, 20, 21, 22, 23, 24);
    const __m128i weights_2 = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i weights_3 = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    while (blocks > 0) {
        const std::size_t k = std::min(blocks, kLaneBlocks);
        __m128i bytes_sum = zero;   // the bytes of the blocks read so far
        __m128i before_sum = zero;  // for each block, the bytes of the blocks before it
        __m128i weighted = zero;    // each block's bytes, weighted kBlock down to 1
        for (std::size_t j = 0; j < k; ++j) {
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
            before_sum = _mm_add_epi32(before_sum, bytes_sum);
            bytes_sum =
                _mm_add_epi32(bytes_sum, _mm_add_epi32(_mm_sad_epu8(lo, zero), _mm_sad_epu8(hi, zero)));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), weights_0));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), weights_1));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), weights_2));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), weights_3));
            p += kBlock;
        }
        const std::uint64_t n = std::uint64_t{kBlock} * k;
        const std::uint64_t b = s.b + n * s.a + kBlock * lanes_sum(before_sum) + lanes_sum(weighted);
        s.a = static_cast<std::uint32_t>((s.a + lanes_sum(bytes_sum)) % kBase);
        s.b = static_cast<std::uint32_t>(b % kBase);
        blocks -= k;
    }
}

#endif

// Both halves of a check are below kBase; anything else is brought there first.
Sums sums_of(std::uint32_t adler) { return {(adler & 0xFFFFu) % kBase, (adler >> 16) % kBase}; }

std::uint32_t check_of(const Sums& s) { return (s.b << 16) | s.a; }

}  // namespace

std::uint32_t adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    Sums s = sums_of(adler);
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
#if defined(__SSE2__)
    const std::size_t blocks = n / kBlock;
    add_blocks(s, p, blocks);
    p += blocks * kBlock;
    n -= blocks * kBlock;
#endif
    add_bytes(s, p, n);
    return check_of(s);
}

std::uint32_t adler32_portable(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
    Sums s = sums_of(adler);
    add_bytes(s, bytes.data(), bytes.size());
    return check_of(s);
}

}  // namespace zorvane::core
