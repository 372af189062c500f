// The default world lived for two weeks: the colony lays, forages, digs and
// meets predators, and no table or bound breaks along the way. The Release
// build lives the full 14 days (201,600 ticks, about a minute each run); the
// sanitizer build lives a short first stretch of the same life.
//
// A predator comes by itself only at midnight every third day and only when
// four ants stand on the open surface; a young colony seldom shows that many,
// so the quickened run also sets a wolf spider down by the nest entrance.
#include "sim/grid/tiles.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/predators.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::uint64_t kDefaultSeed = 0x5A4F5256414E4501ULL;
constexpr std::uint64_t kTicksPerDay = 14'400;
constexpr std::uint16_t kSurfaceWalkRow = 7;  // the air row on top of the grass
#ifdef NDEBUG
constexpr std::uint64_t kLifeTicks = 14 * kTicksPerDay;
constexpr bool kFullLife = true;
#else
constexpr std::uint64_t kLifeTicks = 1'500;
constexpr bool kFullLife = false;
#endif

template <class Table>
bool columns_even(const Table& table) {
    bool even = true;
    columns::for_each_column(
        table, [&](const auto& column) { even = even && column.size() == table.size(); });
    return even;
}

// The first broken invariant of the World, or an empty string.
std::string broken_invariant(const World& w) {
    const Ants& ants = w.ants;
    if (!columns_even(ants)) return "an ants column differs from the ant count";
    for (std::size_t i = 0; i < ants.size(); ++i) {
        if (ants.id[i] != AntId{static_cast<std::uint32_t>(i), ants.serial[i]})
            return "an ant's id is not its slot";
        const Vec2f p = ants.position[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0.0f || p.y < 0.0f ||
            p.x >= static_cast<float>(WORLD_W * 8) || p.y >= static_cast<float>(WORLD_H * 8)) {
            return "an ant stands outside the grid";
        }
        if (ants.carried_brood[i] && *ants.carried_brood[i] >= w.brood.size())
            return "an ant carries missing brood";
        if (ants.carried_corpse[i] && *ants.carried_corpse[i] >= w.site.corpses.size()) {
            return "an ant carries a missing corpse";
        }
    }
    if (!columns_even(w.brood)) return "a brood column differs from the brood count";
    if (!columns_even(w.site.foods)) return "a food column differs from the item count";
    if (!columns_even(w.site.corpses)) return "a corpse column differs from the corpse count";
    if (!columns_even(w.site.predators)) return "a predator column differs from the predator count";
    if (!columns_even(w.alates)) return "an alate column differs from the alate count";
    for (const TileXY t : w.brood.tile) {
        if (!in_grid(t.x, t.y)) return "brood lies outside the grid";
    }
    if (w.packed_positions.size() != 2 * ants.size()) return "the packed positions are stale";
    if (w.changed_tiles.size() > 512 || w.events.size() > 512 || w.eclosion_sites.size() > 256) {
        return "a bounded list overflowed";
    }
    if (w.dig_marks.size() != kTileCount) return "the dig marks do not cover the grid";
    std::uint32_t marks = 0;
    for (const std::uint8_t m : w.dig_marks) marks += m != 0 ? 1 : 0;
    if (marks != w.dig_mark_count) return "the dig mark count is off";
    for (const PheromoneField* f : {&w.pheromones.trail, &w.pheromones.alarm, &w.pheromones.nest}) {
        for (const float v : f->values) {
            if (!(v >= 0.0f && v <= kPheromoneCap)) return "a pheromone value left [0, 8]";
        }
    }
    return {};
}

struct Life {
    std::uint64_t ticks = 0;
    std::uint64_t eggs_laid = 0;
    std::uint64_t food_delivered = 0;  // by foragers, FoodDelivered events
    std::uint64_t food_gathered = 0;   // into the granary
    std::uint64_t tiles_dug = 0;       // solid at the start, open now
    std::uint64_t soil_moved = 0;
    std::uint64_t predators_arrived = 0;  // PredatorArrived events, the introduced one included
    std::uint64_t predators_counted = 0;  // the colony's own count of arrivals
    bool predator_introduced = false;
    std::uint64_t predator_attacks = 0;
    std::uint64_t ants_killed_by_predators = 0;
    std::uint64_t predators_killed = 0;
    std::uint64_t predators_departed = 0;
    std::uint64_t larvae_hatched = 0;
    std::uint64_t pupae_formed = 0;
    std::uint64_t workers_eclosed = 0;
    std::uint64_t deaths = 0;
    std::size_t ants = 0;
    std::size_t brood = 0;
    std::uint32_t granary = 0;
    std::string broken;  // the first broken invariant, if any
};

