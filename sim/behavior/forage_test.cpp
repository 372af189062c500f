/*
 * Tests of the foraging steps in `forage.hpp`: the food lookups, the trail score, the surface
 * search, the climb, the trip home, soldier pursuit and the fatal exit on a bad ant index. Each
 * case builds a small scene with StepScene, runs a single step, then checks the returned state,
 * the ant's tile and heading, and any trail writes. Draw counts are checked by comparing the
 * generator with `after_draws` applied to a copy of its start. Indexed and unindexed lookups must
 * agree with each other and with plain whole-table definitions in this file, over many random
 * crowded tables.
 */
#include "sim/behavior/forage.hpp"

#include "sim/behavior/movers.hpp"
#include "sim/testing/step_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

namespace zorvane::sim {
namespace {

using step_test::after_draws;
using step_test::full_unit;
using step_test::low_unit;
using step_test::rng_where;
using step_test::StepScene;

// One item for a test table. The default amount of 10 makes it non-empty unless a case sets 0. An
// id of 0 or more overwrites the one the table assigned, which lets cases force equal ids or order
// them.
struct FoodItem {
    std::uint16_t x;
    std::uint16_t y;
    FoodKind kind = FoodKind::Seed;
    std::uint16_t amount = 10;
    std::int64_t id = -1;  // -1: the id the table hands out
};

// Items are added in list order, so an item's position in the case's list is the index the lookups
// return.
Foods foods_of(const std::vector<FoodItem>& items) {
    Foods foods;
    for (const FoodItem& f : items) {
        foods.add(f.x, f.y, f.kind);
        // The amount and id are patched on the entry just added, since `add` takes only tile and
        // kind.
        foods.amount.back() = f.amount;
        if (f.id >= 0) foods.ids.back() = static_cast<std::uint32_t>(f.id);
    }
    return foods;
}

FoodTileIndex tile_index_of(const Foods& foods) {
    FoodTileIndex index;
    // The index is rebuilt from the finished table, so it covers every item added above.
    index.rebuild(foods);
    return index;
}

// One pheromone value to place on a tile, used for both the colony's trail and the auxiliary
// layer.
struct Mark {
    std::uint16_t x;
    std::uint16_t y;
    float value;
};

// Open sky over a stone floor in columns 100..140 (an ant on row 5 can step
// left and right only), a dead-end tunnel on row 3 at columns 70..75 and a
// sealed pocket at (60, 3).
StepScene surface() {
    StepScene s;
    s.paint(100, 0, 140, 5, Tile::Air).paint(70, 3, 75, 3, Tile::Tunnel).at(60, 3, Tile::Tunnel);
    return s;
}

// Which draws a case needs from its generator.
enum class Draws { Any, KeepHeading, FollowTrail, LeaveAlongHeading };

// Any uses a fixed seed for cases whose step either draws nothing or lands the same whatever it
// draws.
core::SimRng rng_for(Draws d) {
    switch (d) {
        case Draws::Any:
            return core::SimRng::from_seed(7);
        // A wander with a turn chance of at most 16 % keeps its heading.
        case Draws::KeepHeading:
            return rng_where([](core::SimRng& r) { return full_unit(r.draw_u64()) >= 0.5; });
        // Above every boldness x 0.5.
        case Draws::FollowTrail:
            return rng_where([](core::SimRng& r) { return low_unit(r.draw_u64()) > 0.5f; });
        case Draws::LeaveAlongHeading:
            // The first draw at or below 0.5 lets an ant of boldness 1 leave the trail, and the
            // second at 0.5 or above keeps its heading on the wander that follows, so such a case
            // expects exactly two draws.
            return rng_where([](core::SimRng& r) {
                const float leave = low_unit(r.draw_u64());
                const double turn = full_unit(r.draw_u64());
                return leave <= 0.5f && turn >= 0.5;
            });
    }
    // Reached only for a value outside the enum.
    return core::SimRng::from_seed(1);
}

// The ant stands at (120, 5) in every case, and each case is run both without and with the tile
// index, so the two paths must give the same index.
TEST(ForageFoodLookup, AdjacentFoodWalksTheNeighbourhoodInOrder) {
    struct Case {
        const char* name;
        std::vector<FoodItem> items;
        std::optional<std::size_t> expected;
    };
    // Rows grow downward here: in "below before above" the expected item is (120, 6), and in
    // "orthogonal before diagonal" (120, 4) wins as the tile above over the diagonal (121, 6).
    const Case cases[] = {
        {"nothing nearby", {{130, 5}}, std::nullopt},
        {"own tile before a neighbour", {{121, 5}, {120, 5}}, 1},
        {"right before left, whatever the table order", {{119, 5}, {121, 5}}, 1},
        {"below before above", {{120, 4}, {120, 6}}, 1},
        {"orthogonal before diagonal", {{121, 6}, {120, 4}}, 1},
        {"an empty item is skipped", {{120, 5, FoodKind::Seed, 0}, {119, 4}}, 1},
        {"two tiles away is not adjacent", {{122, 5}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Foods foods = foods_of(c.items);
        const FoodTileIndex index = tile_index_of(foods);
        EXPECT_EQ(behavior::adjacent_food(foods, 120, 5), c.expected);
        EXPECT_EQ(behavior::adjacent_food(foods, 120, 5, &index), c.expected);
    }
}

// The ranking is a larger `food_preference` first, then the smaller id, then the earlier table
// position, all limited to the ant's tile and its eight neighbours around (120, 5).
TEST(ForageFoodLookup, PreferredAdjacentFoodRanksKindThenIdThenOrder) {
    struct Case {
        const char* name;
        std::vector<FoodItem> items;
        bool unfed_larvae;
        std::optional<std::size_t> expected;
    };
    // In "equal kind: the smaller id" the item with id 4 wins over id 9 even though it comes
    // second. With both ids at 4, position 0 wins.
    const Case cases[] = {
        {"honeydew first when larvae are fed",
            {{119, 5, FoodKind::Insect}, {121, 4, FoodKind::Seed}, {120, 6, FoodKind::Honeydew}}, false, 2},
        {"insects first while larvae wait",
            {{119, 5, FoodKind::Honeydew}, {121, 4, FoodKind::Seed}, {120, 6, FoodKind::Insect}}, true, 2},
        {"seed beats the other kind either way", {{119, 5, FoodKind::Insect}, {121, 4, FoodKind::Seed}},
            false, 1},
        {"an insect two tiles away is ignored beside a seed",
            {{122, 5, FoodKind::Insect}, {121, 5, FoodKind::Seed}}, true, 1},
        {"equal kind: the smaller id", {{119, 5, FoodKind::Seed, 10, 9}, {121, 5, FoodKind::Seed, 10, 4}},
            false, 1},
        {"equal id: the earlier item", {{119, 5, FoodKind::Seed, 10, 4}, {121, 5, FoodKind::Seed, 10, 4}},
            false, 0},
        {"empty items do not count", {{120, 5, FoodKind::Honeydew, 0}}, false, std::nullopt},
        {"nothing within one tile", {{118, 5}, {120, 7}}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Foods foods = foods_of(c.items);
        const FoodTileIndex index = tile_index_of(foods);
        EXPECT_EQ(behavior::preferred_adjacent_food(foods, 120, 5, c.unfed_larvae), c.expected);
        EXPECT_EQ(behavior::preferred_adjacent_food(foods, 120, 5, c.unfed_larvae, &index), c.expected);
    }
}

// The lookups as plain definitions over the whole table, for the indexed ones to agree with.
std::optional<std::size_t> first_food_beside(const Foods& foods, TileCoord at) {
    // A reference definition: the offsets are tried in `kOwnTileAndNeighbours` order, off-grid
    // tiles are skipped, and each tile returns its first non-empty item in table order.
    for (const behavior::TileOffset o : behavior::kOwnTileAndNeighbours) {
        const std::int64_t x = clamped_i64(at.x) + o.dx;
        const std::int64_t y = clamped_i64(at.y) + o.dy;
        if (!in_grid(x, y)) continue;
        for (std::size_t i = 0; i < foods.size(); ++i) {
            if (foods.amount[i] != 0 && foods.tile[i].x == x && foods.tile[i].y == y) return i;
        }
    }
    return std::nullopt;
}

// A reference definition: a single pass keeps the item with the smallest rank among the non-empty
// ones at most one tile away.
std::optional<std::size_t> most_preferred_beside(const Foods& foods, TileCoord at, bool unfed_larvae) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < foods.size(); ++i) {
        if (foods.amount[i] == 0 || chebyshev_clamped(at, foods.tile[i]) > 1) continue;
        const auto rank = [&](std::size_t k) {
            // Negating the preference makes a larger preference sort first in the tuple's
            // lexicographic order. For example (-2, 4, 1) beats (-1, 0, 0), and between equal
            // ranks the index settles it.
            return std::tuple{-int{behavior::food_preference(foods.kind[k], unfed_larvae)}, foods.ids[k], k};
        };
        if (!best || rank(i) < rank(*best)) best = i;
    }
    return best;
}

// A reference definition matching `food_within` with range 4: it is true for any non-empty item at
// king's-move distance 4 or less.
bool any_food_within_four(const Foods& foods, TileCoord at) {
    for (std::size_t i = 0; i < foods.size(); ++i) {
        if (foods.amount[i] != 0 && chebyshev(at, TileCoord{foods.tile[i].x, foods.tile[i].y}) <= 4)
            return true;
    }
    return false;
}

// Items crowded on a few tiles around (x, y), with empty ones, repeated ids and every
// kind, so that ties between items are common.
Foods crowded_foods(core::SimRng& rng, std::int64_t x, std::int64_t y) {
    Foods foods;
    // Between 0 and 29 items, so some rounds get an empty table.
    const std::uint64_t n = rng.draw_u64() % 30;
    for (std::uint64_t k = 0; k < n; ++k) {
        // The draw taken modulo 13, minus 6, spreads items from -6 to +6 tiles around the centre.
        // Clamping to 0..0xFFFF keeps the `uint16_t` casts below from wrapping.
        const std::int64_t fx =
            std::clamp<std::int64_t>(x + static_cast<std::int64_t>(rng.draw_u64() % 13) - 6, 0, 0xFFFF);
        const std::int64_t fy =
            std::clamp<std::int64_t>(y + static_cast<std::int64_t>(rng.draw_u64() % 13) - 6, 0, 0xFFFF);
        foods.add(static_cast<std::uint16_t>(fx), static_cast<std::uint16_t>(fy),
            static_cast<FoodKind>(rng.draw_u64() % 3));
        // About one item in five is emptied, so that the lookups' skipping of empty items is
        // exercised.
        if (rng.draw_u64() % 5 == 0) foods.amount.back() = 0;
        // Only six distinct ids exist, so equal ids among neighbours are frequent, and ties fall
        // to table position.
        foods.ids.back() = static_cast<std::uint32_t>(rng.draw_u64() % 6);
    }
    return foods;
}

TEST(ForageFoodLookup, TheTileIndexChoosesAsTheTableWalk) {
    // Ants inside the grid, on its edges and far past them (where the coordinates clamp).
    const TileCoord places[] = {{120, 5}, {0, 0}, {1, 3}, {WORLD_W - 1, WORLD_H - 1}, {WORLD_W, 2},
        {0xFFFF, 0xFFFF}, {0x10002, 4}, {5, 0x10003}, {std::uint64_t{1} << 62, 3}};
    // One generator serves every place and round, so each round draws a new table.
    core::SimRng rng = core::SimRng::from_seed(35);
    for (const TileCoord at : places) {
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(::testing::Message() << "ant at " << at.x << "," << at.y << ", round " << round);
            // The centre is the ant's coordinate capped at 0xFFFF, the largest a food tile can
            // hold, so even ants far past the grid have items placed near them.
            const Foods foods = crowded_foods(rng, std::min<std::int64_t>(clamped_i64(at.x), 0xFFFF),
                std::min<std::int64_t>(clamped_i64(at.y), 0xFFFF));
            const FoodTileIndex index = tile_index_of(foods);
            // Alternating rounds cover both preference orders.
            const bool unfed = round % 2 == 0;
            EXPECT_EQ(behavior::adjacent_food(foods, at.x, at.y, &index), first_food_beside(foods, at));
            EXPECT_EQ(behavior::adjacent_food(foods, at.x, at.y), first_food_beside(foods, at));
            EXPECT_EQ(behavior::preferred_adjacent_food(foods, at.x, at.y, unfed, &index),
                most_preferred_beside(foods, at, unfed));
            EXPECT_EQ(behavior::preferred_adjacent_food(foods, at.x, at.y, unfed),
                most_preferred_beside(foods, at, unfed));
            EXPECT_EQ(behavior::food_within(foods, at.x, at.y, 4, &index), any_food_within_four(foods, at));
            EXPECT_EQ(behavior::food_within(foods, at.x, at.y, 4), any_food_within_four(foods, at));
        }
    }
}

// The expected values follow trail + 0.75 × auxiliary − 0.5 when the flag equals 1. For example,
// 0.5 + 0.75 × 1.0 − 0.5 = 0.75, and 0.1 + 0.75 × 0.2 = 0.25.
TEST(ForageTrailScore, WeighsForeignTrailsAndWaterlogging) {
    struct Case {
        const char* name;
        float trail;
        std::optional<float> auxiliary;  // none: the colony has no auxiliary layer
        std::uint8_t waterlogged;
        float expected;
    };
    const Case cases[] = {
        {"waterlogged trail 0.4 scores -0.1", 0.4f, std::nullopt, 1, -0.1f},
        {"waterlogged trail 0.6 scores 0.1", 0.6f, std::nullopt, 1, 0.1f},
        {"dry tile scores its trail", 0.3f, std::nullopt, 0, 0.3f},
        {"a flag other than 1 is not waterlogged", 0.3f, std::nullopt, 2, 0.3f},
        {"foreign trail counts three quarters", 0.1f, 0.2f, 0, 0.25f},
        {"all three terms", 0.5f, 1.0f, 1, 0.75f},
    };
    const TileCoord tile{121, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pheromones p = Pheromones::for_new_colony();
        p.trail.values[flat_index(tile.x, tile.y)] = c.trail;
        if (c.auxiliary) {
            // The auxiliary layer is optional, so it is created at full grid size only for cases
            // that give it a value.
            p.auxiliary = std::vector<float>(kTileCount, 0.0f);
            (*p.auxiliary)[flat_index(tile.x, tile.y)] = *c.auxiliary;
        }
        std::vector<std::uint8_t> wet(kTileCount, 0);
        wet[flat_index(tile.x, tile.y)] = c.waterlogged;
        EXPECT_FLOAT_EQ(behavior::trail_follow_score(p, wet, tile), c.expected);
    }
}

// A 10-entry auxiliary layer of 5.0 and a 10-entry waterlogged span of 1s leave the score at the
// bare trail of 0.3, as an empty span does. Counted, they would have added 3.75 and taken off 0.5.
TEST(ForageTrailScore, LayersShorterThanTheGridAreIgnored) {
    Pheromones p = Pheromones::for_new_colony();
    p.trail.values[flat_index(121, 5)] = 0.3f;
    p.auxiliary = std::vector<float>(10, 5.0f);
    const std::vector<std::uint8_t> wet(10, 1);
    EXPECT_FLOAT_EQ(behavior::trail_follow_score(p, wet, {121, 5}), 0.3f);
    EXPECT_FLOAT_EQ(behavior::trail_follow_score(p, {}, {121, 5}), 0.3f);
}

TEST(ForageSurfaceSearch, ChoosesTargetTrailOrWanderWithTheStatedDraws) {
    struct Case {
        const char* name;
        // Row 5 lies on the stone floor under open sky, so from here only left and right are open.
        TileXY ant = {120, 5};
        // The zero default means no previous step, so no move counts as straight back.
        Heading heading{};
        // Boldness 0 never leaves a trail. Only the case with boldness 1 does, with the draw it
        // needs.
        float boldness = 0.0f;
        std::vector<FoodItem> foods{};
        std::vector<Mark> trail{};
        std::vector<Mark> auxiliary{};
        std::vector<TileXY> waterlogged{};
        std::optional<TileXY> food_memory{};
        std::optional<TileXY> water_memory{};
        bool seeking_water = false;
        bool unfed_larvae = false;
        // This names the condition the leading draws must meet. It matters only where `draws` is
        // nonzero.
        Draws rng = Draws::Any;
        AntState expected = AntState::SurfaceSearch;
        TileXY expected_tile = {120, 5};
        // The exact number of draws the step must take. A step that moves straight to food or a
        // target takes none.
        int draws = 0;
    };
    // The ant's own tile holds exactly 0.05, and the right tile's 0.3 beats the left's 0.1, so
    // following the trail means a step right.
    const std::vector<Mark> trail_right{{120, 5, 0.05f}, {121, 5, 0.3f}, {119, 5, 0.1f}};
    // Some worked cases: the thirsty ant with water remembered at (110, 5) steps left to 119 past
    // food on its right. With a seed two tiles left and honeydew four tiles right, the ant steps
    // right to 121. A memory at (120, 1) straight above cannot be neared from the floor row, so
    // the step falls to a one-draw wander. In the sealed pocket at (60, 3) there is no move, so
    // nothing is drawn.
    const Case cases[] = {
        {.name = "row 8 only turns to Wander",
            .ant = {120, 8},
            .foods = {{120, 8}},
            .expected = AntState::Wander,
            .expected_tile = {120, 8}},
        {.name = "food beside the ant: Feed, no move, no draw",
            .foods = {{121, 5}},
            .expected = AntState::Feed},
        {.name = "food on the ant's tile: Feed", .foods = {{120, 5}}, .expected = AntState::Feed},
        {.name = "an empty item is no food",
            .heading = {1, 0},
            .foods = {{121, 5, FoodKind::Seed, 0}},
            .rng = Draws::KeepHeading,
            .expected_tile = {121, 5},
            .draws = 1},
        {.name = "a thirsty ant passes food by for remembered water",
            .foods = {{121, 5}},
            .water_memory = TileXY{110, 5},
            .seeking_water = true,
            .expected_tile = {119, 5}},
        {.name = "a thirsty ant without water memory wanders",
            .heading = {1, 0},
            .foods = {{121, 5}},
            .food_memory = TileXY{100, 5},
            .seeking_water = true,
            .rng = Draws::KeepHeading,
            .expected_tile = {121, 5},
            .draws = 1},
        {.name = "food four tiles away pulls the ant", .foods = {{124, 5}}, .expected_tile = {121, 5}},
        {.name = "food five tiles away is out of sight",
            .heading = {-1, 0},
            .foods = {{125, 5}},
            .rng = Draws::KeepHeading,
            .expected_tile = {119, 5},
            .draws = 1},
        {.name = "the preferred kind beats a nearer item",
            .foods = {{118, 5, FoodKind::Seed}, {124, 5, FoodKind::Honeydew}},
            .expected_tile = {121, 5}},
        {.name = "waiting larvae make insects preferred",
            .foods = {{124, 5, FoodKind::Honeydew}, {116, 5, FoodKind::Insect}},
            .unfed_larvae = true,
            .expected_tile = {119, 5}},
        {.name = "equal preference: the nearer item",
            .foods = {{123, 5}, {118, 5}},
            .expected_tile = {119, 5}},
        {.name = "equal preference and distance: the smaller id",
            .foods = {{123, 5, FoodKind::Seed, 10, 7}, {117, 5, FoodKind::Seed, 10, 3}},
            .expected_tile = {119, 5}},
        {.name = "the remembered food tile when nothing is in sight",
            .food_memory = TileXY{130, 5},
            .expected_tile = {121, 5}},
        {.name = "visible food outranks the memory",
            .foods = {{117, 5}},
            .food_memory = TileXY{130, 5},
            .expected_tile = {119, 5}},
        {.name = "a target no move brings closer falls through to wandering",
            .heading = {1, 0},
            .food_memory = TileXY{120, 1},
            .rng = Draws::KeepHeading,
            .expected_tile = {121, 5},
            .draws = 1},
        {.name = "no move at all: no draw",
            .ant = {60, 3},
            .food_memory = TileXY{130, 5},
            .expected_tile = {60, 3}},
        {.name = "a trail of exactly 0.05 is followed",
            .trail = trail_right,
            .rng = Draws::FollowTrail,
            .expected_tile = {121, 5},
            .draws = 1},
        {.name = "a trail just under 0.05 is not",
            .heading = {-1, 0},
            .trail = {{120, 5, 0.0499f}, {121, 5, 0.3f}, {119, 5, 0.1f}},
            .rng = Draws::KeepHeading,
            .expected_tile = {119, 5},
            .draws = 1},
        {.name = "a bold ant leaves the trail along its heading",
            .heading = {-1, 0},
            .boldness = 1.0f,
            .trail = trail_right,
            .rng = Draws::LeaveAlongHeading,
            .expected_tile = {119, 5},
            .draws = 2},
        {.name = "the trail is never followed straight back",
            .heading = {1, 0},
            .trail = {{120, 5, 0.5f}, {119, 5, 0.9f}, {121, 5, 0.1f}},
            .rng = Draws::FollowTrail,
            .expected_tile = {121, 5},
            .draws = 1},
        {.name = "at a dead end the way back is taken",
            .ant = {75, 3},
            .heading = {1, 0},
            .trail = {{75, 3, 0.5f}},
            .rng = Draws::FollowTrail,
            .expected_tile = {74, 3},
            .draws = 1},
        {.name = "waterlogged trail 0.4 loses to a dry tile without trail",
            .trail = {{120, 5, 0.5f}, {119, 5, 0.4f}},
            .waterlogged = {{119, 5}},
            .rng = Draws::FollowTrail,
            .expected_tile = {121, 5},
            .draws = 1},
        {.name = "waterlogged trail 0.6 beats a dry tile without trail",
            .trail = {{120, 5, 0.5f}, {119, 5, 0.6f}},
            .waterlogged = {{119, 5}},
            .rng = Draws::FollowTrail,
            .expected_tile = {119, 5},
            .draws = 1},
        {.name = "another colony's trail draws the ant",
            .trail = {{120, 5, 0.5f}, {119, 5, 0.2f}, {121, 5, 0.1f}},
            .auxiliary = {{121, 5, 0.2f}},
            .rng = Draws::FollowTrail,
            .expected_tile = {121, 5},
            .draws = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = surface();
        // The SurfaceSearch state given here is the starting state, and it is also the default
        // expected result for cases that only move.
        const std::size_t a = s.add_ant(c.ant, AntState::SurfaceSearch, 0, c.boldness, c.heading);
        const Foods foods = foods_of(c.foods);
        Pheromones p = Pheromones::for_new_colony();
        for (const Mark& m : c.trail) p.trail.values[flat_index(m.x, m.y)] = m.value;
        // The auxiliary layer is left absent unless the case has marks for it, so the other cases
        // also cover a colony without one.
        if (!c.auxiliary.empty()) {
            p.auxiliary = std::vector<float>(kTileCount, 0.0f);
            for (const Mark& m : c.auxiliary) (*p.auxiliary)[flat_index(m.x, m.y)] = m.value;
        }
        std::vector<std::uint8_t> wet(kTileCount, 0);
        for (const TileXY t : c.waterlogged) wet[flat_index(t.x, t.y)] = 1;
        // The untouched start is kept so that `after_draws` can compute where the generator should
        // end.
        const core::SimRng start = rng_for(c.rng);
        core::SimRng rng = start;

        const AntState next = behavior::step_surface_search(s.grid, s.ants, foods, p, c.food_memory,
            c.water_memory, c.seeking_water, c.unfed_larvae, a, rng, wet);
        EXPECT_EQ(next, c.expected);
        EXPECT_EQ(s.tile_of(a), c.expected_tile);
        // The generator must equal the start advanced by exactly `draws` draws. One extra or
        // missing draw fails the case even when the tile is right.
        EXPECT_EQ(rng, after_draws(start, c.draws));
        // The heading is checked only after a move, and it must equal the step taken. For example,
        // (120, 5) to (119, 5) gives {-1, 0}.
        if (s.tile_of(a) != c.ant) {
            const Heading step{static_cast<std::int8_t>(c.expected_tile.x - c.ant.x),
                static_cast<std::int8_t>(c.expected_tile.y - c.ant.y)};
            EXPECT_EQ(s.ants.heading[a], step);
        }
    }
}

// Both steps see the same ant, table and seed, one walking the table and one using the index. Ants
// start on row 5 at columns 104 through 136, with the draw taken modulo 33 added to 104.
TEST(ForageSurfaceSearch, TheTileIndexStepsAsTheTableWalk) {
    // Searchers among crowded items, seen from all around: the step toward the item in
    // sight (nearest, then smallest id, then first in the table) must not change.
    core::SimRng rng = core::SimRng::from_seed(8);
    const Pheromones p = Pheromones::for_new_colony();
    StepScene s = surface();
    // This guards against the comparison passing only on rounds that end in Feed at once.
    int searched = 0;  // rounds with nothing beside the ant, where the item in sight decides
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // Row 5 lies on the floor, where a searcher has moves.
        const TileXY ant{static_cast<std::uint16_t>(104 + rng.draw_u64() % 33), 5};
        // The ants are reset so that each round has a single ant at index `a`.
        s.ants = Ants{};
        const std::size_t a = s.add_ant(ant, AntState::SurfaceSearch, 0, 0.5f, {1, 0});
        // The copy is taken before either step, so both steps begin from the same ant.
        Ants walked_ants = s.ants;
        const Foods foods = crowded_foods(rng, ant.x, ant.y);
        const FoodTileIndex index = tile_index_of(foods);
        const bool unfed = round % 2 == 0;
        core::SimRng walk_rng = core::SimRng::from_seed(static_cast<std::uint64_t>(round));
        core::SimRng indexed_rng = walk_rng;
        const AntState walked = behavior::step_surface_search(
            s.grid, walked_ants, foods, p, std::nullopt, std::nullopt, false, unfed, a, walk_rng, {});
        const AntState stepped = behavior::step_surface_search(
            s.grid, s.ants, foods, p, std::nullopt, std::nullopt, false, unfed, a, indexed_rng, {}, &index);
        EXPECT_EQ(stepped, walked);
        // Whole ant tables are compared, so any field one path writes and the other does not fails
        // the round.
        EXPECT_TRUE(s.ants == walked_ants);
        EXPECT_EQ(indexed_rng, walk_rng);
        searched += stepped == AntState::Feed ? 0 : 1;
    }
    EXPECT_GT(searched, 60);
}

TEST(ForageSurfaceSearch, LeavingTheTrailAtRandomTakesAThirdDraw) {
    // A leave draw at or below 0.5 lets the boldness-1 ant leave, and a turn draw below 0.08 makes
    // the wander turn, which takes a third draw to pick the move.
    const core::SimRng start = rng_where([](core::SimRng& r) {
        const float leave = low_unit(r.draw_u64());
        const double turn = full_unit(r.draw_u64());
        return leave <= 0.5f && turn < 0.08;
    });
    // A copy replays the first two draws so the third can be read ahead of the step.
    core::SimRng probe = start;
    (void)probe.draw_u64();
    (void)probe.draw_u64();
    const std::uint64_t pick = probe.draw_u64();
    // With the ant on the floor row only these two moves exist, and the test expects the third
    // draw taken modulo 2 to pick from them in this order.
    const TileXY moves[] = {{119, 5}, {121, 5}};

    StepScene s = surface();
    const std::size_t a = s.add_ant({120, 5}, AntState::SurfaceSearch, 0, 1.0f, {1, 0});
    Pheromones p = Pheromones::for_new_colony();
    // The trail lies only on the ant's own tile, so nothing nearby pulls it along a trail.
    p.trail.values[flat_index(120, 5)] = 1.0f;
    core::SimRng rng = start;
    const AntState next = behavior::step_surface_search(
        s.grid, s.ants, Foods{}, p, std::nullopt, std::nullopt, false, false, a, rng, {});
    EXPECT_EQ(next, AntState::SurfaceSearch);
    EXPECT_EQ(s.tile_of(a), moves[pick % 2]);
    EXPECT_EQ(rng, after_draws(start, 3));
}

// The climb ranks moves by the smallest row, then the distance to the exit column, then move
// order. At exit column 50 both fork moves are one column off, and up-right wins. In the bend,
// left stays on row 50, so up-right on row 49 wins despite exit column 40.
TEST(ForageClimb, SmallestRowThenNearestTheExitColumnThenMoveOrder) {
    // From (50, 50) the only moves are the two upper diagonals.
    StepScene fork;
    fork.at(50, 50, Tile::Tunnel).at(49, 49, Tile::Tunnel).at(51, 49, Tile::Tunnel);
    // From (50, 50): left (49, 50) or up-right (51, 49).
    StepScene bend;
    bend.at(50, 50, Tile::Tunnel).at(49, 50, Tile::Tunnel).at(51, 49, Tile::Tunnel);
    struct Case {
        const char* name;
        const StepScene* scene;
        std::uint16_t column;
        TileXY expected;
    };
    const Case cases[] = {
        {"toward an exit on the left", &fork, 40, {49, 49}},
        {"toward an exit on the right", &fork, 60, {51, 49}},
        {"equally near: the earlier move (up-right)", &fork, 50, {51, 49}},
        {"a higher row wins over a nearer column", &bend, 40, {51, 49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = *c.scene;
        const std::size_t a = s.add_ant({50, 50});
        behavior::step_forager_climb(s.grid, s.ants, c.column, a);
        EXPECT_EQ(s.tile_of(a), c.expected);
    }
    // In the sealed pocket there is no move, so the ant stays where it is.
    StepScene sealed = surface();
    const std::size_t a = sealed.add_ant({60, 3});
    behavior::step_forager_climb(sealed.grid, sealed.ants, 0, a);
    EXPECT_EQ(sealed.tile_of(a), (TileXY{60, 3}));
}

// A tunnel on row 50 from column 200 to 230; home at its left end.
StepScene home_corridor() {
    StepScene s;
    s.paint(200, 50, 230, 50, Tile::Tunnel);
    return s;
}

// Each call adds 1.0 to the start tile, capped at 8, so 0.25 becomes 1.25 and 7.5 becomes 8.0. At
// 204 the ant is four out, so it unloads without moving. At 205 it steps to 204 and is not yet
// home.
TEST(ForageReturnHome, MarksTheTrailWhileCarryingAndArrivesWithinFourTiles) {
    struct Case {
        const char* name;
        std::uint16_t x;
        AntState state;
        float trail_before;
        AntState expected;
        std::uint16_t expected_x;
        float trail_after;
    };
    const Case cases[] = {
        {"a carrier far out marks its tile and steps homeward", 210, AntState::ReturnHomeWithFood, 0.25f,
            AntState::ReturnHomeWithFood, 209, 1.25f},
        {"the mark is capped at 8", 210, AntState::ReturnHomeWithFood, 7.5f, AntState::ReturnHomeWithFood,
            209, 8.0f},
        {"a carrier four tiles out unloads and still marks", 204, AntState::ReturnHomeWithFood, 0.0f,
            AntState::Unload, 204, 1.0f},
        {"five tiles out is not home yet", 205, AntState::ReturnHomeWithFood, 0.0f,
            AntState::ReturnHomeWithFood, 204, 1.0f},
        {"an empty-handed ant at home turns to search, unmarked", 203, AntState::ReturnHome, 0.0f,
            AntState::SurfaceSearch, 203, 0.0f},
        {"an empty-handed ant far out keeps coming home", 215, AntState::ReturnHome, 0.0f,
            AntState::ReturnHome, 214, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = home_corridor();
        const std::size_t a = s.add_ant({c.x, 50}, c.state);
        PheromoneField trail = Pheromones::for_new_colony().trail;
        trail.values[flat_index(c.x, 50)] = c.trail_before;
        EXPECT_EQ(behavior::step_return_home(s.grid, s.ants, trail, 200, 50, a), c.expected);
        EXPECT_EQ(s.tile_of(a), (TileXY{c.expected_x, 50}));
        // Only the start tile is checked, so a mark there by an ant that then moved shows the
        // marking came before the step.
        EXPECT_EQ(trail.values[flat_index(c.x, 50)], c.trail_after);
    }
}

// On tiles just past the grid's right or bottom edge the carrier neither moves nor changes state,
// and the whole trail field must stay equal to a fresh one.
TEST(ForageReturnHome, NoMarkOffTheGrid) {
    struct Case {
        const char* name;
        TileXY tile;
    };
    const Case cases[] = {
        {"past the right edge (would mark the next row)", {WORLD_W, 10}},
        {"below the bottom edge (would write past the end)", {10, WORLD_H}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = home_corridor();
        const std::size_t a = s.add_ant(c.tile, AntState::ReturnHomeWithFood);
        PheromoneField trail = Pheromones::for_new_colony().trail;
        EXPECT_EQ(
            behavior::step_return_home(s.grid, s.ants, trail, 200, 50, a), AntState::ReturnHomeWithFood);
        EXPECT_TRUE(trail == Pheromones::for_new_colony().trail);
        EXPECT_EQ(s.tile_of(a), c.tile);
    }
}

TEST(ForageSoldierPursue, ClosesInWithoutTurningBack) {
    // A tunnel on row 80 from column 300 to 310, and a sealed pocket.
    StepScene base;
    base.paint(300, 80, 310, 80, Tile::Tunnel).at(320, 90, Tile::Tunnel);
    struct Case {
        const char* name;
        TileXY ant;
        Heading heading;
        TileXY target;
        TileXY expected;
    };
    // A heading of {-1, 0} makes the right step straight back, so with the target on the right the
    // ant still steps left. At the dead end at 310 the only move is back to 309. With the target
    // straight above, left and right are equally near, and the left step is taken.
    const Case cases[] = {
        {"the move closest to the target", {305, 80}, {0, 0}, {300, 80}, {304, 80}},
        {"not straight back while another move exists", {305, 80}, {-1, 0}, {310, 80}, {304, 80}},
        {"at a dead end the way back", {310, 80}, {1, 0}, {320, 80}, {309, 80}},
        {"equal distance: the earlier move", {305, 80}, {0, 0}, {305, 60}, {304, 80}},
        {"no move: stays", {320, 90}, {0, 0}, {300, 80}, {320, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = base;
        const std::size_t a = s.add_ant(c.ant, AntState::Wander, 0, 0.0f, c.heading);
        behavior::step_soldier_pursue(s.grid, s.ants, a, c.target.x, c.target.y);
        EXPECT_EQ(s.tile_of(a), c.expected);
    }
}

// There is one ant, so indexes 3 and 1 are both out of range. Both steps must exit with code 101
// and this message rather than read past the columns.
TEST(ForageStepsDeathTest, AntIndexOutsideAColumnIsFatal) {
    StepScene s = surface();
    s.add_ant({120, 5});
    core::SimRng rng = core::SimRng::from_seed(1);
    const Pheromones p = Pheromones::for_new_colony();
    EXPECT_EXIT((void)behavior::step_surface_search(
                    s.grid, s.ants, Foods{}, p, std::nullopt, std::nullopt, false, false, 3, rng, {}),
        ::testing::ExitedWithCode(101), "ant index outside a column");
    PheromoneField trail = p.trail;
    EXPECT_EXIT((void)behavior::step_return_home(s.grid, s.ants, trail, 0, 0, 1),
        ::testing::ExitedWithCode(101), "ant index outside a column");
}

}  // namespace
}  // namespace zorvane::sim
