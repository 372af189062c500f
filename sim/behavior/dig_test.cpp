#include "sim/behavior/dig.hpp"

#include "sim/behavior/digging.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/testing/dig_scene.hpp"
#include "sim/testing/plain_searches.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {
namespace {

using behavior::DigSite;
using testing::DigScene;

struct SearchOptions {
    float dig_factor = 0.75f;
    bool marks_present = false;
    std::uint16_t width = WORLD_W;
    std::uint16_t height = WORLD_H;
};

std::optional<DigSite> search_from(const DigScene& s, std::uint64_t x, std::uint64_t y, SearchOptions o = {},
    const digging::CrowdingField* crowding = nullptr) {
    return behavior::bfs_best_reachable_dig(s.grid, o.width, o.height, s.ants, s.marks, o.dig_factor,
        o.marks_present, x, y, s.waterlogged, crowding);
}

// A horizontal tunnel x0..x1 in row y, with Water all around it so that no
// wall is diggable until a case puts one in.
DigScene lined_tunnel(std::size_t x0, std::size_t x1, std::size_t y) {
    DigScene s;
    s.paint(x0 - 1, y - 1, x1 + 1, y + 1, Tile::Water).paint(x0, y, x1, y, Tile::Tunnel);
    return s;
}

TEST(DigSearch, HighDriveStartsAtAFactorOf0_71428579) {
    // A lone pocket whose only diggable wall is waterlogged: at high drive every
    // wall is a candidate, below it the waterlogging sinks the stimulus.
    struct Case {
        float dig_factor;
        bool found;
    };
    const Case cases[] = {{0.0f, false}, {0.71428573f, false}, {0.71428579f, true}, {0.75f, true}};
    DigScene s;
    s.paint(99, 49, 101, 51, Tile::Water).at(100, 50, Tile::Tunnel).at(100, 51, Tile::Stone);
    s.waterlogged[flat_index(100, 51)] = 1;
    s.ant_at(100, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dig_factor);
        const std::optional<DigSite> site = search_from(s, 100, 50, {.dig_factor = c.dig_factor});
        EXPECT_EQ(site.has_value(), c.found);
        if (site) {
            EXPECT_EQ(*site, (DigSite{{100, 51}, {100, 50}}));
        }
    }
}

TEST(DigSearch, AMarkedWallInTheSurfaceBandIsNeverChosen) {
    // Sky down to row 22 over Topsoil; the ant walks the surface at row 22 with
    // a marked wall right under it in row 23.
    for (const bool shaft : {false, true}) {
        SCOPED_TRACE(shaft ? "a shaft leads below row 23" : "only the surface");
        DigScene s;
        s.paint(0, 0, WORLD_W - 1, 22, Tile::Air).paint(0, 23, WORLD_W - 1, 60, Tile::Topsoil);
        s.mark(100, 23).mark(99, 23).mark(101, 23);
        if (shaft) s.paint(110, 23, 110, 30, Tile::Tunnel).mark(111, 27);
        s.ant_at(100, 22);
        const std::optional<DigSite> site = search_from(s, 100, 22, {.marks_present = true});
        if (shaft) {
            ASSERT_TRUE(site.has_value());
            EXPECT_EQ(site->wall, (TileXY{111, 27}));
        } else {
            EXPECT_EQ(site, std::nullopt);
        }
    }
}

TEST(DigSearch, CandidatesLieInsideThePlayableArea) {
    DigScene s = lined_tunnel(100, 110, 50);
    s.at(111, 50, Tile::Stone).ant_at(100, 50);
    EXPECT_EQ(search_from(s, 100, 50, {.width = 112}), (DigSite{{111, 50}, {101, 50}}));
    EXPECT_EQ(search_from(s, 100, 50, {.width = 111}), std::nullopt);
    EXPECT_EQ(search_from(s, 100, 50, {.height = 50}), std::nullopt);
}

TEST(DigSearch, AWellShapedWallBesideTheStartIsTakenAtOnce) {
    // Tunnel 97..101 ending at a straight wall (bias 0.7) beside the ant; a
    // marked wall at the foot of a shaft from (97, 51) only counts while marks
    // are present.
    DigScene s = lined_tunnel(97, 101, 50);
    s.at(102, 50, Tile::Stone).ant_at(101, 50);
    s.paint(97, 51, 97, 55, Tile::Tunnel)
        .paint(96, 52, 96, 55, Tile::Water)
        .paint(98, 52, 98, 55, Tile::Water);
    s.at(97, 56, Tile::Stone).mark(97, 56);
    EXPECT_EQ(search_from(s, 101, 50), (DigSite{{102, 50}, {101, 50}}));
    EXPECT_EQ(search_from(s, 101, 50, {.marks_present = true}), (DigSite{{97, 56}, {100, 50}}));
}

