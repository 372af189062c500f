/*
 * Tests the ant phase through the AntScene fixture: begin runs the pre-pass that fades and hands
 * over memories and builds the per-tick lookups in work, body runs one ant's body step and returns
 * whether that ant goes on to behave, and phase runs the whole phase. Each test builds a small
 * scene and sets ant fields directly through the index add_ant returns. It then runs one of these
 * steps and checks fields, records and the generator exactly. Expected floats are written as the
 * same sums the code computes, so exact equality holds. rng_where gives a generator whose next
 * draws meet a predicate, and after_draws advances a copy by a count, so tests can fix outcomes
 * and count draws.
 */
#include "sim/world/tick/ants.hpp"

#include "sim/testing/ant_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace zorvane::sim {
namespace {

using ant_phase_test::after_draws;
using ant_phase_test::AntScene;
using ant_phase_test::rng_where;

// A tunnel at row 40 from x 40 to 80: every tile clings to the Stone above and below.
AntScene tunnel_scene() {
    AntScene s;
    // Only row 40 becomes tunnel, so an ant placed at x 41 to 79 has tunnel on both sides along
    // the row, while x 40 and x 80 are dead ends.
    s.paint(40, 40, 80, 40, Tile::Tunnel);
    return s;
}

// ---- Pre-pass: memories ----------------------------------------------------------

struct MemoryAnt {
    std::uint16_t x = 0;
    // A crop of 0 gives no food memory even when the ant holds one; any positive amount lets it
    // give.
    std::uint8_t crop = 0;
    // The food tile the ant remembers; nullopt means it has no tile, though it may still hold
    // ticks.
    std::optional<TileXY> memory;
    std::uint32_t ticks = 0;  // before this tick's fading
};

// One hand-over scenario. memory_after and ticks_after are indexed like ants, whose order is the
// index add_ant assigns.
struct HandOverCase {
    const char* name;
    std::vector<MemoryAnt> ants;
    std::vector<std::optional<TileXY>> memory_after;
    std::vector<std::uint32_t> ticks_after;
    // (giver, receiver, ticks) of each record, in order.
    std::vector<std::array<std::uint32_t, 3>> records;
};

// Each case runs one pre-pass. Ticks fade by one first, and the faded value is what moves: a giver
// at 401 hands over 400, and a receiver that gets nothing fades from 101 to 100. A receiver takes
// a memory only when the offered ticks are strictly greater than its own after fading.
TEST(AntPrePass, FoodMemoryPassesFromFedAntsToNeighbours) {
    const TileXY food{10, 5};
    const TileXY other{20, 5};
    // In the two-giver case, ant 1 first takes 300 from ant 0, then 500 from ant 2 replaces it
    // since 500 > 300; both hand-overs are recorded. In the one-block case ant 1 receives but ant
    // 2 does not, so a memory received in this pass is not given on in the same pass.
    const HandOverCase cases[] = {
        {"a fed ant hands its memory to the next tile and reports it",
            {{50, 3, food, 401}, {51, 0, std::nullopt, 101}}, {food, food}, {400, 400}, {{0, 1, 400}}},
        {"an empty crop gives nothing", {{50, 0, food, 401}, {51, 0, std::nullopt, 101}},
            {food, std::nullopt}, {400, 100}, {}},
        {"a receiver holding more ticks keeps its own memory", {{50, 3, food, 401}, {51, 0, other, 501}},
            {food, other}, {400, 500}, {}},
        {"equal ticks do not replace", {{50, 3, food, 401}, {51, 0, other, 401}}, {food, other}, {400, 400},
            {}},
        {"of two givers the one with more ticks wins, each hand-over reported",
            {{49, 1, food, 301}, {50, 0, std::nullopt, 0}, {51, 1, other, 501}}, {food, other, other},
            {300, 500, 500}, {{0, 1, 300}, {2, 1, 500}}},
        {"a memory moves one block per tick",
            {{50, 1, food, 401}, {51, 1, std::nullopt, 0}, {52, 0, std::nullopt, 0}},
            {food, food, std::nullopt}, {400, 400, 0}, {{0, 1, 400}}},
        {"ticks without a tile pass on silently", {{50, 1, std::nullopt, 401}, {51, 0, std::nullopt, 0}},
            {std::nullopt, std::nullopt}, {400, 400}, {}},
        {"two tiles apart is out of reach", {{50, 3, food, 401}, {52, 0, std::nullopt, 0}},
            {food, std::nullopt}, {400, 0}, {}},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        for (const MemoryAnt& a : c.ants) {
            // All ants stand on row 40 of the tunnel and only their x differs, so neighbours in a
            // case are one column apart.
            const std::size_t i = s.add_ant({a.x, 40}, Role::Forager, AntState::Wander, a.crop);
            s.w.ants.food_memory[i] = a.memory;
            s.w.ants.food_memory_ticks[i] = a.ticks;
        }
        // A stale record must be gone after begin, since the size check below counts only this
        // tick's hand-overs.
        s.w.food_hint_transfers.push_back({});  // last tick's record is dropped
        s.begin();
        for (std::size_t i = 0; i < c.ants.size(); ++i) {
            EXPECT_EQ(s.w.ants.food_memory[i], c.memory_after[i]) << "ant " << i;
            EXPECT_EQ(s.w.ants.food_memory_ticks[i], c.ticks_after[i]) << "ant " << i;
        }
        // ASSERT rather than EXPECT, so the loop below never indexes past the records.
        ASSERT_EQ(s.w.food_hint_transfers.size(), c.records.size());
        for (std::size_t r = 0; r < c.records.size(); ++r) {
            const FoodHintTransfer& t = s.w.food_hint_transfers[r];
            // Records name ants by id, not index, so each expected index is mapped through the id
            // table.
            EXPECT_EQ(t.giver, s.w.ants.id[c.records[r][0]]);
            EXPECT_EQ(t.receiver, s.w.ants.id[c.records[r][1]]);
            EXPECT_EQ(t.ticks, c.records[r][2]);
            // The tile reported is the giver's own remembered tile, taken from the case input.
            EXPECT_EQ(t.tile, c.ants[c.records[r][0]].memory.value());
        }
    }
}

// The giver's 50 ticks fade to 49 and go to the first ant added on tile (51, 40). The second ant
// on that tile gets neither tile nor ticks, and only one record is written.
TEST(AntPrePass, OnlyTheFirstAntOfATileReceives) {
    AntScene s = tunnel_scene();
    const std::size_t giver = s.add_ant({50, 40}, Role::Forager, AntState::Wander, 2);
    const std::size_t first = s.add_ant({51, 40});
    const std::size_t second = s.add_ant({51, 40});
    s.w.ants.food_memory[giver] = TileXY{9, 9};
    s.w.ants.food_memory_ticks[giver] = 50;
    s.begin();
    EXPECT_EQ(s.w.ants.food_memory_ticks[first], 49u);
    EXPECT_EQ(s.w.ants.food_memory_ticks[second], 0u);
    EXPECT_EQ(s.w.ants.food_memory[second], std::nullopt);
    EXPECT_EQ(s.w.food_hint_transfers.size(), 1u);
}

TEST(AntPrePass, AntsOffTheGridStillHandOver) {
    AntScene s = tunnel_scene();
    // The giver and receivers stand at x 600 and 601, beyond the painted tunnel; the hand-over
    // still works by tile there.
    const std::size_t giver = s.add_ant({600, 40}, Role::Forager, AntState::Wander, 2);
    const std::size_t first = s.add_ant({601, 41});
    const std::size_t second = s.add_ant({601, 41});
    // This ant is far from the giver and gets nothing; it is here to check the tile lookup for an
    // occupied tile.
    const std::size_t on_grid = s.add_ant({553, 40});
    s.w.ants.food_memory[giver] = TileXY{9, 9};
    s.w.ants.food_memory_ticks[giver] = 50;
    s.begin();
    EXPECT_EQ(s.w.ants.food_memory_ticks[first], 49u);
    EXPECT_EQ(s.w.ants.food_memory_ticks[second], 0u);
    EXPECT_EQ(s.w.ants.food_memory_ticks[on_grid], 0u);
    // first_ant_on gives the lowest ant index on a tile: ant 1 at (601, 41) although ant 2 shares
    // it, ant 3 at (553, 40), and nullopt for the empty (552, 40).
    EXPECT_EQ(world::first_ant_on(s.work, 601, 41), std::optional<std::uint32_t>{1});
    EXPECT_EQ(world::first_ant_on(s.work, 553, 40), std::optional<std::uint32_t>{3});
    EXPECT_EQ(world::first_ant_on(s.work, 552, 40), std::nullopt);
}

// Water memory follows other rules than food. The giver's crop does not matter, the receiver must
// have hydration below 0.7, and no food hint record is written. The giver's 300 ticks arrive as
// 299.
TEST(AntPrePass, WaterMemoryGoesOnlyToThirstyNeighbours) {
    struct Case {
        const char* name;
        float receiver_hydration;
        std::uint8_t giver_crop;
        bool received;
    };
    const Case cases[] = {
        {"thirsty, from an ant with an empty crop", 0.69f, 0, true},
        {"at 0.7 the neighbour is not thirsty", 0.7f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        const std::size_t giver = s.add_ant({50, 40}, Role::Forager, AntState::Wander, c.giver_crop);
        const std::size_t receiver = s.add_ant({51, 40});
        s.w.ants.water_memory[giver] = TileXY{3, 4};
        s.w.ants.water_memory_ticks[giver] = 300;
        s.w.ants.hydration[receiver] = c.receiver_hydration;
        s.begin();
        EXPECT_EQ(s.w.ants.water_memory[receiver].has_value(), c.received);
        EXPECT_EQ(s.w.ants.water_memory_ticks[receiver], c.received ? 299u : 0u);
        EXPECT_TRUE(s.w.food_hint_transfers.empty());
    }
}

// Water is looked for only inside the playable width. With width 60 the tile above, at x 60, lies
// outside, so the left tile at x 59 is taken. With width 59 the ant itself, at x 60, is outside
// and records nothing.
TEST(AntPrePass, AntsBesideWaterRememberTheWaterTile) {
    struct Case {
        const char* name;
        std::uint16_t playable_width;
        std::optional<TileXY> remembered;
    };
    // Water above and to the left of (60, 40): the tile above is looked at first.
    const Case cases[] = {
        {"the tile above comes before the one on the left", 554, TileXY{60, 39}},
        {"water outside the playable area is not seen", 60, TileXY{59, 40}},
        {"an ant outside the playable area sees nothing", 59, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        // at sets one tile and returns the scene, so the two water tiles are chained.
        s.at(60, 39, Tile::Water).at(59, 40, Tile::Water);
        s.w.playable_width = c.playable_width;
        const std::size_t a = s.add_ant({60, 40});
        s.begin();
        EXPECT_EQ(s.w.ants.water_memory[a], c.remembered);
        // A water tile seen in this pass is held for 600 ticks.
        EXPECT_EQ(s.w.ants.water_memory_ticks[a], c.remembered ? 600u : 0u);
    }
}

// Food ticks of 1 fade to 0 in the pre-pass, and the tile is dropped with them.
TEST(AntPrePass, MemoriesFadeAndPositionsAreNoted) {
    AntScene s = tunnel_scene();
    const std::size_t a = s.add_ant({50, 40});
    s.w.ants.food_memory[a] = TileXY{1, 1};
    s.w.ants.food_memory_ticks[a] = 1;
    s.w.ants.water_memory[a] = TileXY{2, 2};
    s.w.ants.water_memory_ticks[a] = 0;  // already zero: the tile is dropped too
    // The position is moved to tile 52 after add_ant, so the check below shows previous_position
    // copies the current position, not the tile the ant was added on.
    s.w.ants.position[a] = {tile_centre(52), tile_centre(40)};
    s.begin();
    EXPECT_EQ(s.w.ants.food_memory[a], std::nullopt);
    EXPECT_EQ(s.w.ants.water_memory[a], std::nullopt);
    EXPECT_EQ(s.w.ants.previous_position[a], s.w.ants.position[a]);
}

// Only ants infected for more than 600 ticks count as contagious: 601 is listed, 600 is not. Unfed
// larvae are noted only for brood in the Larva stage. carried_marks has one entry per brood item,
// set where some ant's carried index names it.
TEST(AntPrePass, LookupsForTheWholeTick) {
    AntScene s = tunnel_scene();
    const std::size_t sick = s.add_ant({50, 40});
    const std::size_t mild = s.add_ant({55, 40});
    const std::size_t carrier = s.add_ant({60, 40});
    s.w.ants.infected[sick] = 1;
    s.w.ants.infection_ticks[sick] = 601;
    s.w.ants.infected[mild] = 1;
    s.w.ants.infection_ticks[mild] = 600;
    s.w.brood.add_egg_with_lineage_for_colony(60, 40, false, false, 0, 0.5f, s.w.colony_id);
    s.w.brood.add_egg_with_lineage_for_colony(61, 40, false, false, 0, 0.5f, s.w.colony_id);
    // The second item becomes a larva; the first stays an egg and does not make unfed_larvae true.
    s.w.brood.stage[1] = BroodStage::Larva;
    // carried_brood holds a brood index, here the larva at index 1.
    s.w.ants.carried_brood[carrier] = 1;
    s.begin();
    EXPECT_EQ(s.work.contagious, (std::vector<TileXY>{{50, 40}}));
    EXPECT_TRUE(s.work.unfed_larvae);
    EXPECT_EQ(s.work.carried_marks, (std::vector<std::uint8_t>{0, 1}));

    s.w.brood.fed[1] = 1;
    s.w.ants.carried_brood[carrier] = 7;  // beyond the table: marks nothing
    s.begin();
    EXPECT_FALSE(s.work.unfed_larvae);
    EXPECT_EQ(s.work.carried_marks, (std::vector<std::uint8_t>{0, 0}));
}

// ---- Body: age, energy and rest -------------------------------------------------

TEST(AntBody, EnergyAndRest) {
    struct Case {
        const char* name;
        std::uint16_t row;  // 40 is sheltered, 6 is on the surface
        float energy;
        float health;
        // Rest ticks before the step; rest_after is the count after it.
        std::uint32_t rest;
        std::uint32_t rest_after;
        float energy_after;
        // What body returns: true when the ant goes on to its behaviour this tick.
        bool behaves;
    };
    // An exhausted ant in the open (energy below 0.1) starts 25 rest ticks with no gain that step.
    // Each later rest step adds 0.04 energy, capped at 1, and counts down by one; the step that
    // reaches 0 lets the ant behave. A sheltered unwell ant starts and takes its first rest step
    // at once, so 24 remain. A working ant spends 0.0015 energy, or 0.00075 when sheltered.
    const Case cases[] = {
        {"an exhausted ant in the open starts a rest and keeps its energy", 6, 0.05f, 1.0f, 0, 25, 0.05f,
            false},
        {"a resting ant gains energy", 6, 0.05f, 1.0f, 25, 24, 0.05f + 0.04f, false},
        {"the last resting tick lets it act again", 6, 0.5f, 1.0f, 1, 0, 0.5f + 0.04f, true},
        {"rest gain stops at 1", 6, 0.99f, 1.0f, 3, 2, 1.0f, false},
        {"a sheltered unwell ant rests at once", 40, 0.5f, 0.5f, 0, 24, 0.5f + 0.04f, false},
        {"an unwell ant in the open does not rest", 6, 0.5f, 0.5f, 0, 0, 0.5f - 0.0015f, true},
        {"a sheltered ant uses half the energy", 40, 0.5f, 1.0f, 0, 0, 0.5f - 0.00075f, true},
        {"at exactly 0.1 the ant still works", 6, 0.1f, 1.0f, 0, 0, 0.1f - 0.0015f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        // Rows 0 to 6 over x 40 to 80 become air, so row 6 is open surface while row 40 stays a
        // sheltered tunnel.
        s.paint(40, 0, 80, 6, Tile::Air);
        const std::size_t a = s.add_ant({50, c.row});
        s.w.ants.energy[a] = c.energy;
        s.w.ants.health[a] = c.health;
        s.w.ants.rest_ticks[a] = c.rest;
        EXPECT_EQ(s.body(a), c.behaves);
        EXPECT_EQ(s.w.ants.rest_ticks[a], c.rest_after);
        // The expected energies are the same float sums the step computes, so exact equality
        // holds.
        EXPECT_EQ(s.w.ants.energy[a], c.energy_after);
    }
}

// Over two full phases, the first only starts the rest and leaves energy at 0.05. The second adds
// 0.04 and counts the rest down to 24.
TEST(AntBody, ExhaustedAntRestsOverTwoTicks) {
    AntScene s = tunnel_scene();
    s.paint(40, 0, 80, 6, Tile::Air);
    const std::size_t a = s.add_ant({50, 6}, Role::Forager);
    s.w.ants.energy[a] = 0.05f;
    s.phase();
    EXPECT_EQ(s.w.ants.rest_ticks[a], 25u);
    EXPECT_EQ(s.w.ants.energy[a], 0.05f);
    const Vec2f at = s.w.ants.position[a];
    s.phase();
    EXPECT_EQ(s.w.ants.rest_ticks[a], 24u);
    EXPECT_EQ(s.w.ants.energy[a], 0.05f + 0.04f);
    EXPECT_EQ(s.w.ants.position[a], at);  // no behaviour while resting
}

// Age rises by one only on a unit boundary, 7 to 8. The grooming timer counts down from 5 to 4
// each body step unless the ant is Allogrooming.
TEST(AntBody, AgeingAndGroomingTimer) {
    struct Case {
        const char* name;
        bool unit_boundary;
        AntState state;
        std::uint32_t age_after;
        std::uint32_t groom_after;
    };
    const Case cases[] = {
        {"a unit boundary ages the ant", true, AntState::Wander, 8, 4},
        {"between units the age stays", false, AntState::Wander, 7, 4},
        {"grooming keeps its timer", false, AntState::Allogrooming, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = c.unit_boundary;
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, c.state);
        s.w.ants.age[a] = 7;
        s.w.ants.groom_ticks[a] = 5;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.age[a], c.age_after);
        EXPECT_EQ(s.w.ants.groom_ticks[a], c.groom_after);
    }
}

// ---- Body: flooded tiles -------------------------------------------------------------

TEST(AntBody, FloodedAntStepsTowardDryGround) {
    // The ant at the dead end x 40 looks along row 40 for dry ground up to 24 steps away. Flooded
    // to 63, x 64 is dry and 24 steps off, so the ant steps to 41. Flooded to 64, the dry x 65 is
    // 25 steps off and is not found.
    struct Case {
        const char* name;
        std::uint16_t flooded_to;  // the tunnel is flooded from x 40 to here
        float health;
        bool unit_boundary;
        std::optional<std::uint16_t> stepped_to;
        // On a unit boundary a flooded ant that finds no escape loses 0.0002 health; the first two
        // cases run between units and keep 1.0.
        float health_after;
    };
    // The ant stands at x 40, the dead end of the tunnel.
    const Case cases[] = {
        {"dry ground one step away", 40, 1.0f, false, 41, 1.0f},
        {"dry ground 24 steps away is still found", 63, 1.0f, false, 41, 1.0f},
        {"dry ground 25 steps away is out of reach", 64, 1.0f, true, std::nullopt, 1.0f - 0.0002f},
        {"without health the ant does not look", 40, 0.0001f, true, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = c.unit_boundary;
        s.flood(40, 40, c.flooded_to, 40);
        const std::size_t a = s.add_ant({40, 40}, Role::Builder, AntState::Dig);
        // The dig target, the grooming partner and the rest are set so an escape can be seen
        // clearing them. An ant that stays keeps Dig and only counts its rest down.
        s.w.ants.dig_target[a] = TileXY{40, 41};
        s.w.ants.groom_partner[a] = AntId{0, 1};
        s.w.ants.rest_ticks[a] = 10;
        // Health 0.0001 loses 0.0002 on the boundary and is held at 0. An ant left with none does
        // not search, although dry ground is one step away.
        s.w.ants.health[a] = c.health;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.health[a], c.health_after);
        if (c.stepped_to) {
            EXPECT_EQ(s.tile_of(a), (TileXY{*c.stepped_to, 40}));
            EXPECT_EQ(s.w.ants.state[a], AntState::Wander);
            EXPECT_EQ(s.w.ants.dig_target[a], std::nullopt);
            EXPECT_EQ(s.w.ants.groom_partner[a], std::nullopt);
            EXPECT_EQ(s.w.ants.rest_ticks[a], 0u);
        } else {
            EXPECT_EQ(s.tile_of(a), (TileXY{40, 40}));
            EXPECT_EQ(s.w.ants.state[a], AntState::Dig);
            // Staying put, the ant still counts its rest down from 10 to 9.
            EXPECT_EQ(s.w.ants.rest_ticks[a], 9u);
        }
    }
}

TEST(AntBody, EscapeSearchStaysInsideThePlayableArea) {
    // A flooded tunnel at row 41 (x 36 to 60) with dry ends at x 35 and 61, and a
    // side shaft up at x 56 whose foot is flooded. From x 50 the shaft top is 8
    // steps away, the dry tunnel on the left 15: unless the shaft lies outside
    // the playable width.
    struct Case {
        const char* name;
        std::uint16_t playable_width;
        std::uint16_t first_step_x;
    };
    const Case cases[] = {
        {"the dry shaft is nearest", 554, 51},
        {"a shaft beyond the playable width is never entered", 56, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s;
        // paint returns the scene, so the row-41 tunnel and the shaft at x 56 from row 35 to 40
        // are chained.
        s.paint(30, 41, 80, 41, Tile::Tunnel).paint(56, 35, 56, 40, Tile::Tunnel);
        s.flood(36, 41, 60, 41);
        // Flooding the shaft's foot at (56, 40) puts the nearest dry shaft tile at (56, 39): 6
        // steps along the row and 2 up.
        s.flood(56, 40, 56, 40);
        s.w.playable_width = c.playable_width;
        const std::size_t a = s.add_ant({50, 41});
        (void)s.body(a);
        // With width 56 the shaft column x 56 lies outside, so the ant heads left toward x 35 and
        // its first step is to 49.
        EXPECT_EQ(s.tile_of(a), (TileXY{c.first_step_x, 41}));
    }
}

// ---- Body: infection and its draws -------------------------------------------------

struct DrawCase {
    const char* name;
    float pressure;  // microbial pressure at the ant's tile
    float immune;
    bool contagious_nearby;  // a long-infected ant one tile away
    bool already_infected;
    bool unit_boundary;
    // How many generator draws body is expected to take.
    int draws;
};

// A pressure of 0.5 draws nothing in these cases, while 0.7 does. A reserve of 1.5 drops to
// 1.4996, which still gives p 0 and no draw; a reserve of 1.0 drops to 0.9996 and draws. Contact
// adds its own draw whatever p is. An infected ant takes no draw, and nothing is drawn between
// units.
TEST(AntBody, InfectionDrawsAreTakenExactlyWhenStated) {
    const DrawCase cases[] = {
        {"no pressure, no contact: no draw", 0.5f, 0.5f, false, false, true, 0},
        // The pressure itself wears the reserve down by 0.0004 first.
        {"pressure with a reserve that stays full has p 0: no draw", 0.7f, 1.5f, false, false, true, 0},
        {"pressure with a reserve of 1.0 draws", 0.7f, 1.0f, false, false, true, 1},
        {"pressure with a weak reserve draws once", 0.7f, 0.5f, false, false, true, 1},
        {"contact draws even with p 0", 0.5f, 1.0f, true, false, true, 1},
        {"pressure and contact draw twice", 0.7f, 0.5f, true, false, true, 2},
        {"an infected ant does not draw", 0.7f, 0.5f, true, true, true, 0},
        {"between units nothing is drawn", 0.7f, 0.5f, true, false, false, 0},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        // Draws that never infect, so the contact draw follows the pressure draw.
        s.w.rng = rng_where([](core::SimRng& r) {
            const float a = r.unit_f32();
            const float b = r.unit_f32();
            return a > 0.01f && b > 0.01f;
        });
        s.ctx.unit_boundary = c.unit_boundary;
        const std::size_t a = s.add_ant({50, 40});
        s.w.ants.rest_ticks[a] = 5;  // resting: no behaviour draws
        s.w.ants.immune_reserve[a] = c.immune;
        s.w.ants.infected[a] = c.already_infected ? 1 : 0;
        s.w.ants.infection_ticks[a] = c.already_infected ? 3 : 0;
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 40, c.pressure);
        if (c.contagious_nearby) {
            // The neighbour's 700 ticks are past 600, so it counts as contagious.
            const std::size_t sick = s.add_ant({51, 40});
            s.w.ants.infected[sick] = 1;
            s.w.ants.infection_ticks[sick] = 700;
        }
        // The generator is copied before the step. after_draws advances the copy by the expected
        // count, so any extra or missing draw fails the comparison.
        const core::SimRng before = s.w.rng;
        (void)s.body(a);
        EXPECT_EQ(s.w.rng, after_draws(before, c.draws));
        EXPECT_EQ(s.w.ants.infected[a] != 0, c.already_infected);
    }
}

// The generator is picked so its first unit draw is below 0.0004. With the reserve at 0, that draw
// infects, whether it is taken for pressure or for contact on the same tile.
TEST(AntBody, CatchingAnInfection) {
    struct Case {
        const char* name;
        float pressure;
        bool contact;
    };
    const Case cases[] = {
        {"from the ground's pressure", 0.7f, false},
        {"from a contagious nestmate on the same tile", 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        s.w.rng = rng_where([](core::SimRng& r) { return r.unit_f32() < 0.0004f; });
        s.ctx.unit_boundary = true;
        const std::size_t a = s.add_ant({50, 40});
        s.w.ants.rest_ticks[a] = 5;
        s.w.ants.immune_reserve[a] = 0.0f;
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 40, c.pressure);
        if (c.contact) {
            const std::size_t sick = s.add_ant({50, 40});
            s.w.ants.infected[sick] = 1;
            s.w.ants.infection_ticks[sick] = 601;
        }
        // The colony total starts at 4 to show that the step adds one rather than setting the
        // total.
        s.w.infections_caught = 4;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.infected[a], 1);
        EXPECT_EQ(s.w.ants.infection_ticks[a], 1u);
        EXPECT_EQ(s.w.ants.infections_caught[a], 1u);
        EXPECT_EQ(s.w.infections_caught, 5u);
        EXPECT_EQ(s.work.infected.back(), a);  // the grooming search sees it at once
    }
}

TEST(AntBody, InfectionRunsItsCourse) {
    struct Case {
        const char* name;
        std::uint32_t ticks;
        float immune;
        std::uint32_t ticks_after;
        float health_after;
        bool cured;
    };
    const Case cases[] = {
        {"up to 600 units an infection costs no health", 599, 0.3f, 600, 1.0f, false},
        {"from 601 it costs health", 600, 0.3f, 601, 1.0f - 0.00012f, false},
        {"at 1,500 it ends and the reserve is topped up", 1'499, 0.3f, 0, 1.0f - 0.00012f, true},
        {"a reserve above 0.6 is kept", 1'499, 0.8f, 0, 1.0f - 0.00012f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        s.paint(40, 0, 80, 6, Tile::Air);
        const std::size_t a = s.add_ant({50, 6});  // in the open: no rest, no recovery
        s.w.ants.infected[a] = 1;
        s.w.ants.infection_ticks[a] = c.ticks;
        s.w.ants.immune_reserve[a] = c.immune;
        // Pressure enough to infect a healthy ant: an ant cured in this unit
        // meets it at once and takes the pressure draw, then the contact draw of
        // its own tile (it was contagious at the pre-pass); a sick ant draws nothing.
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 6, 0.7f);
        const core::SimRng before = s.w.rng;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.infection_ticks[a], c.ticks_after);
        EXPECT_EQ(s.w.ants.health[a], c.health_after);
        EXPECT_EQ(s.w.ants.infected[a] == 0, c.cured);
        EXPECT_EQ(s.w.ants.infections_survived[a], c.cured ? 1u : 0u);
        EXPECT_EQ(s.w.infections_cured, c.cured ? 1u : 0u);
        if (c.cured) {
            EXPECT_EQ(s.w.ants.immune_reserve[a], std::max(c.immune - 0.0004f, 0.6f));
        }
        core::SimRng expected = before;
        if (c.cured) {
            (void)expected.draw_u64();
            (void)expected.draw_u64();
        }
        EXPECT_EQ(s.w.rng, expected);
    }
}

// ---- Body: bioburden, reserve and health --------------------------------------------

TEST(AntBody, BioburdenEventsAndDamage) {
    // Each unit the burden rises by pressure times 0.00012 plus organic load times 0.00004.
    // Hygiene work takes off 0.00035, and the burden is held at 0 or above. Crossing above 0.6
    // writes event 0, and falling back to 0.6 or below writes event 2.
    struct Case {
        const char* name;
        float burden;
        AntState state;
        float pressure;
        float organic;
        std::optional<std::uint8_t> event;
        float burden_after;
    };
    // Worked: 0.5999 + 0.000072 + 0.00004 = 0.600012, which is above 0.6. 0.6002 − 0.00035 =
    // 0.59985, back at or under it. 0.0001 − 0.00035 is held at 0.
    const Case cases[] = {
        {"rising past 0.6 is an exposure", 0.5999f, AntState::Wander, 0.6f, 1.0f, 0,
            ((0.6f * 0.00012f + 1.0f * 0.00004f) + 0.5999f) - 0.0f},
        {"hygiene work cleans it back to 0.6: recovered", 0.6002f, AntState::Hygiene, 0.0f, 0.0f, 2,
            ((0.0f * 0.00012f + 0.0f * 0.00004f) + 0.6002f) - 0.00035f},
        {"staying below 0.6 says nothing", 0.3f, AntState::Wander, 0.6f, 1.0f, std::nullopt,
            ((0.6f * 0.00012f + 1.0f * 0.00004f) + 0.3f) - 0.0f},
        {"the burden never goes below 0", 0.0001f, AntState::Hygiene, 0.0f, 0.0f, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        s.paint(40, 0, 80, 6, Tile::Air);
        const std::size_t a = s.add_ant({50, 6}, Role::Nurse, c.state);
        s.w.ants.bioburden[a] = c.burden;
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 6, c.pressure);
        s.set_layer(s.w.site.fields.organic_load, 50, 6, c.organic);
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.bioburden[a], c.burden_after);
        if (c.event) {
            // The event is stamped 1'000 in this scene, and the cursor moves to 1 after one write.
            EXPECT_EQ(s.w.ants.recent_events[a][0], (RecentAntEvent{*c.event, 1'000}));
            EXPECT_EQ(s.w.ants.recent_event_cursor[a], 1);
        } else {
            EXPECT_EQ(s.w.ants.recent_event_cursor[a], 0);
        }
    }
}

TEST(AntBody, HighBurdenDrainsTheReserveBeforeHealth) {
    struct Case {
        const char* name;
        float immune;
        float immune_after;
        float health_after;
    };
    // Burden 1.0 stays 1.0; the damage is 0.4 x 0.000025.
    const float d = (1.0f - 0.6f) * 0.000025f;
    // d is 0.00001. A reserve of 0.000004 is used up, and the remaining 0.000006 comes off health.
    const Case cases[] = {
        {"a full reserve takes it all", 0.5f, 0.5f - d, 1.0f},
        {"an empty reserve passes it to health", 0.0f, 0.0f, 1.0f - (d - 0.0f)},
        {"a thin reserve takes what it can", 0.000004f, 0.0f, 1.0f - (d - 0.000004f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        s.paint(40, 0, 80, 6, Tile::Air);
        const std::size_t a = s.add_ant({50, 6});
        s.w.ants.bioburden[a] = 1.0f;
        s.w.ants.immune_reserve[a] = c.immune;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.immune_reserve[a], c.immune_after);
        EXPECT_EQ(s.w.ants.health[a], c.health_after);
    }
}

TEST(AntBody, ReserveEventsRecoveryAndCold) {
    // A fed ant resting in the nest recovers; a weak reserve crossing 0.25 is
    // reported either way.
    {
        SCOPED_TRACE("pressure pushes the reserve below 0.25: impaired");
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        // A first draw above 0.01 keeps the pressure draw from infecting, so only the reserve
        // changes.
        s.w.rng = rng_where([](core::SimRng& r) { return r.unit_f32() > 0.01f; });
        const std::size_t a = s.add_ant({50, 40});
        s.w.ants.rest_ticks[a] = 5;
        s.w.ants.immune_reserve[a] = 0.2502f;
        s.set_layer(s.w.site.fields.microbial_pressure, 50, 40, 0.7f);
        (void)s.body(a);
        // 0.2502 − 0.0004 = 0.2498, under 0.25, which writes event 1.
        EXPECT_EQ(s.w.ants.immune_reserve[a], 0.2502f - 0.0004f);
        EXPECT_EQ(s.w.ants.recent_events[a][0].kind, 1);
    }
    {
        SCOPED_TRACE("rest in fresh air lifts it back: recovered, health grows");
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::Wander, 1);
        s.w.ants.immune_reserve[a] = 0.24998f;  // unwell: the sheltered ant rests at once
        s.w.ants.health[a] = 0.9f;
        EXPECT_FALSE(s.body(a));
        // 0.24998 + 0.00005 = 0.25003 brings the reserve back to 0.25 or over, which writes event
        // 2, and rest adds 0.002 health.
        EXPECT_EQ(s.w.ants.immune_reserve[a], 0.24998f + 0.00005f);
        EXPECT_EQ(s.w.ants.health[a], 0.9f + 0.002f);
        EXPECT_EQ(s.w.ants.recent_events[a][0].kind, 2);
    }
    {
        SCOPED_TRACE("stale air: health but not the reserve");
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::Wander, 1);
        s.w.ants.rest_ticks[a] = 5;
        s.w.ants.immune_reserve[a] = 0.5f;
        s.w.ants.health[a] = 0.9f;
        // Oxygen of 0.41 still lets health grow by 0.002 but keeps the reserve from rising.
        s.set_layer(s.w.site.fields.oxygen, 50, 40, 0.41f);
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.immune_reserve[a], 0.5f);
        EXPECT_EQ(s.w.ants.health[a], 0.9f + 0.002f);
    }
    {
        SCOPED_TRACE("an empty crop does not recover");
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        const std::size_t a = s.add_ant({50, 40}, Role::Nurse, AntState::Wander, 0);
        s.w.ants.rest_ticks[a] = 5;
        s.w.ants.health[a] = 0.9f;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.health[a], 0.9f);
    }
    for (const float air : {-30.0f, 20.0f}) {
        SCOPED_TRACE(air < 0.0f ? "bitter cold costs health" : "mild air costs nothing");
        AntScene s = tunnel_scene();
        s.ctx.unit_boundary = true;
        // Surface air of −30 costs 0.000008 health a unit for an ant at row 40; air of 20 costs
        // nothing.
        s.w.site.surface_temperature_override = air;
        const std::size_t a = s.add_ant({50, 40});
        s.w.ants.rest_ticks[a] = 5;
        (void)s.body(a);
        EXPECT_EQ(s.w.ants.health[a], air < 0.0f ? 1.0f - 0.000008f : 1.0f);
    }
}

TEST(AntBody, HeaterMatsWarmTheColdTest) {
    AntScene s = tunnel_scene();
    s.ctx.unit_boundary = true;
    s.w.site.surface_temperature_override = -30.0f;     // about -12 at row 40
    s.w.placed_items.push_back(PlacedItem{1, 50, 40});  // a feeder: no warmth
    // Three mats on one tile each count.
    for (int k = 0; k < 3; ++k) s.w.placed_items.push_back(PlacedItem{kUpgradeHeaterMat, 52, 41});
    const std::size_t a = s.add_ant({50, 40});
    s.w.ants.rest_ticks[a] = 5;
    (void)s.body(a);
    // Only heater mats are gathered into work.heaters: three of the four placed items.
    EXPECT_EQ(s.work.heaters.size(), 3u);
    EXPECT_EQ(s.w.ants.health[a], 1.0f);  // three mats: +9
}

// ---- The phase as a whole ------------------------------------------------------------

TEST(AntPhase, EachAntSeesTheAntsBeforeIt) {
    // Two nurses beside one egg: the first picks it up, the second finds it carried.
    AntScene s = tunnel_scene();
    s.w.brood.add_egg_with_lineage_for_colony(50, 40, false, false, 0, 0.5f, s.w.colony_id);
    // Ants act in index order. The first nurse, on the egg's tile, takes brood index 0 and marks
    // it carried before the second one runs.
    const std::size_t first = s.add_ant({50, 40}, Role::Nurse, AntState::FindBrood);
    const std::size_t second = s.add_ant({51, 40}, Role::Nurse, AntState::FindBrood);
    s.phase();
    EXPECT_EQ(s.w.ants.carried_brood[first], std::optional<std::uint64_t>{0});
    EXPECT_EQ(s.w.ants.state[first], AntState::CarryBrood);
    EXPECT_EQ(s.w.ants.carried_brood[second], std::nullopt);
    // The second nurse finds no uncarried brood and goes back to Wander.
    EXPECT_EQ(s.w.ants.state[second], AntState::Wander);
}

// Tile 600 lies beyond the climate layers. On a unit boundary body reads them, and the process
// exits with code 101 and that message.
TEST(AntPhaseDeathTest, AntOutsideTheClimateLayersIsFatal) {
    AntScene s = tunnel_scene();
    s.ctx.unit_boundary = true;
    const std::size_t a = s.add_ant({50, 40});
    s.w.ants.position[a] = {tile_centre(600), tile_centre(40)};
    EXPECT_EXIT((void)s.body(a), ::testing::ExitedWithCode(101), "tile index outside a climate layer");
}

}  // namespace
}  // namespace zorvane::sim