// Lives the default world for `ticks` ticks with the given brood pacing, counting
// every event as it is logged and checking the invariants once an hour; at tick
// `spider_at` (if given) a wolf spider is set down on the surface by the exit.
Life live(BroodPacing pacing, std::uint64_t ticks, std::optional<std::uint64_t> spider_at = std::nullopt) {
    World w = World::new_populated_for_species_and_colony(kDefaultSeed, SpeciesId::LasiusNiger, ColonyId{1});
    w.brood.pacing = pacing;
    const std::vector<Tile> start = w.site.grid.tiles;
    Life life;
    std::uint64_t last_key = w.events.empty() ? 0 : w.events.back().key;
    for (std::uint64_t t = 0; t < ticks && life.broken.empty(); ++t) {
        if (spider_at == t) {
            const auto x = static_cast<std::uint16_t>(w.exit_column + 4);
            life.predator_introduced =
                w.introduce_predator(x, kSurfaceWalkRow, PredatorKind::WolfSpider).has_value();
        }
        w.tick_with_scope(true, true);
        std::size_t fresh = 0;
        while (fresh < w.events.size() && w.events[w.events.size() - 1 - fresh].key > last_key) ++fresh;
        for (std::size_t k = w.events.size() - fresh; k < w.events.size(); ++k) {
            switch (w.events[k].kind) {
                case idle::EventKind::FoodDelivered:
                    life.food_delivered += w.events[k].values[0];
                    break;
                case idle::EventKind::PredatorArrived:
                    ++life.predators_arrived;
                    break;
                case idle::EventKind::PredatorAttacked:
                    ++life.predator_attacks;
                    break;
                case idle::EventKind::PredatorKilledAnt:
                    ++life.ants_killed_by_predators;
                    break;
                case idle::EventKind::PredatorKilled:
                    ++life.predators_killed;
                    break;
                case idle::EventKind::PredatorDeparted:
                    ++life.predators_departed;
                    break;
                default:
                    break;
            }
        }
        if (!w.events.empty()) last_key = w.events.back().key;
        if ((t + 1) % 600 == 0 || t + 1 == ticks) life.broken = broken_invariant(w);
        life.ticks = t + 1;
    }
    for (std::size_t i = 0; i < kTileCount; ++i) {
        life.tiles_dug += !is_open(start[i]) && is_open(w.site.grid.tiles[i]) ? 1 : 0;
    }
    life.predators_counted = w.predators_arrived;
    life.eggs_laid = w.eggs_laid;
    life.food_gathered = w.food_gathered;
    life.soil_moved = w.soil_moved;
    life.larvae_hatched = w.larvae_hatched;
    life.pupae_formed = w.pupae_formed;
    life.workers_eclosed = w.workers_eclosed;
    life.deaths = w.deaths;
    life.ants = w.ants.size();
    life.brood = w.brood.size();
    life.granary = w.granary;
    return life;
}

void print(const char* name, const Life& l) {
    std::printf(
        "[colony lives] %s, %llu ticks (%.2f days): eggs laid %llu; food delivered by foragers %llu (granary "
        "gained "
        "%llu, now %u); tiles dug %llu (spoil loads %llu); predators met %llu (%s; counted %llu; attacks "
        "%llu, "
        "ants killed %llu, predators killed %llu, departed %llu); larvae hatched %llu, pupae formed %llu, "
        "workers "
        "eclosed %llu; deaths %llu; ants %zu, brood %zu; invariants %s\n",
        name, static_cast<unsigned long long>(l.ticks), static_cast<double>(l.ticks) / kTicksPerDay,
        static_cast<unsigned long long>(l.eggs_laid), static_cast<unsigned long long>(l.food_delivered),
        static_cast<unsigned long long>(l.food_gathered), l.granary,
        static_cast<unsigned long long>(l.tiles_dug), static_cast<unsigned long long>(l.soil_moved),
        static_cast<unsigned long long>(l.predators_arrived),
        l.predator_introduced ? "one of them set down by the test" : "all by themselves",
        static_cast<unsigned long long>(l.predators_counted),
        static_cast<unsigned long long>(l.predator_attacks),
        static_cast<unsigned long long>(l.ants_killed_by_predators),
        static_cast<unsigned long long>(l.predators_killed),
        static_cast<unsigned long long>(l.predators_departed),
        static_cast<unsigned long long>(l.larvae_hatched), static_cast<unsigned long long>(l.pupae_formed),
        static_cast<unsigned long long>(l.workers_eclosed), static_cast<unsigned long long>(l.deaths), l.ants,
        l.brood, l.broken.empty() ? "held" : l.broken.c_str());
}

TEST(ColonyLives, TwoWeeksOfTheDefaultWorld) {
    const Life life = live(BroodPacing::Real, kLifeTicks);
    print("real brood pacing", life);
    ASSERT_EQ(life.broken, "");
    ASSERT_EQ(life.ticks, kLifeTicks);
    EXPECT_GT(life.eggs_laid, 0u);
    EXPECT_GT(life.tiles_dug, 0u);
    if (kFullLife) {
        // The starter workers set out with full crops and start bringing food
        // home once those run low, on the sixth day.
        EXPECT_GT(life.food_delivered, 0u);
        EXPECT_GT(life.food_gathered, 0u);
        EXPECT_EQ(life.larvae_hatched, 0u) << "a real egg takes 16.7 days to hatch";
    }
}

TEST(ColonyLives, QuickenedBroodRaisesNewWorkersWithinTwoWeeks) {
    // The spider comes on the morning of day 12 (full life) or halfway (short life).
    const std::uint64_t spider_at = kFullLife ? 12 * kTicksPerDay + 6 * 600 : kLifeTicks / 2;
    const Life life = live(BroodPacing::Quickened, kLifeTicks, spider_at);
    print("quickened brood pacing", life);
    ASSERT_EQ(life.broken, "");
    ASSERT_EQ(life.ticks, kLifeTicks);
    EXPECT_GT(life.eggs_laid, 0u);
    if (kFullLife) {
        EXPECT_GT(life.larvae_hatched, 0u);
        EXPECT_GT(life.pupae_formed, 0u);
        EXPECT_GT(life.workers_eclosed, 0u);
        EXPECT_GT(life.ants, 6u);
        EXPECT_GT(life.food_delivered, 0u);
        EXPECT_GT(life.tiles_dug, 0u);
    }
    ASSERT_TRUE(life.predator_introduced);
    EXPECT_GE(life.predators_arrived, 1u);
    EXPECT_GE(life.predators_counted, 1u);
}

}  // namespace
}  // namespace zorvane::sim
