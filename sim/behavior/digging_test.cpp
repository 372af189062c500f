#include "sim/behavior/digging.hpp"

#include "sim/behavior/dig.hpp"
#include "sim/testing/dig_reach_twins.hpp"
#include "sim/testing/dig_scene.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using testing::DigScene;

TEST(DigTimes, EachWallMaterialHasItsDuration) {
    struct Case {
        Tile kind;
        std::optional<std::uint32_t> ticks;
    };
    const Case cases[] = {{Tile::Grass, 30}, {Tile::Topsoil, 30}, {Tile::Subsoil, 120}, {Tile::Clay, 90},
        {Tile::Sand, 15}, {Tile::Stone, 180}, {Tile::Air, std::nullopt}, {Tile::Tunnel, std::nullopt},
        {Tile::Chamber, std::nullopt}, {Tile::Water, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(digging::dig_ticks(c.kind), c.ticks);
    }
}

TEST(DiggableWalls, NeedsAWallMaterialBesideAnOpening) {
    DigScene s;
    s.at(100, 50, Tile::Tunnel).at(100, 49, Tile::Clay).at(100, 51, Tile::Water).at(101, 50, Tile::Sand);
    s.at(0, 60, Tile::Tunnel).at(553, 70, Tile::Air).at(200, 311, Tile::Chamber);
    struct Case {
        const char* name;
        std::uint64_t x;
        std::uint64_t y;
        bool diggable;
    };
    const Case cases[] = {
        {"clay above an opening", 100, 49, true},
        {"sand right of an opening", 101, 50, true},
        {"stone left of an opening", 99, 50, true},
        {"water is never a wall to dig", 100, 51, false},
        {"the opening itself", 100, 50, false},
        {"stone with only diagonal openings", 101, 49, false},
        {"stone deep in stone", 300, 200, false},
        {"right of the left edge column", 1, 60, true},
        {"left of the right edge column", 552, 70, true},
        {"above the bottom row", 200, 310, true},
        {"outside the grid", 554, 70, false},
        {"far outside the grid", std::numeric_limits<std::uint64_t>::max(), 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digging::is_diggable_wall(s.grid, c.x, c.y), c.diggable);
    }
}

// A wall at (100, 50) opening onto a tunnel at (100, 49), with the ants,
// marks, moisture and waterlogging of each case.
TEST(DigStimulus, AddsDriveCrowdingMoistureAndMarkMinusWaterlogging) {
    struct Case {
        const char* name;
        float moisture;
        std::vector<Vec2f> ants;
        bool marked;
        bool waterlogged;
        bool short_waterlog_span;
        float dig_factor;
        float expected;
    };
    auto centre = [](std::uint64_t x, std::uint64_t y) { return Vec2f{tile_centre(x), tile_centre(y)}; };
    const std::vector<Vec2f> twelve(12, centre(100, 49));
    const Case cases[] = {
        {"dry, alone, no drive", 0.0f, {}, false, false, false, 0.0f, 0.25f},
        {"moisture 0.5 is the best", 0.5f, {}, false, false, false, 0.0f, 0.5f},
        {"soaked is as poor as dry", 1.0f, {}, false, false, false, 0.0f, 0.25f},
        {"five ants within six tiles", 0.5f,
            {centre(94, 44), centre(106, 56), centre(100, 49), centre(94, 56), centre(106, 44)}, false, false,
            false, 0.0f, 1.0f},
        {"seven tiles away does not crowd", 0.5f, {centre(93, 50), centre(100, 57)}, false, false, false,
            0.0f, 0.5f},
        {"crowding saturates at ten ants", 0.5f, twelve, false, false, false, 0.0f, 1.5f},
        {"a mark adds three", 0.5f, {}, true, false, false, 0.0f, 3.5f},
        {"waterlogging takes one", 0.5f, {}, false, true, false, 0.0f, -0.5f},
        {"missing waterlog flags are dry", 0.5f, {}, false, true, true, 0.0f, 0.5f},
        {"drive adds seven tenths", 0.5f, {}, false, false, false, 1.0f, 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s;
        s.at(100, 49, Tile::Tunnel).wet(100, 50, c.moisture);
        for (const Vec2f p : c.ants) s.ant_at_position(p.x, p.y);
        if (c.marked) s.mark(100, 50);
        if (c.waterlogged) s.waterlogged[flat_index(100, 50)] = 1;
        const std::span<const std::uint8_t> flags =
            c.short_waterlog_span ? std::span<const std::uint8_t>(s.waterlogged).first(flat_index(100, 50))
                                  : std::span<const std::uint8_t>(s.waterlogged);
        const float plain = digging::dig_stimulus(s.grid, s.ants, s.marks, 100, 50, c.dig_factor, flags);
        EXPECT_FLOAT_EQ(plain, c.expected);
        const digging::CrowdingField crowding = digging::CrowdingField::of(s.ants);
        EXPECT_EQ(
            digging::dig_stimulus(s.grid, s.ants, s.marks, 100, 50, c.dig_factor, flags, &crowding), plain);
    }
}

TEST(DigStimulus, IsZeroForATileThatIsNotADiggableWall) {
    DigScene s;
    s.at(100, 49, Tile::Tunnel).mark(100, 49).mark(300, 200);
    EXPECT_EQ(digging::dig_stimulus(s.grid, s.ants, s.marks, 100, 49, 1.0f, s.waterlogged), 0.0f);
    EXPECT_EQ(digging::dig_stimulus(s.grid, s.ants, s.marks, 300, 200, 1.0f, s.waterlogged), 0.0f);
    EXPECT_EQ(digging::dig_stimulus(s.grid, s.ants, s.marks, 554, 10, 1.0f, s.waterlogged), 0.0f);
}

TEST(DigStimulus, SumsInTheStatedOrder) {
    // (f * 0.7 + ((d + m) + k)) - w; a left-to-right sum of the same terms
    // gives 3.23333359 here, (f * 0.7 - w) + ((d + m) + k) gives 3.23333335.
    DigScene s;
    s.at(100, 49, Tile::Tunnel).wet(100, 50, 0.3f).mark(100, 50);
    for (int i = 0; i < 6; ++i) s.ant_at(100, 49);
    s.waterlogged[flat_index(100, 50)] = 1;
    EXPECT_EQ(
        digging::dig_stimulus(s.grid, s.ants, s.marks, 100, 50, 0.3333333f, s.waterlogged), 3.23333311f);
}

TEST(DigStimulus, AntTilesLeftOfTheGridAreSignedWhenCounted) {
    // Position -16 is tile -2 for crowding (seven columns from a wall at x 5),
    // though movers would read it as column 0.
    DigScene s;
    s.at(5, 49, Tile::Tunnel).wet(5, 50, 0.5f);
    s.ant_at_position(-16.0f, tile_centre(50));
    EXPECT_FLOAT_EQ(digging::dig_stimulus(s.grid, s.ants, s.marks, 5, 50, 0.0f, s.waterlogged), 0.5f);
    s.ant_at_position(-8.0f, tile_centre(50));  // tile -1: six columns away
    EXPECT_FLOAT_EQ(digging::dig_stimulus(s.grid, s.ants, s.marks, 5, 50, 0.0f, s.waterlogged), 0.6f);
    const digging::CrowdingField crowding = digging::CrowdingField::of(s.ants);
    EXPECT_EQ(crowding.at(5, 50), 1u);
}

TEST(CrowdingFields, MovesKeepTheCountsOfAFreshBuild) {
    DigScene s;
    s.ant_at(10, 10);
    s.ant_at(0, 0);
    s.ant_at(553, 311);
    s.ant_at_position(-40.0f, -40.0f);
    digging::CrowdingField f = digging::CrowdingField::of(s.ants);
    EXPECT_EQ(f.at(10, 10), 1u);
    EXPECT_EQ(f.at(4, 4), 2u);  // the ants at (0, 0) and (10, 10)
    EXPECT_EQ(f.at(547, 305), 1u);
    EXPECT_EQ(f.at(17, 10), 0u);

    const Vec2f moves[][2] = {
        {{tile_centre(10), tile_centre(10)}, {tile_centre(11), tile_centre(10)}},
        {{tile_centre(0), tile_centre(0)}, {2.0f, 3.0f}},  // same tile: nothing changes
        {{tile_centre(553), tile_centre(311)}, {-8.0f, tile_centre(200)}},
        {{-40.0f, -40.0f}, {tile_centre(300), tile_centre(100)}},
    };
    std::size_t i = 0;
    for (const auto& m : moves) {
        f.move(m[0], m[1]);
        s.ants.position[i++] = m[1];
    }
    EXPECT_EQ(f, digging::CrowdingField::of(s.ants));
    EXPECT_EQ(f.at(17, 10), 1u);
}

TEST(CrowdingFieldsDeathTest, RemovingAnAntThatWasNeverAddedIsFatal) {
    digging::CrowdingField f = digging::CrowdingField::of(Ants{});
    EXPECT_EXIT(f.remove({tile_centre(10), tile_centre(10)}), ::testing::ExitedWithCode(101),
        "crowding field out of step with the ants");
}

TEST(DigStimulusDeathTest, ShortDigMarksAreFatal) {
    DigScene s;
    s.at(100, 49, Tile::Tunnel);
    const std::vector<std::uint8_t> short_marks(10, 0);
    EXPECT_EXIT((void)digging::dig_stimulus(s.grid, s.ants, short_marks, 100, 50, 0.0f, s.waterlogged),
        ::testing::ExitedWithCode(101), "dig mark index outside the grid");
}

// Shapes around a wall W; every case digs the Stone at (W) in a Stone ground.
TEST(DigFormBias, ScoresTheShapeTheDigWouldMake) {
    struct Case {
        const char* name;
        void (*paint)(DigScene&);
        std::uint64_t wx;
        std::uint64_t wy;
        float expected;
    };
    const Case cases[] = {
        {"continues a horizontal tunnel", [](DigScene& s) { s.paint(100, 50, 101, 50, Tile::Tunnel); }, 102,
            50, 0.7f},
        {"continues a long tunnel", [](DigScene& s) { s.paint(60, 50, 101, 50, Tile::Tunnel); }, 102, 50,
            0.7f},
        {"continues a shaft downward", [](DigScene& s) { s.paint(100, 50, 100, 51, Tile::Tunnel); }, 100, 52,
            0.7f},
        {"digs up a shaft", [](DigScene& s) { s.paint(100, 51, 100, 52, Tile::Tunnel); }, 100, 50, 0.3f},
        {"side gallery off a shaft", [](DigScene& s) { s.paint(100, 50, 100, 51, Tile::Tunnel); }, 101, 51,
            0.6f},
        {"down after a turn, hash not zero", [](DigScene& s) { s.paint(99, 50, 100, 50, Tile::Tunnel); }, 100,
            51, 0.6f},
        {"down after a turn, hash zero", [](DigScene& s) { s.paint(102, 50, 103, 50, Tile::Tunnel); }, 103,
            51, 0.8f},
        {"joins two openings", [](DigScene& s) { s.at(100, 49, Tile::Tunnel).at(100, 51, Tile::Air); }, 100,
            50, -0.4f},
        {"touches no opening", [](DigScene&) {}, 100, 50, 0.0f},
        {"opens off a room", [](DigScene& s) { s.paint(95, 48, 99, 52, Tile::Chamber); }, 100, 50, 0.0f},
        {"beside a passing tunnel", [](DigScene& s) { s.paint(99, 50, 101, 50, Tile::Tunnel); }, 100, 51,
            -0.3f},
        {"beside a passing tunnel, hash zero", [](DigScene& s) { s.paint(102, 50, 104, 50, Tile::Tunnel); },
            103, 51, 0.0f},
        {"beside a lone pocket", [](DigScene& s) { s.at(101, 50, Tile::Tunnel); }, 101, 51, -0.3f},
        {"next to a wider opening",
            [](DigScene& s) {
                s.paint(100, 50, 101, 50, Tile::Tunnel).at(104, 52, Tile::Tunnel).at(104, 48, Tile::Air);
            },
            102, 50, -0.3f},
        {"three open tiles nearby is not wider",
            [](DigScene& s) { s.paint(100, 50, 101, 50, Tile::Tunnel).at(104, 52, Tile::Tunnel); }, 102, 50,
            0.7f},
        {"at the top edge of the grid", [](DigScene& s) { s.paint(0, 1, 0, 2, Tile::Tunnel); }, 0, 0, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s;
        c.paint(s);
        EXPECT_EQ(digging::dig_form_bias(s.grid, c.wx, c.wy), c.expected);
    }
}

// Sky in rows 0..9, and a lone Grass block at (100, 8): the tile above it is a
// top-row foothold that only the block provides.
DigScene floating_block() {
    DigScene s;
    s.paint(0, 0, WORLD_W - 1, 9, Tile::Air).at(100, 8, Tile::Grass);
    return s;
}

TEST(DigFootholds, ADigNeverTakesAnOpenTileItsLastFoothold) {
    // Tunnels painted into stone; the dig of `wall` is judged.
    struct Case {
        const char* name;
        void (*paint)(DigScene&);
        TileXY wall;
        bool keeps;
    };
    const Case cases[] = {
        {"a tunnel's end pushed on", [](DigScene& s) { s.paint(100, 50, 105, 50, Tile::Tunnel); }, {106, 50},
            true},
        {"a gallery widened to two rows: the row beside keeps its floor",
            [](DigScene& s) { s.paint(100, 50, 105, 50, Tile::Tunnel); }, {102, 49}, true},
        {"a gallery widened to three rows: its middle row would hang in the air",
            [](DigScene& s) { s.paint(100, 50, 105, 51, Tile::Tunnel); }, {102, 52}, false},
        {"a pillar in a room: nothing left for it to cling to",
            [](DigScene& s) { s.paint(100, 50, 106, 54, Tile::Tunnel).at(103, 52, Tile::Sand); }, {103, 52},
            false},
        {"the end wall of a room three rows high, beside its middle row",
            [](DigScene& s) { s.paint(100, 50, 106, 52, Tile::Tunnel); }, {107, 51}, false},
        {"the same wall at the room's floor", [](DigScene& s) { s.paint(100, 50, 106, 52, Tile::Tunnel); },
            {107, 52}, true},
        {"water holds as well as stone",
            [](DigScene& s) { s.paint(100, 50, 105, 51, Tile::Tunnel).at(101, 51, Tile::Water); }, {102, 52},
            true},
        {"the grid's edge holds nothing", [](DigScene& s) { s.paint(0, 50, 3, 51, Tile::Tunnel); }, {0, 52},
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s;
        c.paint(s);
        EXPECT_EQ(digging::dig_keeps_footholds(s.grid, c.wall.x, c.wall.y), c.keeps);
        // The dig itself refuses what the judgement refuses.
        const std::size_t i = s.ant_at(c.wall.x, c.wall.y - 1u, AntState::Dig);
        s.ants.dig_target[i] = c.wall;
        s.ants.dig_timer[i] = 0;
        std::vector<SandCollapse> sand;
        const Tile before = s.grid.tile(c.wall.x, c.wall.y);
        EXPECT_EQ(behavior::step_dig_in(s.grid, WORLD_W, WORLD_H, s.ants, sand, 0, i),
            c.keeps ? AntState::CarrySpoil : AntState::Wander);
        EXPECT_EQ(s.grid.tile(c.wall.x, c.wall.y), c.keeps ? Tile::Tunnel : before);
    }
    EXPECT_FALSE(digging::dig_keeps_footholds(testing::flat_surface().grid, WORLD_W, 10));
}

TEST(DigReachability, RefusesToDigTheOnlyFootholdOfAReachedTile) {
    DigScene s = floating_block();
    const Grid before = s.grid;
    EXPECT_FALSE(digging::dig_keeps_surface_reachability(s.grid, 100, 8));
    EXPECT_EQ(s.grid, before);
}

TEST(DigReachability, AllowsExtendingATunnel) {
    DigScene s;
    s.paint(0, 0, WORLD_W - 1, 7, Tile::Air).paint(100, 8, 100, 40, Tile::Tunnel);
    const Grid before = s.grid;
    EXPECT_TRUE(digging::dig_keeps_surface_reachability(s.grid, 100, 41));
    EXPECT_TRUE(digging::dig_keeps_surface_reachability(s.grid, 101, 30));
    EXPECT_EQ(s.grid, before);
}

// The check's answers and side effects, held to the plain reference on scenes that meet each
// way a dig can take a way up away: a nook whose floor is dug, the same nook cut off from the
// surface or farther along than the field reaches, shafts, sand, water, the surface band, the
// grid's edges, and random ground dug tile after tile.
struct KnownDig {
    TileXY tile;
    bool keeps;
};

struct ReachScene {
    const char* name;
    void (*paint)(DigScene&);
    // Every diggable wall in this box (inclusive) is judged, then the tiles listed after it,
    // then the digs whose answers the scene was drawn for.
    TileXY from;
    TileXY to;
    std::vector<TileXY> also;
    std::vector<KnownDig> known;
};

// Open sky in rows 0..7 over the Stone: the source rows' bottom row stands on the ground.
void sky(DigScene& s) { s.paint(0, 0, WORLD_W - 1, 7, Tile::Air); }

// An Air corridor in row `y` over x0..x1, a nook opening above it at `nook_x`: the nook's only
// move is down into the corridor tile under it, which clings to nothing but the floor below.
void corridor_with_nook(
    DigScene& s, std::uint16_t x0, std::uint16_t x1, std::uint16_t y, std::uint16_t nook_x) {
    s.paint(x0, y, x1, y, Tile::Air).at(nook_x, y - 1, Tile::Air);
}

// Tunnel lanes in every other row from row 12 over columns 2..540, joined end to end at
// alternate sides from a shaft at column 2: a way from the sky longer than the distance field's
// cap. The last lane runs on in Air to column 550 and has a nook at column 546.
void serpentine_with_nook(DigScene& s) {
    sky(s);
    s.paint(2, 8, 2, 11, Tile::Tunnel);
    constexpr std::uint16_t kLanes = 125;
    std::uint16_t y = 12;
    for (std::uint16_t k = 0; k < kLanes; ++k, y += 2) {
        s.paint(2, y, 540, y, Tile::Tunnel);
        if (k + 1 < kLanes) s.at(k % 2 == 0 ? 540 : 2, y + 1, Tile::Tunnel);
    }
    y -= 2;
    // An odd count of lanes walks the last one west to east, on into the Air beyond column 540.
    static_assert(kLanes % 2 == 1);
    corridor_with_nook(s, 541, 550, y, 546);
}

const std::vector<ReachScene>& reach_scenes() {
    static const std::vector<ReachScene> scenes = {
        {"a nook whose floor is dug, reached from the sky",
            [](DigScene& s) {
                sky(s);
                s.paint(100, 8, 100, 29, Tile::Tunnel);
                corridor_with_nook(s, 90, 110, 30, 105);
            },
            {88, 27}, {112, 33}, {}, {{{105, 31}, false}, {{104, 31}, true}}},
        {"the same nook, sealed off from the sky",
            [](DigScene& s) {
                sky(s);
                corridor_with_nook(s, 90, 110, 30, 105);
            },
            {88, 27}, {112, 33}, {}, {{{105, 31}, true}}},
        {"the same nook past the field's cap", [](DigScene& s) { serpentine_with_nook(s); }, {543, 256},
            {549, 261}, {{546, 260}, {300, 13}, {540, 13}}, {{{546, 261}, true}}},
        // The pit's only way out is up into the corridor tile over it, which clings to the
        // ceiling alone; the corridor's way on either side of it comes first among what the
        // dig takes away.
        {"a pit in a corridor's floor, its ceiling dug",
            [](DigScene& s) {
                sky(s);
                s.paint(150, 8, 150, 29, Tile::Tunnel)
                    .paint(140, 30, 160, 30, Tile::Air)
                    .at(155, 31, Tile::Air);
            },
            {138, 27}, {162, 33}, {}, {{{155, 29}, false}, {{154, 29}, true}}},
        // The tile under the shaft's foot stands on the floor alone; dug, the nooks either side
        // of it are cut off, though the way up from the shaft's foot, lost first, holds.
        {"a shaft's foot between two nooks, its floor dug",
            [](DigScene& s) {
                sky(s);
                s.paint(250, 8, 250, 38, Tile::Tunnel).paint(250, 39, 250, 40, Tile::Air);
                s.paint(249, 40, 251, 40, Tile::Air);
            },
            {247, 37}, {253, 43}, {}, {{{250, 41}, false}}},
        {"a shaft with side galleries and a chamber",
            [](DigScene& s) {
                sky(s);
                s.paint(200, 8, 200, 80, Tile::Tunnel).paint(190, 40, 215, 40, Tile::Tunnel);
                s.paint(201, 60, 230, 60, Tile::Tunnel).paint(210, 70, 218, 76, Tile::Chamber);
                s.paint(219, 73, 225, 73, Tile::Air).at(222, 72, Tile::Air).at(222, 74, Tile::Stone);
            },
            {188, 38}, {232, 82}, {}, {}},
        {"sand, clay, water and soil beside a gallery",
            [](DigScene& s) {
                sky(s);
                s.paint(300, 8, 300, 50, Tile::Tunnel).paint(290, 51, 320, 51, Tile::Tunnel);
                s.paint(295, 52, 315, 52, Tile::Sand).paint(300, 50, 310, 50, Tile::Sand);
                s.paint(301, 49, 304, 49, Tile::Clay).at(306, 52, Tile::Water).at(312, 50, Tile::Water);
                s.paint(311, 48, 311, 50, Tile::Air).at(316, 52, Tile::Topsoil).at(318, 50, Tile::Grass);
            },
            {288, 46}, {322, 54}, {{306, 52}, {300, 49}}, {}},
        {"the surface band: ground with holes and overhangs below the sky",
            [](DigScene& s) {
                sky(s);
                s.paint(0, 8, WORLD_W - 1, 8, Tile::Grass).paint(0, 9, WORLD_W - 1, 23, Tile::Topsoil);
                s.paint(50, 6, 52, 7, Tile::Grass).at(51, 5, Tile::Grass).paint(60, 8, 62, 13, Tile::Air);
                s.paint(70, 11, 80, 11, Tile::Air).paint(71, 10, 79, 10, Tile::Air).at(75, 12, Tile::Air);
                s.paint(66, 9, 66, 26, Tile::Tunnel).paint(90, 10, 96, 12, Tile::Air).at(93, 9, Tile::Air);
                s.paint(92, 8, 94, 8, Tile::Air);
                // A block in a pit: the sky tile over it stands on it alone, and only there do
                // the source rows start: dug, that tile has no way up, though every tile beside
                // it keeps one (the one above by a stone to its left).
                s.paint(29, 8, 31, 9, Tile::Air).at(30, 8, Tile::Grass).at(28, 6, Tile::Stone);
            },
            {45, 4}, {98, 28}, {{51, 6}, {61, 9}, {55, 0}}, {{{30, 8}, false}, {{28, 8}, true}}},
        {"the grid's edges",
            [](DigScene& s) {
                sky(s);
                s.paint(0, 8, 0, WORLD_H - 1, Tile::Tunnel)
                    .paint(0, WORLD_H - 1, 20, WORLD_H - 1, Tile::Tunnel);
                s.paint(WORLD_W - 1, 8, WORLD_W - 1, 60, Tile::Air).at(WORLD_W - 2, 30, Tile::Air);
                s.paint(1, 200, 4, 200, Tile::Air).at(2, 199, Tile::Air);
            },
            {0, 195}, {6, 205},
            {{1, 310}, {21, 311}, {20, 310}, {WORLD_W - 2, 29}, {WORLD_W - 2, 31}, {WORLD_W - 3, 30},
                {WORLD_W - 2, 60}, {WORLD_W - 1, 61}, {1, 40}},
            {}},
    };
    return scenes;
}

bool diggable_at(const Grid& grid, std::uint16_t x, std::uint16_t y) {
    return digging::is_diggable_wall(grid, x, y);
}

TEST(DigReachability, AnswersAsThePlainCheckOnEveryWallOfEachSceneAndWhereDrawn) {
    for (const ReachScene& scene : reach_scenes()) {
        SCOPED_TRACE(scene.name);
        DigScene s;
        scene.paint(s);
        testing::DigReachTwins twins(s.grid);
        for (std::uint16_t y = scene.from.y; y <= scene.to.y; ++y) {
            for (std::uint16_t x = scene.from.x; x <= scene.to.x; ++x) {
                if (diggable_at(s.grid, x, y)) (void)twins.judge(x, y);
            }
        }
        for (const TileXY t : scene.also) (void)twins.judge(t.x, t.y);
        for (const KnownDig& k : scene.known) {
            EXPECT_EQ(twins.judge(k.tile.x, k.tile.y), k.keeps)
                << "dig at (" << k.tile.x << ", " << k.tile.y << ")";
        }
        EXPECT_GT(twins.answers().kept, 0u);
    }
}

TEST(DigReachability, AnswersAsThePlainCheckWithTheMoveMasksClosed) {
    DigScene s;
    reach_scenes()[0].paint(s);
    testing::DigReachTwins twins(s.grid, false);
    EXPECT_FALSE(twins.judge(105, 31));
    EXPECT_TRUE(twins.judge(104, 31));
    EXPECT_TRUE(twins.judge(100, 5));  // an open tile
}

// Random ground dug as a colony digs: walls beside openings, each dug when the check allows it,
// so that every answer is asked of ground the earlier digs changed.
TEST(DigReachability, AnswersAsThePlainCheckOnRandomGroundDugTileAfterTile) {
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Grid ground = testing::random_cave_grid(seed);
        // Ground from row 8, so that the surface rows have footholds all along.
        testing::paint_rect(ground, 0, 8, WORLD_W - 1, 9, Tile::Grass);
        testing::DigReachTwins twins(ground);
        core::SimRng rng = core::SimRng::from_seed(seed + 100);
        std::size_t judged = 0;
        for (std::size_t tries = 0; judged < 150 && tries < 200'000; ++tries) {
            const auto x = static_cast<std::uint16_t>(rng.draw_u64() % WORLD_W);
            const auto y = static_cast<std::uint16_t>(rng.draw_u64() % WORLD_H);
            // Every twentieth tile judged is any tile at all.
            if (!diggable_at(twins.grid(), x, y) && tries % 20 != 0) continue;
            ++judged;
            if (twins.judge(x, y) && sim::is_diggable_wall(twins.grid().tile(x, y))) twins.dig(x, y);
        }
        EXPECT_EQ(judged, 150u);
        EXPECT_GT(twins.answers().kept, 0u);
        EXPECT_GT(twins.answers().refused, 0u);
        EXPECT_GT(twins.answers().judged, 100u);  // most told without writing the grid
    }
}

// ---------------------------------------------------------------------------
// Chambers

std::vector<TileXY> tiles_of(std::initializer_list<std::pair<int, int>> xy) {
    std::vector<TileXY> out;
    for (const auto& [x, y] : xy)
        out.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)});
    return out;
}

