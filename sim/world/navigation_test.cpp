/*
 * Checks the World's navigation helpers through fixed case tables. The nest seed box is checked
 * for size, corner tiles, order and clipping. Column ownership among rival nests, the surface
 * walkway row and the dig factor from open underground tiles per ant are checked next. The surface
 * and home fields built by a rebuild, tile temperatures, carriable corpses and the breadth-first
 * search for a tile under an occupancy limit come last. Most tests start from a StoneWorld fixture
 * and paint open tiles before reading the World's state.
 */
#include "sim/world/navigation.hpp"

#include "sim/site/environment.hpp"
#include "sim/testing/stone_world.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zorvane::sim {
namespace {

TEST(NestHomeSeeds, TheBoxAroundTheNestClippedToThePlayableArea) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::uint16_t y;
        std::uint16_t width;
        std::uint16_t height;
        TileXY first;
        TileXY last;
        std::size_t count;
    };
    // The box reaches 4 tiles each way, 9 x 9. Nest (277, 40) keeps all 81 tiles, 273..281 by
    // 36..44. Nest (2, 1) clips to columns 0..6 and rows 0..5, giving 7 x 6 = 42. Nest (276, 155)
    // on 277 x 156 keeps 272..276 by 151..155, giving 25. Nest 279 keeps only columns 275..276
    // over nine rows, giving 18.
    const Case cases[] = {
        {"standard nest on the full grid", 277, 40, 554, 312, {273, 36}, {281, 44}, 81},
        {"near the top-left corner of a small map", 2, 1, 277, 156, {0, 0}, {6, 5}, 42},
        {"near the bottom-right corner of a small map", 276, 155, 277, 156, {272, 151}, {276, 155}, 25},
        {"a nest just outside the playable width", 279, 40, 277, 156, {275, 36}, {276, 44}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TileXY> seeds = world::nest_home_seeds(c.x, c.y, c.width, c.height);
        // ASSERT rather than EXPECT, so a wrong size ends the test before front() and back() read
        // a vector that may be empty.
        ASSERT_EQ(seeds.size(), c.count);
        EXPECT_EQ(seeds.front(), c.first);
        EXPECT_EQ(seeds.back(), c.last);
    }
}

TEST(NestHomeSeeds, RowByRowFromTheTopEachLeftToRight) {
    // Nest (2, 1) clips to columns 0..6 and rows 0..5. The expected list is built with rows as the
    // outer loop to match the promised order.
    const std::vector<TileXY> seeds = world::nest_home_seeds(2, 1, 277, 156);
    std::vector<TileXY> expected;
    for (std::uint16_t y = 0; y <= 5; ++y) {
        for (std::uint16_t x = 0; x <= 6; ++x) expected.push_back({x, y});
    }
    EXPECT_EQ(seeds, expected);
}

TEST(NestHomeSeeds, EmptyWhenTheBoxMissesThePlayableArea) {
    // 400 - 4 = 396 already lies past width 277.
    EXPECT_TRUE(world::nest_home_seeds(400, 40, 277, 156).empty());
    // 200 - 4 = 196 already lies past height 156.
    EXPECT_TRUE(world::nest_home_seeds(100, 200, 277, 156).empty());
    // A zero width or height leaves no playable tile, even for a nest inside the nominal bounds.
    EXPECT_TRUE(world::nest_home_seeds(0, 0, 0, 156).empty());
    EXPECT_TRUE(world::nest_home_seeds(0, 0, 277, 0).empty());
}

using world_test::StoneWorld;

