// The shared site: construction from a setup, the scheduler's order, and the
// site phases (food, corpses, contacts, caps, predators) over all colonies.
#include "sim/ecosystem/ecosystem.hpp"

#include "sim/ecosystem/session.hpp"
#include "sim/ecosystem/site_phases.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/testing/plain_crowd_spread.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/navigation.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

using ecosystem_test::kinds;
using ecosystem_test::shared_setup;
using ecosystem_test::SharedScene;
using idle::EventKind;

// Collects each colony's id in vector order. Comparing the result with a literal list therefore
// checks both which colonies are present and the order the ecosystem keeps them in.
std::vector<std::uint32_t> ids_of(const std::vector<Colony>& colonies) {
    std::vector<std::uint32_t> out;
    for (const Colony& c : colonies) out.push_back(c.colony_id.value);
    return out;
}

// Builds a colony setup whose nest sits in column x of kNestRow; the tests below expect nests in
// row 40. Established defaults to true, which is the case that gets a starting clutch and workers.
ColonySetup colony_setup(std::uint32_t id, std::uint64_t seed, std::uint16_t x, bool established = true) {
    ColonySetup c;
    c.id = ColonyId{id};
    c.seed = seed;
    c.nest = {x, kNestRow};
    c.established = established;
    return c;
}

// Unwraps from_setup for tests that pass a valid setup. A rejected setup is recorded as a test
// failure here before the value is taken.
Ecosystem built(const WorldSetup& setup) {
    auto eco = Ecosystem::from_setup(setup);
    EXPECT_TRUE(eco.has_value());
    return std::move(*eco);
}

// ---- Construction from a setup ----------------------------------------------------

TEST(EcosystemFromSetup, ColoniesComeOutInIdOrderWithTheirNestsGeneratedInThatOrder) {
    // The player colony has id 5 and the rivals 2 and 9 are listed out of order. The checks below
    // show that from_setup sorts colonies by id and hands the nests to worldgen in that sorted
    // order, not in setup order.
    WorldSetup s;
    s.seed = 99;
    s.colony = colony_setup(5, 50, 200);
    s.rivals = {colony_setup(2, 20, 100), colony_setup(9, 90, 300)};
    const Ecosystem eco = built(s);
    EXPECT_EQ(ids_of(eco.colonies), (std::vector<std::uint32_t>{2, 5, 9}));
    EXPECT_EQ(eco.colonies[0].nest_site, (TileXY{100, 40}));
    EXPECT_EQ(eco.colonies[1].nest_site, (TileXY{200, 40}));
    EXPECT_EQ(eco.colonies[2].nest_site, (TileXY{300, 40}));
    const std::vector<TileXY> nests{{100, 40}, {200, 40}, {300, 40}};
    // The site grid must equal what worldgen makes from the same seed with the nests in id order;
    // the nests in any other order would give a different grid to compare against.
    EXPECT_EQ(eco.site.grid.tiles, worldgen::generate_with_nests_in(99, nests, std::nullopt).tiles);
    EXPECT_EQ(eco.rival_contacts, 0u);
}

TEST(EcosystemFromSetup, APlayerNestAtTheOriginIsTheSeedsDefaultSite) {
    WorldSetup s;
    s.seed = 1234;
    s.colony = colony_setup(1, 10, 0);
    // A nest of (0, 0) asks for the seed's default site on a standard map instead of a chosen
    // tile.
    s.colony.nest = {0, 0};
    const NestSite expected = default_nest_site(1234, MapSize::Standard);
    const Ecosystem a = built(s);
    const Ecosystem b = built(s);
    EXPECT_EQ(a.colonies[0].nest_site, (TileXY{expected.first, expected.second}));
    // Building twice from one setup must give equal ecosystems, so construction depends on nothing
    // but the setup.
    EXPECT_EQ(a, b);
}

