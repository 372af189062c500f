/*
 * Tests the nest-work steps. Each test runs a table of cases on a fresh StepScene: it paints
 * tunnel tiles, adds ants, and builds brood, corpse or food tables with the small helpers here. It
 * then makes one step call and checks the returned state, the ant's tile and the table columns the
 * step touched. Random draws are checked by comparing the generator with `after_draws` of its
 * start. The last test expects a bad ant index or a short column to end the process with exit code
 * 101.
 */
#include "sim/behavior/nest.hpp"

#include "sim/testing/step_scene.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace zorvane::sim {
namespace {

using step_test::after_draws;
using step_test::full_unit;
using step_test::rng_where;
using step_test::StepScene;

// Every brood item and corpse built here, and every feeding colony, uses this id; ColonyId{2}
// stands for a rival in the feeding cases.
constexpr ColonyId kColony{1};

// Layer value of a soil temperature in degrees.
float layer_of(float celsius) { return (celsius - 14.0f) / 24.0f; }

// A tile and the value to write there into a temperature or alarm layer; the other tiles keep the
// layer's base value.
struct Mark {
    std::uint16_t x;
    std::uint16_t y;
    float value;
};

// The defaults make an unfed larva, so a bare {x, y} in a case list is a hungry larva.
struct BroodItem {
    std::uint16_t x;
    std::uint16_t y;
    BroodStage stage = BroodStage::Larva;
    bool fed = false;
};

// Each item is added as an egg, then its stage and fed flag are overwritten on the newest row.
// Table index therefore equals the item's place in `items`, and every item belongs to kColony.
Brood brood_of(const std::vector<BroodItem>& items) {
    Brood brood;
    for (const BroodItem& b : items) {
        brood.add_egg_with_lineage_for_colony(b.x, b.y, false, false, 0, 0.5f, kColony);
        brood.stage.back() = b.stage;
        brood.fed.back() = b.fed ? 1 : 0;
    }
    return brood;
}

// The cases pin the score's parts. Comfort is 26 degrees for an egg, 25 for a larva and 27 for a
// pupa, at one point per degree off: 24 degrees gives -2. Preferred depth is 3 rows below the nest
// row for an egg, on it for a larva and 3 above for a pupa, at 0.35 per row off: an egg on row 40
// gives 3 * 0.35 = -1.05. Column 114 is 4 tiles past ten and costs 8, so 2 per tile; alarm
// subtracts as it stands.
TEST(NestBroodScore, ExamplesForAnEggUnderANestAtRow40) {
    const TileXY nest{100, 40};
    struct Case {
        const char* name;
        BroodStage stage;
        TileXY tile;
        float celsius;
        float alarm;
        float expected;
    };
    const Case cases[] = {
        {"row 43, five tiles out, 26 degrees, no alarm", BroodStage::Egg, {105, 43}, 26.0f, 0.0f, 0.0f},
        {"the same tile at 24 degrees", BroodStage::Egg, {105, 43}, 24.0f, 0.0f, -2.0f},
        {"row 45 at 26 degrees", BroodStage::Egg, {105, 45}, 26.0f, 0.0f, -0.7f},
        {"fourteen tiles from the nest loses 8 more", BroodStage::Egg, {114, 43}, 26.0f, 0.0f, -8.0f},
        {"ten tiles from the nest costs nothing", BroodStage::Egg, {110, 43}, 26.0f, 0.0f, 0.0f},
        {"row 45 and fourteen tiles out", BroodStage::Egg, {114, 45}, 26.0f, 0.0f, -8.7f},
        {"alarm counts one for one", BroodStage::Egg, {105, 43}, 26.0f, 0.25f, -0.25f},
        {"a larva belongs on the nest row at 25 degrees", BroodStage::Larva, {105, 40}, 25.0f, 0.0f, 0.0f},
        {"a pupa belongs three rows up at 27 degrees", BroodStage::Pupa, {105, 37}, 27.0f, 0.0f, 0.0f},
        {"an egg on the nest row", BroodStage::Egg, {105, 40}, 26.0f, 0.0f, -1.05f},
    };
    // Each case gets a fresh layer of 0.0, which is 14 degrees, with only the tested tile set, and
    // a new colony's alarm field with only that tile's value set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> temperature(kTileCount, 0.0f);
        temperature[flat_index(c.tile.x, c.tile.y)] = layer_of(c.celsius);
        PheromoneField alarm = Pheromones::for_new_colony().alarm;
        alarm.values[flat_index(c.tile.x, c.tile.y)] = c.alarm;
        EXPECT_NEAR(behavior::brood_site_score(temperature, alarm, c.stage, c.tile, nest), c.expected, 1e-5f);
    }
}

// The layer ends one element short of the tile's flat index, so its 0.5 never reaches the tile.
// The tile reads as 14 degrees against the egg's 26, giving -12, while depth (row 43) and distance
// (5 columns) cost nothing.
TEST(NestBroodScore, ATileBeyondTheLayerCountsAsFourteenDegrees) {
    const TileXY tile{105, 43};
    const std::vector<float> temperature(flat_index(tile.x, tile.y), 0.5f);
    const PheromoneField alarm = Pheromones::for_new_colony().alarm;
    EXPECT_FLOAT_EQ(behavior::brood_site_score(temperature, alarm, BroodStage::Egg, tile, {100, 40}), -12.0f);
}