TEST(OwnGround, TheColumnsNearerItsNestThanAnyOtherAHalfwayColumnShared) {
    struct Case {
        const char* name;
        TileXY nest;
        std::vector<TileXY> nests;
        ColumnRange ground;
    };
    // The boundary is the midpoint between nests. 141 against 100 puts it at 120.5, so ownership
    // starts at 121. 140 against 100 puts it at exactly 120, which both sides keep. With rivals at
    // 250 and 380 around 300, the range is 275..340; the farther nests change nothing. A rival
    // equal to the nest itself is ignored.
    const Case cases[] = {
        {"alone", {140, 40}, {}, {0, WORLD_W - 1}},
        {"its own nest among the others bounds nothing", {140, 40}, {{140, 40}}, {0, WORLD_W - 1}},
        {"a rival to the west, odd gap", {141, 40}, {{100, 40}}, {121, WORLD_W - 1}},
        {"a rival to the west, even gap: the halfway column is both's", {140, 40}, {{100, 40}},
            {120, WORLD_W - 1}},
        {"a rival to the east", {100, 40}, {{140, 40}, {100, 40}}, {0, 120}},
        {"the nearest on each side holds", {300, 40}, {{100, 40}, {250, 40}, {380, 40}, {500, 40}},
            {275, 340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world::own_ground_among(c.nest, c.nests), c.ground);
    }
}

TEST(SurfaceWalkwayRow, TheOpenRowAboveTheFirstSolidOne) {
    Grid g = Grid::filled(Tile::Air);
    g.set_tile(10, 1, Tile::Grass);  // solid right away
    g.set_tile(11, 12, Tile::Topsoil);
    g.set_tile(12, 5, Tile::Water);   // water is not open
    g.set_tile(13, 24, Tile::Stone);  // below the surface band: no walkway
    g.set_tile(14, 0, Tile::Stone);   // row 0 is never looked at
    struct Case {
        const char* name;
        std::uint64_t x;
        std::optional<std::uint32_t> row;
    };
    // The walkway is the row above the first solid tile, looking from row 1 down through row 23.
    // Water counts as solid here. Stone first met at row 24 lies outside that band, so column 13
    // has no walkway. Columns 554 and 600 are expected to give row 0, not nullopt.
    const Case cases[] = {
        {"grass in row 1", 10, 0},
        {"topsoil in row 12", 11, 11},
        {"water in row 5", 12, 4},
        {"open from row 1 to 23", 13, std::nullopt},
        {"only row 0 solid", 14, std::nullopt},
        {"column 600, past the grid", 600, 0},
        {"column 554", 554, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(World::surface_walkway_row(g.tiles, c.x), c.row);
    }
}

TEST(RebuildNav, DigPressureFromOpenUndergroundTilesPerAnt) {
    struct Case {
        const char* name;
        std::size_t ants;
        std::size_t open;  // open tiles from (0, 100), row by row
        std::uint64_t units;
        std::uint16_t playable_height;
        float expected;
    };
    // No ants gives 0 and no open underground tiles gives 1. Otherwise a shortfall is held at
    // 0.75. The allowance grows with clock units and stops at 400, so with 10 ants the limit falls
    // between 559 and 561 open tiles.
    const Case cases[] = {
        {"no ants", 0, 30, 0, 312, 0.0f},
        {"10 ants, 30 open: short by a quarter, held at the floor", 10, 30, 0, 312, 0.75f},
        {"10 ants, 200 open, no allowance: roomy", 10, 200, 0, 312, 0.0f},
        {"10 ants, 200 open, ten days of allowance", 10, 200, 144'000, 312, 0.75f},
        {"10 ants, nothing open", 10, 0, 0, 312, 1.0f},
        {"a playable area without underground rows", 10, 200, 0, 24, 1.0f},
        {"the allowance stops at 400: 561 open is roomy", 10, 561, 1'000'000'000, 312, 0.0f},
        {"the allowance stops at 400: 559 open is not", 10, 559, 1'000'000'000, 312, 0.75f},
    };
    for (const Case& c : cases) {
        // Counted from the tiles, and from the count the move masks keep as the tiles change.
        for (const bool masks : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (masks ? ", masks following" : ""));
            StoneWorld s;
            // Masks are opened before any painting so the count they keep follows every tile
            // change below. They are closed again at the end of the iteration so the next case
            // starts without them.
            if (masks) s.w.site.grid.open_move_masks();
            s.paint(0, 0, WORLD_W - 1, 23, Tile::Air);  // the surface band never counts
            // Tunnels fill row 100 left to right and spill into row 101 once k reaches WORLD_W.
            for (std::size_t k = 0; k < c.open; ++k) s.at(k % WORLD_W, 100 + k / WORLD_W, Tile::Tunnel);
            for (std::size_t k = 0; k < c.ants; ++k) s.ant_at(0, 100);
            s.w.site.clock.units = c.units;
            // A height of 24 covers only rows 0..23, the surface band, so no underground row is
            // playable. That case gives 1.0 even with 200 tiles dug.
            s.w.playable_height = c.playable_height;
            s.w.rebuild_nav();
            EXPECT_EQ(s.w.dig_factor, c.expected);
            if (masks) s.w.site.grid.close_move_masks();
        }
    }
}

TEST(RebuildNav, OnlyThePlayableAreaCountsAndFeedsTheFields) {
    StoneWorld s;
    s.paint(0, 0, WORLD_W - 1, 7, Tile::Air);  // sky, walkway on row 7
    s.paint(0, 100, 299, 100, Tile::Tunnel);   // 300 open tiles, 100 of them playable
    s.paint(100, 8, 100, 99, Tile::Tunnel);    // a shaft from the walkway to the gallery
    s.paint(96, 36, 104, 44, Tile::Chamber);   // the nest chamber on the shaft
    for (int k = 0; k < 10; ++k) s.ant_at(100, 40);
    s.w.playable_width = 100;
    s.w.rebuild_nav();
    // 136 playable open tiles (100 of the gallery, 36 of the chamber; the shaft
    // in column 100 lies outside): fewer than 4 x 40, so the floor holds.
    EXPECT_EQ(s.w.dig_factor, 0.75f);
    // Surface sources stop at the playable width; the search itself does not.
    EXPECT_EQ(s.w.surface_field.at(50, 7), 0);
    EXPECT_EQ(s.w.surface_field.at(99, 7), 0);
    EXPECT_EQ(s.w.surface_field.at(100, 7), 1);
    // Column 99 is the last surface source. Column 150 lies 150 - 99 = 51 steps along row 7 from
    // it.
    EXPECT_EQ(s.w.surface_field.at(150, 7), 51);
    // Home is the nest box clipped to the playable columns (its clinging tiles).
    EXPECT_EQ(s.w.home_field.at(96, 40), 0);
    EXPECT_EQ(s.w.home_field.at(99, 36), 0);
    // (101, 36) is chamber outside the playable columns. The field reaches it, at a nonzero
    // distance, from the clipped seeds.
    EXPECT_NE(s.w.home_field.at(101, 36), 0);
    EXPECT_NE(s.w.home_field.at(101, 36), kUnreached);

    // Moving the nest rebuilds only the fields.
    s.w.dig_factor = 0.5f;
    s.w.nest_site = TileXY{50, 100};
    s.w.rebuild_navigation();
    EXPECT_EQ(s.w.dig_factor, 0.5f);
    // (50, 100) lies in the gallery and seeds the new nest's home field.
    EXPECT_EQ(s.w.home_field.at(50, 100), 0);
}

TEST(AmbientTemperature, SurfaceBandThermalOffsetAndHeaters) {
    StoneWorld s;
    World& w = s.w;
    const std::vector<TileXY> none;
    const float row23 = w.ambient_temp_at_tile(10, 23, none);
    const float row24 = w.ambient_temp_at_tile(10, 24, none);
    w.site.thermal_active = true;
    w.site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
    EXPECT_NEAR(w.ambient_temp_at_tile(10, 23, none) - row23, 8.0f, 1e-4f);
    EXPECT_EQ(w.ambient_temp_at_tile(10, 24, none), row24);
    w.site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::ColdSnap);
    EXPECT_NEAR(w.ambient_temp_at_tile(10, 23, none) - row23, -8.0f, 1e-4f);
    w.site.thermal_active = false;

    // A heater at (100, 30) adds 3 degrees within Chebyshev distance 5, and two heaters add 6.
    // (105, 35) and (95, 25) are exactly 5 away, while (106, 30) is 6 away and unchanged.
    const std::vector<TileXY> heater = {TileXY{100, 30}};
    const std::vector<TileXY> two = {TileXY{100, 30}, TileXY{101, 31}};
    EXPECT_NEAR(w.ambient_temp_at_tile(105, 35, heater) - w.ambient_temp_at_tile(105, 35, none), 3.0f, 1e-4f);
    EXPECT_NEAR(w.ambient_temp_at_tile(105, 35, two) - w.ambient_temp_at_tile(105, 35, none), 6.0f, 1e-4f);
    EXPECT_EQ(w.ambient_temp_at_tile(106, 30, heater), w.ambient_temp_at_tile(106, 30, none));
    EXPECT_EQ(w.ambient_temp_at_tile(95, 25, heater), w.ambient_temp_at_tile(95, 25, none) + 3.0f);
}

TEST(AmbientTemperature, BiomeAndWeatherOffsetsOnlyWithoutAnOverride) {
    StoneWorld s;
    World& w = s.w;
    w.site.biome = Biome::SandyHeath;
    w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::ColdSnap);
    const std::vector<TileXY> none;
    // At row 0 the depth factor is 1: the model plus 2.5 for the heath and -5 for the cold snap.
    EXPECT_EQ(w.ambient_temp_at_tile(3, 0, none), environment::temp_at(w.site.clock, 0) + (2.5f + -5.0f));

    w.site.surface_temperature_override = 20.0f;
    EXPECT_EQ(w.ambient_temp_at_tile(3, 0, none), 20.0f);
    w.site.thermal_active = true;
    w.site.thermal_type = static_cast<std::uint8_t>(ThermalEventType::Heatwave);
    // With the override, 20 plus the heatwave's 8 in the surface band, plus 3 from the heater at
    // (5, 2), which is 2 tiles from (3, 0), gives 31. Biome and weather offsets no longer apply.
    EXPECT_EQ(w.ambient_temp_at_tile(3, 0, std::vector<TileXY>{TileXY{5, 2}}), 31.0f);
    // Deeper the override fades toward 15 degrees.
    EXPECT_EQ(w.ambient_temp_at_tile(3, 60, none), 5.0f * std::exp(-1.0f) + 15.0f);
}

TEST(AmbientTemperature, TheSurfaceReadingUsesTheNestColumnAndTheHeaterMats) {
    StoneWorld s;
    World& w = s.w;
    w.placed_items = {
        PlacedItem{1, 100, 0}, PlacedItem{2, 104, 3}, PlacedItem{3, 100, 1}, PlacedItem{2, 110, 0}};
    // Only items of kind 2 are heater mats, listed in placement order.
    EXPECT_EQ(w.heater_tiles(), (std::vector<TileXY>{TileXY{104, 3}, TileXY{110, 0}}));
    EXPECT_EQ(w.surface_temperature_c(), w.ambient_temp_at_tile(100, 0, w.heater_tiles()));
    // The heater at (104, 3) is 4 tiles from (100, 0) and warms it by 3. The one at (110, 0) is 10
    // tiles away and adds nothing.
    EXPECT_NEAR(
        w.surface_temperature_c() - w.ambient_temp_at_tile(100, 0, std::vector<TileXY>{}), 3.0f, 1e-4f);
}

TEST(HasCarriableCorpse, OldFreeOutsideTheMiddenAndInTheNestArea) {
    struct Case {
        const char* name;
        std::uint32_t age;
        std::uint8_t placement;
        std::uint8_t carried;
        bool placement_entry;
        bool carried_entry;
        bool expected;
        TileXY nest = {1, 40};
    };
    // Age 2400 is the first carriable one. A nonzero carried or placement flag rules the corpse
    // out. A missing placement entry also rules it out, while a missing carried entry counts as
    // not carried. The corpse lies at column 1, so a nest at 21 (20 columns off) qualifies and 22
    // does not.
    const Case cases[] = {
        {"age 2399", 2'399, 0, 0, true, true, false},
        {"age 2400", 2'400, 0, 0, true, true, true},
        {"carried", 5'000, 0, 1, true, true, false},
        {"in the midden", 5'000, 1, 0, true, true, false},
        {"no placement entry", 5'000, 0, 0, false, true, false},
        {"no carried entry", 5'000, 0, 0, true, false, true},
        {"20 columns from the nest", 5'000, 0, 0, true, true, true, {21, 40}},
        {"21 columns from the nest", 5'000, 0, 0, true, true, false, {22, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corpses corpses;
        corpses.add_with_origin(1, 1, std::nullopt);
        corpses.age[0] = c.age;
        corpses.placement[0] = c.placement;
        corpses.carried[0] = c.carried;
        if (!c.placement_entry) corpses.placement.clear();
        if (!c.carried_entry) corpses.carried.clear();
        EXPECT_EQ(world::has_carriable_corpse(corpses, c.nest), c.expected);
    }
    // An empty table has no corpse to carry.
    EXPECT_FALSE(world::has_carriable_corpse(Corpses{}, TileXY{1, 40}));
}

TEST(NearestTileWithCapacity, BreadthFirstThroughAnyGroundUpFirst) {
    StoneWorld s;
    // Three chambers lie three tiles from (50, 50): up, right and left. The search crosses the
    // stone between them.
    s.at(50, 50, Tile::Chamber).at(50, 47, Tile::Chamber).at(53, 50, Tile::Chamber).at(47, 50, Tile::Chamber);
    const Grid& g = s.w.site.grid;
    TileOccupancy occupancy;
    // Three tiles away in three directions: up is met first.
    EXPECT_EQ(world::nearest_traversable_tile_with_global_capacity(g, 554, 312, 50, 50, occupancy, 4),
        std::optional<TileXY>(TileXY{50, 47}));
    // A full tile is passed over; left comes before right.
    occupancy[TileXY{50, 47}] = 4;
    // With (50, 47) at the limit of 4, left wins the tie over right at equal distance.
    EXPECT_EQ(world::nearest_traversable_tile_with_global_capacity(g, 554, 312, 50, 50, occupancy, 4),
        std::optional<TileXY>(TileXY{47, 50}));
    occupancy[TileXY{47, 50}] = 4;
    // 3 is below the limit, so (53, 50) still has room.
    occupancy[TileXY{53, 50}] = 3;
    EXPECT_EQ(world::nearest_traversable_tile_with_global_capacity(g, 554, 312, 50, 50, occupancy, 4),
        std::optional<TileXY>(TileXY{53, 50}));
    // The start itself is never the answer, even with room.
    occupancy[TileXY{53, 50}] = 4;
    EXPECT_EQ(world::nearest_traversable_tile_with_global_capacity(g, 554, 312, 50, 50, occupancy, 4),
        std::nullopt);
    // The area bounds the search: a width of 52 leaves out column 53.
    occupancy.erase(TileXY{53, 50});
    EXPECT_EQ(
        world::nearest_traversable_tile_with_global_capacity(g, 52, 312, 50, 50, occupancy, 4), std::nullopt);
    EXPECT_EQ(world::nearest_traversable_tile_with_global_capacity(g, 54, 312, 50, 50, occupancy, 4),
        std::optional<TileXY>(TileXY{53, 50}));
}

TEST(NearestTileWithCapacity, RepeatedSearchesDoNotSeeEachOther) {
    StoneWorld s;
    s.paint(10, 10, 20, 10, Tile::Tunnel);
    const TileOccupancy none;
    for (int k = 0; k < 3; ++k) {
        // The same answer on every call shows no visited marks carry over from one search to the
        // next.
        EXPECT_EQ(
            world::nearest_traversable_tile_with_global_capacity(s.w.site.grid, 554, 312, 15, 10, none, 1),
            std::optional<TileXY>(TileXY{14, 10}));
    }
    // A start outside the area still looks at its neighbours inside it.
    EXPECT_EQ(world::nearest_traversable_tile_with_global_capacity(s.w.site.grid, 21, 312, 21, 10, none, 1),
        std::optional<TileXY>(TileXY{20, 10}));
}

}  // namespace
}  // namespace zorvane::sim
