// Two runs of the same world agree: built twice from the default seed and ticked
// side by side, they hash alike at every checkpoint. The Release build runs to
// tick 100,000 (about half a minute); the sanitizer build stops at tick 1,000.
#include "sim/tables/species.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::uint64_t kDefaultSeed = 0x5A4F5256414E4501ULL;
#ifdef NDEBUG
const std::vector<std::uint64_t> kCheckpoints = {1, 1'000, 100'000};
#else
const std::vector<std::uint64_t> kCheckpoints = {1, 1'000};
#endif

World default_world() {
    return World::new_populated_for_species_and_colony(kDefaultSeed, SpeciesId::LasiusNiger, ColonyId{1});
}

TEST(Determinism, TwoRunsOfTheDefaultWorldHashAlike) {
    World a = default_world();
    World b = default_world();
    ASSERT_EQ(a.state_hash(), b.state_hash());
    std::uint64_t tick = 0;
    for (const std::uint64_t checkpoint : kCheckpoints) {
        for (; tick < checkpoint; ++tick) {
            a.tick_with_scope(true, true);
            b.tick_with_scope(true, true);
        }
        const std::uint64_t ha = a.state_hash();
        const std::uint64_t hb = b.state_hash();
        std::printf("[determinism] tick %llu: state hash %llu\n", static_cast<unsigned long long>(tick),
            static_cast<unsigned long long>(ha));
        ASSERT_EQ(ha, hb) << "the runs part at or before tick " << tick;
        EXPECT_EQ(a.site.tick, checkpoint);
    }
}

TEST(Determinism, ACopyTickedLaterCatchesUpExactly) {
    // A copy ticked after the original has moved on ends where the original did:
    // nothing the tick keeps outside the World between calls changes an outcome.
    World a = default_world();
    for (int t = 0; t < 300; ++t) a.tick_with_scope(true, true);
    World b = a;
    for (int t = 0; t < 300; ++t) a.tick_with_scope(true, true);
    for (int t = 0; t < 300; ++t) b.tick_with_scope(true, true);
    EXPECT_EQ(a.state_hash(), b.state_hash());
}

}  // namespace
}  // namespace zorvane::sim
