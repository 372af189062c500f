// Tests of the World's interventions: placement, hazards, disease, predators and
// the tile brush, each refusal in its check order with the World left alone.
#include "sim/site/environment.hpp"
#include "sim/testing/stone_world.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

using world_test::StoneWorld;

// Sky over rows 0..7 of the whole width, Stone from row 8 (so row 7 is the
// walkway, the lowest row of the exposed surface), a chamber underground and
// a pond tile on the walkway. Row 6 is mid-air beside the walkway: walkers
// have a move from it, but nothing lies against anything there.
struct Scene : StoneWorld {
    // Each test builds its own Scene, so painted tiles, entities and fields never carry from one
    // test to another.
    Scene() {
        paint(0, 0, WORLD_W - 1, 7, Tile::Air);
        paint(200, 50, 220, 52, Tile::Chamber);
        at(40, 7, Tile::Water);
    }
};

// Turns a result into "ok" or its refusal text, so cases compare plain strings. The template
// overload serves results that carry a value, such as a predator id.
std::string text_of(const std::expected<void, std::string_view>& r) {
    return r ? std::string("ok") : std::string(r.error());
}
template <class T>
std::string text_of(const std::expected<T, std::string_view>& r) {
    return r ? std::string("ok") : std::string(r.error());
}

// Five calls give five events in call order. Only the first and last succeed, taking food ids 0
// and 1.
TEST(PlaceFood, OnlyOnAClingingSurfaceTileInsideThePlayableArea) {
    Scene s;
    // Two tunnel tiles, one above the other: both cling, but row 24 is below the food band.
    s.at(300, 23, Tile::Tunnel).at(300, 24, Tile::Tunnel);
    s.w.playable_width = 500;
    s.w.site.tick = 6;
    s.w.place_food(300, 23, FoodKind::Insect);
    s.w.place_food(300, 24, FoodKind::Seed);  // clinging, but underground
    s.w.place_food(100, 5, FoodKind::Seed);   // mid-air
    s.w.place_food(520, 7, FoodKind::Seed);   // past the playable width
    s.w.place_food(100, 7, FoodKind::Seed);

    ASSERT_EQ(s.w.site.foods.size(), 2u);
    EXPECT_EQ(s.w.site.foods.tile[0], (TileXY{300, 23}));
    EXPECT_EQ(s.w.site.foods.kind[1], FoodKind::Seed);
    ASSERT_EQ(s.w.events.size(), 5u);
    const idle::Event& placed = s.w.events[0];
    EXPECT_EQ(placed.kind, idle::EventKind::FoodPlaced);
    EXPECT_EQ(placed.tick, 6u);
    EXPECT_EQ(placed.colony, std::optional<ColonyId>(ColonyId{1}));
    EXPECT_EQ(placed.subject_kind, 1);
    EXPECT_EQ(placed.subject_id, 0u);
    // An insect starts with 40, reported as both values, and the seed logged last starts with 10.
    EXPECT_EQ(placed.values, (std::array<std::uint32_t, 6>{40, 40, 0, 0, 0, 0}));
    for (std::size_t i = 1; i < 4; ++i) {
        const idle::Event& refused = s.w.events[i];
        EXPECT_EQ(refused.kind, idle::EventKind::FoodPlacementRejected);
        EXPECT_EQ(refused.colony, std::optional<ColonyId>(ColonyId{1}));
        EXPECT_EQ(refused.subject_kind, 0);
        EXPECT_EQ(refused.values, (std::array<std::uint32_t, 6>{}));
    }
    // A refused event still records the tile that was asked for.
    EXPECT_EQ(s.w.events[1].y, 24);
    EXPECT_EQ(s.w.events[4].subject_id, 1u);
    EXPECT_EQ(s.w.events[4].values[0], 10u);
}

// A command is {kind, x, y, value}. Kind 1 places food, 2 marks a dig, 3 clears one, and any other
// kind is ignored.
TEST(ApplyCommand, QueuedFoodAndDigMarks) {
    Scene s;
    s.at(60, 60, Tile::Tunnel);
    // (60, 61) is Stone under the tunnel at (60, 60) and is the only tile any step can mark, so
    // its mark value equals the expected count after each step.
    const std::size_t stone = flat_index(60, 61);
    struct Step {
        const char* name;
        world::Command command;
        std::uint32_t count_after;
    };
    const Step steps[] = {
        {"mark a stone wall", {2, 60, 61, 0}, 1},
        {"mark it again: nothing", {2, 60, 61, 0}, 1},
        {"mark an open tunnel: nothing", {2, 60, 60, 0}, 1},
        {"mark open sky: nothing", {2, 60, 3, 0}, 1},
        {"mark water: nothing", {2, 40, 7, 0}, 1},
        {"mark outside the playable area: nothing", {2, 553, 200, 0}, 1},
        {"clear an unmarked tile: nothing", {3, 61, 61, 0}, 1},
        {"an unknown kind is ignored", {4, 61, 61, 0}, 1},
        {"clear the mark", {3, 60, 61, 0}, 0},
        {"clear it again: nothing", {3, 60, 61, 0}, 0},
    };
    // A width of 500 puts column 553 outside the playable area.
    s.w.playable_width = 500;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        world::apply_command(s.w, st.command);
        EXPECT_EQ(s.w.dig_mark_count, st.count_after);
        EXPECT_EQ(s.w.dig_marks[stone], st.count_after);
    }
    // After the final clear, no mark remains anywhere in the layer.
    EXPECT_EQ(std::count(s.w.dig_marks.begin(), s.w.dig_marks.end(), 1), 0);

    // Value 1 gives an insect, and value 7 gives a seed.
    world::apply_command(s.w, world::Command{1, 100, 7, 1});
    world::apply_command(s.w, world::Command{1, 101, 7, 7});
    ASSERT_EQ(s.w.site.foods.size(), 2u);
    EXPECT_EQ(s.w.site.foods.kind[0], FoodKind::Insect);
    EXPECT_EQ(s.w.site.foods.kind[1], FoodKind::Seed);
}