TEST(EcosystemFromSetup, SmallAndMediumMapsAreWalledOffWithDryStone) {
    struct Case {
        const char* name;
        MapSize map;
        TileXY outside_right;
        TileXY outside_below;
        TileXY last_inside;
    };
    // Each size gets one tile just past the right edge, one just past the bottom edge and the last
    // playable tile. By these tiles small is 277 by 156 and medium 400 by 225.
    const Case cases[] = {
        {"small", MapSize::Small, {277, 40}, {0, 156}, {276, 155}},
        {"medium", MapSize::Medium, {400, 40}, {0, 225}, {399, 224}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldSetup s;
        s.seed = 7;
        s.map_size = c.map;
        s.colony = colony_setup(1, 10, 100);
        const Ecosystem eco = built(s);
        const Grid generated =
            worldgen::generate_with_nests_in(7, std::vector<TileXY>{{100, 40}}, std::nullopt);
        // Tiles outside the playable area, including the far tile (553, 311), become stone with
        // zero moisture. A tile inside keeps exactly what worldgen made.
        for (const TileXY t : {c.outside_right, c.outside_below, TileXY{553, 311}}) {
            EXPECT_EQ(eco.site.grid.tile(t.x, t.y), Tile::Stone);
            EXPECT_EQ(eco.site.grid.moisture_at(t.x, t.y), 0.0f);
        }
        EXPECT_EQ(eco.site.grid.tile(c.last_inside.x, c.last_inside.y),
            generated.tile(c.last_inside.x, c.last_inside.y));
        // Each colony records the playable size of the map, which map_dims gives for the chosen
        // size.
        EXPECT_EQ(eco.colonies[0].playable_width, map_dims(c.map).width);
        EXPECT_EQ(eco.colonies[0].playable_height, map_dims(c.map).height);
    }
}

TEST(EcosystemFromSetup, AStandardMapKeepsEveryGeneratedTile) {
    WorldSetup s;
    s.seed = 7;
    s.colony = colony_setup(1, 10, 100);
    const Ecosystem eco = built(s);
    EXPECT_EQ(eco.site.grid.tiles,
        worldgen::generate_with_nests_in(7, std::vector<TileXY>{{100, 40}}, std::nullopt).tiles);
}

TEST(EcosystemFromSetup, ModeSetsTicksPerUnitAndStartSetsUnitsAndTick) {
    struct Case {
        const char* name;
        WorldMode mode;
        std::uint64_t ticks_per_unit;
    };
    // Sandbox advances one clock unit a tick and Real one every 60 ticks. In both modes the start
    // value sets the clock's unit count and the tick counter alike.
    for (const Case& c : {Case{"sandbox", WorldMode::Sandbox, 1}, Case{"real", WorldMode::Real, 60}}) {
        SCOPED_TRACE(c.name);
        WorldSetup s = shared_setup(3, 2);
        s.mode = c.mode;
        s.start = 123'456;
        const Ecosystem eco = built(s);
        EXPECT_EQ(eco.site.ticks_per_unit, c.ticks_per_unit);
        EXPECT_EQ(eco.site.clock.units, 123'456u);
        EXPECT_EQ(eco.site.tick, 123'456u);
    }
}

TEST(EcosystemFromSetup, WasWinterFollowsTheStart) {
    // The first unit of the fourth 90-day season, and the unit before it.
    for (const auto& [start, winter] :
        {std::pair<std::uint64_t, bool>{3'888'000, true}, {3'887'999, false}}) {
        // 3,888,000 units is three 90-day seasons at 14,400 six-second units a day, so it is the
        // first unit of the fourth season. One unit earlier is still the third season, and every
        // colony's was_winter must match.
        SCOPED_TRACE(start);
        WorldSetup s = shared_setup(3, 2);
        s.start = start;
        const Ecosystem eco = built(s);
        for (const Colony& c : eco.colonies) EXPECT_EQ(c.was_winter, winter);
    }
}

TEST(EcosystemFromSetup, OnlyEstablishedColoniesGetAClutchAndWorkers) {
    WorldSetup s;
    s.seed = 5;
    // Colony 1 is established; colony 2, passed false, starts claustral.
    s.colony = colony_setup(1, 10, 100, true);
    s.rivals = {colony_setup(2, 20, 200, false)};
    s.brood_pacing = BroodPacing::Quickened;
    const Ecosystem eco = built(s);
    const Colony& established = eco.colonies[0];
    const Colony& claustral = eco.colonies[1];
    // An established colony starts with six ants and twelve brood items, with one packed position
    // per brood item. A claustral one has only its queen, whose id is the colony's queen_id, and
    // no brood. Both take the setup's brood pacing.
    EXPECT_EQ(established.ants.size(), 6u);
    EXPECT_EQ(established.brood.size(), 12u);
    EXPECT_EQ(established.packed_positions.size(), 12u);
    EXPECT_EQ(claustral.ants.size(), 1u);
    EXPECT_EQ(claustral.brood.size(), 0u);
    EXPECT_EQ(claustral.ants.id[0], claustral.queen_id);
    for (const Colony& c : eco.colonies) EXPECT_EQ(c.brood.pacing, BroodPacing::Quickened);
}

// Each colony's way home keeps to the columns nearer its nest than a live rival's; a colony
// with no ant left bounds no one, and a ground that moves takes its home field along.
TEST(EcosystemFromSetup, EachColonyWalksHomeThroughItsOwnGround) {
    WorldSetup s;
    s.seed = 5;
    s.colony = colony_setup(1, 10, 100);
    s.rivals = {colony_setup(2, 20, 220), colony_setup(3, 30, 320)};
    Ecosystem eco = built(s);
    ASSERT_EQ(eco.colonies.size(), 3u);
    // Boundaries fall halfway between neighbouring nests, and the outer colonies reach the grid's
    // edges. For nests at 100, 220 and 320: (100 + 220) / 2 = 160 and (220 + 320) / 2 = 270.
    EXPECT_EQ(eco.colonies[0].own_ground, (ColumnRange{0, 160}));
    EXPECT_EQ(eco.colonies[1].own_ground, (ColumnRange{160, 270}));
    EXPECT_EQ(eco.colonies[2].own_ground, (ColumnRange{270, WORLD_W - 1}));

    // Emptying colony 2's ants removes it as a boundary. settle_own_ground then splits at (100 +
    // 320) / 2 = 210 between the two colonies that still have ants.
    eco.colonies[1].ants = Ants{};
    eco.settle_own_ground();
    EXPECT_EQ(eco.colonies[0].own_ground, (ColumnRange{0, 210}));
    EXPECT_EQ(eco.colonies[2].own_ground, (ColumnRange{210, WORLD_W - 1}));
    // A copy of colony 1 with cleared fields, rebuilt from the grid, gives the fields that
    // settle_own_ground must already have recomputed for the wider ground.
    Colony rebuilt = eco.colonies[0];
    rebuilt.home_field = DistField{};
    rebuilt.surface_field = DistField{};
    world::rebuild_colony_fields(rebuilt, eco.site.grid);
    EXPECT_EQ(eco.colonies[0].home_field, rebuilt.home_field);
    EXPECT_EQ(eco.colonies[0].surface_field, rebuilt.surface_field);
}

TEST(EcosystemFromSetup, AnInvalidSetupIsPassedOnUnchangedAndNothingIsBuilt) {
    WorldSetup s;
    s.colony = colony_setup(1, 10, 100);
    // Both colonies claim id 1, which the setup's own validate rejects.
    s.rivals = {colony_setup(1, 20, 200)};
    const auto eco = Ecosystem::from_setup(s);
    ASSERT_FALSE(eco.has_value());
    // from_setup hands back the validation error wrapped as an ecosystem setup error, and no
    // ecosystem is built.
    EXPECT_EQ(eco.error(), EcosystemSetupError{s.validate().error()});
}

// ---- The scheduler -----------------------------------------------------------------

// The id of the food lying on a tile.
std::optional<std::uint32_t> food_id_at(const Foods& foods, TileXY t) {
    // Returns the id of the first food on the tile in table order, or nullopt when none lies
    // there. The tests dereference the result, so they rely on every placed food being found.
    for (std::size_t i = 0; i < foods.size(); ++i) {
        if (foods.tile[i] == t) return foods.ids[i];
    }
    return std::nullopt;
}

TEST(EcosystemScheduler, TheColonyAtTickModCountGoesFirst) {
    SharedScene s({3, 7});
    s.paint(0, 0, 553, 5, Tile::Air);
    Ecosystem eco = std::move(s.eco);
    // Each colony places a food item in its own update: the one that goes
    // first gets the smaller id.
    for (std::uint16_t tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        // Each tick uses fresh tiles 20 columns apart, so this tick's two foods are told apart
        // from those of earlier ticks.
        const TileXY of3{static_cast<std::uint16_t>(10 + 20 * tick), 5};
        const TileXY of7{static_cast<std::uint16_t>(20 + 20 * tick), 5};
        eco.colonies[0].pending_commands.push_back({world::kCommandPlaceFood, of3.x, of3.y, 0});
        eco.colonies[1].pending_commands.push_back({world::kCommandPlaceFood, of7.x, of7.y, 0});
        eco = Ecosystem::try_tick(std::move(eco));
        // With two colonies the first to update is colonies[tick % 2]: tick 0 gives colony 3, tick
        // 1 colony 7, tick 2 colony 3 again. The order of the colony vector itself stays 3, 7
        // throughout.
        const bool three_first = tick % 2 == 0;
        EXPECT_EQ(*food_id_at(eco.site.foods, of3) < *food_id_at(eco.site.foods, of7), three_first);
        EXPECT_EQ(ids_of(eco.colonies), (std::vector<std::uint32_t>{3, 7}));
    }
}

TEST(EcosystemScheduler, ThreeColoniesOnTickFourStartWithTheSecond) {
    SharedScene s({1, 2, 3});
    s.paint(0, 0, 553, 5, Tile::Air);
    // Tick 4 with three colonies gives 4 % 3 = 1. The order is therefore the second, the third,
    // then the first colony, and their food ids rise in that order.
    s.eco.site.tick = 4;
    const TileXY tiles[3] = {{10, 5}, {20, 5}, {30, 5}};
    for (std::size_t k = 0; k < 3; ++k) {
        s.colony(k).pending_commands.push_back({world::kCommandPlaceFood, tiles[k].x, tiles[k].y, 0});
    }
    const Ecosystem eco = Ecosystem::try_tick(std::move(s.eco));
    EXPECT_LT(*food_id_at(eco.site.foods, tiles[1]), *food_id_at(eco.site.foods, tiles[2]));
    EXPECT_LT(*food_id_at(eco.site.foods, tiles[2]), *food_id_at(eco.site.foods, tiles[0]));
}

TEST(EcosystemScheduler, RivalTrailsAreTheOtherColoniesTrailsBeforeAnyUpdateInIdOrder) {
    SharedScene s({4, 1, 2});  // unsorted on purpose: the sums follow the id order
    core::SimRng rng = core::SimRng::from_seed(8);
    for (Colony& c : s.eco.colonies) {
        for (float& v : c.pheromones.trail.values) v = rng.unit_f32() * 4.0f;
    }
    // One tile whose sums depend on the order of addition: 1e8 + 1 - 1e8 is 0
    // added in id order, but -1 as "everyone minus me".
    const std::size_t k = flat_index(300, 200);
    // Sorting first makes colony(0), colony(1) and colony(2) the ids 1, 2 and 4. The tile values
    // below then go to the colonies in the order the sums add them.
    s.eco.sort_colonies();
    s.colony(0).pheromones.trail.values[k] = 1e8f;
    s.colony(1).pheromones.trail.values[k] = 1.0f;
    s.colony(2).pheromones.trail.values[k] = -1e8f;
    std::vector<std::vector<float>> before;
    for (const Colony& c : s.eco.colonies) before.push_back(c.pheromones.trail.values);

    // tick_shared_site is run on the site and colonies directly. Each colony's auxiliary layer is
    // compared with a sum built from the trails as they stood before any colony updated.
    const Ecosystem eco = Ecosystem::tick_shared_site(std::move(s.eco.site), std::move(s.eco.colonies));
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::vector<float> expected(kTileCount, 0.0f);
        for (std::size_t j = 0; j < 3; ++j) {
            if (j == i) continue;
            // The expected sum starts at +0 and adds the other colonies' trails in index order.
            // The code must follow the same order of float additions to match exactly.
            for (std::size_t t = 0; t < kTileCount; ++t) expected[t] = expected[t] + before[j][t];
        }
        ASSERT_TRUE(eco.colonies[i].pheromones.auxiliary.has_value());
        EXPECT_TRUE(*eco.colonies[i].pheromones.auxiliary == expected);
    }
    // For colony 2 at this tile, 1e8 from colony 1 plus -1e8 from colony 4 is exactly 0. Taking
    // the total of all three, where 1e8 + 1 rounds back to 1e8, and then subtracting colony 2's
    // own 1 would give -1.
    EXPECT_EQ((*eco.colonies[1].pheromones.auxiliary)[k], 0.0f);
}

TEST(EcosystemScheduler, RivalTrailsOfPatchyScentAreThePlainSumsBitForBit) {
    // Blocks where no colony has laid a trail are only read; the sums must
    // still be the plain ones everywhere, whatever the layers held before.
    SharedScene s({1, 2, 3, 4, 5});
    // Each colony gets three full rows of trail, rows 20c to 20c + 2, and most rows stay
    // untouched, so whole blocks of the layers hold no scent.
    core::SimRng rng = core::SimRng::from_seed(9);
    for (std::size_t c = 0; c < 5; ++c) {
        ScentLayer& trail = s.colony(c).pheromones.trail.values;
        for (std::size_t y = 20 * c; y < 20 * c + 3; ++y) {
            for (std::size_t x = 0; x < WORLD_W; ++x) trail[flat_index(x, y)] = rng.unit_f32();
        }
        // Negative zeros and one NaN, in the third colony's trail only, check that the sums keep
        // float addition's rules. +0 + -0 is +0, and the NaN spreads into every other colony's sum
        // at that tile but not into the third colony's own.
        trail[flat_index(100, 150 + c)] = -0.0f;  // zeros of either sign
        trail[flat_index(200, 160)] = c == 2 ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
        // Whatever a loaded layer held: values, NaN, negative zeros.
        std::vector<float> aux(kTileCount, 0.0f);
        // The auxiliary layers start full of stale values, NaN and -0. Any block the rebuild
        // skipped would then show up as a mismatch.
        for (std::size_t k = 0; k < kTileCount; k += 97) aux[k] = k % 3 == 0 ? -0.0f : rng.unit_f32();
        aux[flat_index(5, 300)] = std::numeric_limits<float>::quiet_NaN();
        s.colony(c).pheromones.auxiliary = std::move(aux);
    }
    // Rebuilds the rival trails and compares every tile of every colony's auxiliary layer with the
    // plain sum of the other four trails. std::as_const makes the check use only the const
    // overloads.
    const auto expect_plain_sums = [&s] {
        s.eco.build_rival_trails();
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const ScentLayer& aux = *std::as_const(s.colony(i)).pheromones.auxiliary;
            std::size_t mismatches = 0;
            for (std::size_t t = 0; t < kTileCount; ++t) {
                float want = 0.0f;
                for (std::size_t j = 0; j < 5; ++j) {
                    if (j != i) want = want + std::as_const(s.colony(j)).pheromones.trail.values[t];
                }
                // Comparing bit patterns makes -0 differ from +0 and lets NaN match NaN, which ==
                // would not.
                if (std::bit_cast<std::uint32_t>(aux[t]) != std::bit_cast<std::uint32_t>(want)) ++mismatches;
            }
            EXPECT_EQ(mismatches, 0u);
            // A row left unread must really be +0 throughout.
            for (std::size_t y = 0; y < WORLD_H; ++y) {
                if (!aux.row_clear(y)) continue;
                // For every row the layer reports clear, all its words OR together to zero. A row
                // skipped on reading must therefore hold +0 throughout, not a stale value or -0.
                EXPECT_EQ(bits_or(aux.data() + y * WORLD_W, WORLD_W), 0u) << "row " << y;
            }
        }
    };
    expect_plain_sums();
    // Trails that fade back to zero, each by another path: cell by cell, a bulk
    // edit, a scaling by zero; then fresh scent in rows that were empty.
    for (std::size_t y = 0; y < 3; ++y) {
        for (std::size_t x = 0; x < WORLD_W; ++x)
            s.colony(0).pheromones.trail.values[flat_index(x, y)] = 0.0f;
    }
    // edit() gives the raw vector, and zeroing rows 20 to 22 through it is the bulk path. It sits
    // beside the cell-by-cell writes above and scale_rows below.
    std::vector<float>& raw = s.colony(1).pheromones.trail.values.edit();
    std::fill(raw.begin() + flat_index(0, 20), raw.begin() + flat_index(0, 23), 0.0f);
    s.colony(3).pheromones.trail.scale_rows(0, WORLD_H, 0.0f);
    expect_plain_sums();
    // Fresh scent appears in rows that had none: 0.5 for the fifth colony and -0 for the first.
    // The sums must pick up both.
    s.colony(4).pheromones.trail.values[flat_index(9, 290)] = 0.5f;
    s.colony(0).pheromones.trail.values[flat_index(10, 5)] = -0.0f;
    expect_plain_sums();
}

TEST(EcosystemScheduler, ContactsCountOnlyInSharedTicks) {
    // One colony keeps the count it had, none resets it.
    SharedScene one({1});
    // With a single colony the tick is not shared, and the contact count stays at 17.
    one.eco.rival_contacts = 17;
    EXPECT_EQ(Ecosystem::try_tick(std::move(one.eco)).rival_contacts, 17u);

    // With no colonies at all the count goes back to 0, while the tick still advances from 41 to
    // 42.
    SharedScene none({});
    none.eco.rival_contacts = 17;
    none.eco.site.tick = 41;
    const Ecosystem empty = Ecosystem::try_tick(std::move(none.eco));
    EXPECT_EQ(empty.rival_contacts, 0u);
    EXPECT_EQ(empty.site.tick, 42u);
}

TEST(EcosystemScheduler, WeatherThenSeasonEventsReachEveryColony) {
    SharedScene s({2, 5});
    // The first call moves the weather from clear to rain and the season from 2 to 3, so a rain
    // event and a winter event are queued. The second call, with neither changed, adds nothing.
    Ecosystem::queue_shared_site_transition_events(
        s.eco.colonies, 100, WeatherKind::Clear, WeatherKind::Rain, 2, 3);
    Ecosystem::queue_shared_site_transition_events(
        s.eco.colonies, 101, WeatherKind::Rain, WeatherKind::Rain, 3, 3);
    for (const Colony& c : s.eco.colonies) {
        SCOPED_TRACE(c.colony_id.value);
        ASSERT_EQ(kinds(c.events), (std::vector<EventKind>{EventKind::WeatherRain, EventKind::SeasonWinter}));
        for (const idle::Event& e : c.events) {
            EXPECT_EQ(e.colony, c.colony_id);
            EXPECT_EQ(e.tick, 100u);
            EXPECT_EQ(e.x, c.nest_site.x);
            EXPECT_EQ(e.y, c.nest_site.y);
            EXPECT_EQ(e.ant_role, idle::kNoAnt);
            EXPECT_EQ(e.predator_kind, idle::kNoPredator);
        }
        // The first event's key works out to 100 * 65,536 + 1 for tick 100.
        EXPECT_EQ(c.events[0].key, 100u * 65'536 + 1);
    }
}

TEST(EcosystemScheduler, TheLastAntsDyingMakeTheSiteExtinctAtTheNextTick) {
    SharedScene s({1, 2});
    s.paint(90, 40, 200, 40, Tile::Air);
    s.eco.site.tick = 100;
    for (std::size_t k = 0; k < 2; ++k) {
        // Each colony gets one ant, at column 100 or 160, aged 5 against a lifespan of 0, so both
        // die in this tick.
        const std::size_t i = s.ant_at(k, 100 + 60 * k, 40);
        s.colony(k).ants.lifespan[i] = 0;
        s.colony(k).ants.age[i] = 5;
    }
    // The AntDied events carry tick 100. The extinct event is stamped 101, one past the tick in
    // which the last ants died.
    const Ecosystem eco = Ecosystem::try_tick(std::move(s.eco));
    for (const Colony& c : eco.colonies) {
        SCOPED_TRACE(c.colony_id.value);
        const std::vector<EventKind> k = kinds(c.events);
        const auto died = std::find(k.begin(), k.end(), EventKind::AntDied);
        ASSERT_NE(died, k.end());
        EXPECT_EQ(c.events[static_cast<std::size_t>(died - k.begin())].tick, 100u);
        EXPECT_EQ(k.back(), EventKind::EcosystemExtinct);
        EXPECT_EQ(c.events.back().tick, 101u);
    }

    // Already empty at the start: never extinct again.
    const Ecosystem later = Ecosystem::try_tick(Ecosystem(eco));
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(later.colonies[k].events.size(), eco.colonies[k].events.size());
}

TEST(EcosystemScheduler, GranaryEventsOfTheEndOfTickPassCompareWithTheNote) {
    SharedScene s({1, 2});
    s.eco.site.tick = 101;
    s.colony(0).granary = 9'999;  // the capacity without a live queen
    s.colony(1).granary = 0;
    // Each colony's note carries the value 10. Against it, colony 1's granary at 9,999 yields
    // GranaryFull and colony 2's empty granary GranaryEmpty, both stamped with the site's tick.
    const ColonyTickNote notes[] = {{ColonyId{1}, false, 10}, {ColonyId{2}, false, 10}};
    const Ecosystem eco = Ecosystem::finalize_colony_publications(std::move(s.eco), notes, false);
    EXPECT_EQ(kinds(eco.colonies[0].events), (std::vector<EventKind>{EventKind::GranaryFull}));
    EXPECT_EQ(eco.colonies[0].events.front().tick, 101u);
    EXPECT_EQ(kinds(eco.colonies[1].events), (std::vector<EventKind>{EventKind::GranaryEmpty}));
}

TEST(EcosystemScheduler, HourlyFoodFollowsTheUnitBoundaryAtSixtyTicksAUnit) {
    SharedScene s({1, 2});
    s.paint(0, 0, 553, 5, Tile::Air);
    // At 60 ticks a unit, tick 599 * 60 is the step into unit 600; 600 six-second units make an
    // hour. The 61 ticks then carry the clock on to unit 601.
    s.eco.site.ticks_per_unit = 60;
    s.eco.site.clock.units = 599;
    s.eco.site.tick = 599 * 60;  // this tick moves the clock to unit 600
    Ecosystem eco = std::move(s.eco);
    for (int t = 0; t < 61; ++t) eco = Ecosystem::try_tick(std::move(eco));
    for (const Colony& c : eco.colonies) {
        const std::vector<EventKind> k = kinds(c.events);
        // Each colony hears exactly one ambient food cycle in those 61 ticks.
        EXPECT_EQ(std::count(k.begin(), k.end(), EventKind::AmbientFoodCycle), 1);
    }
    EXPECT_EQ(eco.site.clock.units, 601u);
}

TEST(EcosystemScheduler, IntoActiveSessionParksTheOthersInOrder) {
    const Ecosystem eco = built(shared_setup(11, 3));

    // Asking for an id that is not among the colonies gives the ecosystem back unchanged as the
    // error.
    auto missing = Ecosystem::into_active_session(Ecosystem(eco), ColonyId{8});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), eco);

    Ecosystem with_contacts = eco;
    with_contacts.rival_contacts = 9;
    // Splitting on colony 2 makes it the active world with the site and parks colonies 1 and 3 in
    // id order. The contact count is carried into the session.
    auto split = Ecosystem::into_active_session(std::move(with_contacts), ColonyId{2});
    ASSERT_TRUE(split.has_value());
    const auto& [world, session] = *split;
    EXPECT_EQ(world.colony_id, ColonyId{2});
    EXPECT_EQ(world.site, eco.site);
    EXPECT_EQ(ids_of(session.parked), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(session.rival_contacts, 9u);
    EXPECT_EQ(session.version, 1);
}

// ---- Food, corpses and capacity -------------------------------------------------------

TEST(SharedSiteUpkeep, CorpsesAgeClaimsClearAndCarryFlagsFollowTheAnts) {
    SharedScene s({1, 2});
    Corpses& corpses = s.eco.site.corpses;
    // Four corpses without origin. Corpse 0 is flagged as carried although no ant holds it, and
    // corpse 3's age is already the largest uint32.
    for (std::uint16_t k = 0; k < 4; ++k) corpses.add_with_origin(k, 0, std::nullopt);
    corpses.carried[0] = 1;  // stale: nobody carries it
    corpses.age[3] = 0xFFFFFFFFu;
    const std::uint32_t food = s.eco.site.foods.add(5, 5, FoodKind::Seed);
    s.eco.site.foods.claimant[0] = ColonyId{2};
    // Ants of both colonies hold corpse indices 2 and 3, so the reset must rebuild the carried
    // flags from the ants rather than keep the old ones.
    s.colony(0).ants.carried_corpse[s.ant_at(0, 10, 10)] = 2;
    s.colony(1).ants.carried_corpse[s.ant_at(1, 11, 10)] = 9;  // past the table: ignored
    s.colony(1).ants.carried_corpse[s.ant_at(1, 12, 10)] = 3;

    // Afterwards the flags follow the ants, and every age rises by one except the one already at
    // the maximum, which stays there. Food claims are cleared without changing any food's id.
    s.eco.reset_shared_site_claims();
    EXPECT_EQ(corpses.carried, (std::vector<std::uint8_t>{0, 0, 1, 1}));
    EXPECT_EQ(corpses.age, (std::vector<std::uint32_t>{1, 1, 1, 0xFFFFFFFFu}));
    EXPECT_FALSE(s.eco.site.foods.claimant[0].has_value());
    EXPECT_EQ(s.eco.site.foods.ids[0], food);
}

TEST(SharedSiteUpkeep, OldCorpsesLeaveUnlessCarriedAndCarriedIndicesFollow) {
    SharedScene s({1, 2});
    Corpses& corpses = s.eco.site.corpses;
    for (std::uint16_t k = 0; k < 6; ++k) corpses.add_with_origin(k, 0, ColonyId{1});
    // Ages of 28,800 or more count as old and 28,799 does not. That makes corpses 1, 3 and 4 old,
    // but an ant of colony 2 holds corpse 4.
    corpses.age = {0, 28'800, 28'799, 28'800, 40'000, 5};
    const std::size_t carrier_of_5 = s.ant_at(0, 10, 10);
    const std::size_t carrier_of_3 = s.ant_at(1, 10, 10);
    const std::size_t old_carrier = s.ant_at(1, 10, 10);
    s.colony(0).ants.carried_corpse[carrier_of_5] = 5;
    s.colony(1).ants.carried_corpse[carrier_of_3] = 4;  // old, but carried: stays
    s.colony(1).ants.carried_corpse[old_carrier] = 17;  // no such corpse

    // Removing corpses shifts the later ones down, so carried indices are rewritten to the new
    // positions and an index past the table is cleared. next_id is left at 6, so ids are not
    // reused.
    s.eco.prune_shared_corpses();
    // Corpses 1 and 3 leave; 5 becomes 3, 4 becomes 2.
    EXPECT_EQ(corpses.ids, (std::vector<std::uint32_t>{0, 2, 4, 5}));
    EXPECT_EQ(corpses.next_id, 6u);
    EXPECT_EQ(s.colony(0).ants.carried_corpse[carrier_of_5], 3u);
    EXPECT_EQ(s.colony(1).ants.carried_corpse[carrier_of_3], 2u);
    EXPECT_FALSE(s.colony(1).ants.carried_corpse[old_carrier].has_value());

    SharedScene young({1});
    young.eco.site.corpses.add_with_origin(1, 1, std::nullopt);
    young.eco.site.corpses.age[0] = 28'799;
    // A corpse one tick short of the limit is kept, and the table is unchanged.
    const Corpses kept = young.eco.site.corpses;
    young.eco.prune_shared_corpses();
    EXPECT_EQ(young.eco.site.corpses, kept);
}

// A one-tile corridor in row 40: every tile of it has stone above and below.
SharedScene corridor(std::initializer_list<std::uint32_t> ids) {
    SharedScene s(ids);
    // Columns 80 to 140 are opened, so the capacity tests at column 100 have room on both sides.
    s.paint(80, 40, 140, 40, Tile::Air);
    return s;
}

TEST(SharedSiteCapacity, TheFifthAntOnATileMovesToTheNearestTileWithRoom) {
    SharedScene s = corridor({4, 2});  // unsorted: the walk goes in id order
    // Before the call colony(0) is colony 4 and colony(1) is colony 2. The call sorts the
    // colonies, so afterwards colony(0) is colony 2.
    for (int k = 0; k < 3; ++k) s.ant_at(0, 100, 40);
    for (int k = 0; k < 2; ++k) s.ant_at(1, 100, 40);
    // Colony 2's two ants are walked first and fit. Colony 4's third ant is the fifth on the tile,
    // one over the limit of four, so it is the one moved.
    s.eco.enforce_global_ant_tile_capacity();
    ASSERT_EQ(ids_of(s.eco.colonies), (std::vector<std::uint32_t>{2, 4}));
    const Ants& twos = s.colony(0).ants;
    const Ants& fours = s.colony(1).ants;
    const Vec2f here{tile_centre(100), tile_centre(40)};
    const Vec2f left{tile_centre(99), tile_centre(40)};
    EXPECT_EQ(twos.position, (std::vector<Vec2f>{here, here}));
    // The nearest tile with room is (99, 40), chosen over (101, 40). The moved ant's
    // previous_position is set to the new tile as well.
    EXPECT_EQ(fours.position, (std::vector<Vec2f>{here, here, left}));
    EXPECT_EQ(fours.previous_position[2], left);
}

TEST(SharedSiteCapacity, AnAntIsNeverSetBackOntoTheTileItSteppedFrom) {
    SharedScene s = corridor({4, 2});         // unsorted: the walk goes in id order
    s.paint(100, 39, 100, 39, Tile::Tunnel);  // a shaft tile over the corridor, nearest of all
    for (int k = 0; k < 3; ++k) s.ant_at(0, 100, 40);
    for (int k = 0; k < 2; ++k) s.ant_at(1, 100, 40);
    // Colony 4's third ant, the one walked: it came down the shaft, as its two nestmates there
    // did, so it has none to squeeze past.
    for (std::size_t k = 0; k < 3; ++k) {
        // colony(0) is still colony 4 here, since the call that sorts has not run yet. All three
        // of its ants get the shaft tile as where they came from and a heading of (0, 1).
        s.colony(0).ants.previous_position[k] = Vec2f{tile_centre(100), tile_centre(39)};
        s.colony(0).ants.heading[k] = Heading{0, 1};
    }
    s.eco.enforce_global_ant_tile_capacity();
    ASSERT_EQ(ids_of(s.eco.colonies), (std::vector<std::uint32_t>{2, 4}));
    // The shaft tile is nearest, but the walked ant came from it, so the ant goes to (99, 40)
    // instead.
    EXPECT_EQ(s.colony(1).ants.position[2], (Vec2f{tile_centre(99), tile_centre(40)}));
}

// An ant on its way home squeezes past a nestmate, never a rival: a rival in the way is a fight,
// not a passage.
TEST(SharedSiteCapacity, AnAntSqueezesPastANestmateButNotARival) {
    const Vec2f left{tile_centre(99), tile_centre(40)};
    const Vec2f here{tile_centre(100), tile_centre(40)};
    const Vec2f right{tile_centre(101), tile_centre(40)};
    for (const bool nestmate_there : {true, false}) {
        SCOPED_TRACE(nestmate_there ? "a nestmate stands there" : "only rivals stand there");
        SharedScene s = corridor({2, 4});
        // With a nestmate present, colony 2 has three ants and colony 4 one plus the walker;
        // without, colony 2 has four. Either way the walker is the fifth ant on the tile.
        for (int k = 0; k < (nestmate_there ? 3 : 4); ++k) s.ant_at(0, 100, 40);
        if (nestmate_there) s.ant_at(1, 100, 40);
        // Colony 4's last ant, on its way home, stepped east onto the full tile.
        const std::size_t a = s.ant_at(1, 100, 40);
        // The walker came from the tile on the left, heading east while returning home.
        s.colony(1).ants.previous_position[a] = left;
        s.colony(1).ants.heading[a] = Heading{1, 0};
        s.colony(1).ants.state[a] = AntState::ReturnHome;
        s.eco.enforce_global_ant_tile_capacity();
        const Ants& fours = s.colony(1).ants;
        // With a nestmate there, the walker keeps its place and nestmate 0 goes to the left tile
        // the walker came from. With only rivals the walker cannot pass and is pushed on to the
        // right tile, not back to the left.
        EXPECT_EQ(fours.position[a], nestmate_there ? here : right);
        if (nestmate_there) {
            EXPECT_EQ(fours.position[0], left);
        }
        for (const Vec2f& p : s.colony(0).ants.position) EXPECT_EQ(p, here);
    }
}

// Two colonies' crowds on one corridor, many on their way home: the site's spread, which finds
// a colony's nestmates on a tile by the tile, sets every ant where the plain spread, walking each
// colony's table for them, does.
TEST(SharedSiteCapacity, ThickCrowdsComingHomeSpreadAsThePlainSpread) {
    // About three ants a tile: full tiles beside tiles with room, where ants squeeze by in turn.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        SharedScene s = corridor({4, 2});
        core::SimRng rng = core::SimRng::from_seed(seed);
        // Between 55 and 90 ants are spread over the 21 columns 90 to 110, split at random between
        // the two colonies and heading east or west.
        for (std::size_t k = 0; k < 50 + 5 * seed; ++k) {
            const std::size_t c = rng.draw_u64() % 2;
            const auto x = static_cast<std::uint16_t>(90 + rng.draw_u64() % 21);
            const std::size_t a = s.ant_at(c, x, 40);
            Ants& ants = s.colony(c).ants;
            const bool east = rng.draw_u64() % 2 == 0;
            ants.heading[a] = Heading{static_cast<std::int8_t>(east ? 1 : -1), 0};
            if (rng.draw_u64() % 3 != 0) {
                // Two ants in three get a previous position one tile behind their heading. The
                // rest keep whatever previous position ant_at gave them.
                ants.previous_position[a] = Vec2f{tile_centre(east ? x - 1u : x + 1u), tile_centre(40)};
            }
            ants.state[a] = rng.draw_u64() % 2 == 0 ? AntState::ReturnHome : AntState::Wander;
        }
        // The plain spread runs on a copy of the same start. Afterwards both must hold every ant
        // at the same position and previous position.
        Ecosystem plain = s.eco;
        world_test::spread_site_crowd_walking_every_ant(plain);
        s.eco.enforce_global_ant_tile_capacity();
        ASSERT_EQ(ids_of(s.eco.colonies), ids_of(plain.colonies));
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_TRUE(s.colony(c).ants.position == plain.colonies[c].ants.position) << "colony " << c;
            EXPECT_TRUE(s.colony(c).ants.previous_position == plain.colonies[c].ants.previous_position);
        }
    }
}

