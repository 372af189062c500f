/*
 * Pins SimRng and SplitMix64 to fixed output values. Also checks that copying only state and
 * increment, or copying the whole generator, gives the same later draws.
 */
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorvane::core {
namespace {

TEST(SimRng, MatchesReferenceVectors) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        std::uint64_t first;
        std::uint64_t second;
    };
    // Two seeds, each with its first two draws; any change to seeding, stepping or the output
    // function breaks these.
    constexpr Case kCases[] = {
        {"seed zero", 0, 0x20AE25DAD4E2BC53ULL, 0x58F938E12BBF69FBULL},
        {"default world seed", 0x5A4F5256414E4501ULL, 0x1F89E4ACE4C6E1D2ULL, 0x834A5B5AD7FFC2AFULL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimRng rng = SimRng::from_seed(c.seed);
        EXPECT_EQ(rng.draw_u64(), c.first);
        EXPECT_EQ(rng.draw_u64(), c.second);
    }
}

TEST(SimRng, RestoredStateContinuesTheSameStream) {
    SimRng a = SimRng::from_seed(42);
    a.draw_u64();
    // b starts from the defaults and is given only the two saved fields, as a restored run would
    // be.
    SimRng b;
    b.state = a.state;
    b.increment = a.increment;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.draw_u64(), b.draw_u64());
}

TEST(SimRng, UnitDrawsUseTheDocumentedBits) {
    SimRng a = SimRng::from_seed(7);
    // The copy forks the stream, so b's first draw is the same draw that a's unit_f32 consumes; c,
    // seeded the same way, yields that raw draw again.
    SimRng b = a;
    const std::uint64_t raw = b.draw_u64();
    EXPECT_EQ(a.unit_f32(), static_cast<float>(static_cast<std::uint32_t>(raw)) * 0x1p-32f);
    SimRng c = SimRng::from_seed(7);
    EXPECT_EQ(c.unit_f64(), static_cast<double>(raw) * 0x1p-64);
}

TEST(SplitMix64, MatchesReferenceSequence) {
    // Reference values of SplitMix64 started from state 0.
    SplitMix64 s{0};
    EXPECT_EQ(s.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(s.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(s.next(), 0x06C45D188009454FULL);
}

}  // namespace
}  // namespace zorvane::core