// Builders are added in order at (60, 60), so builder i is ant index i. Only the first, still on
// its way to the cleared wall, loses its target.
TEST(ApplyCommand, ClearingAMarkSendsABuilderOnItsWayThereToChooseAgain) {
    Scene s;
    s.at(60, 60, Tile::Tunnel);
    s.w.playable_width = 500;
    const TileXY marked{60, 61};
    const TileXY other{61, 61};
    world::apply_command(s.w, world::Command{2, marked.x, marked.y, 0});
    world::apply_command(s.w, world::Command{2, other.x, other.y, 0});
    struct Builder {
        const char* name;
        AntState state;
        TileXY target;
        bool keeps;
    };
    const Builder builders[] = {
        {"on its way to the cleared wall", AntState::FindDigSite, marked, false},
        {"at work on the cleared wall", AntState::Dig, marked, true},
        {"on its way to a wall still marked", AntState::FindDigSite, other, true},
    };
    for (const Builder& b : builders) {
        const AntId id = s.ant_at(60, 60, Role::Builder);
        s.w.ants.state[id.index] = b.state;
        s.w.ants.dig_target[id.index] = b.target;
    }
    // Clearing touches only targets, so every state stays as it was set.
    world::apply_command(s.w, world::Command{3, marked.x, marked.y, 0});
    for (std::size_t i = 0; i < std::size(builders); ++i) {
        SCOPED_TRACE(builders[i].name);
        EXPECT_EQ(s.w.ants.dig_target[i].has_value(), builders[i].keeps);
        EXPECT_EQ(s.w.ants.state[i], builders[i].state);
    }
}

// What the dig rule makes of a mark, drawn on the scene's sky over Stone: the ground the builders'
// searches never offer, then the walls they offer now and those that wait.
TEST(JudgeDigMark, EachTileAsTheBuildersSearchesJudgeIt) {
    using world::MarkVerdict;
    // Each case paints a fresh Scene and asks for a verdict with the ground columns 0 to 399.
    struct Case {
        const char* name;
        void (*paint)(Scene&);
        TileXY tile;
        MarkVerdict verdict;
    };
    const auto nothing = [](Scene&) {};
    // Tunnel along row 50 from column 100 to 105, so the Stone at (106, 50) has an open side to
    // its west.
    const auto gallery = [](Scene& s) { s.paint(100, 50, 105, 50, Tile::Tunnel); };
    const Case cases[] = {
        {"a gallery's end", gallery, {106, 50}, MarkVerdict::DigNow},
        {"Stone deep under the ground", nothing, {106, 80}, MarkVerdict::NoOpenSide},
        {"the chamber's open floor", nothing, {210, 51}, MarkVerdict::NotAWall},
        {"water underground",
            [](Scene& s) { s.paint(100, 50, 105, 50, Tile::Tunnel).at(106, 50, Tile::Water); }, {106, 50},
            MarkVerdict::NotAWall},
        {"the last row of the surface band, beside a shaft",
            [](Scene& s) { s.paint(100, 8, 100, 40, Tile::Tunnel); }, {101, 23}, MarkVerdict::SurfaceBand},
        {"a gallery's end past the colony's line", [](Scene& s) { s.paint(400, 50, 405, 50, Tile::Tunnel); },
            {406, 50}, MarkVerdict::OtherGround},
        {"a pillar in a room, the last foothold of the tiles round it",
            [](Scene& s) { s.paint(100, 50, 106, 54, Tile::Tunnel).at(103, 52, Tile::Sand); }, {103, 52},
            MarkVerdict::LastFoothold},
        // The corridor tile over the pit clings to the ceiling alone. (A dig that keeps every
        // foothold from row 24 down has cut no ground off the surface on any ground tried, so
        // the verdict on the surface's reach is not drawn here.)
        {"the ceiling over a pit in a corridor's floor",
            [](Scene& s) {
                // A shaft from the walkway down to row 29, an air corridor across row 30, and a
                // pit at (155, 31). The corridor tile (155, 30) has the pit below it, so the Stone
                // above it is its last foothold.
                s.paint(150, 8, 150, 29, Tile::Tunnel)
                    .paint(140, 30, 160, 30, Tile::Air)
                    .at(155, 31, Tile::Air);
            },
            {155, 29}, MarkVerdict::LastFoothold},
    };
    // Columns 0 to 399 inclusive, so column 406 lies east of the colony's ground.
    const ColumnRange ground{0, 399};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.paint(s);
        EXPECT_EQ(s.w.judge_dig_mark(c.tile.x, c.tile.y, ground), c.verdict);
    }
    // The line bounds the ground on both sides, and its own columns are the colony's.
    Scene s;
    s.paint(100, 50, 105, 50, Tile::Tunnel);
    // {107, 300} begins one column east of the tile, so the tile is other ground. The single
    // column {106, 106} admits it.
    EXPECT_EQ(s.w.judge_dig_mark(106, 50, {107, 300}), MarkVerdict::OtherGround);
    EXPECT_EQ(s.w.judge_dig_mark(106, 50, {106, 106}), MarkVerdict::DigNow);
}