// A tunnel on row 43 from column 95 to 115 and a shaft in column 130 from
// row 36 to 46; the nest tile of every case is on row 40.
StepScene brood_scene() {
    StepScene s;
    // The row-43 tunnel gives left and right moves for the temperature cases; the column-130 shaft
    // gives up and down moves for the depth cases.
    s.paint(95, 43, 115, 43, Tile::Tunnel).paint(130, 36, 130, 46, Tile::Tunnel);
    return s;
}

// The carried item starts at (7, 7), far from the ant. When the ant steps, the item is found on
// the ant's new tile. When the ant is already on the best tile, the item stays at (7, 7), which
// shows that PlaceBrood leaves the item's tile alone.
TEST(NestCarryBrood, HeadsForTheBestTileOfTheWindow) {
    struct Case {
        const char* name;
        TileXY ant;
        TileXY nest;
        BroodStage stage;
        std::vector<Mark> warm;  // layer values; everything else is 14 degrees
        std::vector<Mark> alarm;
        AntState expected;
        TileXY expected_ant;
        TileXY expected_item;
    };
    // Every case sets the stage's comfort through this egg value. A larva case therefore scores
    // only on depth, because all its tiles sit at 14 degrees.
    const float egg_warm = layer_of(26.0f);
    const Case cases[] = {
        {"toward the warm tile; the item goes along", {103, 43}, {100, 40}, BroodStage::Egg,
            {{105, 43, egg_warm}}, {}, AntState::CarryBrood, {104, 43}, {104, 43}},
        {"already on the best tile: set down, the item's tile untouched", {103, 43}, {100, 40},
            BroodStage::Egg, {{103, 43, egg_warm}}, {}, AntState::PlaceBrood, {103, 43}, {7, 7}},
        {"equal scores: the first in scan order", {103, 43}, {100, 40}, BroodStage::Egg,
            {{101, 43, egg_warm}, {105, 43, egg_warm}}, {}, AntState::CarryBrood, {102, 43}, {102, 43}},
        {"alarm pushes brood away", {103, 43}, {100, 40}, BroodStage::Egg,
            {{101, 43, egg_warm}, {105, 43, egg_warm}}, {{101, 43, 0.5f}}, AntState::CarryBrood, {104, 43},
            {104, 43}},
        {"a larva is taken up toward the nest row", {130, 42}, {130, 40}, BroodStage::Larva, {}, {},
            AntState::CarryBrood, {130, 41}, {130, 41}},
        {"an egg is taken down below it", {130, 41}, {130, 40}, BroodStage::Egg, {}, {}, AntState::CarryBrood,
            {130, 42}, {130, 42}},
    };
    // Tiles outside `warm` stay at 0.0, which is 14 degrees, so in the first four cases only the
    // marked tiles can win the window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = brood_scene();
        const std::size_t a = s.add_ant(c.ant, AntState::CarryBrood);
        Brood brood = brood_of({{7, 7, c.stage}});
        // The ant holds brood index 0, the only item in the table.
        s.ants.carried_brood[a] = 0;
        std::vector<float> temperature(kTileCount, 0.0f);
        for (const Mark& m : c.warm) temperature[flat_index(m.x, m.y)] = m.value;
        PheromoneField alarm = Pheromones::for_new_colony().alarm;
        for (const Mark& m : c.alarm) alarm.values[flat_index(m.x, m.y)] = m.value;

        EXPECT_EQ(
            behavior::step_carry_brood(s.grid, s.ants, brood, temperature, c.nest.x, c.nest.y, alarm, a),
            c.expected);
        EXPECT_EQ(s.tile_of(a), c.expected_ant);
        EXPECT_EQ(brood.tile[0], c.expected_item);
        // Even on PlaceBrood the carry step keeps the index in hand; clearing it is left to
        // step_place_brood.
        EXPECT_EQ(s.ants.carried_brood[a], std::optional<std::uint64_t>{0});
    }
}

