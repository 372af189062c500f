// The rival passes against their plain forms on sites lived a day and more: the trails and
// layers a real day leaves, and a raid on top of them, ticked in lockstep with the plain passes.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/testing/pinned_hash.hpp"
#include "sim/testing/plain_rival_passes.hpp"
#include "sim/testing/shared_scene.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zorvane::sim {
namespace {

// `ticks` ticks by the scheduler and by the plain passes side by side; the hashes every 50.
void expect_lockstep(const Ecosystem& start, std::uint64_t ticks) {
    Ecosystem eco = start;
    Ecosystem plain = start;
    for (std::uint64_t t = 0; t < ticks; ++t) {
        eco = Ecosystem::try_tick(std::move(eco));
        plain = ecosystem_test::plain_shared_tick(std::move(plain));
        if (t % 50 != 49 && t + 1 != ticks) continue;
        ASSERT_EQ(ecosystem_test::site_state_hash(eco), ecosystem_test::site_state_hash(plain))
            << "tick " << eco.site.tick;
    }
}

TEST(RivalPassesLong, SitesLivedADayTickAsThePlainPassesTickThem) {
    struct Case {
        const char* name;
        std::size_t colonies;
        std::uint64_t seed;
        std::uint64_t days;
    };
    const Case cases[] = {
        {"two colonies, a day", 2, 21, 1},
        {"five colonies, a day", 5, 22, 1},
        {"five colonies, two days", 5, 23, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto eco = Ecosystem::from_setup(ecosystem_test::shared_setup(c.seed, c.colonies));
        ASSERT_TRUE(eco.has_value());
        // The checked build lives a short hour instead and keeps to fewer lockstep ticks.
        const std::uint64_t lived = testing::kLongRows ? c.days * kUnitsPerDay : 300;
        const std::uint64_t steps = testing::kLongRows ? 200 : 20;
        for (std::uint64_t t = 0; t < lived; ++t) *eco = Ecosystem::try_tick(std::move(*eco));
        expect_lockstep(*eco, steps);
        ecosystem_test::raid_rival_nests(*eco, c.seed);
        expect_lockstep(*eco, steps / 2);
    }
}

}  // namespace
}  // namespace zorvane::sim