// Kinds 1 and 2 are owned and 3 is not. Kinds 4 and 0 fall outside the range 1 to 3 and are
// refused before ownership is read.
TEST(CanPlaceItem, OwnedKindsOnTheirKindOfTile) {
    Scene s;
    s.at(30, 7, Tile::Water);
    s.w.owned_upgrades = 0b011;  // feeder and heater owned, humidifier not
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint16_t x, y;
        bool expected;
    };
    const Case cases[] = {
        {"feeder on the walkway", 1, 100, 7, true},
        {"feeder in mid-air", 1, 100, 5, false},
        {"feeder underground", 1, 205, 52, false},
        {"feeder on water", 1, 30, 7, false},
        {"heater in a chamber", 2, 205, 52, true},
        {"heater on the surface", 2, 100, 7, false},
        {"heater in solid rock", 2, 205, 60, false},
        {"heater outside the playable area", 2, 205, 52, false},
        {"humidifier not owned", 3, 205, 52, false},
        {"a view is never placed", 4, 205, 52, false},
        {"kind 0", 0, 100, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A height of 52 puts row 52 outside for the one case named "outside", while 312 keeps
        // every other case inside.
        s.w.playable_height = std::string(c.name).find("outside") != std::string::npos ? 52 : 312;
        EXPECT_EQ(s.w.can_place_item(c.kind, c.x, c.y), c.expected);
    }
}