TEST(Chambers, AStraightTunnelIsNoChamberButASmallRoomIs) {
    DigScene s;
    s.paint(10, 30, 18, 30, Tile::Tunnel);                              // 9 tiles, 1 high
    s.paint(100, 30, 102, 32, Tile::Chamber);                           // 3 x 3
    s.paint(200, 30, 201, 34, Tile::Tunnel);                            // 10 tiles, 2 wide
    s.paint(300, 30, 302, 31, Tile::Tunnel).at(300, 32, Tile::Tunnel);  // 3 x 3 box, 7 tiles
    const std::vector<digging::Chamber> chambers = digging::classify_chambers(s.grid, Brood{}, Foods{}, {});
    ASSERT_EQ(chambers.size(), 1u);
    EXPECT_EQ(chambers[0].kind, digging::ChamberKind::Empty);
    // Filled from its first tile in scan order by a stack: a serpentine.
    EXPECT_EQ(chambers[0].tiles, tiles_of({{100, 30}, {101, 30}, {102, 30}, {102, 31}, {101, 31}, {100, 31},
                                     {100, 32}, {101, 32}, {102, 32}}));
}

TEST(Chambers, ARoomOpenToTheSkyIsPartOfTheSkyRegion) {
    DigScene s;
    s.paint(0, 0, WORLD_W - 1, 5, Tile::Air)
        .paint(100, 6, 100, 29, Tile::Tunnel)
        .paint(99, 30, 101, 32, Tile::Chamber);
    s.paint(300, 30, 302, 32, Tile::Chamber);
    const std::vector<digging::Chamber> chambers = digging::classify_chambers(s.grid, Brood{}, Foods{}, {});
    ASSERT_EQ(chambers.size(), 2u);
    EXPECT_EQ(chambers[0].tiles.size(), WORLD_W * 6 + 24 + 9);
    EXPECT_EQ(chambers[0].tiles.front(), (TileXY{0, 0}));
    EXPECT_EQ(chambers[1].tiles.front(), (TileXY{300, 30}));
}