// (105, 43) at 26 degrees scores 0, and (101, 43) at 25 degrees scores -1. When (105, 43) is ruled
// out, the carrier turns left toward 101 and ends on 102 instead of 104.
TEST(NestCarryBrood, PassesOverTilesItCouldNotSetTheItemDownOn) {
    // An egg carried along the tunnel of row 43 toward the warm tile (105, 43); what lies there
    // decides whether the carrier still goes for it or for the next best, (101, 43).
    struct Case {
        const char* name;
        // With the carrier, four colony ants would stand there, which is kAntsPerTile.
        int nestmates_there;  // the colony's ants on (105, 43), the carrier aside
        // With the carried egg, eight items would lie there, which is kBroodPerTile.
        int brood_there;      // brood items on it, the carried one aside
        bool hollow;          // the tile has no foothold of its own
        TileXY expected_ant;
    };
    const Case cases[] = {
        {"three nestmates leave room", 3, 0, false, {104, 43}},
        {"four fill it: the carrier would be pushed off", 4, 0, false, {102, 43}},
        {"seven items leave room for the eighth", 0, 7, false, {104, 43}},
        {"eight fill it", 0, 8, false, {102, 43}},
        {"no ant can stand on a tile without a foothold", 0, 0, true, {102, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = brood_scene();
        // Painting the 3 x 3 block around (105, 43) as tunnel leaves the tile with no solid
        // neighbour to cling to, while (104, 43) on the way stays open.
        if (c.hollow) s.paint(104, 42, 106, 44, Tile::Tunnel);
        const std::size_t a = s.add_ant({103, 43}, AntState::CarryBrood);
        // These extra ants stand on the target tile and count against its room; the carrier is not
        // among them.
        for (int k = 0; k < c.nestmates_there; ++k) s.add_ant({105, 43});
        std::vector<BroodItem> items{{7, 7, BroodStage::Egg}};
        for (int k = 0; k < c.brood_there; ++k) items.push_back({105, 43, BroodStage::Egg});
        Brood brood = brood_of(items);
        s.ants.carried_brood[a] = 0;
        std::vector<float> temperature(kTileCount, 0.0f);
        temperature[flat_index(105, 43)] = layer_of(26.0f);
        temperature[flat_index(101, 43)] = layer_of(25.0f);
        const PheromoneField alarm = Pheromones::for_new_colony().alarm;
        EXPECT_EQ(behavior::step_carry_brood(s.grid, s.ants, brood, temperature, 100, 40, alarm, a),
            AntState::CarryBrood);
        EXPECT_EQ(s.tile_of(a), c.expected_ant);
    }
}

// The item lies on the carrier's own tile, so a carry that ends at once sets it down where it
// already is.
TEST(NestCarryBrood, ACarryEndsBeforeATileItsNestmatesFill) {
    // An egg carried along the tunnel of row 43 toward the warm tile (105, 43): the way leads
    // over (104, 43). Four nestmates there would push the carrier back off it each tick, so the
    // item is set down where the carrier stands; fewer let it through.
    struct Case {
        const char* name;
        int nestmates_on_the_way;
        AntState expected;
        TileXY expected_ant;
    };
    const Case cases[] = {
        {"three leave room to pass", 3, AntState::CarryBrood, {104, 43}},
        {"four fill the way: set down here", 4, AntState::PlaceBrood, {103, 43}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = brood_scene();
        const std::size_t a = s.add_ant({103, 43}, AntState::CarryBrood);
        // The blockers stand on the only next tile toward (105, 43), not on the goal itself.
        for (int k = 0; k < c.nestmates_on_the_way; ++k) s.add_ant({104, 43});
        Brood brood = brood_of({{103, 43, BroodStage::Egg}});
        s.ants.carried_brood[a] = 0;
        std::vector<float> temperature(kTileCount, 0.0f);
        temperature[flat_index(105, 43)] = layer_of(26.0f);
        const PheromoneField alarm = Pheromones::for_new_colony().alarm;
        EXPECT_EQ(
            behavior::step_carry_brood(s.grid, s.ants, brood, temperature, 100, 40, alarm, a), c.expected);
        EXPECT_EQ(s.tile_of(a), c.expected_ant);
    }
}

// The ground under a lived-in nest at (283, 40), rows 36 to 47 from column 272, where carriers of
// larvae went to and fro between (281, 41) and (282, 42) for up to most of a day: from one, the best
// tile of the window was (279, 40), reached only the long way round, the first step of which led
// to the other, whose window held (282, 40) but no longer (279, 40).
constexpr std::array<const char*, 12> kNestRows{
    "###########.a##a#######",
    "############a.aaa..####",
    "############.#####oo###",
    "######.###ooo#####oo###",
    "######.a##aaoa#########",
    "#######a#aaaa##########",
    "#######.##a############",
    "######..a##.###########",
    "#######.#.....#########",
    "#######.###.a#.########",
    "#######.##a.###########",
    "#######.##a############",
};

// Each character of kNestRows that is not '#' becomes a tunnel tile at column 272 plus its offset
// and row 36 plus its row index. The whole layer is the larva's comfort temperature, so depth and
// distance decide the best tile.
TEST(NestCarryBrood, ACarryEndsWhereNoStepBringsTheCarrierCloser) {
    StepScene s;
    for (std::size_t row = 0; row < kNestRows.size(); ++row) {
        for (std::size_t col = 0; kNestRows[row][col] != '\0'; ++col) {
            if (kNestRows[row][col] != '#') s.at(272 + col, 36 + row, Tile::Tunnel);
        }
    }
    const std::size_t a = s.add_ant({281, 41}, AntState::CarryBrood);
    Brood brood = brood_of({{281, 41, BroodStage::Larva}});
    s.ants.carried_brood[a] = 0;
    const std::vector<float> temperature(kTileCount, layer_of(25.0f));
    const PheromoneField alarm = Pheromones::for_new_colony().alarm;
    std::vector<TileXY> path{s.tile_of(a)};
    AntState state = AntState::CarryBrood;
    // The loop stops at the first state other than CarryBrood, so `path` holds the start plus one
    // tile per step. A size of at most 4 means the carry ended within three steps rather than
    // running the full 50.
    for (int tick = 0; tick < 50 && state == AntState::CarryBrood; ++tick) {
        state = behavior::step_carry_brood(s.grid, s.ants, brood, temperature, 283, 40, alarm, a);
        path.push_back(s.tile_of(a));
    }
    EXPECT_EQ(state, AntState::PlaceBrood);
    EXPECT_LE(path.size(), 4u);
    // Set down where the carrier stands: a tile it can stand on, in reach of the nurses.
    EXPECT_TRUE(behavior::is_clinging(s.grid, path.back().x, path.back().y));
}

// Carried{1} points one past the end of a one-item table. Both cases must clear the hand and leave
// the ant in place without reading temperature, which is passed as an empty span.
TEST(NestCarryBrood, NothingOrAStaleItemSendsTheAntBackToFindBrood) {
    using Carried = std::optional<std::uint64_t>;
    for (const Carried carried : {Carried{}, Carried{1}}) {
        SCOPED_TRACE(carried ? "stale index" : "nothing carried");
        StepScene s = brood_scene();
        const std::size_t a = s.add_ant({103, 43}, AntState::CarryBrood);
        s.ants.carried_brood[a] = carried;
        Brood brood = brood_of({{103, 43, BroodStage::Egg}});
        const PheromoneField alarm = Pheromones::for_new_colony().alarm;
        EXPECT_EQ(
            behavior::step_carry_brood(s.grid, s.ants, brood, {}, 100, 40, alarm, a), AntState::FindBrood);
        EXPECT_EQ(s.ants.carried_brood[a], std::nullopt);
        EXPECT_EQ(s.tile_of(a), (TileXY{103, 43}));
    }
}

// The cases show that a tile below 0.25 counts as dry and 0.25 does not. A neighbour must be
// strictly wetter than the own tile to win, the left neighbour wins a tie, and air is never chosen
// however wet.
TEST(NestPlaceBrood, SetsDownOnTheDampestDugTileAtHand) {
    // A tunnel on row 60 from column 200 to 210, with an open-air pocket above (205, 60).
    struct Case {
        const char* name;
        float own;
        float left;
        float right;
        float air_above;
        TileXY expected;
    };
    const Case cases[] = {
        {"a dry tile gives way to a damper tunnel", 0.1f, 0.0f, 0.3f, 0.0f, {206, 60}},
        {"the wetter of two neighbours", 0.1f, 0.3f, 0.5f, 0.0f, {206, 60}},
        {"equally damp neighbours: left first", 0.1f, 0.5f, 0.5f, 0.0f, {204, 60}},
        {"open air does not count", 0.1f, 0.0f, 0.0f, 0.9f, {205, 60}},
        {"a neighbour must be strictly wetter", 0.2f, 0.2f, 0.2f, 0.0f, {205, 60}},
        {"a tile at 0.25 is damp enough", 0.25f, 0.9f, 0.9f, 0.0f, {205, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s;
        // (205, 59) is made open air, so it is a neighbour with moisture but not a dug tile.
        s.paint(200, 60, 210, 60, Tile::Tunnel).at(205, 59, Tile::Air);
        s.wet(205, 60, c.own).wet(204, 60, c.left).wet(206, 60, c.right).wet(205, 59, c.air_above);
        const std::size_t a = s.add_ant({205, 60}, AntState::PlaceBrood);
        Brood brood = brood_of({{1, 1}, {2, 2}});
        // The carried item is index 1, so item 0 must stay at (1, 1): only the held row moves.
        s.ants.carried_brood[a] = 1;
        // Every case, moved or not, returns FeedLarva and empties the hand.
        EXPECT_EQ(behavior::step_place_brood(s.grid, s.ants, brood, a), AntState::FeedLarva);
        EXPECT_EQ(s.tile_of(a), c.expected);
        EXPECT_EQ(brood.tile[1], c.expected);
        EXPECT_EQ(brood.tile[0], (TileXY{1, 1}));
        EXPECT_EQ(s.ants.carried_brood[a], std::nullopt);
    }
}

// Even with a wetter neighbour at (206, 60) the ant does not move. With nothing valid in hand
// there is nothing to place, so only the hand is cleared.
TEST(NestPlaceBrood, NothingOrAStaleItemOnlyClearsTheHand) {
    using Carried = std::optional<std::uint64_t>;
    for (const Carried carried : {Carried{}, Carried{1}}) {
        SCOPED_TRACE(carried ? "stale index" : "nothing carried");
        StepScene s;
        s.paint(200, 60, 210, 60, Tile::Tunnel).wet(206, 60, 0.9f);
        const std::size_t a = s.add_ant({205, 60}, AntState::PlaceBrood);
        s.ants.carried_brood[a] = carried;
        Brood brood = brood_of({{1, 1}});
        EXPECT_EQ(behavior::step_place_brood(s.grid, s.ants, brood, a), AntState::FeedLarva);
        EXPECT_EQ(s.ants.carried_brood[a], std::nullopt);
        EXPECT_EQ(s.tile_of(a), (TileXY{205, 60}));
        EXPECT_EQ(brood.tile[0], (TileXY{1, 1}));
    }
}

// One unit of crop feeds one larva. In the second case the crop of 1 goes to (311, 70), item 1,
// ahead of item 0 at (309, 70), so the neighbourhood scan reaches the right tile first. The third
// case shows the ant's own tile comes before any neighbour. In the tie case, (307, 70) and (313,
// 70) are both three tiles off, and the first item wins, so the ant steps to 309.
TEST(NestFeedLarva, OneCropUnitPerLarvaElseTowardTheNearestHungryOne) {
    // A tunnel on row 70 from column 300 to 320; the ant stands at (310, 70).
    struct Case {
        const char* name;
        std::uint8_t crop;
        std::vector<BroodItem> brood;
        AntState expected;
        TileXY expected_ant;
        std::uint8_t expected_crop;
        std::vector<std::uint8_t> expected_fed;
    };
    const Case cases[] = {
        {"feeds the larva beside it", 2, {{311, 70}}, AntState::FeedLarva, {310, 70}, 1, {1}},
        {"neighbourhood order before table order", 1, {{309, 70}, {311, 70}}, AntState::FeedLarva, {310, 70},
            0, {0, 1}},
        {"its own tile first", 1, {{311, 70}, {310, 70}}, AntState::FeedLarva, {310, 70}, 0, {0, 1}},
        {"eggs and fed larvae are passed over", 2,
            {{311, 70, BroodStage::Egg}, {309, 70, BroodStage::Larva, true}, {314, 70}}, AntState::FeedLarva,
            {311, 70}, 2, {0, 1, 0}},
        {"an empty crop walks onto the hungry larva's tile", 0, {{311, 70}}, AntState::FeedLarva, {311, 70},
            0, {0}},
        {"nearest ties go to the first item", 0, {{307, 70}, {313, 70}}, AntState::FeedLarva, {309, 70}, 0,
            {0, 0}},
        {"no hungry larva anywhere: back to Wander whatever the crop", 5,
            {{311, 70, BroodStage::Larva, true}, {312, 70, BroodStage::Egg}}, AntState::Wander, {310, 70}, 5,
            {1, 0}},
        {"no brood at all: FindBrood", 3, {}, AntState::FindBrood, {310, 70}, 3, {}},
    };
    // Each case paints the same row-70 tunnel and puts the ant at (310, 70) with the case's crop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s;
        s.paint(300, 70, 320, 70, Tile::Tunnel);
        const std::size_t a = s.add_ant({310, 70}, AntState::FeedLarva, c.crop);
        Brood brood = brood_of(c.brood);
        EXPECT_EQ(behavior::step_feed_larva(s.grid, s.ants, brood, a), c.expected);
        EXPECT_EQ(s.tile_of(a), c.expected_ant);
        EXPECT_EQ(s.ants.crop[a], c.expected_crop);
        // `fed` is compared whole, so no other larva may be marked fed by accident.
        EXPECT_EQ(brood.fed, c.expected_fed);
    }
}

// The cases put the dump line between rows 23 and 24: at row 23 the load is dumped and the heap
// grows by one, and at row 24 the ant climbs. With a field that reaches nothing, the ant takes the
// highest move, but never the reverse of its heading while another move exists. A dead end leaves
// reversing as the only move, and a sealed pocket leaves none.
TEST(NestCarrySpoil, ClimbsToTheSurfaceBandAndDumpsThere) {
    // A shaft in column 400 from row 10 to 40 with a side branch at (399, 30),
    // and a sealed pocket at (420, 50).
    StepScene s;
    s.paint(400, 10, 400, 40, Tile::Tunnel).at(399, 30, Tile::Tunnel).at(420, 50, Tile::Tunnel);
    // The field's only source is the top of the shaft, (400, 10), so following it means climbing
    // the shaft.
    DistField to_top;
    const TileCoord top[] = {{400, 10}};
    to_top.rebuild(s.grid, top);
    // A default DistField reaches nothing, which forces the step onto its fallback moves.
    const DistField unreached;
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        TileXY ant;
        Heading heading;
        const DistField* field;
        std::uint32_t heap;
        AntState expected;
        TileXY expected_ant;
        std::uint32_t expected_heap;
    };
    const Case cases[] = {
        {"row 23 dumps the load at once", {400, 23}, {0, -1}, &to_top, 5, AntState::Wander, {400, 23}, 6},
        {"the heap count saturates", {400, 23}, {0, -1}, &to_top, kMax, AntState::Wander, {400, 23}, kMax},
        {"row 24 still climbs along the field", {400, 24}, {0, -1}, &to_top, 5, AntState::CarrySpoil,
            {400, 23}, 5},
        {"without a field step: the highest move", {400, 30}, {0, 0}, &unreached, 0, AntState::CarrySpoil,
            {400, 29}, 0},
        {"never straight back while another way exists", {400, 30}, {0, 1}, &unreached, 0,
            AntState::CarrySpoil, {399, 30}, 0},
        {"a dead end turns the ant back", {400, 40}, {0, 1}, &unreached, 0, AntState::CarrySpoil, {400, 39},
            0},
        {"no move: stays", {420, 50}, {0, 0}, &unreached, 0, AntState::CarrySpoil, {420, 50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case copies the scene, so ants from earlier cases are not in the way.
        StepScene scene = s;
        const std::size_t a = scene.add_ant(c.ant, AntState::CarrySpoil, 0, 0.0f, c.heading);
        // The heap is passed by reference; at the largest uint32 value the dump leaves it
        // unchanged instead of wrapping to 0.
        std::uint32_t heap = c.heap;
        EXPECT_EQ(behavior::step_carry_spoil(scene.grid, scene.ants, *c.field, heap, a), c.expected);
        EXPECT_EQ(scene.tile_of(a), c.expected_ant);
        EXPECT_EQ(heap, c.expected_heap);
    }
}

// Age 2400 is the youngest the find step accepts, since 2399 is passed over. `placement` 1 marks a
// corpse as laid in the midden and `carried` 1 marks it as taken by an ant.
struct CorpseItem {
    std::uint16_t x;
    std::uint16_t y;
    std::uint32_t age = 2400;
    std::uint8_t placement = 0;
    std::uint8_t carried = 0;
};

// Every corpse is recorded as coming from kColony; age, placement and carried are then overwritten
// on the newest row.
Corpses corpses_of(const std::vector<CorpseItem>& items) {
    Corpses corpses;
    for (const CorpseItem& c : items) {
        corpses.add_with_origin(c.x, c.y, kColony);
        corpses.age.back() = c.age;
        corpses.placement.back() = c.placement;
        corpses.carried.back() = c.carried;
    }
    return corpses;
}

// A tunnel on row 90 from column 500 to 520 and a sealed pocket at (540, 90).
StepScene corpse_scene() {
    StepScene s;
    // (540, 90) is a single tunnel tile with solid all round, so an ant placed there has no move.
    s.paint(500, 90, 520, 90, Tile::Tunnel).at(540, 90, Tile::Tunnel);
    return s;
}

// A carried corpse is skipped, so the ant goes for (515, 90) and steps to 511. An equal-distance
// tie goes to the first row in the table. When the nest is at (490, 90), (515, 90) is 25 columns
// out, past kNestAreaReach of 20, and (503, 90) at 13 columns is taken even though it is farther
// from the ant. A corpse 22 columns out leaves no work at all.
TEST(NestFindCorpse, PicksUpTheNearestCarriableCorpse) {
    struct Case {
        const char* name;
        std::vector<CorpseItem> corpses;
        bool carried_column_lags;
        AntState expected;
        TileXY expected_ant;
        std::optional<std::uint64_t> expected_carrying;
        TileXY nest = {510, 90};
    };
    const Case cases[] = {
        {"no corpses", {}, false, AntState::Wander, {510, 90}, std::nullopt},
        {"age 2399 is too fresh", {{511, 90, 2399}}, false, AntState::Wander, {510, 90}, std::nullopt},
        {"age 2400 beside the ant is picked up", {{511, 90}}, false, AntState::CarryCorpse, {510, 90}, 0},
        {"diagonally beside counts too", {{500, 90, 9000}, {511, 91}}, false, AntState::CarryCorpse,
            {510, 90}, 1},
        {"a corpse in the midden is left", {{511, 90, 2400, 1}}, false, AntState::Wander, {510, 90},
            std::nullopt},
        {"a carried corpse is passed over", {{511, 90, 2400, 0, 1}, {515, 90}}, false, AntState::FindCorpse,
            {511, 90}, std::nullopt},
        {"missing carried marks count as free", {{511, 90}}, true, AntState::CarryCorpse, {510, 90}, 0},
        {"a corpse farther away: one step toward it", {{514, 90}}, false, AntState::FindCorpse, {511, 90},
            std::nullopt},
        {"equally near: the first in the table", {{507, 90}, {513, 90}}, false, AntState::FindCorpse,
            {509, 90}, std::nullopt},
        // A rival's dead by its own nest, 25 columns from this one: a builder that went for the
        // nearest corpse anywhere walked into its rivals' nests.
        {"a corpse past the nest's area is left for a farther one in it", {{515, 90}, {503, 90}}, false,
            AntState::FindCorpse, {509, 90}, std::nullopt, {490, 90}},
        {"nothing in the nest's area: no work", {{512, 90}}, false, AntState::Wander, {510, 90}, std::nullopt,
            {490, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = corpse_scene();
        const std::size_t a = s.add_ant({510, 90}, AntState::FindCorpse);
        Corpses corpses = corpses_of(c.corpses);
        // Clearing `carried` makes that column shorter than the table. The step must still treat
        // the corpse as free, and the size check below shows the column is brought back to full
        // length before the pick-up mark is written.
        if (c.carried_column_lags) corpses.carried.clear();
        EXPECT_EQ(behavior::step_find_corpse(s.grid, s.ants, corpses, c.nest, a), c.expected);
        EXPECT_EQ(s.tile_of(a), c.expected_ant);
        EXPECT_EQ(s.ants.carried_corpse[a], c.expected_carrying);
        if (c.expected_carrying) {
            ASSERT_EQ(corpses.carried.size(), corpses.size());
            EXPECT_EQ(corpses.carried[*c.expected_carrying], 1);
        }
    }
}

// The corpse at (510, 60) is thirty rows above a tunnel with no way up, so no move brings the ant
// closer. The step marks it placed, leaves the ant where it is and returns Wander.
TEST(NestFindCorpse, AnUnreachableCorpseIsWrittenOffForGood) {
    StepScene s = corpse_scene();
    const std::size_t a = s.add_ant({510, 90}, AntState::FindCorpse);
    // Straight above the tunnel: no tile the ant can reach is any closer.
    Corpses corpses = corpses_of({{510, 60}});
    EXPECT_EQ(behavior::step_find_corpse(s.grid, s.ants, corpses, TileXY{510, 90}, a), AntState::Wander);
    EXPECT_EQ(corpses.placement[0], 1);
    EXPECT_EQ(s.tile_of(a), (TileXY{510, 90}));
    // Never a candidate again, even with a reachable one in the table.
    corpses.add_with_origin(514, 90, kColony);
    corpses.age.back() = 2400;
    EXPECT_EQ(behavior::step_find_corpse(s.grid, s.ants, corpses, TileXY{510, 90}, a), AntState::FindCorpse);
    EXPECT_EQ(s.tile_of(a), (TileXY{511, 90}));
}

// When the corpse is dropped, placement becomes 1, carried returns to 0 and the ant's hand is
// cleared. While it is carried, the corpse's tile follows the ant. The ant at (540, 90) cannot
// move, so the corpse is laid there.
TEST(NestCarryCorpse, CarriesToTheDropTileOrDropsWhereStuck) {
    struct Case {
        const char* name;
        TileXY ant;
        TileXY drop;
        AntState expected;
        TileXY expected_ant;
        TileXY expected_corpse;
        bool dropped;
    };
    const Case cases[] = {
        {"toward the drop tile, the corpse goes along", {510, 90}, {505, 90}, AntState::CarryCorpse,
            {509, 90}, {509, 90}, false},
        {"laid on the drop tile", {505, 90}, {505, 90}, AntState::Wander, {505, 90}, {505, 90}, true},
        {"stuck: laid where the ant stands", {540, 90}, {505, 90}, AntState::Wander, {540, 90}, {540, 90},
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s = corpse_scene();
        const std::size_t a = s.add_ant(c.ant, AntState::CarryCorpse);
        // Row 0 at (1, 1) is never held and must not move; row 1 starts on the ant's tile, already
        // marked carried.
        Corpses corpses = corpses_of({{1, 1}, {c.ant.x, c.ant.y, 2400, 0, 1}});
        s.ants.carried_corpse[a] = 1;
        EXPECT_EQ(behavior::step_carry_corpse(s.grid, s.ants, corpses, c.drop.x, c.drop.y, a), c.expected);
        EXPECT_EQ(s.tile_of(a), c.expected_ant);
        EXPECT_EQ(corpses.tile[1], c.expected_corpse);
        EXPECT_EQ(corpses.placement[1], c.dropped ? 1 : 0);
        EXPECT_EQ(corpses.carried[1], c.dropped ? 0 : 1);
        EXPECT_EQ(s.ants.carried_corpse[a], c.dropped ? std::nullopt : std::optional<std::uint64_t>{1});
        EXPECT_EQ(corpses.tile[0], (TileXY{1, 1}));
    }
}

// Carried{1} points one past the end of the one-corpse table. The lone corpse, which is not held,
// must keep placement 0, so nothing is laid down in its name.
TEST(NestCarryCorpse, NothingOrAStaleCorpseSendsTheAntWandering) {
    using Carried = std::optional<std::uint64_t>;
    for (const Carried carried : {Carried{}, Carried{1}}) {
        SCOPED_TRACE(carried ? "stale index" : "nothing carried");
        StepScene s = corpse_scene();
        const std::size_t a = s.add_ant({510, 90}, AntState::CarryCorpse);
        s.ants.carried_corpse[a] = carried;
        Corpses corpses = corpses_of({{510, 90}});
        EXPECT_EQ(behavior::step_carry_corpse(s.grid, s.ants, corpses, 505, 90, a), AntState::Wander);
        EXPECT_EQ(s.ants.carried_corpse[a], std::nullopt);
        EXPECT_EQ(s.tile_of(a), (TileXY{510, 90}));
        EXPECT_EQ(corpses.placement[0], 0);
    }
}

TEST(NestProtectiveWander, ClosesInOnTheNestUnderAlarmElseWanders) {
    // A tunnel on row 100 from column 440 to 460; the centre is (445, 100).
    const core::SimRng keeps_heading =
        rng_where([](core::SimRng& r) { return full_unit(r.draw_u64()) >= 0.5; });
    struct Case {
        const char* name;
        std::uint16_t x;
        float alarm;
        std::uint16_t expected_x;
        int draws;
    };
    // The cases place the alarm threshold at 0.4 inclusive and the reach at six tiles from the
    // centre. A closing-in step, or standing on the centre, takes no draw; a wander step takes
    // one.
    const Case cases[] = {
        {"near the centre at alarm 0.4: one step in, no draw", 450, 0.4f, 449, 0},
        {"alarm just under 0.4: a wander step", 450, 0.39f, 451, 1},
        {"seven tiles out: a wander step", 452, 1.0f, 453, 1},
        {"six tiles out still closes in", 451, 1.0f, 450, 0},
        {"on the centre: nowhere closer, no draw", 445, 1.0f, 445, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s;
        s.paint(440, 100, 460, 100, Tile::Tunnel);
        // The ant starts heading +x, so a wander step moves it right and a closing-in step moves
        // it left toward 445.
        const std::size_t a = s.add_ant({c.x, 100}, AntState::Wander, 0, 0.0f, {1, 0});
        PheromoneField alarm = Pheromones::for_new_colony().alarm;
        alarm.values[flat_index(c.x, 100)] = c.alarm;
        core::SimRng rng = keeps_heading;
        behavior::step_nurse_wander_protective(s.grid, s.ants, a, rng, alarm, 445, 100);
        EXPECT_EQ(s.tile_of(a), (TileXY{c.expected_x, 100}));
        EXPECT_EQ(rng, after_draws(keeps_heading, c.draws));
    }
}

// A null claimant means the item is unclaimed.
struct FoodItem {
    std::uint16_t x;
    std::uint16_t y;
    FoodKind kind;
    std::uint16_t amount;
    std::optional<ColonyId> claimant = std::nullopt;
};

// The crop is topped up to 10: a crop of 3 takes 7, and 40 falls to 33. Food two tiles away, at
// (122, 5), is out of reach. A used-up seed leaves the table, while used-up honeydew stays at
// amount 0. With hungry larvae the insect (id 1) is preferred over the nearer honeydew, which
// stays unclaimed. A fed ant remembers its own tile, not the food's, for 600 ticks.
TEST(NestFeed, TopsUpTheCropFromItsOwnColonysFood) {
    // The ant stands at (120, 5).
    using behavior::FeedOutcome;
    // The outcome of a step that took nothing: not fed, zeros, and SurfaceSearch as the next
    // state.
    const FeedOutcome none{false, 0, {}, 0, 0, AntState::SurfaceSearch};
    struct Case {
        const char* name;
        std::uint8_t crop;
        std::vector<FoodItem> foods;
        bool unfed_larvae;
        FeedOutcome expected;
        std::uint8_t expected_crop;
        std::vector<std::uint16_t> expected_amounts;
        std::optional<ColonyId> expected_claimant;  // of the first item
    };
    const Case cases[] = {
        {"nothing within reach", 3, {{122, 5, FoodKind::Seed, 10}}, false, none, 3, {10}, std::nullopt},
        {"an unclaimed item is claimed and eaten from", 3, {{121, 4, FoodKind::Insect, 40}}, false,
            {true, 0, {121, 4}, 7, 33, AntState::ReturnHomeWithFood}, 10, {33}, kColony},
        {"its own colony's item", 0, {{120, 5, FoodKind::Insect, 40, kColony}}, false,
            {true, 0, {120, 5}, 10, 30, AntState::ReturnHomeWithFood}, 10, {30}, kColony},
        {"another colony's item is never eaten from", 3, {{121, 5, FoodKind::Insect, 40, ColonyId{2}}}, false,
            none, 3, {40}, ColonyId{2}},
        {"a full crop takes nothing but claims", 10, {{121, 5, FoodKind::Insect, 40}}, false, none, 10, {40},
            kColony},
        {"a crop above 10 takes nothing", 12, {{121, 5, FoodKind::Insect, 40}}, false, none, 12, {40},
            kColony},
        {"an emptied seed is used up", 0, {{121, 5, FoodKind::Seed, 10}}, false,
            {true, 0, {121, 5}, 10, 0, AntState::ReturnHomeWithFood}, 10, {}, std::nullopt},
        {"an emptied herd stays at 0", 4, {{121, 5, FoodKind::Honeydew, 3}}, false,
            {true, 0, {121, 5}, 3, 0, AntState::ReturnHomeWithFood}, 7, {0}, kColony},
        {"hungry larvae: the insect over the honeydew", 0,
            {{119, 5, FoodKind::Honeydew, 12}, {121, 5, FoodKind::Insect, 40}}, true,
            {true, 1, {121, 5}, 10, 30, AntState::ReturnHomeWithFood}, 10, {12, 30}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepScene s;
        const std::size_t a = s.add_ant({120, 5}, AntState::Feed, c.crop);
        Foods foods;
        for (const FoodItem& f : c.foods) {
            foods.add(f.x, f.y, f.kind);
            foods.amount.back() = f.amount;
            foods.claimant.back() = f.claimant;
        }
        // The same step through a tile index, which must follow the item's removal.
        StepScene indexed = s;
        Foods indexed_foods = foods;
        FoodTileIndex index;
        index.rebuild(indexed_foods);
        const FeedOutcome out = behavior::step_feed(s.ants, foods, kColony, c.unfed_larvae, a);
        EXPECT_EQ(behavior::step_feed(indexed.ants, indexed_foods, kColony, c.unfed_larvae, a, &index), out);
        EXPECT_TRUE(indexed_foods == foods);
        EXPECT_TRUE(indexed.ants == s.ants);
        EXPECT_TRUE(index.matches(indexed_foods));
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(s.ants.crop[a], c.expected_crop);
        EXPECT_EQ(foods.amount, c.expected_amounts);
        // When the only item was a seed that got used up, the table is empty and there is no first
        // claimant to check.
        if (!foods.claimant.empty()) {
            EXPECT_EQ(foods.claimant[0], c.expected_claimant);
        }
        if (out.fed) {
            // `food_memory` holds the ant's own tile, (120, 5), even when the item lay on a
            // neighbour.
            EXPECT_EQ(s.ants.food_memory[a], (TileXY{120, 5}));
            EXPECT_EQ(s.ants.food_memory_ticks[a], 600u);
        } else {
            EXPECT_EQ(s.ants.food_memory[a], std::nullopt);
            EXPECT_EQ(s.ants.food_memory_ticks[a], 0u);
        }
    }
}

// With `ids` cleared, the step rebuilds the column from 0 in table order before reading ids, so
// the seed at (119, 5) reports id 0. After that seed is removed, the remaining seed keeps id 1 and
// next_id drops from 50 to 2.
TEST(NestFeed, RepairsALaggingIdColumnBeforeReadingIds) {
    StepScene s;
    const std::size_t a = s.add_ant({120, 5}, AntState::Feed, 0);
    Foods foods;
    foods.next_id = 50;
    foods.add(119, 5, FoodKind::Seed);  // id 50
    foods.add(121, 5, FoodKind::Seed);  // id 51
    foods.ids.clear();                  // as read from a table without ids
    foods.claimant.clear();
    const behavior::FeedOutcome out = behavior::step_feed(s.ants, foods, kColony, false, a);
    EXPECT_TRUE(out.fed);
    EXPECT_EQ(out.food_id, 0u);
    EXPECT_EQ(out.food_tile, (TileXY{119, 5}));
    // The seed at (119, 5) was used up; the other keeps its repaired id.
    EXPECT_EQ(foods.ids, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(foods.next_id, 2u);
}

// Each call breaks one table rule: an ant index one past the last ant, a brood `fed` column
// shorter than the item count, and a corpse `age` column shorter than the corpse count. Each must
// exit with code 101 and the matching message.
TEST(NestStepsDeathTest, BrokenTablesAreFatal) {
    StepScene s;
    s.paint(300, 70, 320, 70, Tile::Tunnel);
    const std::size_t a = s.add_ant({310, 70}, AntState::FeedLarva, 1);
    Brood brood = brood_of({{311, 70}});
    EXPECT_EXIT((void)behavior::step_feed_larva(s.grid, s.ants, brood, a + 1), ::testing::ExitedWithCode(101),
        "ant index outside a column");
    // Clearing `fed` leaves one item with an empty column, so the lengths differ by one.
    brood.fed.clear();
    EXPECT_EXIT((void)behavior::step_feed_larva(s.grid, s.ants, brood, a), ::testing::ExitedWithCode(101),
        "brood table column length differs from the item count");
    // The corpse table is built fresh with one row; clearing `age` alone is enough to make the
    // find step fatal.
    Corpses corpses = corpses_of({{311, 70}});
    corpses.age.clear();
    EXPECT_EXIT((void)behavior::step_find_corpse(s.grid, s.ants, corpses, TileXY{510, 90}, a),
        ::testing::ExitedWithCode(101), "corpse table column length differs from the corpse count");
}

}  // namespace
}  // namespace zorvane::sim