TEST(DigSearch, APoorCandidateLetsTheSearchGoSixStepsFurther) {
    // Beside the first step a wall that would join two openings (-0.4, score
    // -0.5); a straight tunnel end (0.7) seven or eight steps away.
    struct Case {
        const char* name;
        std::size_t tunnel_end;
        TileXY chosen;
    };
    const Case cases[] = {
        {"end wall at depth 7 is examined", 107, {108, 50}},
        {"end wall at depth 8 is past the bound", 108, {101, 49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s = lined_tunnel(100, c.tunnel_end, 50);
        s.at(101, 49, Tile::Stone).at(101, 48, Tile::Tunnel).at(c.tunnel_end + 1, 50, Tile::Stone);
        s.ant_at(100, 50);
        EXPECT_EQ(search_from(s, 100, 50), (DigSite{c.chosen, {101, 50}}));
    }
}

TEST(DigSearch, AWellShapedCandidateEndsTheSearchAtItsDepth) {
    // A shaft from (100, 60) up to (100, 55) whose top wall scores 0.3 at depth
    // 5 (-0.2); a gallery from (100, 58), entered diagonally from (100, 59),
    // ends in a straight wall at depth 6, which would score 0.1 if the search
    // got there.
    for (const bool upward_wall : {true, false}) {
        SCOPED_TRACE(upward_wall ? "upward wall stops the search" : "without it the gallery end is found");
        DigScene s;
        s.paint(95, 50, 110, 65, Tile::Water)
            .paint(100, 55, 100, 60, Tile::Tunnel)
            .paint(101, 58, 105, 58, Tile::Tunnel);
        s.at(106, 58, Tile::Stone);
        if (upward_wall) s.at(100, 54, Tile::Stone);
        s.ant_at(100, 60);
        const TileXY expected = upward_wall ? TileXY{100, 54} : TileXY{106, 58};
        EXPECT_EQ(search_from(s, 100, 60), (DigSite{expected, {100, 59}}));
    }
}

TEST(DigSearch, ExaminesAtMost320Tiles) {
    // With marks present nothing bounds the depth but the count of examined
    // tiles: along a dead-end tunnel the tile at depth d is the d-th examined.
    struct Case {
        std::size_t length;
        bool found;
    };
    for (const Case c : {Case{320, true}, Case{321, false}}) {
        SCOPED_TRACE(c.length);
        DigScene s = lined_tunnel(100, 100 + c.length, 50);
        s.at(101 + c.length, 50, Tile::Stone).mark(101 + c.length, 50).ant_at(100, 50);
        const std::optional<DigSite> site = search_from(s, 100, 50, {.marks_present = true});
        EXPECT_EQ(site.has_value(), c.found);
    }
}

TEST(DigSearch, LowDriveIgnoresWallsOfStimulusHalfOrLess) {
    // The end wall has moisture 0.5 (term 0.5) and lies eleven tiles from the
    // searching ant; only a second ant beside it lifts it above 0.5.
    for (const bool helper : {false, true}) {
        SCOPED_TRACE(helper ? "a second ant crowds the wall" : "the wall alone");
        DigScene s = lined_tunnel(100, 110, 50);
        s.at(111, 50, Tile::Stone).wet(111, 50, 0.5f).ant_at(100, 50);
        if (helper) s.ant_at(110, 50);
        const digging::CrowdingField crowding = digging::CrowdingField::of(s.ants);
        for (const digging::CrowdingField* form :
            {static_cast<const digging::CrowdingField*>(nullptr), &crowding}) {
            const std::optional<DigSite> site = search_from(s, 100, 50, {.dig_factor = 0.0f}, form);
            if (helper) {
                EXPECT_EQ(site, (DigSite{{111, 50}, {101, 50}}));
            } else {
                EXPECT_EQ(site, std::nullopt);
            }
        }
    }
}

TEST(DigWork, AnswersWhetherTheSearchFromTheAntFindsAWall) {
    DigScene s = lined_tunnel(100, 110, 50);
    const std::size_t i = s.ant_at(100, 50);
    EXPECT_FALSE(behavior::has_reachable_dig_work_in(
        s.grid, WORLD_W, WORLD_H, s.ants, s.marks, 0.75f, false, i, s.waterlogged));
    s.at(111, 50, Tile::Clay);
    EXPECT_TRUE(behavior::has_reachable_dig_work_in(
        s.grid, WORLD_W, WORLD_H, s.ants, s.marks, 0.75f, false, i, s.waterlogged));
}

AntState find_site(DigScene& s, std::size_t i, float dig_factor = 0.75f) {
    return behavior::step_find_dig_site_in(
        s.grid, WORLD_W, WORLD_H, s.ants, s.marks, dig_factor, false, i, s.waterlogged);
}

TEST(FindDigSite, BesideTheWallStartsTheTimerOfItsMaterial) {
    struct Case {
        Tile wall;
        std::uint32_t ticks;
    };
    const Case cases[] = {{Tile::Grass, 30}, {Tile::Topsoil, 30}, {Tile::Subsoil, 120}, {Tile::Clay, 90},
        {Tile::Sand, 15}, {Tile::Stone, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.wall));
        DigScene s = lined_tunnel(100, 101, 50);
        s.at(102, 50, c.wall);
        const std::size_t i = s.ant_at(101, 50, AntState::FindDigSite);
        EXPECT_EQ(find_site(s, i), AntState::Dig);
        EXPECT_EQ(s.ants.dig_target[i], (TileXY{102, 50}));
        EXPECT_EQ(s.ants.dig_timer[i], c.ticks);
        EXPECT_EQ(s.tile_of(i), (TileXY{101, 50}));
    }
}

TEST(FindDigSite, StepsOneTileTowardAWallFartherAway) {
    DigScene s = lined_tunnel(100, 103, 50);
    s.at(104, 50, Tile::Stone);
    const std::size_t i = s.ant_at(100, 50, AntState::FindDigSite);
    EXPECT_EQ(find_site(s, i), AntState::FindDigSite);
    EXPECT_EQ(s.ants.dig_target[i], (TileXY{104, 50}));
    EXPECT_EQ(s.ants.position[i], (Vec2f{tile_centre(101), tile_centre(50)}));
    EXPECT_EQ(s.ants.heading[i], (Heading{1, 0}));
    EXPECT_EQ(s.ants.dig_timer[i], 0u);
}

TEST(FindDigSite, NothingInReachClearsTheTargetAndWanders) {
    DigScene s = lined_tunnel(100, 103, 50);
    const std::size_t i = s.ant_at(100, 50, AntState::FindDigSite);
    s.ants.dig_target[i] = TileXY{7, 7};
    EXPECT_EQ(find_site(s, i), AntState::Wander);
    EXPECT_EQ(s.ants.dig_target[i], std::nullopt);
    EXPECT_EQ(s.tile_of(i), (TileXY{100, 50}));
}

// A builder on its way to the wall it chose keeps to it, however good a wall comes into reach on
// the way, and searches no more until it stands beside it.
TEST(FindDigSite, OnItsWayABuilderKeepsToTheWallItChose) {
    DigScene s = lined_tunnel(100, 110, 50);
    s.at(111, 50, Tile::Stone);
    const std::size_t i = s.ant_at(100, 50, AntState::FindDigSite);
    behavior::DigSiteCache sites;
    sites.prepare(s.marks, WORLD_W, WORLD_H);
    const auto step = [&] {
        return behavior::step_find_dig_site_in(
            s.grid, WORLD_W, WORLD_H, s.ants, s.marks, 0.75f, false, i, s.waterlogged, nullptr, &sites);
    };
    EXPECT_EQ(step(), AntState::FindDigSite);
    EXPECT_EQ(s.ants.dig_target[i], (TileXY{111, 50}));
    // A wall right behind it now, nearer than its own.
    s.at(99, 50, Tile::Stone);
    AntState state = AntState::FindDigSite;
    for (int k = 0; k < 20 && state == AntState::FindDigSite; ++k) state = step();
    EXPECT_EQ(state, AntState::Dig);
    EXPECT_EQ(s.ants.dig_target[i], (TileXY{111, 50}));
    EXPECT_EQ(s.tile_of(i), (TileXY{110, 50}));
    EXPECT_EQ(sites.searches(), 1u);
}

// It searches again once its wall is no longer one a search would offer it, and takes another
// wall or none.
TEST(FindDigSite, ABuilderChoosesAgainWhenItsWallIsNoLongerOneToDig) {
    struct Case {
        const char* name;
        std::uint16_t start;
        void (*change)(DigScene&);
        ColumnRange ground;
    };
    const Case cases[] = {
        {"another builder dug it out", 104, [](DigScene& g) { g.at(111, 50, Tile::Tunnel); }, ColumnRange{}},
        {"it now lies in a neighbour's ground", 104, [](DigScene&) {}, ColumnRange{0, 108}},
        {"beside it, its dig would leave the builder's tile without a foothold", 110,
            [](DigScene& g) { g.at(110, 49, Tile::Tunnel).at(110, 51, Tile::Tunnel); }, ColumnRange{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigScene s = lined_tunnel(100, 110, 50);
        s.at(111, 50, Tile::Stone);
        const std::size_t i = s.ant_at(c.start, 50, AntState::FindDigSite);
        s.ants.dig_target[i] = TileXY{111, 50};
        c.change(s);
        behavior::DigSiteCache sites;
        sites.prepare(s.marks, WORLD_W, WORLD_H, c.ground);
        (void)behavior::step_find_dig_site_in(s.grid, WORLD_W, WORLD_H, s.ants, s.marks, 0.75f, false, i,
            s.waterlogged, nullptr, &sites, nullptr, c.ground);
        EXPECT_EQ(sites.searches(), 1u);
        EXPECT_NE(s.ants.dig_target[i], (TileXY{111, 50}));
    }
}

// A tunnel end at (101, 50) and its wall at (102, 50) of the given kind.
struct DigAtWall {
    DigScene s = lined_tunnel(100, 101, 50);
    std::vector<SandCollapse> sand;
    std::size_t ant = 0;
    std::uint16_t width = WORLD_W;

    explicit DigAtWall(Tile wall, std::uint32_t timer) {
        s.at(102, 50, wall);
        ant = s.ant_at(101, 50, AntState::Dig);
        s.ants.dig_target[ant] = TileXY{102, 50};
        s.ants.dig_timer[ant] = timer;
    }
    AntState step(std::uint64_t unit = 500) {
        return behavior::step_dig_in(s.grid, width, WORLD_H, s.ants, sand, unit, ant);
    }
};

TEST(Dig, ADigStartedWithTimerTCompletesOnTheTthCall) {
    for (const std::uint32_t t : {0u, 1u, 3u, 15u}) {
        SCOPED_TRACE(t);
        DigAtWall d(Tile::Stone, t);
        for (std::uint32_t call = 1; call < t; ++call) {
            ASSERT_EQ(d.step(), AntState::Dig);
            EXPECT_EQ(d.s.ants.dig_timer[d.ant], t - call);
        }
        EXPECT_EQ(d.step(), AntState::CarrySpoil);
        EXPECT_EQ(d.s.grid.tile(102, 50), Tile::Tunnel);
        EXPECT_EQ(d.s.ants.dig_target[d.ant], std::nullopt);
        EXPECT_EQ(d.s.ants.dig_timer[d.ant], 0u);
        EXPECT_TRUE(d.sand.empty());
        EXPECT_EQ(d.s.tile_of(d.ant), (TileXY{101, 50}));
    }
}

TEST(Dig, DugSandRefillsADayLater) {
    DigAtWall d(Tile::Sand, 1);
    d.sand.push_back({{1, 1}, 7});
    EXPECT_EQ(d.step(500), AntState::CarrySpoil);
    EXPECT_EQ(d.sand, (std::vector<SandCollapse>{{{1, 1}, 7}, {{102, 50}, 500 + 14'400}}));
}

TEST(Dig, EndsInWanderWhenTheWallIsGoneOrOutOfBounds) {
    struct Case {
        const char* name;
        Tile wall;
        std::uint16_t width;
    };
    const Case cases[] = {
        {"already dug", Tile::Tunnel, WORLD_W},
        {"flooded", Tile::Water, WORLD_W},
        {"outside the playable width", Tile::Stone, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DigAtWall d(c.wall, 0);
        d.width = c.width;
        EXPECT_EQ(d.step(), AntState::Wander);
        EXPECT_EQ(d.s.grid.tile(102, 50), c.wall);
        EXPECT_EQ(d.s.ants.dig_target[d.ant], std::nullopt);
        EXPECT_EQ(d.s.ants.dig_timer[d.ant], 0u);
    }

    DigAtWall none(Tile::Stone, 5);
    none.s.ants.dig_target[none.ant] = std::nullopt;
    EXPECT_EQ(none.step(), AntState::Wander);
    EXPECT_EQ(none.s.ants.dig_timer[none.ant], 5u);  // untouched without a target
}

TEST(Dig, RefusesToStrandAWalkwayOnlyOnTheCompletingTick) {
    // The lone Grass block at (100, 8) in the sky is the only foothold of the
    // top-row tile above it.
    DigScene s;
    s.paint(0, 0, WORLD_W - 1, 9, Tile::Air).at(100, 8, Tile::Grass);
    const std::size_t i = s.ant_at(101, 8, AntState::Dig);
    s.ants.dig_target[i] = TileXY{100, 8};
    s.ants.dig_timer[i] = 2;
    std::vector<SandCollapse> sand;
    EXPECT_EQ(behavior::step_dig_in(s.grid, WORLD_W, WORLD_H, s.ants, sand, 0, i), AntState::Dig);
    EXPECT_EQ(behavior::step_dig_in(s.grid, WORLD_W, WORLD_H, s.ants, sand, 0, i), AntState::Wander);
    EXPECT_EQ(s.grid.tile(100, 8), Tile::Grass);
    EXPECT_EQ(s.ants.dig_target[i], std::nullopt);
    EXPECT_EQ(s.ants.dig_timer[i], 0u);
}

// ---------------------------------------------------------------------------
// Walls whose dig would be refused

// A room dug out four rows high (30 to 33, x 96 to 104) at the foot of a shaft from the sky,
// walled by water so that no other wall may be dug, with a sand block in its top row beside the
// shaft's foot: the block is the only foothold of the foot and of the tile under it, and the tile
// under the foot has no way up but through the foot, so the block may not be dug.
DigScene room_with_block() {
    DigScene s;
    s.paint(0, 0, WORLD_W - 1, 6, Tile::Air).paint(90, 24, 110, 50, Tile::Water);
    s.paint(100, 7, 100, 29, Tile::Tunnel).paint(96, 30, 104, 33, Tile::Tunnel).at(101, 30, Tile::Sand);
    return s;
}
constexpr TileXY kBlock{101, 30};

TEST(DigSearch, AWallWhoseDigWouldStrandAWalkwayIsNoCandidate) {
    DigScene s = room_with_block();
    ASSERT_FALSE(digging::dig_keeps_footholds(s.grid, kBlock.x, kBlock.y));
    ASSERT_FALSE(digging::dig_keeps_surface_reachability(s.grid, kBlock.x, kBlock.y));
    for (const bool marks_present : {false, true}) {
        SCOPED_TRACE(marks_present);
        SearchOptions o;
        o.marks_present = marks_present;
        EXPECT_EQ(search_from(s, 96, 33, o), std::nullopt);
        // The search as it was: the block is the only wall in reach.
        const auto unjudged = testing::bfs_best_reachable_dig_plain(s.grid, WORLD_W, WORLD_H, s.ants, s.marks,
            0.75f, marks_present, 96, 33, s.waterlogged, nullptr, false);
        ASSERT_TRUE(unjudged.has_value());
        EXPECT_EQ(unjudged->wall, kBlock);
    }
    const std::size_t i = s.ant_at(96, 33);
    EXPECT_FALSE(behavior::has_reachable_dig_work_in(
        s.grid, WORLD_W, WORLD_H, s.ants, s.marks, 0.75f, false, i, s.waterlogged));
    // With a wall that may be dug in reach, the search takes that one instead.
    s.at(95, 33, Tile::Clay);
    const std::optional<DigSite> site = search_from(s, 96, 33);
    ASSERT_TRUE(site.has_value());
    EXPECT_EQ(site->wall, (TileXY{95, 33}));
}

// One step of a builder as the colony tick drives it: a wanderer steps and asks for dig work,
// a searcher walks to a wall, a digger digs it (a completed dig counted in `digs`, and the
// builder wandering again). A field kept in step hears of each move before the next search.
// Answers whether a wanderer found dig work.
struct BuilderWay {
    float drive = 0.0f;
    const digging::CrowdingField* crowding = nullptr;
    behavior::DigSiteCache* cache = nullptr;
    digging::CrowdingField* kept_in_step = nullptr;
};
bool step_builder(DigScene& s, std::size_t i, const BuilderWay& way, core::SimRng& rng,
    std::vector<SandCollapse>& sand, std::size_t& digs) {
    AntState& state = s.ants.state[i];
    const Vec2f before = s.ants.position[i];
    const auto tell = [&] {
        if (way.kept_in_step != nullptr) way.kept_in_step->move(before, s.ants.position[i]);
    };
    if (state == AntState::FindDigSite) {
        state = behavior::step_find_dig_site_in(s.grid, WORLD_W, WORLD_H, s.ants, s.marks, way.drive, false,
            i, s.waterlogged, way.crowding, way.cache);
        tell();
    } else if (state == AntState::Dig) {
        state = behavior::step_dig_in(s.grid, WORLD_W, WORLD_H, s.ants, sand, 0, i);
        if (state == AntState::CarrySpoil) {
            ++digs;
            state = AntState::Wander;
        }
    } else {
        behavior::step_wander(s.grid, s.ants, i, rng);
        tell();
        if (behavior::has_reachable_dig_work_in(s.grid, WORLD_W, WORLD_H, s.ants, s.marks, way.drive, false,
                i, s.waterlogged, way.crowding, way.cache)) {
            state = AntState::FindDigSite;
            return true;
        }
    }
    return false;
}

struct BuilderDays {
    std::size_t dig_episodes = 0;  // stays in Dig begun
    std::size_t block_episodes = 0;
    std::size_t digs = 0;  // completed
    std::vector<Vec2f> positions;
    friend bool operator==(const BuilderDays&, const BuilderDays&) = default;
};

// One builder lived tick by tick as the colony tick drives it: wandering and asking for dig
// work, walking to a wall, digging it. With `kept`, off a cache of sites and verdicts with the
// move masks open, as in a tick; the ground changes `change` at tick `change_at`.
BuilderDays live_builder(DigScene& s, std::size_t ticks, bool kept, std::size_t change_at = 0,
    void (*change)(DigScene&) = nullptr) {
    core::SimRng rng = core::SimRng::from_seed(11);
    std::vector<SandCollapse> sand;
    behavior::DigSiteCache sites;
    behavior::DigSiteCache* cache = kept ? &sites : nullptr;
    if (kept) s.grid.open_move_masks();
    const std::size_t i = s.ant_at(96, 33);
    BuilderDays out;
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        if (change != nullptr && tick == change_at) change(s);
        if (kept) sites.prepare(s.marks, WORLD_W, WORLD_H);
        const AntState was = s.ants.state[i];
        (void)step_builder(s, i, BuilderWay{0.75f, nullptr, cache}, rng, sand, out.digs);
        const AntState state = s.ants.state[i];
        if (state == AntState::Dig && was != AntState::Dig) {
            ++out.dig_episodes;
            if (s.ants.dig_target[i] == kBlock) ++out.block_episodes;
        }
        out.positions.push_back(s.ants.position[i]);
    }
    if (kept) s.grid.close_move_masks();
    return out;
}

TEST(Dig, ABuilderLeavesAWallItMayNotOpenUntilTheGroundBesideItChanges) {
    // A day's builder in the room: the block is never taken while the ground stays as it is,
    // though the search as it was would send the builder to it every time (a dig of 15 ticks
    // refused at its end, hundreds of times a day).
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        DigScene s = room_with_block();
        const BuilderDays day = live_builder(s, 3'000, kept);
        EXPECT_EQ(day.dig_episodes, 0u);
        EXPECT_EQ(s.grid.tile(kBlock.x, kBlock.y), Tile::Sand);
    }
    // The foot and the tile under the block gain footholds of their own (water beside each, no
    // wall to dig): the dig takes nothing from anyone now, and the builder takes the block, from
    // kept verdicts as from fresh ones. (In dug ground a tile opening never gives a foothold
    // back: only ground that fills, a sand refill or a brush of solid tiles, turns a refused wall
    // into one to dig.)
    const auto foothold = [](DigScene& s) {
        s.grid.set_tile(99, 30, Tile::Water);
        s.grid.set_tile(101, 31, Tile::Water);
    };
    std::vector<BuilderDays> days;
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept);
        DigScene s = room_with_block();
        days.push_back(live_builder(s, 1'500, kept, 1'000, foothold));
        EXPECT_EQ(days.back().block_episodes, 1u);
        EXPECT_EQ(days.back().digs, 1u);
        EXPECT_TRUE(is_open(s.grid.tile(kBlock.x, kBlock.y)));
    }
    EXPECT_EQ(days[0], days[1]);
}

// ---------------------------------------------------------------------------
// Crowding field against the plain scan

// Topsoil under a grass surface, galleries every fifth row joined by shafts,
// damp to various degrees, with ants scattered over the tiles they can stand on.
DigScene busy_colony(std::size_t ant_count) {
    DigScene s;
    s.paint(0, 0, WORLD_W - 1, 23, Tile::Air).paint(0, 24, WORLD_W - 1, 24, Tile::Grass);
    s.paint(50, 25, 150, 80, Tile::Topsoil);
    for (std::size_t y = 30; y <= 70; y += 5) s.paint(60, y, 140, y, Tile::Tunnel);
    for (std::size_t x = 60; x <= 140; x += 16) s.paint(x, 25, x, 70, Tile::Tunnel);
    core::SimRng rng = core::SimRng::from_seed(7);
    for (float& m : s.grid.moisture) m = rng.unit_f32();
    std::vector<TileXY> footholds;
    for (std::uint16_t y = 25; y <= 70; ++y) {
        for (std::uint16_t x = 60; x <= 140; ++x) {
            if (behavior::is_clinging(s.grid, x, y)) footholds.push_back({x, y});
        }
    }
    for (std::size_t n = 0; n < ant_count; ++n) {
        const TileXY t = footholds[rng.draw_u64() % footholds.size()];
        s.ant_at(t.x, t.y);
    }
    return s;
}

struct Outcome {
    Grid grid;
    std::vector<Vec2f> positions;
    std::vector<AntState> states;
    std::vector<std::optional<TileXY>> targets;
    std::size_t searches_found = 0;
    std::size_t digs = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

enum class Crowding : std::uint8_t { PlainScan, KeptInStep, NeverMoved };

// Every ant in index order: wanderers step and look for work, the others
// search or dig. A field kept in step hears of each move at once.
Outcome run_colony(DigScene s, Crowding form, int ticks) {
    core::SimRng rng = core::SimRng::from_seed(99);
    std::vector<SandCollapse> sand;
    digging::CrowdingField field = digging::CrowdingField::of(s.ants);
    const digging::CrowdingField* crowding = form == Crowding::PlainScan ? nullptr : &field;
    const BuilderWay way{0.0f, crowding, nullptr, form == Crowding::KeptInStep ? &field : nullptr};
    Outcome out;
    for (int tick = 0; tick < ticks; ++tick) {
        for (std::size_t i = 0; i < s.ants.size(); ++i) {
            if (step_builder(s, i, way, rng, sand, out.digs)) ++out.searches_found;
        }
    }
    if (form == Crowding::KeptInStep) {
        EXPECT_EQ(field, digging::CrowdingField::of(s.ants));
    }
    out.grid = s.grid;
    out.positions = s.ants.position;
    out.states = s.ants.state;
    out.targets = s.ants.dig_target;
    return out;
}

TEST(CrowdingField, MakesTheSameChoicesAsThePlainScanInABusyColony) {
    const DigScene start = busy_colony(600);
    const Outcome plain = run_colony(start, Crowding::PlainScan, 60);
    EXPECT_GT(plain.searches_found, 500u);
    EXPECT_GT(plain.digs, 50u);
    EXPECT_TRUE(plain == run_colony(start, Crowding::KeptInStep, 60));
    // The fixture notices a field that falls out of step.
    EXPECT_FALSE(plain == run_colony(start, Crowding::NeverMoved, 60));
}

TEST(DigStepsDeathTest, AnAntIndexPastTheColumnsIsFatal) {
    DigScene s = lined_tunnel(100, 101, 50);
    std::vector<SandCollapse> sand;
    EXPECT_EXIT((void)find_site(s, 3), ::testing::ExitedWithCode(101), "ant index outside a column");
    EXPECT_EXIT((void)behavior::step_dig_in(s.grid, WORLD_W, WORLD_H, s.ants, sand, 0, 0),
        ::testing::ExitedWithCode(101), "ant index outside a column");
}

}  // namespace
}  // namespace zorvane::sim