TEST(SharedSiteCapacity, AnAntIsNeverPushedOntoFloodedGround) {
    // A flooded shaft over a full tile of a dry corridor: the ant the flood's escape set there
    // was pushed back up into the water, escaped down again, and so on every tick.
    SharedScene s = corridor({4, 2});         // unsorted: the walk goes in id order
    s.paint(100, 39, 100, 39, Tile::Tunnel);  // nearest of all, were it dry
    // Only the shaft tile over the crowd is waterlogged. It would be the nearest tile, so the
    // walked ant must skip it and take (99, 40).
    s.eco.site.waterlogged.assign(kTileCount, 0);
    s.eco.site.waterlogged[flat_index(100, 39)] = 1;
    for (int k = 0; k < 3; ++k) s.ant_at(0, 100, 40);
    for (int k = 0; k < 2; ++k) s.ant_at(1, 100, 40);
    s.eco.enforce_global_ant_tile_capacity();
    ASSERT_EQ(ids_of(s.eco.colonies), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(s.colony(1).ants.position[2], (Vec2f{tile_centre(99), tile_centre(40)}));

    // With only flooded ground beside it, the ant stays on the full tile.
    SharedScene pocket({1, 2});
    // A one-tile pocket whose only open neighbour, the shaft above, is flooded. With nowhere to
    // go, the ant over the limit stays put.
    pocket.paint(100, 40, 100, 40, Tile::Air).paint(100, 39, 100, 39, Tile::Tunnel);
    pocket.eco.site.waterlogged.assign(kTileCount, 0);
    pocket.eco.site.waterlogged[flat_index(100, 39)] = 1;
    for (int k = 0; k < 5; ++k) pocket.ant_at(k % 2, 100, 40);
    pocket.eco.enforce_global_ant_tile_capacity();
    for (const Colony& c : pocket.eco.colonies) {
        for (const Vec2f& p : c.ants.position) EXPECT_EQ(p, (Vec2f{tile_centre(100), tile_centre(40)}));
    }
}

TEST(SharedSiteCapacity, AnAntWithNowhereToGoStaysAndIsNotCounted) {
    SharedScene s({1, 2});
    // Five ants fill a pocket with no open neighbour. The fifth has nowhere to go, and no ant is
    // moved.
    s.paint(100, 40, 100, 40, Tile::Air);  // a pocket of one tile
    for (int k = 0; k < 5; ++k) s.ant_at(k % 2, 100, 40);
    s.eco.enforce_global_ant_tile_capacity();
    for (const Colony& c : s.eco.colonies) {
        for (const Vec2f& p : c.ants.position) EXPECT_EQ(p, (Vec2f{tile_centre(100), tile_centre(40)}));
    }
}

TEST(SharedSiteCapacity, TheFlatCountSearchFindsWhatTheMapSearchFinds) {
    core::SimRng rng = core::SimRng::from_seed(21);
    // The counts live in the shared tick scratch, so they are cleared at the end of each round
    // before the next one.
    world::TickScratch& scratch = world::tick_scratch();
    SharedScene s({1});
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Caves, counts and a start anywhere, the start sometimes outside the area.
        s.eco.site.grid = Grid::filled(Tile::Stone);
        // The area is 20 to 59 tiles each way, while caves, counts and the start range up to 60
        // and 64, so some of them fall outside it.
        const std::uint16_t width = static_cast<std::uint16_t>(20 + rng.draw_u64() % 40);
        const std::uint16_t height = static_cast<std::uint16_t>(20 + rng.draw_u64() % 40);
        for (int cave = 0; cave < 12; ++cave) {
            const std::size_t x = rng.draw_u64() % 60;
            const std::size_t y = rng.draw_u64() % 60;
            s.paint(x, y, x + rng.draw_u64() % 6, y + rng.draw_u64() % 3, Tile::Air);
        }
        TileOccupancy map;
        for (int k = 0; k < 80; ++k) {
            const TileXY t{static_cast<std::uint16_t>(rng.draw_u64() % 60),
                static_cast<std::uint16_t>(rng.draw_u64() % 60)};
            const std::uint32_t n = static_cast<std::uint32_t>(1 + rng.draw_u64() % 5);
            map[t] += n;
            scratch.counts.add(t, n);
        }
        const TileXY start{
            static_cast<std::uint16_t>(rng.draw_u64() % 64), static_cast<std::uint16_t>(rng.draw_u64() % 64)};
        // The capacity is 4 or 8 at random, so both limits are tried against the same search.
        const std::uint32_t capacity = rng.draw_u64() % 2 == 0 ? 4 : 8;
        const auto flat = ecosystem::nearest_tile_with_room(
            s.eco.site.grid, width, height, start, scratch.counts, capacity, scratch.search);
        const auto mapped = world::nearest_traversable_tile_with_global_capacity(
            s.eco.site.grid, width, height, start.x, start.y, map, capacity);
        scratch.counts.clear();
        // The flat count search must return exactly what the map-based search returns for the same
        // grid, area, start, counts and capacity.
        EXPECT_EQ(flat, mapped);
    }
}