TEST(Chambers, KindIsBroodThenFoodThenMidden) {
    struct Case {
        const char* name;
        bool brood;
        bool food;
        bool corpse;
        digging::ChamberKind kind;
    };
    const Case cases[] = {
        {"empty", false, false, false, digging::ChamberKind::Empty},
        {"brood and food", true, true, true, digging::ChamberKind::Brood},
        {"food and a corpse", false, true, true, digging::ChamberKind::Food},
        {"a corpse", false, false, true, digging::ChamberKind::Midden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s;
        s.paint(100, 30, 102, 32, Tile::Chamber).at(200, 30, Tile::Tunnel);
        Brood brood;
        Foods foods;
        std::vector<TileXY> corpses;
        // Items in a region too small to count change nothing.
        brood.add_egg_with_lineage_for_colony(200, 30, false, false, 1, 0.5f, ColonyId{1});
        (void)foods.add(200, 30, FoodKind::Seed);
        if (c.brood) brood.add_egg_with_lineage_for_colony(101, 32, false, false, 1, 0.5f, ColonyId{1});
        if (c.food) (void)foods.add(102, 30, FoodKind::Seed);
        if (c.corpse) corpses.push_back({100, 31});
        const std::vector<digging::Chamber> chambers =
            digging::classify_chambers(s.grid, brood, foods, corpses);
        ASSERT_EQ(chambers.size(), 1u);
        EXPECT_EQ(chambers[0].kind, c.kind);
    }
}

// ---------------------------------------------------------------------------
// Sand refill

// A home box of 5 x 5 tiles at (50..54, 40..44), a tunnel from it east along
// row 42 to column 70, and a dug sand tile at (60, 42) due at unit 1,000.
struct SandScene {
    DigScene s;
    std::vector<SandCollapse> due{{{60, 42}, 1'000}};
    std::vector<TileXY> home = DigScene::home_seeds(52, 42);

    SandScene() { s.paint(50, 40, 54, 44, Tile::Chamber).paint(55, 42, 70, 42, Tile::Tunnel); }
    void tick(std::uint64_t now) { digging::tick_sand_collapse(s.grid, s.ants, due, now, home); }
    [[nodiscard]] Tile sand_tile() const { return s.grid.tile(60, 42); }
};

TEST(SandCollapse, RefillsOnTheFirstCallAtOrAfterItsUnit) {
    SandScene a;
    a.tick(999);
    EXPECT_EQ(a.sand_tile(), Tile::Tunnel);
    EXPECT_EQ(a.due.size(), 1u);
    a.tick(1'000);  // no ants: refills whatever it cuts off
    EXPECT_EQ(a.sand_tile(), Tile::Sand);
    EXPECT_TRUE(a.due.empty());

    SandScene b;
    b.s.ant_at(52, 44);  // at home, not cut off
    b.tick(5'000);
    EXPECT_EQ(b.sand_tile(), Tile::Sand);
    EXPECT_TRUE(b.due.empty());
}

TEST(SandCollapse, StaysOpenWhileItWouldCutAnAntOffFromHome) {
    SandScene a;
    a.due.insert(a.due.begin(), SandCollapse{{200, 200}, 90'000});  // not due: keeps its place
    a.due.push_back({{300, 300}, 10});                              // solid by now: forgotten
    a.s.ant_at(52, 44);
    a.s.ant_at(65, 42);  // beyond the sand tile
    a.tick(1'500);
    EXPECT_EQ(a.sand_tile(), Tile::Tunnel);
    EXPECT_EQ(a.due, (std::vector<SandCollapse>{{{200, 200}, 90'000}, {{60, 42}, 1'500 + 14'400}}));
    // Once the ant is home the next due call refills it.
    a.s.ants.position[1] = {tile_centre(53), tile_centre(44)};
    a.tick(1'500 + 14'400);
    EXPECT_EQ(a.sand_tile(), Tile::Sand);
    EXPECT_EQ(a.due, (std::vector<SandCollapse>{{{200, 200}, 90'000}}));
}

TEST(SandCollapse, MovesAntsOnTheTileToTheNearestTileStillConnectedHome) {
    SandScene a;
    const std::size_t on_tile = a.s.ant_at(60, 42);
    const std::size_t second = a.s.ant_at_position(tile_centre(60) + 1.0f, tile_centre(42) - 2.0f);
    a.tick(1'000);
    EXPECT_EQ(a.sand_tile(), Tile::Sand);
    // (59, 42) is reached first (after the solid tiles above and below) and leads home.
    const Vec2f refuge{tile_centre(59), tile_centre(42)};
    for (const std::size_t i : {on_tile, second}) {
        EXPECT_EQ(a.s.ants.position[i], refuge);
        EXPECT_EQ(a.s.ants.previous_position[i], refuge);
    }
}

TEST(SandCollapse, UndoesTheRefillWhenAnAntOnItHasNowhereToGo) {
    SandScene a;
    a.home = {{400, 200}};  // home is solid rock: nothing is connected to it
    const std::size_t on_tile = a.s.ant_at(60, 42);
    a.tick(1'000);
    EXPECT_EQ(a.sand_tile(), Tile::Tunnel);
    EXPECT_EQ(a.s.ants.position[on_tile], (Vec2f{tile_centre(60), tile_centre(42)}));
    EXPECT_EQ(a.due, (std::vector<SandCollapse>{{{60, 42}, 1'000 + 14'400}}));
}

// Refills judged by fields kept from refill to refill (a colony's, following the ground) decide as
// those rebuilt for every refill: over tunnels with many dug sand tiles coming due together or
// in turn, ants strewn about them, the tiles refilled or put back and the ants moved are the same.
TEST(SandCollapse, KeptFieldsJudgeRefillsAsRebuiltOnesDo) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        SandScene plain;
        plain.s.paint(55, 30, 55, 54, Tile::Tunnel)
            .paint(40, 50, 70, 50, Tile::Tunnel)
            .paint(70, 35, 70, 50, Tile::Tunnel);
        core::SimRng rng = core::SimRng::from_seed(seed);
        plain.due.clear();
        std::vector<TileXY> open;
        for (std::uint16_t y = 0; y < 80; ++y) {
            for (std::uint16_t x = 30; x < 90; ++x) {
                if (is_open(plain.s.grid.tile(x, y))) open.push_back({x, y});
            }
        }
        for (int k = 0; k < 40; ++k) {
            const TileXY t = open[rng.draw_u64() % open.size()];
            plain.due.push_back({t, 1'000 + 100 * (rng.draw_u64() % 6)});
        }
        for (int k = 0; k < 30; ++k) {
            const TileXY t = open[rng.draw_u64() % open.size()];
            plain.s.ant_at(t.x, t.y);
        }
        SandScene kept = plain;
        digging::RefillFields fields;
        plain.s.grid.open_move_masks();
        kept.s.grid.open_move_masks();
        for (std::uint64_t now = 1'000; now <= 1'000 + 14'400 * 3; now += 100) {
            plain.tick(now);
            digging::tick_sand_collapse(kept.s.grid, kept.s.ants, kept.due, now, kept.home, &fields);
            ASSERT_EQ(kept.s.grid.tiles, plain.s.grid.tiles) << "at unit " << now;
            ASSERT_EQ(kept.s.ants.position, plain.s.ants.position) << "at unit " << now;
            ASSERT_EQ(kept.due, plain.due) << "at unit " << now;
        }
        plain.s.grid.close_move_masks();
        kept.s.grid.close_move_masks();
    }
}

TEST(SandCollapse, RetryUnitSaturates) {
    SandScene a;
    a.s.ant_at(65, 42);
    const std::uint64_t now = std::numeric_limits<std::uint64_t>::max() - 5;
    a.tick(now);
    EXPECT_EQ(a.due, (std::vector<SandCollapse>{{{60, 42}, std::numeric_limits<std::uint64_t>::max()}}));
}

TEST(NearestHomeOpenTile, SearchesThroughRockInBreadthFirstOrder) {
    DigScene s;
    s.paint(50, 40, 54, 44, Tile::Chamber)
        .paint(55, 42, 70, 42, Tile::Tunnel)
        .paint(80, 42, 85, 42, Tile::Tunnel);
    DistField home;
    const std::vector<TileXY> seeds = DigScene::home_seeds(52, 42);
    home.rebuild(s.grid, seeds);
    // From rock three tiles below the tunnel, the tile straight above is the
    // first good one reached.
    EXPECT_EQ(digging::nearest_home_open_tile(s.grid, home, 66, 45), (TileXY{66, 42}));
    // From the unconnected tunnel the search walks through rock to home.
    EXPECT_EQ(digging::nearest_home_open_tile(s.grid, home, 82, 42), (TileXY{70, 42}));
    DistField nowhere;
    EXPECT_EQ(digging::nearest_home_open_tile(s.grid, nowhere, 66, 45), std::nullopt);
    EXPECT_EQ(digging::nearest_home_open_tile(s.grid, home, 554, 45), std::nullopt);
}

// ---------------------------------------------------------------------------
// Structural collapse

std::vector<float> stress_at(std::initializer_list<std::pair<TileXY, float>> tiles) {
    std::vector<float> stress(kTileCount, 0.0f);
    for (const auto& [t, v] : tiles) stress[flat_index(t.x, t.y)] = v;
    return stress;
}

TEST(StructuralCollapse, NeedsStressAboveTheLimitAndLessThanTwoSolidNeighbours) {
    struct Case {
        const char* name;
        void (*paint)(DigScene&);
        float stress;
        std::optional<Tile> becomes;  // none: no collapse
    };
    // The tile under test is (102, 150) in a horizontal tunnel 100..104.
    const Case cases[] = {
        {"solid above and below holds", [](DigScene&) {}, 0.66f, std::nullopt},
        {"solid only below falls", [](DigScene& s) { s.at(102, 149, Tile::Tunnel); }, 0.66f, Tile::Clay},
        {"exactly 0.65 never falls", [](DigScene& s) { s.paint(101, 149, 103, 151, Tile::Chamber); }, 0.65f,
            std::nullopt},
        {"nothing solid around falls", [](DigScene& s) { s.paint(101, 149, 103, 151, Tile::Chamber); }, 0.9f,
            Tile::Clay},
        {"water counts as solid", [](DigScene& s) { s.at(102, 149, Tile::Water); }, 0.9f, std::nullopt},
        {"NaN stress holds", [](DigScene& s) { s.at(102, 149, Tile::Tunnel); },
            std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s;
        s.paint(100, 150, 104, 150, Tile::Tunnel);
        c.paint(s);
        const Tile before = s.grid.tile(102, 150);
        Brood brood;
        Foods foods;
        const std::vector<TileXY> collapsed = digging::tick_structural_collapse(
            s.grid, s.ants, brood, foods, stress_at({{{102, 150}, c.stress}}));
        if (c.becomes) {
            EXPECT_EQ(collapsed, (std::vector<TileXY>{{102, 150}}));
            EXPECT_EQ(s.grid.tile(102, 150), *c.becomes);
        } else {
            EXPECT_TRUE(collapsed.empty());
            EXPECT_EQ(s.grid.tile(102, 150), before);
        }
    }
}

TEST(StructuralCollapse, RefillMaterialFollowsDepthAndTheSurfaceBandIsSpared) {
    struct Case {
        std::uint32_t row;
        std::optional<Tile> becomes;
    };
    const Case cases[] = {{23, std::nullopt}, {24, Tile::Subsoil}, {119, Tile::Subsoil}, {120, Tile::Clay},
        {233, Tile::Clay}, {234, Tile::Stone}, {311, Tile::Stone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        DigScene s;
        // A plus of open tiles: the centre has no solid neighbour.
        s.paint(99, c.row, 101, c.row, Tile::Tunnel).at(100, c.row - 1, Tile::Tunnel);
        if (c.row < WORLD_H - 1) s.at(100, c.row + 1, Tile::Tunnel);
        Brood brood;
        Foods foods;
        const std::vector<TileXY> collapsed = digging::tick_structural_collapse(
            s.grid, s.ants, brood, foods, stress_at({{{100, static_cast<std::uint16_t>(c.row)}, 1.0f}}));
        EXPECT_EQ(collapsed.empty(), !c.becomes.has_value());
        if (c.becomes) {
            EXPECT_EQ(s.grid.tile(100, c.row), *c.becomes);
        }
    }
}

TEST(StructuralCollapse, EarlierCollapsesInTheScanSupportLaterTiles) {
    // A 3 x 2 room: the top middle tile falls first, and then props up the
    // tile below it, which would otherwise have fallen too.
    DigScene s;
    s.paint(100, 100, 102, 101, Tile::Chamber);
    std::vector<float> stress(kTileCount, 0.9f);
    Brood brood;
    Foods foods;
    const std::vector<TileXY> collapsed =
        digging::tick_structural_collapse(s.grid, s.ants, brood, foods, stress);
    EXPECT_EQ(collapsed, (std::vector<TileXY>{{101, 100}}));
    EXPECT_EQ(s.grid.tile(101, 101), Tile::Chamber);
}

TEST(StructuralCollapse, MovesAntsBroodAndFoodButNotCorpses) {
    DigScene s;
    // A plus around (100, 50): the tile above is the first open traversable neighbour.
    s.paint(99, 50, 101, 50, Tile::Tunnel).paint(100, 49, 100, 51, Tile::Tunnel);
    const std::size_t a = s.ant_at(100, 50);
    const std::size_t b = s.ant_at(101, 50);
    Brood brood;
    brood.add_egg_with_lineage_for_colony(100, 50, false, false, 1, 0.5f, ColonyId{1});
    brood.add_egg_with_lineage_for_colony(99, 50, false, false, 1, 0.5f, ColonyId{1});
    Foods foods;
    (void)foods.add(100, 50, FoodKind::Insect);
    const std::vector<TileXY> collapsed =
        digging::tick_structural_collapse(s.grid, s.ants, brood, foods, stress_at({{{100, 50}, 0.8f}}));
    EXPECT_EQ(collapsed, (std::vector<TileXY>{{100, 50}}));
    EXPECT_EQ(s.grid.tile(100, 50), Tile::Subsoil);
    const Vec2f up{tile_centre(100), tile_centre(49)};
    EXPECT_EQ(s.ants.position[a], up);
    EXPECT_EQ(s.ants.previous_position[a], up);
    EXPECT_EQ(s.ants.position[b], (Vec2f{tile_centre(101), tile_centre(50)}));
    EXPECT_EQ(brood.tile, (std::vector<TileXY>{{100, 49}, {99, 50}}));
    EXPECT_EQ(foods.tile, (std::vector<TileXY>{{100, 49}}));
}

TEST(StructuralCollapse, ShortStressLayerLeavesTheTilesBeyondItAlone) {
    DigScene s;
    s.paint(99, 50, 101, 50, Tile::Tunnel).paint(100, 49, 100, 51, Tile::Tunnel);
    Brood brood;
    Foods foods;
    const std::vector<float> stress(flat_index(100, 50), 1.0f);
    EXPECT_TRUE(digging::tick_structural_collapse(s.grid, s.ants, brood, foods, stress).empty());
}

}  // namespace
}  // namespace zorvane::sim