// Each case runs on a copy of the World and compares it with a second copy afterwards, so a
// refusal that changed anything fails. Most argument lists break two rules and expect the earlier
// check's text, which pins the order of the checks.
TEST(Interventions, RefusalsInTheirCheckOrderLeaveTheWorldAlone) {
    Scene s;
    // Ant index 0 stands in the chamber. The predator at (300, 7) means the site already has one,
    // and the kind-2 upgrade sits at (210, 50).
    const AntId ant = s.ant_at(205, 51);
    s.w.playable_width = 500;
    s.w.site.predators.add_kind(300, 7, PredatorKind::WolfSpider);
    s.w.placed_items.push_back(PlacedItem{2, 210, 50});
    s.w.sand_collapses.push_back(SandCollapse{TileXY{1, 1}, 5});
    // The same index with the next serial, a handle the table no longer matches.
    const AntId stale{ant.index, ant.serial + 1};

    struct Case {
        const char* name;
        std::function<std::string(World&)> run;
        const char* text;
    };
    const Case cases[] = {
        {"hazard outside, even with a bad intensity",
            [](World& w) { return text_of(w.introduce_hazard(500, 7, 0)); },
            "hazard position is outside this world"},
        {"hazard intensity 0 before reachability",
            [](World& w) { return text_of(w.introduce_hazard(100, 30, 0)); },
            "hazard intensity must be 1..100"},
        {"hazard intensity 101", [](World& w) { return text_of(w.introduce_hazard(100, 7, 101)); },
            "hazard intensity must be 1..100"},
        {"hazard in solid rock", [](World& w) { return text_of(w.introduce_hazard(100, 30, 50)); },
            "hazards must be introduced in reachable ant habitat"},
        {"hazard in mid-air", [](World& w) { return text_of(w.introduce_hazard(100, 3, 50)); },
            "hazards must be introduced in reachable ant habitat"},
        {"disease on a stale handle", [stale](World& w) { return text_of(w.introduce_disease(stale)); },
            "ant is no longer live"},
        {"disease on a handle past the table",
            [](World& w) {
                // Only one ant exists, so index 9 is past the table.
                return text_of(w.introduce_disease(AntId{9, 1}));
            },
            "ant is no longer live"},
        {"predator outside, even underground",
            [](World& w) { return text_of(w.introduce_predator(500, 40, PredatorKind::GroundBeetle)); },
            "predator position is outside this world"},
        {"predator at row 8",
            [](World& w) { return text_of(w.introduce_predator(100, 8, PredatorKind::GroundBeetle)); },
            "predators must be introduced on the exposed surface"},
        {"predator in mid-air, even with one on the site",
            [](World& w) { return text_of(w.introduce_predator(100, 5, PredatorKind::GroundBeetle)); },
            "predators must be introduced on a reachable surface tile"},
        {"a second predator",
            [](World& w) { return text_of(w.introduce_predator(100, 7, PredatorKind::GroundBeetle)); },
            "the site already has the maximum active predators"},
        {"brush outside, even when too large",
            [](World& w) {
                // Column 500 is past the width of 500. The area would also exceed the limit, but
                // bounds are checked first.
                return text_of(w.set_tile_rect_intervention({0, 0}, {500, 300}, 0));
            },
            "tile brush extends outside this world"},
        {"brush of 64 x 65 tiles, even over an upgrade",
            [](World& w) {
                // Once ordered, the corners give columns 147 to 210 and rows 50 to 114, 64 × 65 =
                // 4,160 tiles, refused before the upgrade inside is looked at.
                return text_of(w.set_tile_rect_intervention({210, 50}, {147, 114}, 0));
            },
            "tile brush area exceeds 4096 tiles"},
        {"brush over an upgrade, even over an ant",
            [](World& w) {
                // Columns 200 to 212 by rows 50 to 52 cover both the upgrade at (210, 50) and the
                // ant at (205, 51), and the upgrade is reported.
                return text_of(w.set_tile_rect_intervention({200, 50}, {212, 52}, 6));
            },
            "an installed upgrade occupies the tile brush area"},
        {"stone over an ant",
            [](World& w) {
                // Reversed corners still cover the ant at (205, 51). The entity check runs only
                // for kinds that are not open, so kind 6 is not open.
                return text_of(w.set_tile_rect_intervention({206, 52}, {204, 50}, 6));
            },
            "a living or carried entity occupies the tile brush area"},
        {"water over a predator",
            [](World& w) {
                // A one-tile brush on the predator. Kind 9 is refused here too, so it is also not
                // open.
                return text_of(w.set_tile_rect_intervention({300, 7}, {300, 7}, 9));
            },
            "a living or carried entity occupies the tile brush area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // World::operator== compares the whole World, so any field a refusal wrote would show.
        World w = s.w;
        const World before = w;
        EXPECT_EQ(c.run(w), c.text);
        EXPECT_TRUE(w == before);
    }

    // The first infection succeeds. The second is refused and leaves the infected World exactly as
    // it was.
    World twice = s.w;
    ASSERT_TRUE(twice.introduce_disease(ant).has_value());
    const World infected = twice;
    EXPECT_EQ(text_of(twice.introduce_disease(ant)), "ant is already infected");
    EXPECT_TRUE(twice == infected);
}

// raise_to keeps the larger value: 0.7 stays against intensity 50's 0.5, and NaN is replaced by
// 0.5. Intensity 100 then lifts both layers to 1.0.
TEST(Interventions, AHazardRaisesTheOrganicAndMicrobialLayers) {
    Scene s;
    const std::size_t i = flat_index(205, 51);
    s.w.site.fields.organic_load[i] = 0.7f;
    s.w.site.fields.microbial_pressure[i] = std::nanf("");
    ASSERT_TRUE(s.w.introduce_hazard(205, 51, 50).has_value());
    EXPECT_EQ(s.w.site.fields.organic_load[i], 0.7f);
    EXPECT_EQ(s.w.site.fields.microbial_pressure[i], 0.5f);
    ASSERT_TRUE(s.w.introduce_hazard(205, 51, 100).has_value());
    EXPECT_EQ(s.w.site.fields.organic_load[i], 1.0f);
    EXPECT_EQ(s.w.site.fields.microbial_pressure[i], 1.0f);
    // Ants may reach a mid-air tile beside one they cling to.
    EXPECT_TRUE(s.w.introduce_hazard(100, 6, 1).has_value());
}

// The target ant has index 1, so its columns are read at [1], and ant 0 serves as the control that
// stays uninfected.
TEST(Interventions, DiseaseInfectsALiveAnt) {
    Scene s;
    s.ant_at(205, 51);
    const AntId ant = s.ant_at(206, 51);
    // A NaN bioburden is replaced by the 0.6 floor.
    s.w.ants.bioburden[1] = std::nanf("");
    s.w.infections_caught = 4;
    ASSERT_TRUE(s.w.introduce_disease(ant).has_value());
    EXPECT_EQ(s.w.ants.infected[1], 1);
    EXPECT_EQ(s.w.ants.infection_ticks[1], 1u);
    EXPECT_EQ(s.w.ants.bioburden[1], 0.6f);
    EXPECT_EQ(s.w.infections_caught, 5u);
    EXPECT_EQ(s.w.ants.infected[0], 0);

    // Index 2's 0.9 is already above the floor, so infection keeps it.
    const AntId heavy = s.ant_at(207, 51);
    s.w.ants.bioburden[2] = 0.9f;
    ASSERT_TRUE(s.w.introduce_disease(heavy).has_value());
    EXPECT_EQ(s.w.ants.bioburden[2], 0.9f);
}

// The first predator gets id 0, and a WolfSpider starts with 5 hp. Introducing it leaves
// predators_arrived at 0.
TEST(Interventions, APredatorArrivesOnTheExposedSurface) {
    Scene s;
    s.w.site.tick = 12;
    const auto id = s.w.introduce_predator(100, 7, PredatorKind::WolfSpider);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, 0u);
    ASSERT_EQ(s.w.site.predators.size(), 1u);
    EXPECT_EQ(s.w.site.predators.hp[0], 5u);
    EXPECT_EQ(s.w.predators_arrived, 0u);
    ASSERT_EQ(s.w.events.size(), 1u);
    const idle::Event& e = s.w.events[0];
    EXPECT_EQ(e.kind, idle::EventKind::PredatorArrived);
    // The arrival event names no colony.
    EXPECT_FALSE(e.colony.has_value());
    EXPECT_EQ(e.predator_id, 0u);
    EXPECT_EQ(e.predator_kind, static_cast<std::uint8_t>(PredatorKind::WolfSpider));
    EXPECT_EQ(e.tick, 12u);
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.y, 7);
}