TEST(SharedSiteCapacity, TenBroodItemsOnATileSendTheFirstTwoExaminedAway) {
    SharedScene s = corridor({3, 1});
    // Each colony lays five eggs on one tile, ten in all. Exactly two are expected to move.
    for (int k = 0; k < 5; ++k)
        s.colony(0).brood.add_egg_with_lineage_for_colony(100, 40, false, false, 1, 0.5f, ColonyId{3});
    for (int k = 0; k < 5; ++k)
        s.colony(1).brood.add_egg_with_lineage_for_colony(100, 40, false, false, 1, 0.5f, ColonyId{1});
    // The colonies are sorted to 1, 3, and the excess is taken from the first items examined.
    // Colony 1's first two eggs go to (99, 40), while its last three and all of colony 3's stay.
    s.eco.enforce_shared_brood_and_food_caps();
    ASSERT_EQ(ids_of(s.eco.colonies), (std::vector<std::uint32_t>{1, 3}));
    const std::vector<TileXY> ones = s.colony(0).brood.tile;
    const std::vector<TileXY> threes = s.colony(1).brood.tile;
    EXPECT_EQ(ones[0], (TileXY{99, 40}));
    EXPECT_EQ(ones[1], (TileXY{99, 40}));
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(ones[i], (TileXY{100, 40}));
    for (const TileXY t : threes) EXPECT_EQ(t, (TileXY{100, 40}));
}

