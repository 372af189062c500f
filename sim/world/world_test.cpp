/*
 * Checks how a World is built, split and rejoined, packed and kept within brood capacity, by
 * replaying the same random draws and arithmetic the construction code uses and comparing field by
 * field. The DefaultWorld suite builds one default world and its tests only read it; the other
 * suites build their own worlds from generated, filled or stone grids. Construction tests follow
 * the draw order of the colony generator (three draws for the queen, then two per starter worker),
 * so any new draw in that path shifts every expected value here. The brood-capacity tests compare
 * against an ordered-map model of the same moves.
 */
#include "sim/world/world.hpp"

#include "sim/behavior/forage.hpp"
#include "sim/grid/moves.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/testing/stone_world.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zorvane::sim {
namespace {

using world_test::busy_world;
using world_test::StoneWorld;

// Same mapping as the world code: only the low 32 bits count, scaled by 2^-32, so the result lies
// in [0, 1).
float unit_of(std::uint64_t draw) { return static_cast<float>(static_cast<std::uint32_t>(draw)) * 0x1p-32f; }

// Mirrors the starter lifespan: units scaled by 90 to 110 percent, picked by draw % 21. For draw %
// 21 == 0 the result is units * 90 / 100; a product under 100 gives 1, so no ant starts with
// lifespan 0.
std::uint32_t starter_lifespan(std::uint32_t units, std::uint64_t draw) {
    const std::uint64_t m = static_cast<std::uint64_t>(units) * (90 + draw % 21);
    return m < 100 ? 1u : static_cast<std::uint32_t>(std::min<std::uint64_t>(m / 100, 0xFFFFFFFFu));
}

// One default World shared by every test of the suite, created in SetUpTestSuite and deleted in
// TearDownTestSuite; w() hands out a const reference, so no test can change what the next one
// sees.
class DefaultWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() { world_ = new World(World::new_default()); }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    static const World& w() { return *world_; }

private:
    static World* world_;
};
World* DefaultWorld::world_ = nullptr;

