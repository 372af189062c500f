#include "core/adler32.hpp"

#include "core/random.hpp"
#include "core/testing/adler32_reference.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvane::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t n, std::uint64_t seed) {
    SimRng rng = SimRng::from_seed(seed);
    Bytes b(n);
    for (std::uint8_t& x : b) x = static_cast<std::uint8_t>(rng.draw_u64());
    return b;
}

// zlib's own, which answers its starting value for a null buffer, whatever the start.
std::uint32_t zlib_adler(std::uint32_t start, std::span<const std::uint8_t> bytes) {
    const std::uint8_t none = 0;
    return static_cast<std::uint32_t>(adler32_z(start, bytes.empty() ? &none : bytes.data(), bytes.size()));
}

// Both ways of summing: the one this build chose (the vector lanes on x86-64) and the byte-by-byte
// one every other machine checks a save with, so that neither goes untested on any machine.
struct Path {
    const char* name;
    std::uint32_t (*check)(std::uint32_t, std::span<const std::uint8_t>);
};
constexpr Path kPaths[] = {{"as built", adler32}, {"portable", adler32_portable}};

// Lengths around every place the sums change hands: the 32-byte blocks, the 5,552 bytes the
// byte-by-byte sums hold, the 32 KiB the lanes hold before they are folded, and past several of
// those; all 0xFF bytes give every sum its largest value.
TEST(Adler32, EqualsTheDefinitionAndZlibOnEveryShapeOfInput) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    for (const std::size_t n : {0u, 1u, 2u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 5'551u, 5'552u,
             5'553u, 32'767u, 32'768u, 32'769u, 65'569u, 300'001u}) {
        cases.push_back({"random " + std::to_string(n), random_bytes(n, n)});
        cases.push_back({"all 0xFF " + std::to_string(n), Bytes(n, 0xFF)});
        cases.push_back({"all zero " + std::to_string(n), Bytes(n, 0)});
    }
    cases.push_back({"all 0xFF past four lane folds", Bytes((std::size_t{4} << 15) + 77, 0xFF)});
    const std::uint32_t starts[] = {kAdler32Start, 0, 0xFFF0FFF0u, 0x12345678u};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t start : starts) {
            SCOPED_TRACE(start);
            const std::uint32_t want = testing::adler32_reference(start, c.bytes);
            EXPECT_EQ(zlib_adler(start, c.bytes), want);
            for (const Path& path : kPaths) EXPECT_EQ(path.check(start, c.bytes), want) << path.name;
        }
    }
}

// Bytes that start anywhere in memory, and a check carried from one piece to the next, whatever
// the cut: the same value as all the bytes in one go.
TEST(Adler32, GivesTheSameValueAtAnyAlignmentAndAnyCut) {
    const Bytes bytes = random_bytes(70'000, 7);
    const std::uint32_t whole = testing::adler32_reference(kAdler32Start, bytes);
    const std::span<const std::uint8_t> all(bytes);
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        for (std::size_t offset = 0; offset < 40; ++offset) {
            SCOPED_TRACE(offset);
            const auto tail = all.subspan(offset);
            EXPECT_EQ(path.check(kAdler32Start, tail), testing::adler32_reference(kAdler32Start, tail));
        }
        for (const std::size_t cut : {0u, 1u, 31u, 32u, 33u, 5'552u, 32'768u, 32'800u, 69'999u, 70'000u}) {
            SCOPED_TRACE(cut);
            const std::uint32_t first = path.check(kAdler32Start, all.first(cut));
            EXPECT_EQ(path.check(first, all.subspan(cut)), whole);
        }
    }
}

}  // namespace
}  // namespace zorvane::core