TEST(SharedSiteCapacity, FoodBeyondThreeATileMovesUpThenLeftThenRightThenDown) {
    SharedScene s({1});
    // A cross of open tiles around (100, 40), each with stone around it.
    s.paint(100, 39, 100, 41, Tile::Air).paint(99, 40, 101, 40, Tile::Air);
    Foods& foods = s.eco.site.foods;
    // Five seeds sit on one tile with a limit of three. The first two examined go to the tile
    // above, which has room.
    for (int k = 0; k < 5; ++k) foods.add(100, 40, FoodKind::Seed);
    s.eco.enforce_shared_brood_and_food_caps();
    EXPECT_EQ(foods.tile, (std::vector<TileXY>{{100, 39}, {100, 39}, {100, 40}, {100, 40}, {100, 40}}));

    SharedScene full({1});
    full.paint(100, 39, 100, 41, Tile::Air).paint(99, 40, 101, 40, Tile::Air);
    Foods& more = full.eco.site.foods;
    // Up, left and right already hold three each. The first of the four centre seeds, index 9,
    // goes down to (100, 41), and the other three stay.
    for (int k = 0; k < 3; ++k) more.add(100, 39, FoodKind::Seed);
    for (int k = 0; k < 3; ++k) more.add(99, 40, FoodKind::Seed);
    for (int k = 0; k < 3; ++k) more.add(101, 40, FoodKind::Seed);
    for (int k = 0; k < 4; ++k) more.add(100, 40, FoodKind::Seed);
    full.eco.enforce_shared_brood_and_food_caps();
    EXPECT_EQ(more.tile[9], (TileXY{100, 41}));
    for (std::size_t i = 10; i < 13; ++i) EXPECT_EQ(more.tile[i], (TileXY{100, 40}));
}