// Reseeds a generator with the default seed to recover the first three draws: d1 picks the queen's
// lifespan step, d2 her mate trait, d3 her boldness and trait value.
TEST_F(DefaultWorld, TheQueenOnTheCornerOfTheNestTileWithTheFirstThreeDraws) {
    core::SimRng rng = core::SimRng::from_seed(kDefaultWorldSeed);
    const std::uint64_t d1 = rng.draw_u64();
    const std::uint64_t d2 = rng.draw_u64();
    const std::uint64_t d3 = rng.draw_u64();

    ASSERT_GE(w().ants.size(), 1u);
    EXPECT_EQ(w().queen_id, (AntId{0, 1}));
    // Corner of tile (277, 40) at 8 units per tile: 277 * 8 = 2216, 40 * 8 = 320, with no
    // half-tile offset.
    EXPECT_EQ(w().ants.position[0], (Vec2f{2216.0f, 320.0f}));
    EXPECT_EQ(w().ants.role[0], Role::Nurse);
    EXPECT_EQ(w().ants.state[0], AntState::Idle);
    EXPECT_EQ(w().ants.crop[0], 255);
    // Lifespan ranges from 93,312,000 (d1 % 21 == 0) to 93,312,000 + 20 * 1,036,800 = 114,048,000.
    EXPECT_EQ(w().ants.lifespan[0], 93'312'000u + static_cast<std::uint32_t>(d1 % 21) * 1'036'800u);
    EXPECT_EQ(w().ants.boldness[0], unit_of(d3));
    EXPECT_EQ(w().ants.lineage[0], 1u);
    EXPECT_EQ(w().ants.colony[0], kDefaultColonyId);

    const Queen& q = w().queen;
    EXPECT_EQ(q.tile, (TileXY{277, 40}));
    EXPECT_EQ(q.nourishment, 1.0f);
    EXPECT_EQ(q.laying_drive, 1.0f);
    EXPECT_EQ(q.trait_value, unit_of(d3));
    EXPECT_EQ(q.mate_trait, unit_of(d2));
    // The founding clutch used twelve of the blended eggs and counted twelve laid.
    EXPECT_EQ(q.blended_eggs_left, 100'000u - 12u);
    EXPECT_EQ(q.lineage, 1u);
    EXPECT_FALSE(q.next_alate_male);
    EXPECT_EQ(q.eggs_laid, 12u);
}

// The founding clutch is twelve eggs, all blended, so each trait is the mean of the queen's two
// traits plus a jitter of -0.020 to +0.020, clamped to [0, 1].
TEST_F(DefaultWorld, TwelveBlendedEggsOfWhichTheFirstFourMakeRoom) {
    const Queen& q = w().queen;
    const Brood& b = w().brood;
    // eggs_laid is raised before each egg's key is made, so egg i is keyed with n = i + 1 and the
    // lineage 1 in the high 32 bits.
    ASSERT_EQ(b.size(), 12u);
    std::map<std::pair<int, int>, int> per_tile;
    for (std::size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.ids[i], i);
        EXPECT_EQ(b.stage[i], BroodStage::Egg);
        EXPECT_EQ(b.alate[i], 0);
        EXPECT_EQ(b.lineage[i], 1u);
        EXPECT_EQ(b.colony[i], kDefaultColonyId);
        // The founding clutch adds the base first: b + jitter / 1000 - 0.02.
        std::uint64_t k = (std::uint64_t{1} << 32) ^ (i + 1);
        k ^= k >> 12;
        k ^= k << 25;
        const auto v = static_cast<std::uint32_t>((k >> 27) ^ k);
        // Every egg of the clutch is blended, since 100,000 blended eggs remain; a queen with none
        // left would use her own trait alone.
        const float base = (q.trait_value + q.mate_trait) * 0.5f;
        EXPECT_EQ(
            b.trait_value[i], std::clamp(base + static_cast<float>(v % 41) / 1000.0f - 0.02f, 0.0f, 1.0f));
        per_tile[{b.tile[i].x, b.tile[i].y}] += 1;
        // Eight per tile at most: the first items in table order moved off the nest tile.
        if (i < 4) {
            // Twelve on one tile is four over the limit of 8, and the capacity pass moves items in
            // table order, so exactly indices 0 to 3 leave the nest tile.
            EXPECT_NE(b.tile[i], (TileXY{277, 40}));
            EXPECT_TRUE(behavior::is_ant_traversable(w().site.grid, b.tile[i].x, b.tile[i].y));
        } else {
            EXPECT_EQ(b.tile[i], (TileXY{277, 40}));
        }
    }
    // No tile may end with more than eight items, including the tiles the moved eggs landed on.
    for (const auto& [tile, n] : per_tile) EXPECT_LE(n, 8);
    EXPECT_EQ(b.next_id, 12u);
    EXPECT_EQ(b.pacing, BroodPacing::Real);
}