// Paints a 64 × 64 Tunnel block just below the nest chamber's rows and checks each side effect on
// tiles just inside and just outside the brush.
TEST(TileBrush, PaintsTheRectangleAndResetsWhatLiesThere) {
    Scene s;
    s.w.playable_width = 500;
    s.queen_at(205, 51);
    s.w.nest_site = TileXY{205, 51};
    // The home field is built before the brush so that its change afterwards can be seen.
    s.w.rebuild_nav();
    // Marks, waterlogging and a sand refill inside and outside the brush.
    const std::size_t inside = flat_index(150, 70);
    const std::size_t outside = flat_index(149, 70);
    // The brush below reaches up to the chamber's floor row.
    s.w.dig_marks[inside] = 1;
    s.w.dig_marks[outside] = 1;
    s.w.dig_mark_count = 2;
    s.w.site.waterlogged[inside] = 1;
    s.w.site.waterlog_counters[inside] = 3;
    // The collapses at (149, 70) and (1, 1) lie outside the brush, and the one at (150, 71) lies
    // inside it.
    s.w.sand_collapses = {
        SandCollapse{TileXY{149, 70}, 1}, SandCollapse{TileXY{150, 71}, 2}, SandCollapse{TileXY{1, 1}, 3}};
    const DistField home_before = s.w.home_field;

    // 64 x 64 tiles: exactly the limit; corners given in reverse.
    ASSERT_TRUE(
        s.w.set_tile_rect_intervention({213, 116}, {150, 53}, static_cast<std::uint8_t>(Tile::Tunnel)));
    EXPECT_EQ(s.w.site.grid.tile(150, 53), Tile::Tunnel);
    EXPECT_EQ(s.w.site.grid.tile(213, 116), Tile::Tunnel);
    // One tile past each far edge is still Stone.
    EXPECT_EQ(s.w.site.grid.tile(214, 116), Tile::Stone);
    EXPECT_EQ(s.w.site.grid.tile(150, 117), Tile::Stone);
    EXPECT_EQ(s.w.dig_marks[inside], 0);
    EXPECT_EQ(s.w.dig_marks[outside], 1);
    // The count is recomputed, and only the mark outside the brush remains.
    EXPECT_EQ(s.w.dig_mark_count, 1u);
    EXPECT_EQ(s.w.site.waterlogged[inside], 0);
    EXPECT_EQ(s.w.site.waterlog_counters[inside], 0u);
    EXPECT_EQ(s.w.sand_collapses,
        (std::vector<SandCollapse>{SandCollapse{TileXY{149, 70}, 1}, SandCollapse{TileXY{1, 1}, 3}}));
    // The ring keeps the newest 512 of the 4,096 painted tiles, in paint order.
    ASSERT_EQ(s.w.changed_tiles.size(), 512u);
    EXPECT_EQ(s.w.changed_tiles.back(), (TileXY{213, 116}));
    // Painting runs row by row with 64 tiles a row, so the last 512 tiles are rows 109 to 116, and
    // the oldest kept is (150, 109).
    EXPECT_EQ(s.w.changed_tiles.front(), (TileXY{150, 109}));
    // The new tunnel block joins the nest chamber, so navigation changed.
    EXPECT_NE(s.w.home_field, home_before);
    EXPECT_NE(s.w.home_field.at(150, 70), kUnreached);
}

// Painting Water over a waterlogged tile leaves both waterlogging fields as they were.
TEST(TileBrush, WaterKeepsTheWaterloggingAndOpenKindsMayCoverEntities) {
    Scene s;
    const std::size_t i = flat_index(205, 51);
    s.w.site.waterlogged[i] = 1;
    s.w.site.waterlog_counters[i] = 9;
    ASSERT_TRUE(s.w.set_tile_rect_intervention({205, 51}, {205, 51}, static_cast<std::uint8_t>(Tile::Water)));
    EXPECT_EQ(s.w.site.waterlogged[i], 1);
    EXPECT_EQ(s.w.site.waterlog_counters[i], 9u);

    // Air is open, so it may cover the ant, while Clay is not open and the same tile is refused.
    s.ant_at(210, 51);
    EXPECT_TRUE(s.w.set_tile_rect_intervention({210, 51}, {210, 51}, static_cast<std::uint8_t>(Tile::Air)));
    EXPECT_FALSE(s.w.set_tile_rect_intervention({210, 51}, {210, 51}, static_cast<std::uint8_t>(Tile::Clay)));
    // Any kind goes where nothing stands.
    EXPECT_TRUE(s.w.set_tile_rect_intervention({0, 0}, {3, 3}, static_cast<std::uint8_t>(Tile::Water)));
}