TEST(SharedSiteFood, HoneydewRegrowsToTwelveAndEveryColonyHearsOfIt) {
    SharedScene s({1, 2});
    Foods& foods = s.eco.site.foods;
    // The amounts 0, 10, 11 and 12 test growth of two a step capped at 12; they become 2, 12, 12
    // and 12.
    const std::uint16_t amounts[] = {0, 10, 11, 12};
    for (std::uint16_t k = 0; k < 4; ++k) {
        foods.add(static_cast<std::uint16_t>(10 + k), 5, FoodKind::Honeydew);
        foods.amount[k] = amounts[k];
    }
    // Ambient food is switched off, so the site's food count stays at the four honeydews.
    s.eco.site.ambient_food_enabled = false;
    s.eco.grow_shared_hourly_food();
    EXPECT_EQ(foods.amount, (std::vector<std::uint16_t>{2, 12, 12, 12}));
    for (const Colony& c : s.eco.colonies) {
        SCOPED_TRACE(c.colony_id.value);
        ASSERT_EQ(
            kinds(c.events), (std::vector<EventKind>{EventKind::AmbientFoodCycle, EventKind::HoneydewProduced,
                                 EventKind::HoneydewProduced, EventKind::HoneydewProduced}));
        // The three that grew added 2, 2 and 1, and the one already at 12 raises no event. Each
        // event names the food, the amount added, the new amount and the food's column.
        const std::uint32_t added[] = {2, 2, 1};
        for (std::size_t h = 0; h < 3; ++h) {
            const idle::Event& e = c.events[h + 1];
            EXPECT_EQ(e.subject_kind, 1);
            EXPECT_EQ(e.subject_id, foods.ids[h]);
            EXPECT_EQ(e.values[0], added[h]);
            EXPECT_EQ(e.values[1], foods.amount[h]);
            EXPECT_EQ(e.x, 10 + h);
            EXPECT_EQ(e.colony, c.colony_id);
        }
        EXPECT_EQ(c.events[0].values[1], 4u);  // the site's food count after the spawn
    }
}

TEST(SharedSiteFood, ANestWithNoAntLeftDrawsNoAmbientFood) {
    // Food kept falling by the nest of a colony that had died out and lay there uneaten; every
    // colony still hears of the hour's cycle.
    SharedScene s({1, 2});
    // A wide open band lets ambient food fall anywhere. Colony 1 keeps one ant at its nest, and
    // colony 2 has none.
    s.paint(0, 0, 553, 9, Tile::Air);
    s.colony(0).nest_site = {100, 40};
    s.colony(1).nest_site = {400, 40};
    (void)s.ant_at(0, 100, 40);
    s.eco.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
    s.eco.grow_shared_hourly_food();
    // Counts the foods within 55 columns of a nest column. Food must appear by nest 100 and none
    // by nest 400.
    const auto by = [&](std::uint16_t nest) {
        return std::count_if(s.eco.site.foods.tile.begin(), s.eco.site.foods.tile.end(),
            [nest](TileXY t) { return std::abs(int{t.x} - int{nest}) <= 55; });
    };
    EXPECT_GT(by(100), 0);
    EXPECT_EQ(by(400), 0);
    for (const Colony& c : s.eco.colonies) {
        SCOPED_TRACE(c.colony_id.value);
        EXPECT_EQ(kinds(c.events), (std::vector<EventKind>{EventKind::AmbientFoodCycle}));
    }
}

// ---- Rival contacts ------------------------------------------------------------------

TEST(RivalContacts, NeighboursOfTwoColoniesWoundEachOtherAndRaiseAlarm) {
    SharedScene s = corridor({1, 2});
    // The count starts at 50, which shows that each pass counts again from zero.
    s.eco.rival_contacts = 50;
    const std::size_t a = s.ant_at(0, 100, 40);
    const std::size_t b = s.ant_at(1, 101, 40);
    // far is two tiles from a and one tile from b, its nestmate, so it meets no rival.
    const std::size_t far = s.ant_at(1, 102, 40);  // two tiles from a
    for (std::uint32_t tick = 1; tick <= 2; ++tick) {
        // Each of the two passes counts one contact, a against b.
        s.eco.resolve_rival_contacts();
        EXPECT_EQ(s.eco.rival_contacts, 1u);
    }
    const Colony& ones = s.colony(0);
    const Colony& twos = s.colony(1);
    // Each contact takes 0.075 health from both ants, and after two passes each colony's alarm on
    // its ant's tile reads 8.0. The first colony's deposit count is read from the colony, the
    // second's from the ant.
    EXPECT_EQ(ones.ants.health[a], (1.0f - 0.075f) - 0.075f);
    EXPECT_EQ(twos.ants.health[b], (1.0f - 0.075f) - 0.075f);
    EXPECT_EQ(twos.ants.health[far], 1.0f);
    EXPECT_EQ(ones.pheromones.alarm.values[flat_index(100, 40)], 8.0f);
    EXPECT_EQ(twos.pheromones.alarm.values[flat_index(101, 40)], 8.0f);
    EXPECT_EQ(ones.alarm_deposits, 2u);
    EXPECT_EQ(twos.ants.alarm_deposits[b], 2u);
    EXPECT_EQ(twos.ants.alarm_deposits[far], 0u);

    SharedScene apart = corridor({1, 2});
    apart.eco.rival_contacts = 50;
    apart.ant_at(0, 100, 40);
    apart.ant_at(1, 102, 40);
    apart.eco.resolve_rival_contacts();
    // Ants two columns apart are not neighbours, so there is no contact.
    EXPECT_EQ(apart.eco.rival_contacts, 0u);
}

TEST(RivalContacts, AWornOutAntDiesAndAQueenDiesAsAQueen) {
    SharedScene s = corridor({1, 2});
    s.eco.site.tick = 77;
    // A forager at 0.07 health, below one contact's 0.075, and a queen at 0.05 both die in their
    // first contact.
    s.ant_at(0, 100, 40, Role::Forager, 0.07f);
    const std::size_t queen = s.queen_at(1, 101, 40, 0.05f);
    const AntId queen_id = s.colony(1).ants.id[queen];
    s.eco.site.corpses.add_with_origin(3, 3, std::nullopt);
    // The forager holds corpse 0, which is put down at its tile when it dies. Each of the two
    // deaths then adds a corpse with the dead ant's colony as origin.
    s.colony(0).ants.carried_corpse[0] = 0;
    s.eco.resolve_rival_contacts();

    EXPECT_EQ(s.colony(0).ants.size(), 0u);
    EXPECT_EQ(s.colony(1).ants.size(), 0u);
    const Corpses& corpses = s.eco.site.corpses;
    ASSERT_EQ(corpses.size(), 3u);
    EXPECT_EQ(corpses.tile[0], (TileXY{100, 40}));  // the carried corpse is put down
    EXPECT_EQ(corpses.origin[1], ColonyId{1});
    EXPECT_EQ(corpses.origin[2], ColonyId{2});
    const idle::Event& died = s.colony(0).events.back();
    EXPECT_EQ(died.kind, EventKind::AntDied);
    EXPECT_EQ(died.cause, idle::EventCause::RivalCombat);
    EXPECT_EQ(died.tick, 77u);
    EXPECT_EQ(died.ant_role, static_cast<std::uint8_t>(Role::Forager));
    EXPECT_EQ(died.ant_colony, ColonyId{1});
    // The forager's AntDied event names its colony in ant_colony and leaves colony unset. The
    // queen's death is reported as QueenDied under her id.
    EXPECT_FALSE(died.colony.has_value());
    EXPECT_EQ(s.colony(1).events.back().kind, EventKind::QueenDied);
    EXPECT_EQ(s.colony(1).events.back().ant, queen_id);
    EXPECT_EQ(s.colony(0).deaths, 1u);
    EXPECT_EQ(s.colony(1).deaths, 1u);
}

TEST(RivalContacts, NoNewAntIsTakenUpOnceThirtyTwoContactsAreCounted) {
    SharedScene s = corridor({1, 2});
    // Each ant of colony 1 touches the 10 ants of colony 2: the fourth ant is
    // taken up at 30 and its whole scan counts, the fifth never is.
    for (int k = 0; k < 5; ++k) s.ant_at(0, 100, 40);
    for (int k = 0; k < 10; ++k) s.ant_at(1, 101, 40);
    s.eco.resolve_rival_contacts();
    // Four ants scan ten contacts each, 40 in all, past the limit of 32.
    EXPECT_EQ(s.eco.rival_contacts, 40u);
    float worn = 1.0f;
    // Ten contacts wear the fourth ant by 0.075 ten times, subtracted one after another; the fifth
    // ant is untouched.
    for (int k = 0; k < 10; ++k) worn = worn - 0.075f;
    EXPECT_EQ(s.colony(0).ants.health[3], worn);
    EXPECT_EQ(s.colony(0).ants.health[4], 1.0f);
}