// Starter positions are tile centres: (277 + 0.5) * 8 = 2220 and (40 + 0.5) * 8 = 324, with the
// offsets of -1 and +1 giving 2212, 2228, 316 and 332.
TEST_F(DefaultWorld, FiveStarterWorkersAtTileCentresWithTheNextTenDraws) {
    core::SimRng rng = core::SimRng::from_seed(kDefaultWorldSeed);
    // Skips the three draws the queen took in new_from_site.
    for (int k = 0; k < 3; ++k) rng.draw_u64();
    // 434.35 days at 14,400 units a day, about 6.25 million units, for a colony with fewer than
    // two winters and no long-lived flag.
    const auto units = core::sat_cast<std::uint32_t>(434.35f * 14'400.0f);
    const std::array<Vec2f, 5> at = {
        Vec2f{2220, 324}, Vec2f{2212, 324}, Vec2f{2228, 324}, Vec2f{2220, 316}, Vec2f{2220, 332}};
    // The queen at index 0 plus the five starters.
    ASSERT_EQ(w().ants.size(), 6u);
    for (std::size_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        const std::size_t i = j + 1;
        const std::uint64_t d1 = rng.draw_u64();
        const std::uint64_t d2 = rng.draw_u64();
        EXPECT_EQ(w().ants.position[i], at[j]);
        EXPECT_EQ(w().ants.previous_position[i], at[j]);
        EXPECT_EQ(w().ants.state[i], AntState::Wander);
        EXPECT_EQ(w().ants.lifespan[i], starter_lifespan(units, d1));
        EXPECT_EQ(w().ants.boldness[i], unit_of(d2));
        EXPECT_EQ(w().ants.lineage[i], 1u);
    }
    // The colony's generator goes on from exactly those thirteen draws.
    EXPECT_EQ(w().rng, rng);
    // Roles after the second recomputation: u = 5 all young, so three
    // foragers and one builder, oldest first, ties by index.
    const std::vector<Role> roles(w().ants.role.begin(), w().ants.role.end());
    // Index 0 is the queen, still a nurse; the five starters split into three foragers, one
    // builder and one nurse.
    EXPECT_EQ(roles, (std::vector<Role>{Role::Nurse, Role::Forager, Role::Forager, Role::Forager,
                         Role::Builder, Role::Nurse}));
}

// The queen is skipped because her crop is 255, not the crop capacity.
TEST_F(DefaultWorld, StarterForagersSetOutWithRoomForFood) {
    // A full crop, which a forager burns a unit in ten hours, kept them passing food by for
    // most of the first day; the nest workers still arrive full.
    std::size_t foragers = 0;
    // Only foragers are cut down to a trip's ration; every other worker keeps a full crop.
    for (std::size_t i = 0; i < w().ants.size(); ++i) {
        SCOPED_TRACE(i);
        if (w().ants.id[i] == w().queen_id) continue;
        if (w().ants.role[i] != Role::Forager) {
            EXPECT_EQ(w().ants.crop[i], behavior::kCropCapacity);
            continue;
        }
        ++foragers;
        EXPECT_EQ(w().ants.crop[i], behavior::kTripRation);
    }
    EXPECT_EQ(foragers, 3u);
}

// Fifty items: 48 from the seed phase within 90 columns of the nest, then 2 honeydew from the herd
// phase, which reaches 270 columns and so escapes the column check below.
TEST_F(DefaultWorld, StartingFoodOnTheSurfaceWithItsEvents) {
    const Foods& foods = w().site.foods;
    ASSERT_EQ(foods.size(), 50u);
    ASSERT_EQ(w().events.size(), 50u);
    std::set<std::pair<int, int>> tiles;
    for (std::size_t i = 0; i < foods.size(); ++i) {
        SCOPED_TRACE(i);
        const TileXY t = foods.tile[i];
        const FoodKind expected =
            i >= 48 ? FoodKind::Honeydew : (i % 6 == 5 ? FoodKind::Insect : FoodKind::Seed);
        EXPECT_EQ(foods.kind[i], expected);
        EXPECT_EQ(foods.amount[i], initial_food_amount(expected));
        if (i < 48) {
            EXPECT_TRUE(t.x >= 277 - 90 && t.x <= 277 + 90);
        }
        EXPECT_LE(t.y, 23);
        EXPECT_TRUE(behavior::is_clinging(w().site.grid, t.x, t.y));
        EXPECT_EQ(surface_row(w().site.grid, t.x), std::optional<std::uint32_t>(t.y));
        // A draw landing on a tile that already holds food is rejected and redrawn, so no tile
        // holds two items.
        EXPECT_TRUE(tiles.insert({t.x, t.y}).second) << "two items on one tile";

        const idle::Event& e = w().events[i];
        EXPECT_EQ(e.kind, idle::EventKind::FoodPlaced);
        EXPECT_EQ(e.tick, 0u);
        // Each placement logs one event at tick 0, keyed from 1 upward in placement order.
        EXPECT_EQ(e.key, i + 1);
        EXPECT_EQ(e.colony, std::optional<ColonyId>(kDefaultColonyId));
        EXPECT_EQ(e.subject_kind, 1);
        EXPECT_EQ(e.subject_id, foods.ids[i]);
        const std::uint32_t amount = initial_food_amount(expected);
        EXPECT_EQ(e.values, (std::array<std::uint32_t, 6>{amount, amount, 0, 0, 0, 0}));
        EXPECT_EQ(e.ant_role, idle::kNoAnt);
        EXPECT_EQ(e.predator_kind, idle::kNoPredator);
        EXPECT_EQ(e.x, t.x);
        EXPECT_EQ(e.y, t.y);
    }
}

TEST_F(DefaultWorld, SeededValues) {
    const World& d = w();
    EXPECT_EQ(d.species, SpeciesId::LasiusNiger);
    EXPECT_EQ(d.colony_id, kDefaultColonyId);
    EXPECT_EQ(d.nest_site, (TileXY{277, 40}));
    // The exit column is one right of the nest column: 277 + 1.
    EXPECT_EQ(d.exit_column, 278);
    EXPECT_EQ(d.granary, 2'500u);
    EXPECT_EQ(d.previous_granary, 2'500u);
    EXPECT_TRUE(d.points_enabled);
    EXPECT_EQ(d.points, 0u);
    EXPECT_EQ(d.dig_factor, 0.75f);
    // The default world's playable area is the whole grid.
    EXPECT_EQ(d.playable_width, 554);
    EXPECT_EQ(d.playable_height, 312);
    EXPECT_EQ(d.trait_flags, 0u);
    EXPECT_FALSE(d.thermal_seen.has_value());
    EXPECT_EQ(d.dig_marks, std::vector<std::uint8_t>(kTileCount, 0));
    EXPECT_EQ(d.dig_mark_count, 0u);
    EXPECT_EQ(d.pheromones, Pheromones::for_new_colony());
    EXPECT_EQ(d.alates, Alates{});
    EXPECT_TRUE(d.pending_commands.empty());
    EXPECT_TRUE(d.changed_tiles.empty());
    EXPECT_EQ(d.site.seed, kDefaultWorldSeed);
    EXPECT_EQ(d.site.tick, 0u);
    // Navigation is built: the nest block is home, the sky reaches the surface.
    EXPECT_EQ(d.home_field.at(277, 40), 0);
    // The first food item sits on the surface row of its column, which the surface field treats as
    // distance 0.
    const TileXY walkway = d.site.foods.tile[0];  // food lies on the walkway, row 7 here
    ASSERT_LE(walkway.y, 7);
    EXPECT_EQ(d.surface_field.at(walkway.x, walkway.y), 0);
    EXPECT_NE(d.surface_field.at(277, 40), kUnreached);
    // Packed buffers follow the ants.
    ASSERT_EQ(d.packed_positions.size(), 12u);
    ASSERT_EQ(d.packed_previous_positions.size(), 12u);
    for (std::size_t j = 0; j < d.ants.size(); ++j) {
        EXPECT_EQ(d.packed_positions[2 * j], d.ants.position[j].x);
        EXPECT_EQ(d.packed_positions[2 * j + 1], d.ants.position[j].y);
    }
}

// Construction draws only from the given seeds, so equal arguments give equal worlds; a different
// colony seed (8 against 7) changes the colony generator even on the same grid.
TEST(WorldConstruction, TheSameArgumentsBuildTheSameWorld) {
    EXPECT_TRUE(World::new_default() == World::new_populated_for_species_and_colony(
                                            0x5A4F5256414E4501ULL, SpeciesId::LasiusNiger, ColonyId{1}));
    const std::array<TileXY, 1> nests = {TileXY{150, 40}};
    const Grid grid = worldgen::generate_with_nests_in(99, nests, std::nullopt);
    const World a =
        World::new_from_site(SharedEcology::from_grid(99, grid), 150, 40, 7, 0, ColonyId{3}, 400, 225);
    const World b =
        World::new_from_site(SharedEcology::from_grid(99, grid), 150, 40, 7, 0, ColonyId{3}, 400, 225);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.rng, b.rng);
    const World other =
        World::new_from_site(SharedEcology::from_grid(99, grid), 150, 40, 8, 0, ColonyId{3}, 400, 225);
    EXPECT_NE(a.rng, other.rng);
}

// Bit 3 lifts the starting granary from 2,500 to 2,600; bit 1 stretches the starter lifespan base
// by a factor of 1.1. Each case builds its world from the same seed-5 grid.
TEST(WorldConstruction, TraitFlagsSetTheGranaryAndTheStarterLifespans) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t granary;
        float days;
    };
    const Case cases[] = {
        {"no flags", 0, 2'500, 434.35f},
        {"bit 3: a rich granary", 1u << 3, 2'600, 434.35f},
        {"bit 1: long-lived workers", 1u << 1, 2'500, 434.35f * 1.1f},
        {"both", (1u << 3) | (1u << 1), 2'600, 434.35f * 1.1f},
    };
    const std::array<TileXY, 1> nests = {TileXY{277, 40}};
    const Grid grid = worldgen::generate_with_nests_in(5, nests, std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w = World::new_from_site(
            SharedEcology::from_grid(5, grid), 277, 40, 11, c.flags, ColonyId{1}, 554, 312);
        EXPECT_EQ(w.granary, c.granary);
        EXPECT_EQ(w.previous_granary, c.granary);
        // A copy taken before the starters are seeded replays their draws: the first of each pair
        // sets the lifespan, the second the boldness.
        core::SimRng expected = w.rng;
        w.seed_starter_workers();
        const auto units = core::sat_cast<std::uint32_t>(c.days * 14'400.0f);
        // new_from_site spawns only the queen, so the starters begin at index 1.
        for (std::size_t i = 1; i < w.ants.size(); ++i) {
            const std::uint64_t d1 = expected.draw_u64();
            expected.draw_u64();
            EXPECT_EQ(w.ants.lifespan[i], starter_lifespan(units, d1));
        }
    }
}

// Two winters survived switch the base to 309.23 days. This StoneWorld spawns no queen, so the
// five starters fill indices 0 to 4.
TEST(WorldConstruction, OlderColoniesGetShorterLivedStarters) {
    StoneWorld s;
    s.paint(90, 30, 110, 50, Tile::Chamber);
    s.w.winters_survived = 2;
    core::SimRng expected = s.w.rng;
    s.w.seed_starter_workers();
    ASSERT_EQ(s.w.ants.size(), 5u);
    const auto units = core::sat_cast<std::uint32_t>(309.23f * 14'400.0f);
    for (std::size_t i = 0; i < 5; ++i) {
        const std::uint64_t d1 = expected.draw_u64();
        expected.draw_u64();
        EXPECT_EQ(s.w.ants.lifespan[i], starter_lifespan(units, d1));
    }
}

// An all-air grid has no surface row in any column; each draw counts one rejected attempt, so the
// seed phase stops at 959 attempts and the herd phase at 399.
TEST(WorldConstruction, StartingFoodNeedsASurfaceInItsColumn) {
    // All sky: no column has a surface, so both phases give up on their
    // attempt counts without placing anything or logging anything.
    const World sky = World::new_from_site(
        SharedEcology::from_grid(1, Grid::filled(Tile::Air)), 277, 40, 1, 0, ColonyId{1}, 554, 312);
    EXPECT_EQ(sky.site.foods.size(), 0u);
    EXPECT_TRUE(sky.events.empty());

    // Solid from row 0: every column's surface row is 0, which is not open, so
    // each placement is refused by place_food and logged as refused; it still
    // counts as one of the 48 + 2 items.
    const World rock = World::new_from_site(
        SharedEcology::from_grid(1, Grid::filled(Tile::Stone)), 277, 40, 1, 0, ColonyId{1}, 554, 312);
    // Each phase counts these refused placements as placed and adds 2 attempts, so the 48 and the
    // 2 items are reached long before the 960 and 400 limits.
    EXPECT_EQ(rock.site.foods.size(), 0u);
    ASSERT_EQ(rock.events.size(), 50u);
    for (const idle::Event& e : rock.events) {
        EXPECT_EQ(e.kind, idle::EventKind::FoodPlacementRejected);
        EXPECT_EQ(e.y, 0);
    }

    // One column with a surface in reach: one item there, the rest of the draws rejected.
    Grid one = Grid::filled(Tile::Air);
    // Column 300 lies within 277 +/- 90, and its stone starts at row 12, so its surface row is 11.
    for (std::size_t y = 12; y < WORLD_H; ++y) one.set_tile(300, y, Tile::Stone);
    const World lonely = World::new_from_site(
        SharedEcology::from_grid(1, std::move(one)), 277, 40, 1, 0, ColonyId{1}, 554, 312);
    // After the first seed lands on (300, 11), every later draw of column 300, in either phase,
    // finds food already there and is rejected, as is every other column.
    ASSERT_EQ(lonely.site.foods.size(), 1u);
    EXPECT_EQ(lonely.site.foods.tile[0], (TileXY{300, 11}));
    EXPECT_EQ(lonely.site.foods.kind[0], FoodKind::Seed);
}

// With the nest at column 20, seed draws span -70 to 110 and herd draws -250 to 290; everything
// left of 0 clamps to 0 and everything past 276 clamps to 276.
TEST(WorldConstruction, ColumnsClampIntoThePlayableArea) {
    // A nest near the left edge of a small map: draws left of column 0 clamp to
    // 0, and nothing lands at or right of the playable width.
    const std::array<TileXY, 1> nests = {TileXY{20, 40}};
    const Grid grid = worldgen::generate_with_nests_in(21, nests, std::nullopt);
    const World w =
        World::new_from_site(SharedEcology::from_grid(21, grid), 20, 40, 3, 0, ColonyId{1}, 277, 156);
    ASSERT_GT(w.site.foods.size(), 0u);
    bool at_zero = false;
    for (const TileXY t : w.site.foods.tile) {
        EXPECT_LT(t.x, 277);
        at_zero = at_zero || t.x == 0;
    }
    EXPECT_TRUE(at_zero);
}

// busy_world(11) comes with all three weather latches set, which the assertion on the next lines
// checks before the split.
TEST(WorldParts, SplitAndJoinKeepEverythingButTheWeatherEdges) {
    World original = busy_world(11);
    original.events.clear();
    idle::queue_event(original.events, 3, idle::EventKind::FirstEgg, 1, 2, idle::EventPayload{});
    original.food_hint_transfers.push_back(FoodHintTransfer{AntId{1, 2}, AntId{3, 4}, TileXY{5, 6}, 7});
    ASSERT_TRUE(original.storm_seen && original.flood_risk_latched && original.thermal_seen.has_value());
    const World copy = original;

    // into_parts clears the three latches and leaves every other member of the colony as it was.
    auto [site, colony] = World::into_parts(std::move(original));
    EXPECT_FALSE(colony.storm_seen);
    EXPECT_FALSE(colony.flood_risk_latched);
    EXPECT_FALSE(colony.thermal_seen.has_value());
    // The parked colony keeps what no record stores.
    EXPECT_EQ(colony.events, copy.events);
    EXPECT_EQ(colony.food_hint_transfers, copy.food_hint_transfers);
    EXPECT_EQ(colony.home_field, copy.home_field);
    EXPECT_TRUE(site == copy.site);

    const World joined = World::from_parts(std::move(site), std::move(colony));
    World expected = copy;
    expected.storm_seen = false;
    expected.flood_risk_latched = false;
    expected.thermal_seen = std::nullopt;
    EXPECT_TRUE(joined == expected);
    // The cleared latches are the only difference from the copy, so the rejoined world no longer
    // equals it.
    EXPECT_FALSE(joined == copy);
}

// Equal data pointers before and after show that the buffers of the pheromone table and the grid
// were moved and not copied.
TEST(WorldParts, JoiningMovesTheLargeTables) {
    World w = World::new_default();
    const float* tiles_before = w.pheromones.trail.values.data();
    const Tile* grid_before = w.site.grid.tiles.data();
    auto [site, colony] = World::into_parts(std::move(w));
    const World joined = World::from_parts(std::move(site), std::move(colony));
    EXPECT_EQ(joined.pheromones.trail.values.data(), tiles_before);
    EXPECT_EQ(joined.site.grid.tiles.data(), grid_before);
}

// ant_at places ants at tile centres: (10 + 0.5) * 8 = 84 and (11 + 0.5) * 8 = 92. pack_xy resizes
// both buffers to 2 * 2 = 4 floats whatever their length before the call.
TEST(WorldPackXy, BuffersFollowTheAntCount) {
    StoneWorld s;
    s.paint(10, 10, 20, 10, Tile::Tunnel);
    s.ant_at(10, 10);
    s.ant_at(11, 10);
    s.w.ants.previous_position[1] = Vec2f{1.5f, 2.5f};
    s.w.packed_positions.assign(9, 7.0f);   // longer than needed: cut
    s.w.packed_previous_positions.clear();  // shorter: grown
    s.w.pack_xy();
    EXPECT_EQ(s.w.packed_positions, (std::vector<float>{84.0f, 84.0f, 92.0f, 84.0f}));
    EXPECT_EQ(s.w.packed_previous_positions, (std::vector<float>{84.0f, 84.0f, 1.5f, 2.5f}));
}

// Nine items on (51, 60) are one over the limit, so only item 0, the first in table order, moves;
// after that the tile counts 8.
TEST(WorldBroodCapacity, TheFirstItemsOfAnOverfullTileMoveToTheNearestRoom) {
    StoneWorld s;
    s.paint(50, 60, 52, 60, Tile::Chamber);  // a row of three chamber tiles
    for (int k = 0; k < 9; ++k) s.brood_at(51, 60);
    for (int k = 0; k < 8; ++k) s.brood_at(50, 60);  // the left neighbour is full already
    s.w.enforce_brood_tile_capacity();
    // The search looks up, left, right, down: up is Stone, left is full, so right.
    EXPECT_EQ(s.w.brood.tile[0], (TileXY{52, 60}));
    for (std::size_t i = 1; i < 9; ++i) EXPECT_EQ(s.w.brood.tile[i], (TileXY{51, 60}));
    for (std::size_t i = 9; i < 17; ++i) EXPECT_EQ(s.w.brood.tile[i], (TileXY{50, 60}));
}

// Eight is at the limit, not over it, so nothing moves. Then one item added on the empty (52, 60)
// stays there across two calls, because the counts are rebuilt on each call.
TEST(WorldBroodCapacity, EightPerTileIsNoCrowding) {
    StoneWorld s;
    s.paint(50, 60, 52, 60, Tile::Chamber);
    for (int k = 0; k < 8; ++k) s.brood_at(51, 60);
    for (int k = 0; k < 8; ++k) s.brood_at(50, 60);
    const Brood before = s.w.brood;
    s.w.enforce_brood_tile_capacity();
    EXPECT_EQ(s.w.brood, before);
    // The counts of one call do not linger into the next.
    s.brood_at(52, 60);
    s.w.enforce_brood_tile_capacity();
    s.w.enforce_brood_tile_capacity();
    EXPECT_EQ(s.w.brood.tile[16], (TileXY{52, 60}));
    EXPECT_EQ(s.w.brood.tile[0], (TileXY{51, 60}));
}

// A lone chamber tile in stone offers no neighbour with room, so all ten stay over the limit.
TEST(WorldBroodCapacity, WithoutRoomAnywhereTheItemsStay) {
    StoneWorld s;
    s.at(50, 60, Tile::Chamber);
    for (int k = 0; k < 10; ++k) s.brood_at(50, 60);
    s.w.enforce_brood_tile_capacity();
    for (const TileXY t : s.w.brood.tile) EXPECT_EQ(t, (TileXY{50, 60}));
}

// The moves made with an ordered map of counts, item by item in table order.
void enforce_capacity_by_map(World& w) {
    // Reference model of the capacity pass: counts are taken once, then updated on each move, so a
    // tile stops shedding items as soon as its count falls to 8.
    constexpr std::uint64_t kPerTile = 8;
    TileOccupancy counts;
    for (const TileXY& t : w.brood.tile) counts[t] += 1;
    for (std::size_t i = 0; i < w.brood.size(); ++i) {
        const TileXY from = w.brood.tile[i];
        if (counts[from] <= kPerTile) continue;
        const std::optional<TileXY> to = world::nearest_traversable_tile_with_global_capacity(
            w.site.grid, w.playable_width, w.playable_height, from.x, from.y, counts, kPerTile);
        // No tile in reach has room: the item stays and its tile remains over the limit.
        if (!to) continue;
        w.brood.tile[i] = *to;
        counts[from] -= 1;
        counts[*to] += 1;
    }
}

// Twelve seeds of 40 to 339 items on a 8 by 4 chamber with a tunnel out; seeds divisible by 3 pile
// everything into two columns for heavy crowding. The result must match the ordered-map model
// exactly.
TEST(WorldBroodCapacity, CrowdedChambersSpreadAsTheOrderedCountsSay) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        core::SimRng rng = core::SimRng::from_seed(seed);
        StoneWorld s;
        s.paint(40, 60, 47, 63, Tile::Chamber);
        s.paint(48, 61, 60, 61, Tile::Tunnel);
        const std::size_t items = 40 + rng.draw_u64() % 300;
        for (std::size_t k = 0; k < items; ++k) {
            const auto x = static_cast<std::uint16_t>(40 + rng.draw_u64() % (seed % 3 == 0 ? 2 : 8));
            const auto y = static_cast<std::uint16_t>(60 + rng.draw_u64() % 4);
            s.brood_at(x, y);
        }
        // Off the grid, an item is counted by the map alone.
        if (seed % 4 == 0) s.w.brood.tile[items / 2] = TileXY{static_cast<std::uint16_t>(WORLD_W + 3), 61};
        World want = s.w;
        enforce_capacity_by_map(want);
        s.w.enforce_brood_tile_capacity();
        EXPECT_EQ(s.w.brood.tile, want.brood.tile);
        // Nothing lingers into the next call.
        want = s.w;
        s.w.enforce_brood_tile_capacity();
        EXPECT_EQ(s.w.brood.tile, want.brood.tile);
    }
}

}  // namespace
}  // namespace zorvane::sim