// Each kind of entity is placed in turn at (205, 51), inside the brush covering columns 204 to 206
// and rows 50 to 52. Each one blocks kind 4, so kind 4 is not open.
TEST(TileBrush, EveryKindOfEntityBlocksASolidBrush) {
    struct Case {
        const char* name;
        std::function<void(World&)> put;
    };
    const Case cases[] = {
        {"an alate",
            [](World& w) { w.alates.add_with_lineage(AlateSex::Queen, 1, 205 * 8.0f + 1, 51 * 8.0f, 0.5f); }},
        {"brood",
            [](World& w) {
                w.brood.add_egg_with_lineage_for_colony(205, 51, false, false, 1, 0.5f, ColonyId{1});
            }},
        {"food", [](World& w) { w.site.foods.add(205, 51, FoodKind::Seed); }},
        {"a corpse", [](World& w) { w.site.corpses.add_with_origin(205, 51, std::nullopt); }},
        {"a predator", [](World& w) { w.site.predators.add_kind(205, 51, PredatorKind::GroundBeetle); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.put(s.w);
        EXPECT_EQ(text_of(s.w.set_tile_rect_intervention({204, 50}, {206, 52}, 4)),
            "a living or carried entity occupies the tile brush area");
    }
}

TEST(ForcedWeather, ReportsAndLogsOnlyAChange) {
    Scene s;
    s.w.site.tick = 3;
    const WeatherKind natural = environment::weather_at(s.w.site.seed, s.w.site.biome, s.w.site.clock);
    // other is the next of the six weather kinds, wrapping from the last back to the first, so it
    // always differs from natural.
    const auto other = static_cast<WeatherKind>((static_cast<std::uint8_t>(natural) + 1) % 6);

    // Forcing the weather already in place stores the override but changes nothing, so nothing is
    // logged and nullopt is returned.
    EXPECT_EQ(s.w.set_forced_weather_override(static_cast<std::uint8_t>(natural)), std::nullopt);
    EXPECT_TRUE(s.w.events.empty());
    EXPECT_EQ(s.w.site.forced_weather, static_cast<std::uint8_t>(natural));

    EXPECT_EQ(
        s.w.set_forced_weather_override(static_cast<std::uint8_t>(other)), std::optional<WeatherKind>(other));
    ASSERT_EQ(s.w.events.size(), 1u);
    // The logged kind is 28 plus the weather byte.
    EXPECT_EQ(static_cast<std::uint8_t>(s.w.events[0].kind), 28 + static_cast<std::uint8_t>(other));
    EXPECT_EQ(s.w.events[0].colony, std::optional<ColonyId>(ColonyId{1}));
    EXPECT_EQ(s.w.events[0].x, 100);
    EXPECT_EQ(s.w.events[0].y, 40);
    EXPECT_EQ(s.w.events[0].tick, 3u);

    // Clearing the override brings the natural weather back, and says so.
    EXPECT_EQ(s.w.set_forced_weather_override(kNoForcedWeather), std::optional<WeatherKind>(natural));
    EXPECT_EQ(s.w.site.forced_weather, kNoForcedWeather);
    // Returning to the natural weather is itself a change, so a second event is logged.
    EXPECT_EQ(s.w.events.size(), 2u);
}

// Kind 10 is not a tile kind. The brush treats that as fatal before any other check, exiting with
// code 101 and the message.
TEST(TileBrushDeathTest, AKindOutsideTheTileKindsIsFatal) {
    Scene s;
    EXPECT_EXIT((void)s.w.set_tile_rect_intervention({1, 1}, {1, 1}, 10), ::testing::ExitedWithCode(101),
        "tile brush kind outside the tile kinds");
}

// ---- Relocation ---------------------------------------------------------------

using R = RelocationRejection;

// Maps a relocation result to its rejection, or to nullopt on success, so cases compare one
// optional.
template <class T>
std::optional<R> rejection(const std::expected<T, R>& r) {
    return r ? std::nullopt : std::optional<R>(r.error());
}

// Cases pair two rule breaks where they can and expect the earlier check to report. Bounds come
// before placement, placement before the handle, and for predators the surface row before the
// handle.
TEST(Relocation, RejectionsInTheirCheckOrder) {
    Scene s;
    s.w.playable_width = 500;
    const AntId walker = s.ant_at(205, 51);
    const AntId carrier = s.ant_at(206, 51);
    const std::uint32_t egg = s.brood_at(207, 51);
    const std::uint32_t food = s.w.site.foods.add(100, 7, FoodKind::Seed);
    s.w.site.corpses.add_with_origin(101, 7, std::nullopt);
    const std::uint32_t corpse = s.w.site.corpses.ids[0];
    s.w.alates.add_with_lineage(AlateSex::Male, 1, tile_centre(208), tile_centre(51), 0.5f);
    const std::uint32_t alate = s.w.alates.ids[0];
    s.w.site.predators.add_kind(102, 7, PredatorKind::GroundBeetle);
    // The carrier, ant index 1, holds brood index 0 and corpse index 0, so the egg and the corpse
    // both count as carried.
    s.w.ants.carried_brood[1] = 0;
    s.w.ants.carried_corpse[1] = 0;
    // A serial five past the live one, the handle of an ant that no longer exists.
    const AntId dead{walker.index, walker.serial + 5};
    (void)carrier;

    struct Case {
        const char* name;
        std::function<std::optional<R>(World&)> run;
        std::optional<R> expected;
    };
    const Case cases[] = {
        {"ant outside, even dead",
            [dead](World& w) { return rejection(w.relocate_ant_to_tile(dead, 500, 7)); }, R::OutOfBounds},
        {"ant into rock, even dead",
            [dead](World& w) { return rejection(w.relocate_ant_to_tile(dead, 100, 30)); },
            R::InvalidPlacement},
        {"ant into open sky",
            [walker](World& w) { return rejection(w.relocate_ant_to_tile(walker, 100, 3)); },
            R::InvalidPlacement},
        {"a dead ant's handle", [dead](World& w) { return rejection(w.relocate_ant_to_tile(dead, 100, 7)); },
            R::InvalidEntity},
        {"ant beside the walkway",
            [walker](World& w) { return rejection(w.relocate_ant_to_tile(walker, 100, 6)); }, std::nullopt},
        {"alate outside",
            [alate](World& w) { return rejection(w.relocate_alate_to_tile(alate + 9, 510, 3)); },
            R::OutOfBounds},
        {"unknown alate",
            [alate](World& w) { return rejection(w.relocate_alate_to_tile(alate + 9, 100, 7)); },
            R::InvalidEntity},
        {"alate beside the walkway",
            [alate](World& w) { return rejection(w.relocate_alate_to_tile(alate, 100, 6)); }, std::nullopt},
        {"brood into rock", [egg](World& w) { return rejection(w.relocate_brood_to_tile(egg + 1, 100, 30)); },
            R::InvalidPlacement},
        {"unknown brood", [egg](World& w) { return rejection(w.relocate_brood_to_tile(egg + 1, 205, 51)); },
            R::InvalidEntity},
        {"carried brood", [egg](World& w) { return rejection(w.relocate_brood_to_tile(egg, 205, 51)); },
            R::BeingCarried},
        {"food in mid-air", [food](World& w) { return rejection(w.relocate_food_to_tile(food, 100, 6)); },
            R::InvalidPlacement},
        {"unknown food", [food](World& w) { return rejection(w.relocate_food_to_tile(food + 1, 110, 7)); },
            R::InvalidEntity},
        {"corpse in mid-air",
            [corpse](World& w) { return rejection(w.relocate_corpse_to_tile(corpse, 100, 6)); },
            R::InvalidPlacement},
        {"carried corpse",
            [corpse](World& w) { return rejection(w.relocate_corpse_to_tile(corpse, 110, 7)); },
            R::BeingCarried},
        {"predator outside", [](World& w) { return rejection(w.relocate_predator_to_tile(0, 500, 7)); },
            R::OutOfBounds},
        {"predator into water", [](World& w) { return rejection(w.relocate_predator_to_tile(0, 40, 7)); },
            R::InvalidPlacement},
        {"predator below the surface, even unknown",
            [](World& w) { return rejection(w.relocate_predator_to_tile(7, 205, 51)); },
            R::PredatorBelowSurface},
        {"predator in mid-air", [](World& w) { return rejection(w.relocate_predator_to_tile(0, 100, 5)); },
            R::InvalidPlacement},
        {"unknown predator", [](World& w) { return rejection(w.relocate_predator_to_tile(7, 110, 7)); },
            R::InvalidEntity},
        {"predator along the walkway",
            [](World& w) { return rejection(w.relocate_predator_to_tile(0, 110, 7)); }, std::nullopt},
    };
    // Only refusals must leave the World unchanged, since successful moves are allowed to change
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w = s.w;
        const World before = w;
        EXPECT_EQ(c.run(w), c.expected);
        if (c.expected) {
            EXPECT_TRUE(w == before);
        }
    }
}

// Capacity counts what else stands on the target tile besides the mover. A tile holds four ants
// and alates together, eight brood, or three food.
TEST(Relocation, TileCapacities) {
    Scene s;
    const AntId mover = s.ant_at(205, 51);
    for (int k = 0; k < 3; ++k) s.ant_at(210, 51);
    // Three others: room for the mover.
    EXPECT_EQ(rejection(s.w.validate_ant_relocation(mover, 210, 51)), std::nullopt);
    // An alate makes four.
    s.w.alates.add_with_lineage(AlateSex::Queen, 1, tile_centre(210), tile_centre(51), 0.5f);
    EXPECT_EQ(rejection(s.w.validate_ant_relocation(mover, 210, 51)), R::AtCapacity);
    // An ant never counts against itself: the fourth ant can be set down where it stands.
    const AntId fourth = s.w.ants.id[3];
    s.w.alates = Alates{};
    EXPECT_EQ(rejection(s.w.validate_ant_relocation(fourth, 210, 51)), std::nullopt);
    // Nor does an alate.
    s.w.alates.add_with_lineage(AlateSex::Queen, 1, tile_centre(210), tile_centre(51), 0.5f);
    EXPECT_EQ(rejection(s.w.validate_alate_relocation(s.w.alates.ids[0], 210, 51)), std::nullopt);
    s.ant_at(210, 51);
    // A fourth ant fills the tile for the alate, which counts only the ants around it.
    EXPECT_EQ(rejection(s.w.validate_alate_relocation(s.w.alates.ids[0], 210, 51)), R::AtCapacity);

    // Brood: seven others leave room for an eighth, eight do not.
    for (int k = 0; k < 7; ++k) s.brood_at(212, 51);
    const std::uint32_t egg = s.brood_at(213, 51);
    EXPECT_EQ(rejection(s.w.relocate_brood_to_tile(egg, 212, 51)), std::nullopt);
    const std::uint32_t ninth = s.brood_at(213, 51);
    EXPECT_EQ(rejection(s.w.relocate_brood_to_tile(ninth, 212, 51)), R::AtCapacity);
    // Being carried is checked before the room on the tile.
    s.w.ants.carried_brood[0] = s.w.brood.size() - 1;
    EXPECT_EQ(rejection(s.w.relocate_brood_to_tile(ninth, 212, 51)), R::BeingCarried);

    // Food: two others leave room, three do not.
    Foods& foods = s.w.site.foods;
    foods.add(120, 7, FoodKind::Seed);
    foods.add(120, 7, FoodKind::Seed);
    const std::uint32_t third = foods.add(121, 7, FoodKind::Insect);
    // The claimant is set so the move can be seen to clear it.
    foods.claimant[2] = ColonyId{4};
    EXPECT_EQ(rejection(s.w.relocate_food_to_tile(third, 120, 7)), std::nullopt);
    EXPECT_EQ(foods.tile[2], (TileXY{120, 7}));
    EXPECT_FALSE(foods.claimant[2].has_value());
    const std::uint32_t fourth_food = foods.add(121, 7, FoodKind::Seed);
    EXPECT_EQ(rejection(s.w.relocate_food_to_tile(fourth_food, 120, 7)), R::AtCapacity);
}

// Tile centres are tile × 8 + 4 world units: (205, 52) is (1,644, 420) and (220, 52) is (1,764,
// 420).
TEST(Relocation, EffectsOfASuccessfulMove) {
    Scene s;
    s.w.site.corpses.add_with_origin(130, 7, ColonyId{1});
    // A moved corpse has its placement reset to 0 but keeps its own carried flag, which relocation
    // does not read.
    s.w.site.corpses.placement[0] = 1;
    s.w.site.corpses.carried[0] = 1;  // a stale flag; only the ants' own column decides
    ASSERT_TRUE(s.w.relocate_corpse_to_tile(s.w.site.corpses.ids[0], 131, 7));
    EXPECT_EQ(s.w.site.corpses.tile[0], (TileXY{131, 7}));
    EXPECT_EQ(s.w.site.corpses.placement[0], 0);
    EXPECT_EQ(s.w.site.corpses.carried[0], 1);

    s.w.alates.add_with_lineage(AlateSex::Male, 1, 3.0f, 3.0f, 0.5f);
    ASSERT_TRUE(s.w.relocate_alate_to_tile(s.w.alates.ids[0], 205, 52));
    EXPECT_EQ(s.w.alates.position[0], (Vec2f{1644.0f, 420.0f}));

    const AntId ant = s.ant_at(200, 50);
    s.w.ants.position[0] = Vec2f{1601.0f, 402.0f};
    ASSERT_TRUE(s.w.relocate_ant_to_tile(ant, 220, 52));
    EXPECT_EQ(s.w.ants.position[0], (Vec2f{1764.0f, 420.0f}));
    // Both the current and previous positions are set to the new tile's centre.
    EXPECT_EQ(s.w.ants.previous_position[0], (Vec2f{1764.0f, 420.0f}));
}

// Moving a worker leaves the nest and the home field alone. Moving the queen makes her new tile
// the nest and rebuilds the home field from it, and nothing else.
TEST(Relocation, MovingTheQueenMovesTheNest) {
    Scene s;
    // A chamber covering columns 300 to 306 and rows 80 to 82, with no tunnel to the old chamber.
    s.paint(300, 80, 306, 82, Tile::Chamber);
    const AntId queen = s.queen_at(205, 51);
    const AntId worker = s.ant_at(206, 51);
    s.w.nest_site = TileXY{205, 51};
    s.w.rebuild_nav();
    s.w.dig_factor = 0.3f;
    const World before = s.w;

    ASSERT_TRUE(s.w.relocate_ant_to_tile(worker, 303, 81));
    EXPECT_EQ(s.w.nest_site, (TileXY{205, 51}));
    EXPECT_EQ(s.w.home_field, before.home_field);

    ASSERT_TRUE(s.w.relocate_ant_to_tile(queen, 303, 81));
    EXPECT_EQ(s.w.nest_site, (TileXY{303, 81}));
    EXPECT_EQ(s.w.queen.tile, (TileXY{303, 81}));
    EXPECT_EQ(s.w.exit_column, before.exit_column);
    EXPECT_EQ(s.w.home_field.at(303, 81), 0);
    EXPECT_EQ(s.w.home_field.at(205, 51), kUnreached);  // the old chamber is sealed off
    EXPECT_EQ(s.w.dig_factor, 0.3f);                    // only the fields are rebuilt
}

// A playable area of 400 × 100 tiles bounds positions to 0 to 3,199 and 0 to 799 world units. A
// target without a foothold, or an index past the ant table, leaves the ant untouched.
TEST(Relocation, RelocateAntClampsAndNeedsAFoothold) {
    Scene s;
    s.w.playable_width = 400;
    s.w.playable_height = 100;
    const AntId ant = s.ant_at(205, 51);
    s.w.relocate_ant(ant.index, 99'999.0f, 60.0f);  // clamped to x = 3,199: column 399, row 7
    EXPECT_EQ(s.w.ants.position[0], (Vec2f{3'199.0f, 60.0f}));
    EXPECT_EQ(s.w.ants.previous_position[0], (Vec2f{3'199.0f, 60.0f}));
    s.w.relocate_ant(ant.index, 10.0f, 99'999.0f);  // clamped to y = 799: row 99, rock: nothing happens
    EXPECT_EQ(s.w.ants.position[0], (Vec2f{3'199.0f, 60.0f}));
    s.w.relocate_ant(ant.index, std::nanf(""), 60.0f);  // NaN clamps to 0
    EXPECT_EQ(s.w.ants.position[0], (Vec2f{0.0f, 60.0f}));
    s.w.relocate_ant(7, 800.0f, 60.0f);  // no such index: nothing happens
    EXPECT_EQ(s.w.ants.size(), 1u);
    EXPECT_EQ(s.w.ants.position[0], (Vec2f{0.0f, 60.0f}));
}

}  // namespace
}  // namespace zorvane::sim