TEST(RivalContacts, AnAntThatDiesEndsItsScanAndTheAntMovedIntoItsSlotIsPassedOver) {
    SharedScene s = corridor({1, 2});
    // Colony 1's first ant dies at its 14th contact; the ant moved into its
    // slot is not taken up again in this pass.
    for (int k = 0; k < 2; ++k) s.ant_at(0, 100, 40);
    // Colony 1's first ant dies at its 14th contact: 13 × 0.075 = 0.975 leaves it 0.025, and the
    // 14th takes it below zero.
    for (int k = 0; k < 20; ++k) s.ant_at(1, 101, 40);
    s.eco.resolve_rival_contacts();
    EXPECT_EQ(s.eco.rival_contacts, 14u);
    ASSERT_EQ(s.colony(0).ants.size(), 1u);
    // The survivor, moved into slot 0, keeps full health because the pass had already moved past
    // that slot.
    EXPECT_EQ(s.colony(0).ants.health[0], 1.0f);
}

// A crowd of several colonies in a small cave, with ants near death, queens
// and carried corpses, so that deaths happen in the middle of scans.
Ecosystem crowded_site(std::uint64_t seed) {
    core::SimRng rng = core::SimRng::from_seed(seed);
    SharedScene s({1, 2, 3, 4, 5});
    // Some seeds pack the ants tight, others spread them so that the scan gets
    // to the later pairs of colonies before the contact limit.
    const std::uint64_t width = 3 + rng.draw_u64() % 150;
    const std::uint64_t height = 1 + rng.draw_u64() % 11;
    s.paint(90, 30, 90 + width - 1, 30 + height - 1, Tile::Air);
    // Three corpses without origin give the ants something to carry.
    for (int c = 0; c < 3; ++c) s.eco.site.corpses.add_with_origin(95, 35, std::nullopt);
    for (std::size_t k = 0; k < 5; ++k) {
        const std::uint64_t n = 20 + rng.draw_u64() % 60;
        for (std::uint64_t a = 0; a < n; ++a) {
            const std::uint64_t x = 90 + rng.draw_u64() % width;
            const std::uint64_t y = 30 + rng.draw_u64() % height;
            // A third of the ants are weak, under 0.2 health, and die within a few contacts. A
            // tenth hold a corpse index from 0 to 3, and index 3 lies past the three-corpse table.
            const float health = rng.draw_u64() % 3 == 0 ? rng.unit_f32() * 0.2f : 1.0f;
            const std::size_t i = s.ant_at(k, x, y, Role::Forager, health);
            if (rng.draw_u64() % 10 == 0) s.colony(k).ants.carried_corpse[i] = rng.draw_u64() % 4;
        }
        // Each colony's queen is one of its ants picked at random, so queens also die in the
        // middle of scans.
        s.colony(k).queen_id = s.colony(k).ants.id[rng.draw_u64() % n];
    }
    return std::move(s.eco);
}

TEST(RivalContacts, LookingUpNeighboursByTileMeetsTheSameAntsInTheSameOrder) {
    std::uint64_t deaths = 0;
    std::uint64_t last_pair_reached = 0;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        Ecosystem plain = crowded_site(seed);
        // The bucketed copy starts equal to the plain one and must stay equal through three
        // passes.
        Ecosystem bucketed = plain;
        for (int pass = 0; pass < 3; ++pass) {  // later passes meet a thinned crowd
            plain.resolve_rival_contacts_by_full_scan();
            bucketed.resolve_rival_contacts();
            ASSERT_EQ(bucketed, plain);
        }
        for (const Colony& c : plain.colonies) deaths += c.deaths;
        // Counts the seeds where colony 5, last in id order, laid any alarm, which shows the scans
        // got as far as the final pair.
        if (plain.colonies[4].alarm_deposits > 0) ++last_pair_reached;
    }
    // The fixture kills ants in the middle of scans and reaches every pair.
    EXPECT_GT(deaths, 40u);
    EXPECT_GT(last_pair_reached, 2u);
}

// ---- Predators ------------------------------------------------------------------------

// Open sky in rows 0..5 over stone: the surface row of every column is 5. The
// clock stands at noon of a day on which nothing arrives.
SharedScene surface(std::initializer_list<std::uint32_t> ids) {
    SharedScene s(ids);
    s.paint(0, 0, 553, 5, Tile::Air);
    s.eco.site.clock.units = 7'200;
    return s;
}

std::size_t predator_at(Ecosystem& eco, std::uint16_t x, PredatorKind kind, std::uint32_t age = 0) {
    // Places a predator in row 5, the surface row of these scenes, sets its age and returns its
    // index in the predator table.
    eco.site.predators.add_kind(x, 5, kind);
    const std::size_t p = eco.site.predators.size() - 1;
    eco.site.predators.age[p] = age;
    return p;
}

