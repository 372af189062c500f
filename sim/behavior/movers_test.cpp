#include "sim/behavior/movers.hpp"

#include "sim/testing/grid_painter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zorvane::sim {
namespace {

using behavior::MoveList;

using Scene = testing::StoneGrid;

using testing::flat_surface;

// Only the columns the movers touch; everything else stays empty.
std::size_t add_ant(Ants& ants, TileCoord tile, float boldness = 0.0f, Heading heading = {}) {
    ants.position.push_back({tile_centre(tile.x), tile_centre(tile.y)});
    ants.heading.push_back(heading);
    ants.boldness.push_back(boldness);
    return ants.position.size() - 1;
}

TileCoord tile_of(const Ants& ants, std::size_t i) {
    return {position_to_tile(ants.position[i].x), position_to_tile(ants.position[i].y)};
}

core::SimRng after_draws(core::SimRng rng, int n) {
    for (int i = 0; i < n; ++i) (void)rng.draw_u64();
    return rng;
}

// A start in a tunnel with the target somewhere; the answer is the first step.
struct BfsCase {
    const char* name;
    Scene scene;
    TileCoord start;
    std::uint16_t tx;
    std::uint16_t ty;
    std::optional<TileCoord> step;
};

// A corridor that runs `length` tiles right from (117, 50) and then drops 10
// rows. The target (277, 250) is farther below than sideways along the whole
// corridor, so only the drop comes closer: its first tile is the search's
// entry length + 1.
Scene hooked_corridor(std::size_t length) {
    Scene s;
    s.paint(117, 50, 117 + length, 50, Tile::Tunnel).paint(117 + length, 51, 117 + length, 60, Tile::Tunnel);
    return s;
}

TEST(BehaviorSearch, BfsStepTowardCases) {
    Scene corridor;
    corridor.paint(10, 100, 400, 100, Tile::Tunnel);
    Scene pocket;
    pocket.paint(100, 100, 110, 100, Tile::Tunnel);
    // Two branches from (100, 100): a dead end to the right, and a long loop to
    // the left that is the only way to the target. Within 320 examined tiles
    // the dead end is the closest the search gets.
    Scene branches;
    branches.paint(50, 100, 200, 100, Tile::Tunnel)
        .paint(50, 101, 50, 290, Tile::Tunnel)
        .paint(50, 290, 450, 290, Tile::Tunnel)
        .paint(450, 100, 450, 290, Tile::Tunnel);
    branches.at(49, 100, Tile::Stone);

    const BfsCase cases[] = {
        {"target is the start", corridor, {50, 100}, 50, 100, std::nullopt},
        {"straight ahead", corridor, {50, 100}, 55, 100, TileCoord{51, 100}},
        {"behind", corridor, {50, 100}, 20, 100, TileCoord{49, 100}},
        {"unreachable: toward the closest tile", pocket, {105, 100}, 300, 100, TileCoord{106, 100}},
        {"unreachable and nothing closer", pocket, {110, 100}, 300, 100, std::nullopt},
        {"cap keeps the search near the start", branches, {100, 100}, 449, 150, TileCoord{101, 100}},
        {"closer tile is the 320th examined", hooked_corridor(319), {117, 50}, 277, 250, TileCoord{118, 50}},
        {"closer tile is the 321st examined", hooked_corridor(320), {117, 50}, 277, 250, std::nullopt},
        {"start in rock", corridor, {5, 5}, 50, 100, std::nullopt},
        {"start outside the grid", corridor, {600, 100}, 50, 100, std::nullopt},
    };
    for (const BfsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(behavior::bfs_step_toward(c.scene.grid, c.start.x, c.start.y, c.tx, c.ty), c.step);
    }
}

TEST(BehaviorSearch, BfsStepTowardBreaksTiesByMoveOrder) {
    // From the middle of a shaft, a target level with the start but off to the
    // side is equally close through the tiles below and above; down is
    // examined first.
    Scene s;
    s.paint(50, 20, 50, 40, Tile::Tunnel)
        .paint(51, 25, 60, 25, Tile::Tunnel)
        .paint(51, 35, 60, 35, Tile::Tunnel);
    EXPECT_EQ(behavior::bfs_step_toward(s.grid, 50, 30, 70, 30), (TileCoord{50, 31}));
}

TEST(BehaviorMovers, GreedyStepMovesOneTileAndSetsTheHeading) {
    Scene s;
    s.paint(10, 100, 400, 100, Tile::Tunnel);
    Ants ants;
    const std::size_t i = add_ant(ants, {50, 100});
    EXPECT_TRUE(behavior::greedy_step_toward(s.grid, ants, i, 20, 100));
    EXPECT_EQ(ants.position[i], (Vec2f{49.5f * 8.0f, 100.5f * 8.0f}));
    EXPECT_EQ(ants.heading[i], (Heading{-1, 0}));

    // No progress possible: nothing is touched, not even an off-centre position.
    ants.position[i] = {403.0f, 805.0f};
    ants.heading[i] = {0, 1};
    EXPECT_FALSE(behavior::greedy_step_toward(s.grid, ants, i, 50, 100));
    EXPECT_EQ(ants.position[i], (Vec2f{403.0f, 805.0f}));
    EXPECT_EQ(ants.heading[i], (Heading{0, 1}));
}

TEST(BehaviorMovers, DescendFieldStepsTowardTheSources) {
    Scene s;
    s.paint(50, 20, 50, 40, Tile::Tunnel);
    DistField f;
    f.rebuild(s.grid, std::vector<TileCoord>{{50, 20}});
    Ants ants;
    const std::size_t i = add_ant(ants, {50, 30});
    EXPECT_TRUE(behavior::step_descend_field(s.grid, ants, f, i));
    EXPECT_EQ(tile_of(ants, i), (TileCoord{50, 29}));
    EXPECT_EQ(ants.heading[i], (Heading{0, -1}));
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(behavior::step_descend_field(s.grid, ants, f, i));
    EXPECT_EQ(tile_of(ants, i), (TileCoord{50, 20}));
    EXPECT_FALSE(behavior::step_descend_field(s.grid, ants, f, i));
    EXPECT_EQ(tile_of(ants, i), (TileCoord{50, 20}));
}

TEST(BehaviorWander, KeepingTheHeadingTakesOneDrawAndTheBestAlignedMove) {
    const Scene s = flat_surface();
    const MoveList moves = behavior::valid_surface_moves(s.grid, 100, 9);
    struct Case {
        const char* name;
        Heading heading;
        TileCoord expected;
    };
    const Case cases[] = {
        {"heading right", {1, 0}, {101, 9}},
        {"heading left", {-1, 0}, {99, 9}},
        {"no heading: first move", {0, 0}, {99, 9}},
        {"heading down: tie, first move", {0, 1}, {99, 9}},
        {"heading up-right", {1, -1}, {101, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ants ants;
        const std::size_t i = add_ant(ants, {100, 9}, 0.0f, c.heading);
        core::SimRng rng = core::SimRng::from_seed(5);
        behavior::wander_pick_with_turn_prob(ants, i, rng, moves, {100, 9}, 0.0f);
        EXPECT_EQ(rng, after_draws(core::SimRng::from_seed(5), 1));
        EXPECT_EQ(tile_of(ants, i), c.expected);
        EXPECT_EQ(ants.heading[i], (Heading{static_cast<std::int8_t>(c.expected.x == 101 ? 1 : -1), 0}));
    }
}

TEST(BehaviorWander, TurningTakesTwoDrawsAndPicksBySecondDraw) {
    Scene s;
    s.paint(10, 10, 12, 12, Tile::Chamber);
    const MoveList moves = behavior::valid_surface_moves(s.grid, 11, 11);
    ASSERT_EQ(moves.size(), 4u);
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        Ants ants;
        const std::size_t i = add_ant(ants, {11, 11}, 0.0f, {1, 0});
        core::SimRng rng = core::SimRng::from_seed(seed);
        core::SimRng mirror = rng;
        (void)mirror.draw_u64();
        const TileCoord expected = moves[mirror.draw_u64() % 4];
        // Any unit draw is at most 1.0, so p = 2 always turns.
        behavior::wander_pick_with_turn_prob(ants, i, rng, moves, {11, 11}, 2.0f);
        EXPECT_EQ(rng, mirror);
        EXPECT_EQ(tile_of(ants, i), expected);
    }
}

TEST(BehaviorWander, StepWanderDrawsNothingWithoutMoves) {
    Scene s;
    s.at(30, 30, Tile::Tunnel);
    Ants ants;
    const std::size_t walled_in = add_ant(ants, {30, 30});
    // A corrupt position saturates to a tile far outside the grid.
    add_ant(ants, {0, 0});
    ants.position[1] = {1.0e30f, std::numeric_limits<float>::infinity()};
    const std::size_t lost = 1;
    core::SimRng rng = core::SimRng::from_seed(3);
    behavior::step_wander(s.grid, ants, walled_in, rng);
    behavior::step_wander(s.grid, ants, lost, rng);
    EXPECT_EQ(rng, core::SimRng::from_seed(3));
    EXPECT_EQ(tile_of(ants, walled_in), (TileCoord{30, 30}));
    EXPECT_EQ(ants.position[lost], (Vec2f{1.0e30f, std::numeric_limits<float>::infinity()}));
}

TEST(BehaviorWander, BoldnessRaisesTheTurnChanceFromEightToTwelvePercent) {
    // Find a generator whose first unit draw lies between the two chances: a
    // timid ant keeps its heading (one draw), a bold one turns (two draws).
    std::uint64_t seed = 0;
    for (std::uint64_t candidate = 1; candidate < 10000; ++candidate) {
        core::SimRng probe = core::SimRng::from_seed(candidate);
        const double u = probe.unit_f64();
        if (u > 0.0801 && u < 0.1199) {
            seed = candidate;
            break;
        }
    }
    ASSERT_NE(seed, 0u);
    const Scene s = flat_surface();
    struct Case {
        const char* name;
        float boldness;
        int draws;
    };
    const Case cases[] = {{"timid keeps its heading", 0.0f, 1}, {"bold turns", 1.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ants ants;
        const std::size_t i = add_ant(ants, {100, 9}, c.boldness, {1, 0});
        core::SimRng rng = core::SimRng::from_seed(seed);
        behavior::step_wander(s.grid, ants, i, rng);
        EXPECT_EQ(rng, after_draws(core::SimRng::from_seed(seed), c.draws));
        const TileCoord t = tile_of(ants, i);
        EXPECT_TRUE(t == (TileCoord{99, 9}) || t == (TileCoord{101, 9}));
    }
}

TEST(BehaviorMoversDeathTest, AntIndexOutsideAColumnIsFatal) {
    const Scene s = flat_surface();
    Ants ants;
    add_ant(ants, {100, 9});
    core::SimRng rng = core::SimRng::from_seed(1);
    EXPECT_EXIT(behavior::greedy_step_toward(s.grid, ants, 1, 0, 0), ::testing::ExitedWithCode(101),
        "ant index outside a column");
    EXPECT_EXIT(behavior::step_descend_field(s.grid, ants, DistField{}, 7), ::testing::ExitedWithCode(101),
        "ant index outside a column");
    Ants no_boldness = ants;
    no_boldness.boldness.clear();
    EXPECT_EXIT(behavior::step_wander(s.grid, no_boldness, 0, rng), ::testing::ExitedWithCode(101),
        "ant index outside a column");
    Ants no_heading = ants;
    no_heading.heading.clear();
    EXPECT_EXIT(behavior::step_wander(s.grid, no_heading, 0, rng), ::testing::ExitedWithCode(101),
        "ant index outside a column");
    EXPECT_EXIT(behavior::wander_pick_with_turn_prob(ants, 0, rng, {}, {100, 9}, 0.5f),
        ::testing::ExitedWithCode(101), "wander pick given no moves");
}

}  // namespace
}  // namespace zorvane::sim
