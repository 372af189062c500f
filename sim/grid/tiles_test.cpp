/*
 * Tests the grid's fixed layout and helpers: flat indexing at the corners and the surface band
 * edge, and the open, solid and diggable class of every tile kind. Also covers saturating position
 * conversion with its round trip through tile centres, surface row scanning, the checked accessors
 * and the map size lookups. A death test checks that an index outside the grid ends the process
 * with exit code 101 and the accessor's message.
 */
#include "sim/grid/tiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvane::sim {
namespace {

TEST(Tiles, FlatIndexCoversTheGridRowByRow) {
    EXPECT_EQ(kTileCount, 172'848u);
    EXPECT_EQ(flat_index(0, 0), 0u);
    EXPECT_EQ(flat_index(553, 0), 553u);
    EXPECT_EQ(flat_index(0, 1), 554u);
    // Row 24 starts at 24 * 554 = 13,296; the last tile is 311 * 554 + 553 = 172,847.
    EXPECT_EQ(flat_index(0, 24), 13'296u);  // first underground tile
    EXPECT_EQ(flat_index(0, 24), kSurfaceBandEnd);
    EXPECT_EQ(flat_index(553, 311), 172'847u);  // last entry
    EXPECT_TRUE(in_grid(553, 311));
    EXPECT_FALSE(in_grid(554, 0));
    EXPECT_FALSE(in_grid(0, 312));
    EXPECT_FALSE(in_grid(-1, 0));
}

TEST(Tiles, ClassesOfEveryKind) {
    struct Case {
        Tile kind;
        bool open;
        bool solid;
        bool diggable;
    };
    const Case cases[] = {
        {Tile::Air, true, false, false}, {Tile::Grass, false, true, true}, {Tile::Topsoil, false, true, true},
        {Tile::Subsoil, false, true, true}, {Tile::Clay, false, true, true}, {Tile::Sand, false, true, true},
        {Tile::Stone, false, true, true}, {Tile::Tunnel, true, false, false},
        {Tile::Chamber, true, false, false}, {Tile::Water, false, true, false},  // a foothold, but not dug
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(is_open(c.kind), c.open);
        EXPECT_EQ(is_solid(c.kind), c.solid);
        EXPECT_EQ(is_diggable_wall(c.kind), c.diggable);
        // No kind is both open and solid, and none is neither.
        EXPECT_NE(is_open(c.kind), is_solid(c.kind));
    }
    // Bytes past the last kind are neither.
    EXPECT_FALSE(is_open(static_cast<Tile>(10)));
    EXPECT_FALSE(is_solid(static_cast<Tile>(10)));
    // The masks 0x181 and 0x27E are read only below their bounds, so any larger byte gives false.
    EXPECT_FALSE(is_open(static_cast<Tile>(255)));
}

TEST(Tiles, PositionToTileSaturates) {
    struct Case {
        const char* name;
        float position;
        std::uint64_t tile;
    };
    const Case cases[] = {
        {"origin", 0.0f, 0},
        {"just inside the first tile", 7.99f, 0},
        {"second tile", 8.0f, 1},
        {"slightly negative lies on column 0", -0.5f, 0},
        {"far negative", -1000.0f, 0},
        {"last column", 4431.9f, 553},
        {"one past the grid", 4432.0f, 554},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
        {"minus infinity", -std::numeric_limits<float>::infinity(), 0},
        {"infinity", std::numeric_limits<float>::infinity(), std::numeric_limits<std::uint64_t>::max()},
        {"beyond the integer range", 1e30f, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(position_to_tile(c.position), c.tile);
    }
    EXPECT_EQ(tile_centre(0), 4.0f);
    EXPECT_EQ(tile_centre(553), 4428.0f);
    // Centres convert back to their own tile: tile_centre(553) = 4428, and 4428 * 0.125 = 553.5
    // truncates to 553.
    for (std::uint64_t t : {0u, 1u, 277u, 553u}) EXPECT_EQ(position_to_tile(tile_centre(t)), t);
}

// Column 5 of an Air grid, filled with `below` from row `first_solid` down.
Grid column_scene(std::uint32_t first_solid, Tile below) {
    // The masks of a fresh grid are unbuilt, so each set_tile here only flags the tiles as
    // rewritten.
    Grid g = Grid::filled(Tile::Air);
    for (std::uint32_t y = first_solid; y < WORLD_H; ++y) g.set_tile(5, y, below);
    return g;
}

TEST(Tiles, SurfaceRowIsAboveTheFirstClosedTile) {
    struct Case {
        const char* name;
        std::uint32_t first_solid;
        Tile below;
        std::optional<std::uint32_t> surface;
    };
    const Case cases[] = {
        {"ground at row 10", 10, Tile::Grass, 9},
        {"row 1 already closed", 1, Tile::Topsoil, 0},
        {"water is not open", 12, Tile::Water, 11},
        {"ground at row 23", 23, Tile::Sand, 22},
        {"rows 1 to 23 open", 24, Tile::Stone, std::nullopt},
        {"open tunnel below the band", 5, Tile::Tunnel, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Grid g = column_scene(c.first_solid, c.below);
        EXPECT_EQ(surface_row(g, 5), c.surface);
        EXPECT_EQ(surface_row(g, 6), std::nullopt);  // untouched neighbour column
    }
    // Row 0 is never scanned: a closed tile there alone gives no surface.
    Grid g = Grid::filled(Tile::Air);
    g.set_tile(5, 0, Tile::Stone);
    EXPECT_EQ(surface_row(g, 5), std::nullopt);
}

TEST(Tiles, GridAccessorsUseTheFlatIndex) {
    Grid g = Grid::filled(Tile::Stone);
    ASSERT_EQ(g.tiles.size(), kTileCount);
    ASSERT_EQ(g.moisture.size(), kTileCount);
    g.set_tile(553, 311, Tile::Water);
    // Moisture is written straight into the vector; reading (2, 3) after writing (3, 2) shows that
    // x and y are not swapped.
    g.moisture[flat_index(3, 2)] = 0.5f;
    EXPECT_EQ(g.tiles.back(), Tile::Water);
    EXPECT_EQ(g.tile(553, 311), Tile::Water);
    EXPECT_EQ(g.moisture_at(3, 2), 0.5f);
    EXPECT_EQ(g.moisture_at(2, 3), 0.0f);
}

TEST(Tiles, MapSizes) {
    struct Case {
        MapSize size;
        const char* name;
        std::uint16_t width;
        std::uint16_t height;
    };
    const Case cases[] = {
        {MapSize::Small, "Small", 277, 156},
        {MapSize::Medium, "Medium", 400, 225},
        {MapSize::Standard, "Standard", 554, 312},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map_size_name(c.size), c.name);
        EXPECT_EQ(map_dims(c.size).width, c.width);
        EXPECT_EQ(map_dims(c.size).height, c.height);
        EXPECT_EQ(map_size_of(c.width, c.height), c.size);
        // Off by one in height, or with width and height swapped, no size matches.
        EXPECT_EQ(map_size_of(c.width, c.height - 1u), std::nullopt);
        EXPECT_EQ(map_size_of(c.height, c.width), std::nullopt);
    }
    EXPECT_EQ(map_size_of(400, 224), std::nullopt);
    EXPECT_EQ(map_size_of(277, 225), std::nullopt);  // a width and a height of different sizes
}

TEST(TilesDeathTest, IndexOutsideTheGridIsFatal) {
    const Grid g = Grid::filled(Tile::Air);
    // Flat index 554 is inside the vector, so this fails only through the separate x check.
    EXPECT_EXIT((void)g.tile(554, 0), ::testing::ExitedWithCode(101), "tile index outside the grid");
    EXPECT_EXIT((void)g.tile(0, 312), ::testing::ExitedWithCode(101), "tile index outside the grid");
    EXPECT_EXIT(
        (void)g.moisture_at(0, 312), ::testing::ExitedWithCode(101), "moisture index outside the grid");
    Grid h = Grid::filled(Tile::Air);
    // Flat index 311 * 554 + 554 = 172,848 equals kTileCount, so the write is one past the end.
    EXPECT_EXIT(
        h.set_tile(554, 311, Tile::Stone), ::testing::ExitedWithCode(101), "tile index outside the grid");
}

}  // namespace
}  // namespace zorvane::sim
