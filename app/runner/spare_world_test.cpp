#include "app/runner/spare_world.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <future>
#include <utility>

namespace zorvane::app::runner {
namespace {

constexpr std::uint64_t kSiteSeed = 4'242;

// A world told apart from every other by its seed alone; never stepped.
sim::World marked(std::uint64_t seed) {
    sim::World w;
    w.site.seed = seed;
    return w;
}

std::future<sim::World> made(sim::World w) {
    std::promise<sim::World> promise;
    promise.set_value(std::move(w));
    return promise.get_future();
}

// Whatever the state, a take gives one world and leaves none behind: the one parked or made, or,
// owed or missing, the seed's own spare (the owner tells those two apart, not the take).
TEST(SpareWorld, ATakeGivesTheWorldItsStateSaysAndLeavesNone) {
    const std::uint64_t built = build_spare_world(kSiteSeed).state_hash();
    struct Case {
        const char* name;
        std::function<SpareWorld()> make;
        SpareWorld::State state;
        std::uint64_t seed;  // of the world taken
        bool built;          // the seed's own spare
    };
    const Case cases[] = {
        {"parked", [] { return SpareWorld::parked(marked(11)); }, SpareWorld::State::Parked, 11, false},
        {"made by a load", [] { return SpareWorld::from_load(made(marked(12))); },
            SpareWorld::State::InMaking, 12, false},
        {"owed by a load", [] { return SpareWorld::from_load(std::future<sim::World>{}); },
            SpareWorld::State::Owed, kSiteSeed, true},
        {"missing", [] { return SpareWorld{}; }, SpareWorld::State::Missing, kSiteSeed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpareWorld spare = c.make();
        EXPECT_EQ(spare.state(), c.state);
        EXPECT_FALSE(spare.still_in_making());
        EXPECT_EQ(spare.parked_world() != nullptr, c.state == SpareWorld::State::Parked);
        const sim::World taken = spare.take(kSiteSeed);
        EXPECT_EQ(taken.site.seed, c.seed);
        if (c.built) {
            EXPECT_EQ(taken.state_hash(), built);
        }
        EXPECT_EQ(spare.state(), SpareWorld::State::Missing);
        EXPECT_EQ(spare.parked_world(), nullptr);
    }
}

// A load's spare still being built is not waited for by asking about it; once made it parks.
TEST(SpareWorld, ASpareInTheMakingIsWaitedForOnlyToParkOrTakeIt) {
    std::promise<sim::World> promise;
    SpareWorld spare = SpareWorld::from_load(promise.get_future());
    EXPECT_TRUE(spare.still_in_making());
    EXPECT_EQ(spare.state(), SpareWorld::State::InMaking);
    EXPECT_EQ(spare.parked_world(), nullptr);

    promise.set_value(marked(13));
    EXPECT_FALSE(spare.still_in_making());
    EXPECT_EQ(spare.state(), SpareWorld::State::InMaking);
    spare.park_when_made();
    ASSERT_EQ(spare.state(), SpareWorld::State::Parked);
    EXPECT_EQ(spare.parked_world()->site.seed, 13u);
    // Parking again changes nothing, nor does it for an owed one.
    spare.park_when_made();
    EXPECT_EQ(spare.parked_world()->site.seed, 13u);
    SpareWorld owed = SpareWorld::from_load(std::future<sim::World>{});
    owed.park_when_made();
    EXPECT_EQ(owed.state(), SpareWorld::State::Owed);
}

}  // namespace
}  // namespace zorvane::app::runner
