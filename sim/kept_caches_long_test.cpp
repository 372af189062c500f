// What a colony and its site keep from tick to tick beside their state (their caches: the
// chamber count, the search orders, the standing room, the dig sites) never changes a result:
// worlds ticked in turns on one thread tick as each does alone, and a world whose caches start
// afresh (loaded, or copied) ticks as the one it came from.
#include "sim/save/buffer.hpp"
#include "sim/testing/deep_hash.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

// The checked build runs the short form.
#ifdef NDEBUG
constexpr int kTicks = 600;
#else
constexpr int kTicks = 120;
#endif

// Something that ticks on this thread and has a state hash.
struct Ticking {
    std::string name;
    std::function<void()> tick;
    std::function<std::uint64_t()> hash;
};

// A lone default world, a lone world of another seed, and colony 1 of a two-colony site ticked
// with its rival parked: every cache of a colony and of a site, twice over.
struct Subjects {
    World first =
        World::new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, ColonyId{1});
    World second =
        World::new_populated_for_species_and_colony(0xB0B0'CAFEu, SpeciesId::LasiusNiger, ColonyId{1});
    World active;
    EcosystemSession session;

    Subjects() {
        auto split = ecosystem_test::active_colony_one(0x51DEu, 2);
        if (!split) ADD_FAILURE() << split.error();
        if (split) std::tie(active, session) = std::move(*split);
    }

    std::vector<Ticking> all() {
        return {
            {"the default world", [this] { first.tick_with_scope(true, true); },
                [this] { return first.state_hash(); }},
            {"another seed", [this] { second.tick_with_scope(true, true); },
                [this] { return second.state_hash(); }},
            {"a colony beside a rival", [this] { active = session.tick_active(std::move(active)); },
                [this] { return session.state_hash_with_active(active); }},
        };
    }
};

TEST(KeptCaches, WorldsTickedInTurnsOnOneThreadTickAsEachAlone) {
    // Each alone, start to end.
    std::vector<std::vector<std::uint64_t>> alone;
    {
        Subjects s;
        for (Ticking& t : s.all()) {
            std::vector<std::uint64_t>& hashes = alone.emplace_back();
            for (int k = 0; k < kTicks; ++k) {
                t.tick();
                hashes.push_back(t.hash());
            }
        }
    }
    // All of them a tick at a time, in turns.
    Subjects s;
    std::vector<Ticking> turns = s.all();
    for (int k = 0; k < kTicks; ++k) {
        for (std::size_t j = 0; j < turns.size(); ++j) {
            turns[j].tick();
            ASSERT_EQ(turns[j].hash(), alone[j][static_cast<std::size_t>(k)])
                << turns[j].name << ": first divergence at tick " << k + 1;
        }
    }
}

TEST(KeptCaches, AWorldWhoseCachesStartAfreshTicksAsTheOneItCameFrom) {
    World lived =
        World::new_populated_for_species_and_colony(kDefaultWorldSeed, SpeciesId::LasiusNiger, ColonyId{1});
    for (int k = 0; k < kTicks; ++k) lived.tick_with_scope(true, true);
    struct Case {
        const char* name;
        std::function<World(const World&)> afresh;
    };
    const Case cases[] = {
        {"loaded from its save",
            [](const World& w) {
                const auto bytes = save::try_encode(w);
                EXPECT_TRUE(bytes);
                auto loaded = save::decode(*bytes);
                EXPECT_TRUE(loaded);
                return std::move(*loaded);
            }},
        {"copied", [](const World& w) { return w; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy starts its caches afresh too: they are given a hundred ticks to fill again.
        World a = lived;
        for (int k = 0; k < 100; ++k) a.tick_with_scope(true, true);
        ASSERT_TRUE(a.site.caches.made() && a.caches.made());
        World b = c.afresh(a);
        EXPECT_FALSE(b.site.caches.made() || b.caches.made()) << "the caches came along";
        ASSERT_EQ(testing::deep_hash(b), testing::deep_hash(a));
        for (int k = 1; k <= kTicks / 4; ++k) {
            a.tick_with_scope(true, true);
            b.tick_with_scope(true, true);
            ASSERT_EQ(b.state_hash(), a.state_hash()) << "first divergence after " << k << " ticks";
        }
        EXPECT_EQ(testing::deep_hash(b), testing::deep_hash(a));
    }
}

}  // namespace
}  // namespace zorvane::sim