TEST(SharedPredators, OneArrivesEveryThirdDayWhenFourAntsAreOutsideWinter) {
    struct Case {
        const char* name;
        std::size_t exposed;
        bool present;
        std::uint8_t winter;
        std::uint64_t units;
        bool arrives;
    };
    // 43,200 units is three 14,400-unit days and 86,400 is six; 43,201 is not a third-day
    // boundary.
    const Case cases[] = {
        {"four ants out on the third day", 4, false, kWinterNever, 43'200, true},
        {"also later in that clock unit's ticks", 4, false, kWinterNever, 86'400, true},
        {"only three out", 3, false, kWinterNever, 43'200, false},
        {"another predator is here", 4, true, kWinterNever, 43'200, false},
        {"winter", 4, false, kWinterAlways, 43'200, false},
        {"not the third day", 4, false, kWinterNever, 43'201, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScene s = surface({1, 2});
        s.eco.site.clock.units = c.units;
        s.eco.site.clock.winter_override = c.winter;
        s.eco.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Rain);
        // Exposed ants alternate between columns 60 and 120 of row 5, one colony at each.
        for (std::size_t k = 0; k < c.exposed; ++k) s.ant_at(k % 2, 60 + 60 * (k % 2), 5);
        s.ant_at(0, 60, 9);  // below the open rows: not counted
        if (c.present) predator_at(s.eco, 500, PredatorKind::WolfSpider, 1);
        const std::size_t before = s.eco.site.predators.size();
        s.eco.tick_shared_predators();
        // An arrival is detected by the predator table growing.
        const bool arrived = s.eco.site.predators.size() > before;
        EXPECT_EQ(arrived, c.arrives);
        if (!arrived) continue;
        EXPECT_EQ(s.eco.site.predators.kind[0], PredatorKind::GroundBeetle);  // it rains
        EXPECT_EQ(s.eco.site.predators.tile[0].y, 5);
        for (const Colony& colony : s.eco.colonies) {
            ASSERT_EQ(kinds(colony.events).front(), EventKind::PredatorArrived);
            EXPECT_EQ(colony.events.front().y, 5);
            // Near one of the nests, within 55 columns; its first turn follows at once.
            const std::int32_t x = colony.events.front().x;
            EXPECT_TRUE(std::abs(x - 60) <= 55 || std::abs(x - 120) <= 55);
            // The event's column is within one column of the predator's, because its first turn
            // follows at once and may already have moved it.
            EXPECT_LE(std::abs(x - s.eco.site.predators.tile[0].x), 1);
        }
    }
}

TEST(SharedPredators, AKindFollowsTheWeatherAndTheLight) {
    struct Case {
        const char* name;
        WeatherKind weather;
        bool noon;
        PredatorKind kind;
    };
    const Case cases[] = {
        {"rain at noon", WeatherKind::Rain, true, PredatorKind::GroundBeetle},
        {"dry noon", WeatherKind::Clear, true, PredatorKind::GreenWoodpecker},
        {"dry night", WeatherKind::Clear, false, PredatorKind::WolfSpider},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScene s = surface({1});
        // On the wall calendar a multiple of 43,200 units (six seconds each) is
        // midnight; moving the anchor by twelve hours makes it noon.
        s.eco.site.clock.mode = kClockWallFixed;
        s.eco.site.clock.winter_override = kWinterNever;
        // 216,000 units is fifteen days, a third day. With four ants out and winter off, one
        // predator arrives and its kind can be checked.
        s.eco.site.clock.units = 43'200 * 5;
        s.eco.site.clock.base_seconds = c.noon ? 12 * 3600 : 0;
        s.eco.site.forced_weather = static_cast<std::uint8_t>(c.weather);
        for (int k = 0; k < 4; ++k) s.ant_at(0, 60, 5);
        s.eco.tick_shared_predators();
        ASSERT_EQ(s.eco.site.predators.size(), 1u);
        EXPECT_EQ(s.eco.site.predators.kind[0], c.kind);
    }
}

TEST(SharedPredators, SoldiersOfEveryColonyKillABeetleTogether) {
    SharedScene s = surface({1, 2, 3});
    s.eco.site.tick = 55;
    // A fresh beetle, with four soldiers within one tile of it, at (99, 5) and (101, 4). Colony
    // 3's soldier at 103 is three columns off.
    predator_at(s.eco, 100, PredatorKind::GroundBeetle);
    for (int k = 0; k < 2; ++k) s.ant_at(0, 99, 5, Role::Soldier);
    for (int k = 0; k < 2; ++k) s.ant_at(1, 101, 4, Role::Soldier);
    s.ant_at(2, 103, 5, Role::Soldier);  // too far to help
    s.eco.tick_shared_predators();

    EXPECT_EQ(s.eco.site.predators.size(), 0u);
    ASSERT_EQ(s.eco.site.corpses.size(), 1u);
    EXPECT_EQ(s.eco.site.corpses.tile[0], (TileXY{100, 5}));
    EXPECT_FALSE(s.eco.site.corpses.origin[0].has_value());
    // The kill credits an assist to each helping soldier and a repulse to each colony that helped.
    // Colony 3 gets neither but still hears of the kill, and the corpse at the beetle's tile has
    // no origin.
    EXPECT_EQ(s.colony(0).ants.predator_kill_assists, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(s.colony(1).ants.predator_kill_assists, (std::vector<std::uint64_t>{1, 1}));
    EXPECT_EQ(s.colony(2).ants.predator_kill_assists, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(s.colony(0).predators_repulsed, 1u);
    EXPECT_EQ(s.colony(1).predators_repulsed, 1u);
    EXPECT_EQ(s.colony(2).predators_repulsed, 0u);
    for (const Colony& c : s.eco.colonies) {
        ASSERT_EQ(kinds(c.events), (std::vector<EventKind>{EventKind::PredatorKilled}));
        EXPECT_EQ(c.events[0].cause, idle::EventCause::SoldierDefense);
        EXPECT_EQ(c.events[0].tick, 55u);
        EXPECT_EQ(c.events[0].predator_kind, static_cast<std::uint8_t>(PredatorKind::GroundBeetle));
    }
}

TEST(SharedPredators, DefendersAreHealthySoldiersWithinOneTile) {
    struct Case {
        const char* name;
        Role role;
        float health;
        std::uint16_t x;
        std::uint32_t hp_after;
    };
    // The woodpecker starts with 4 hp, and a lone defender takes one. Health 0.6 is enough and
    // 0.59 is not, and only soldiers within one column count.
    const Case cases[] = {
        {"a healthy soldier alongside", Role::Soldier, 0.6f, 101, 3},
        {"a weak soldier", Role::Soldier, 0.59f, 101, 4},
        {"a soldier two tiles away", Role::Soldier, 1.0f, 102, 4},
        {"a forager", Role::Forager, 1.0f, 101, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScene s = surface({1, 2});
        predator_at(s.eco, 100, PredatorKind::GreenWoodpecker, 10);
        s.ant_at(1, c.x, 5, c.role, c.health);
        s.eco.tick_shared_predators();
        EXPECT_EQ(s.eco.site.predators.hp[0], c.hp_after);
    }
}

TEST(SharedPredators, ABeetleFacingTwoSoldiersStepsAwayFromTheLeftmost) {
    SharedScene s = surface({1, 2});
    // Two soldiers take the beetle from 4 to 2 hp. It steps one column away from the leftmost
    // soldier, at 99, to 101, and its age rises by one.
    predator_at(s.eco, 100, PredatorKind::GroundBeetle);
    s.ant_at(1, 99, 5, Role::Soldier);
    s.ant_at(0, 101, 5, Role::Soldier);
    s.eco.tick_shared_predators();
    EXPECT_EQ(s.eco.site.predators.hp[0], 2u);
    EXPECT_EQ(s.eco.site.predators.tile[0], (TileXY{101, 5}));
    EXPECT_EQ(s.eco.site.predators.age[0], 1u);
}

TEST(SharedPredators, ABeetleAtTheLastColumnStaysOnTheGrid) {
    SharedScene s = surface({1, 2});
    // A step away from the soldiers at WORLD_W - 2 would leave the grid, so the beetle stays in
    // the last column.
    predator_at(s.eco, WORLD_W - 1, PredatorKind::GroundBeetle);
    s.ant_at(1, WORLD_W - 2, 5, Role::Soldier);
    s.ant_at(0, WORLD_W - 2, 4, Role::Soldier);
    s.eco.tick_shared_predators();
    EXPECT_EQ(s.eco.site.predators.tile[0].x, WORLD_W - 1);
}

TEST(SharedPredators, APredatorLeavesWhenItsStayIsOver) {
    struct Case {
        const char* name;
        PredatorKind kind;
        std::uint32_t age;
        bool leaves;
    };
    // Noon: a wolf spider on ground with organic load 0.5 stays 3,000 ticks.
    const Case cases[] = {
        {"woodpecker on its 2,400th turn", PredatorKind::GreenWoodpecker, 2'399, true},
        {"woodpecker on its 2,399th turn", PredatorKind::GreenWoodpecker, 2'398, false},
        {"spider on its 3,000th turn", PredatorKind::WolfSpider, 2'999, true},
        {"spider on its 2,999th turn", PredatorKind::WolfSpider, 2'998, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedScene s = surface({1, 2});
        // How long a predator stays depends on daylight and on the organic load of its tile, so
        // the noon start is asserted.
        ASSERT_TRUE(s.eco.site.clock.is_daytime());
        s.eco.site.fields.organic_load[flat_index(100, 5)] = 0.5f;
        predator_at(s.eco, 100, c.kind, c.age);
        s.eco.tick_shared_predators();
        // Here a woodpecker stays 2,400 turns and a spider 3,000. A predator whose age is one
        // short of that leaves this turn, and each colony gets one event for it.
        EXPECT_EQ(s.eco.site.predators.size() == 0, c.leaves);
        for (const Colony& colony : s.eco.colonies) {
            EXPECT_EQ(kinds(colony.events).size(), c.leaves ? 1u : 0u);
            if (c.leaves) {
                EXPECT_EQ(colony.events[0].cause, idle::EventCause::PredatorLifespan);
            }
        }
    }
}

TEST(SharedPredators, APredatorBitesEverySixHundredTurnsAndStalksBetween) {
    SharedScene s = surface({1, 2});
    s.paint(0, 6, 553, 6, Tile::Air);  // a deeper surface at columns whose row 6 is open
    // Age 0 is a biting turn, since 0 is a multiple of 600.
    predator_at(s.eco, 100, PredatorKind::WolfSpider, 0);
    const std::size_t prey = s.ant_at(1, 101, 5, Role::Forager, 0.5f);
    s.queen_at(0, 100, 5);  // never prey
    s.ant_at(0, 100, 8);    // too deep to be prey
    const AntId prey_id = s.colony(1).ants.id[prey];
    s.eco.tick_shared_predators();

    // The forager one column off is bitten to death. Colony 2 gets the three events and colony 1
    // hears nothing. A corpse of origin 2 is left, and 8.0 alarm is laid on the predator's tile in
    // colony 2's layer.
    EXPECT_EQ(s.colony(1).ants.size(), 0u);
    EXPECT_EQ(kinds(s.colony(1).events), (std::vector<EventKind>{EventKind::PredatorAttacked,
                                             EventKind::PredatorKilledAnt, EventKind::AntDied}));
    for (const idle::Event& e : s.colony(1).events) {
        EXPECT_EQ(e.ant, prey_id);
        EXPECT_EQ(e.colony, ColonyId{2});
        EXPECT_EQ(e.cause, idle::EventCause::PredatorAttack);
        EXPECT_EQ(e.x, 101);
    }
    EXPECT_TRUE(s.colony(0).events.empty());
    EXPECT_EQ(s.colony(1).pheromones.alarm.values[flat_index(100, 5)], 8.0f);
    EXPECT_EQ(s.eco.site.corpses.origin.back(), ColonyId{2});
    EXPECT_EQ(s.colony(1).deaths, 1u);
    EXPECT_EQ(s.colony(1).predator_losses, 0u);

    // With only the queen and a deep ant left, the predator stands still.
    s.eco.tick_shared_predators();
    // Age 1 is not a biting turn, and neither ant left can be prey, so the spider stays at (100,
    // 5).
    EXPECT_EQ(s.eco.site.predators.tile[0], (TileXY{100, 5}));

    // A worker three columns away is stalked, not bitten, and the row follows
    // the surface of the new column.
    s.paint(101, 6, 101, 6, Tile::Air);
    // Column 101 is open at row 6 and stone at row 7, so its surface row is 6.
    s.paint(101, 7, 101, 7, Tile::Stone);
    s.ant_at(0, 103, 5, Role::Forager);
    // Age 600 is a biting turn, but the only prey is three columns off. The spider moves one
    // column toward it, to (101, 6), and the worker keeps full health.
    s.eco.site.predators.age[0] = 600;
    s.eco.tick_shared_predators();
    EXPECT_EQ(s.eco.site.predators.tile[0], (TileXY{101, 6}));
    EXPECT_EQ(s.colony(0).ants.health.back(), 1.0f);
}

TEST(SharedPredators, APredatorMovedIntoALeaversSlotTakesItsTurnTheSameTick) {
    SharedScene s = surface({1, 2});
    // The woodpecker at 2,399 leaves from slot 0, and the beetle is moved into that slot.
    predator_at(s.eco, 100, PredatorKind::GreenWoodpecker, 2'399);
    predator_at(s.eco, 200, PredatorKind::GroundBeetle, 5);
    s.ant_at(0, 203, 5, Role::Forager);
    s.eco.tick_shared_predators();
    ASSERT_EQ(s.eco.site.predators.size(), 1u);
    EXPECT_EQ(s.eco.site.predators.kind[0], PredatorKind::GroundBeetle);
    // The beetle still takes its turn this tick: its age rises from 5 to 6 and it moves one column
    // toward the forager at 203.
    EXPECT_EQ(s.eco.site.predators.age[0], 6u);
    EXPECT_EQ(s.eco.site.predators.tile[0], (TileXY{201, 5}));
}

}  // namespace
}  // namespace zorvane::sim
