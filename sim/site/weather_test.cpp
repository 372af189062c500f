/*
 * Pins down the site weather rules: the seed-to-biome mapping, the temperature offsets, which
 * hours start storms and thermal events for one fixed seed, and the hourly waterlogging update of
 * tunnels and chambers. Most waterlogging tests go through WetSite, a Stone grid with one flag and
 * one counter per tile and a kept scratch: they paint tiles, call update, then read flag/counter
 * pairs back. waterlogging_in_three_passes models the same update over the whole grid: it seeds
 * waterlogged tiles fed by water or rain, spreads through flagged neighbours, then settles every
 * tile. The band test checks WaterloggingRows against that model over a run of rainy and dry
 * updates.
 */
#include "sim/site/weather.hpp"

#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

// The one fixed world seed that the storm and thermal tests and the BiomeOfSeed table share; their
// expected lists hold only for this value.
constexpr std::uint64_t kSeed = 0x5A4F5256414E4501ull;

// biome_of_seed depends on nothing but the seed, so a table of seeds fixes the mapping, including
// the edge seeds 0 and the largest uint64.
TEST(Weather, BiomeOfSeed) {
    struct Case {
        std::uint64_t seed;
        Biome biome;
    };
    const Case cases[] = {
        {0, Biome::Meadow},
        {1, Biome::SandyHeath},
        {2, Biome::Meadow},
        {3, Biome::Wetland},
        {42, Biome::Wetland},
        {12345, Biome::SandyHeath},
        {kSeed, Biome::Wetland},
        {std::numeric_limits<std::uint64_t>::max(), Biome::WoodlandEdge},
    };
    for (const auto& c : cases) {
        // Tags any failure with the seed of the failing row, since the loop body is the same for
        // every case.
        SCOPED_TRACE(c.seed);
        EXPECT_EQ(weather::biome_of_seed(c.seed), c.biome);
    }
}

// Each offset is compared with exact float equality, so these are exact constants and not results
// of arithmetic.
TEST(Weather, TemperatureOffsets) {
    EXPECT_EQ(weather::biome_temp_offset(Biome::Meadow), 0.0f);
    EXPECT_EQ(weather::biome_temp_offset(Biome::WoodlandEdge), -1.5f);
    EXPECT_EQ(weather::biome_temp_offset(Biome::SandyHeath), 2.5f);
    EXPECT_EQ(weather::biome_temp_offset(Biome::Wetland), -1.0f);
    const std::pair<WeatherKind, float> by_weather[] = {{WeatherKind::Clear, 0.0f},
        {WeatherKind::Overcast, 0.0f}, {WeatherKind::Rain, -1.0f}, {WeatherKind::Wind, 0.0f},
        {WeatherKind::Heatwave, 5.0f}, {WeatherKind::ColdSnap, -5.0f}};
    for (const auto& [kind, offset] : by_weather) EXPECT_EQ(weather::weather_temp_offset(kind), offset);
    EXPECT_EQ(weather::thermal_temp_offset(ThermalEventType::Heatwave), 8.0f);
    EXPECT_EQ(weather::thermal_temp_offset(ThermalEventType::ColdSnap), -8.0f);
}

// Starts over the first 60 days of hours of one site, from an independent
// model of the generator and the key.
TEST(Weather, StormStartsAreFixedBySeedAndHour) {
    // Every start is a multiple of 600 because the loop below steps k by 600 per hour. For
    // example, 222'600 / 600 = hour 371, and 371 % 24 = 11, which is the hour of day used in the
    // checks further down.
    const std::vector<std::uint64_t> expected = {
        222'600, 347'400, 362'400, 515'400, 518'400, 529'800, 589'200, 690'600, 706'800};
    std::vector<std::uint64_t> starts;
    // 60 days at 24 hours each, which gives 1440 hourly keys.
    for (std::uint64_t h = 0; h < 24 * 60; ++h) {
        const std::uint64_t k = h * 600;
        // The hour of day passed in is h % 24, matching what the expected list was built with.
        if (weather::should_storm_start(kSeed, k, static_cast<std::uint32_t>(h % 24))) starts.push_back(k);
    }
    EXPECT_EQ(starts, expected);
    // The hour sits in the key's high half: dropping it changes the draw.
    EXPECT_TRUE(weather::should_storm_start(kSeed, 222'600, 11));
    // Same k as the first start, but hour 0 in place of 11: the draw has to change.
    EXPECT_FALSE(weather::should_storm_start(kSeed, 222'600, 0));
    // k only counts in whole hours.
    EXPECT_TRUE(weather::should_storm_start(kSeed, 222'600 + 599, 11));
}

TEST(Weather, ThermalEventStartsAndTheirKinds) {
    using T = ThermalEventType;
    // Each start carries the kind the call returned, so both when an event starts and which kind
    // it is are pinned.
    const std::vector<std::pair<std::uint64_t, T>> expected = {{36'000, T::Heatwave}, {830'400, T::Heatwave},
        {1'044'000, T::Heatwave}, {1'302'600, T::ColdSnap}, {1'371'600, T::ColdSnap},
        {1'703'400, T::Heatwave}, {1'726'200, T::Heatwave}, {1'908'600, T::ColdSnap},
        {1'911'600, T::Heatwave}, {1'969'200, T::ColdSnap}};
    std::vector<std::pair<std::uint64_t, T>> starts;
    // The bound 1'969'200 / 600 = 3282 is inclusive, so the last expected start is scanned too.
    for (std::uint64_t h = 0; h <= 1'969'200 / 600; ++h) {
        const std::uint64_t k = h * 600;
        if (const auto t =
                weather::should_thermal_event_start(kSeed, k, static_cast<std::uint32_t>(h % 24))) {
            starts.emplace_back(k, *t);
        }
    }
    EXPECT_EQ(starts, expected);
    // 36'000 is hour 60, which is 12 o'clock; with hour 0 the same key must give no event.
    EXPECT_EQ(weather::should_thermal_event_start(kSeed, 36'000, 0), std::nullopt);
}

// A Stone site with per-tile waterlogging state; paint a few tiles, update, read.
struct WetSite {
    // Stone everywhere, so only the tiles a test paints can be water, tunnel or chamber.
    Grid grid = Grid::filled(Tile::Stone);
    // Flags and counters have one entry per tile, in the grid's flat order; a shorter vector is
    // fatal (see the death test).
    std::vector<std::uint8_t> flags = std::vector<std::uint8_t>(kTileCount, 0);
    std::vector<std::uint32_t> counters = std::vector<std::uint32_t>(kTileCount, 0);
    // Kept between calls on purpose, so that tests can check that reusing it gives the same
    // results and does not reallocate.
    weather::WaterloggingScratch scratch;

    // Sets the tile and its moisture together; the default 0.8 is above the waterlogging
    // threshold, so a painted tunnel gains wetness when exposed.
    void paint(std::uint32_t x, std::uint32_t y, Tile t, float moisture = 0.8f) {
        grid.set_tile(x, y, t);
        grid.moisture[flat_index(x, y)] = moisture;
    }
    // Changes only moisture, so a step can move a tile between gaining and draining without
    // repainting it.
    void wet(std::uint32_t x, std::uint32_t y, float moisture) { grid.moisture[flat_index(x, y)] = moisture; }
    void set_state(std::uint32_t x, std::uint32_t y, std::uint8_t flag, std::uint32_t counter) {
        flags[flat_index(x, y)] = flag;
        counters[flat_index(x, y)] = counter;
    }
    // Runs one hourly update; raining only matters for tiles in the surface band.
    void update(bool raining) {
        weather::update_waterlogging(flags, counters, grid.moisture, grid.tiles, raining, scratch);
    }
    // "flag/counter" of a tile, for compact expectations.
    [[nodiscard]] std::pair<int, std::uint32_t> at(std::uint32_t x, std::uint32_t y) const {
        // The uint8 flag widens to int so that EXPECT_EQ prints a number and not a character.
        return {flags[flat_index(x, y)], counters[flat_index(x, y)]};
    }
};

using State = std::pair<int, std::uint32_t>;

// Water sits to the left of the tunnel, so the tunnel is exposed on every step and only its
// moisture decides the direction.
TEST(Waterlogging, CounterAndFlagSequenceBesideThePond) {
    WetSite s;
    s.paint(99, 50, Tile::Water);
    s.paint(100, 50, Tile::Tunnel);
    // Three wet updates in a row waterlog the tunnel, then it drains over three dry ones.
    const struct Step {
        float moisture;
        State after;
    } steps[] = {{0.8f, {0, 1}}, {0.8f, {0, 2}}, {0.8f, {1, 3}}, {0.8f, {1, 4}}, {0.6f, {1, 3}},
        {0.65f, {1, 2}}, {0.6f, {1, 1}}, {0.6f, {0, 0}}, {0.6f, {0, 0}}, {0.66f, {0, 1}}};
    int i = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("update " + std::to_string(++i));
        s.wet(100, 50, step.moisture);
        s.update(false);
        EXPECT_EQ(s.at(100, 50), step.after);
    }
}

// Counter 3 falls 2, 1, 0; the flag clears only on the step that starts from 1, so the tile stays
// flagged for two dry updates.
TEST(Waterlogging, DrainsOverThreeUpdatesAndDropsAtOnceWhenNoLongerExposed) {
    WetSite s;
    s.paint(99, 50, Tile::Water);
    s.paint(100, 50, Tile::Tunnel, 0.6f);
    s.set_state(100, 50, 1, 3);
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(1, 2));
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(1, 1));
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(0, 0));

    // With no water beside it the tile is not exposed, and that resets both values to 0 however
    // high the counter was.
    s.set_state(100, 50, 1, 7);
    s.paint(99, 50, Tile::Stone);  // the pond recedes
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(0, 0));
}

TEST(Waterlogging, ExposureByNeighbourAndRain) {
    struct Case {
        const char* name;
        // Because (0, 0) is the "no water" marker, no case can place water at the top-left tile.
        std::uint32_t water_x, water_y;  // 0, 0: no water
        std::uint32_t tunnel_x, tunnel_y;
        bool raining;
        State after;
    };
    const Case cases[] = {
        {"water to the left", 99, 60, 100, 60, false, {0, 1}},
        {"water to the right", 101, 60, 100, 60, false, {0, 1}},
        {"water directly above", 100, 59, 100, 60, false, {0, 1}},
        {"water directly below does not rise", 100, 61, 100, 60, false, {0, 0}},
        {"water diagonally above", 99, 59, 100, 60, false, {0, 0}},
        {"rain on row 10", 0, 0, 100, 10, true, {0, 1}},
        {"rain on row 23, the last surface row", 0, 0, 100, 23, true, {0, 1}},
        {"rain does not reach row 24", 0, 0, 100, 24, true, {0, 0}},
        {"no rain on row 10", 0, 0, 100, 10, false, {0, 0}},
        {"water at the end of the row above is not a left neighbour", 553, 59, 0, 60, false, {0, 0}},
        {"water at the start of the next row is not a right neighbour", 0, 61, 553, 60, false, {0, 0}},
        {"water at the left edge", 0, 60, 1, 60, false, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WetSite s;
        // Paint the water first so that the tunnel painted next always ends up as a tunnel.
        if (c.water_x != 0 || c.water_y != 0) s.paint(c.water_x, c.water_y, Tile::Water);
        s.paint(c.tunnel_x, c.tunnel_y, Tile::Tunnel);
        s.update(c.raining);
        EXPECT_EQ(s.at(c.tunnel_x, c.tunnel_y), c.after);
    }
}

// Tiles that are not tunnels or chambers are never exposed, so any state left on them is reset to
// 0/0.
TEST(Waterlogging, OnlyTunnelsAndChambersGetWet) {
    WetSite s;
    s.paint(99, 50, Tile::Water);
    s.paint(100, 50, Tile::Chamber);
    s.paint(101, 50, Tile::Tunnel);
    s.paint(98, 50, Tile::Air);
    s.paint(100, 49, Tile::Topsoil);
    s.set_state(98, 50, 1, 9);   // stale state on an open air tile
    s.set_state(100, 49, 1, 9);  // and on soil
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(0, 1));
    // Only a reached tile, meaning one already flagged, wets its neighbours; the chamber's counter
    // is 1 with flag 0, so the tunnel beyond it stays dry.
    EXPECT_EQ(s.at(101, 50), State(0, 0));  // the chamber is not yet waterlogged, so no spread
    EXPECT_EQ(s.at(98, 50), State(0, 0));
    EXPECT_EQ(s.at(100, 49), State(0, 0));
    EXPECT_EQ(s.at(99, 50), State(0, 0));  // water itself keeps no state
}

// A row of tunnels fed from the pond at the left, with a branch going down and
// one going up from the third tunnel.
TEST(Waterlogging, CreepsSidewaysAndDownThroughWaterloggedTunnels) {
    WetSite s;
    s.paint(99, 50, Tile::Water);
    for (std::uint32_t x = 100; x <= 104; ++x) s.paint(x, 50, Tile::Tunnel);
    s.paint(102, 51, Tile::Tunnel);  // below
    s.paint(102, 49, Tile::Tunnel);  // above
    // Tunnels 100 and 101 and the one below 102 are already waterlogged; 102 is not.
    s.set_state(100, 50, 1, 3);
    s.set_state(101, 50, 1, 3);
    s.set_state(102, 51, 1, 3);
    // The first update seeds 100 from the pond and reaches 101 sideways. 102 is unflagged, so the
    // spread stops there: 102 is exposed but not reached.
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(1, 4));  // seed: water to its left
    EXPECT_EQ(s.at(101, 50), State(1, 4));  // reached from 100
    EXPECT_EQ(s.at(102, 50), State(0, 1));  // exposed by reached 101, not reached itself
    EXPECT_EQ(s.at(103, 50), State(0, 0));  // 102 was not waterlogged, so the water stops there
    // Its flag is 1, but its only possible source is 102 above, which was not reached, so it is
    // unexposed and resets at once.
    EXPECT_EQ(s.at(102, 51), State(0, 0));  // its upper neighbour was not reached: dries at once
    EXPECT_EQ(s.at(102, 49), State(0, 0));

    s.update(false);
    s.update(false);
    // 102's counter goes 1, 2, 3, and the flag sets on reaching 3; from then on 102 can carry the
    // spread.
    EXPECT_EQ(s.at(102, 50), State(1, 3));
    s.update(false);
    EXPECT_EQ(s.at(103, 50), State(0, 1));  // next along the row
    // 102,51 was reset earlier, so its flag is 0: it is exposed by reached 102 above, but it is
    // not itself reached.
    EXPECT_EQ(s.at(102, 51), State(0, 1));  // and downwards
    // A tile above a reached tile is never exposed by it, because only the left, right and upper
    // neighbours count.
    EXPECT_EQ(s.at(102, 49), State(0, 0));  // never upwards
}

// A waterlogged shaft through a pond-fed tunnel at row 50: every waterlogged
// tile below it stays wet, the ones above it dry out.
TEST(Waterlogging, ReachRunsDownAShaftButNotUp) {
    WetSite s;
    s.paint(99, 50, Tile::Water);
    for (std::uint32_t y = 46; y <= 54; ++y) {
        s.paint(100, y, Tile::Tunnel);
        s.set_state(100, y, 1, 3);
    }
    // The bottom tile starts dry, so the spread has to stop at 53 and 54 can only be exposed.
    s.set_state(100, 54, 0, 0);
    s.update(false);
    EXPECT_EQ(s.at(100, 50), State(1, 4));  // the seed
    for (std::uint32_t y = 51; y <= 53; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(s.at(100, y), State(1, 4));  // reached one after another, downwards
    }
    EXPECT_EQ(s.at(100, 54), State(0, 1));  // below the last reached tile: exposed
    for (std::uint32_t y = 46; y <= 49; ++y) {
        SCOPED_TRACE(y);
        // 49 sits directly above the reached seed, but reach runs left, right and downward only,
        // so 49 is reset.
        EXPECT_EQ(s.at(100, y), State(0, 0));  // above the seed: not exposed at all
    }
}

// Rain seeds a surface tile only when its flag is already 1; a dry surface tile in rain is exposed
// but cannot pass water on.
TEST(Waterlogging, OnlyAlreadyWaterloggedTilesSeedTheSpread) {
    struct Case {
        const char* name;
        std::uint8_t surface_flag;
        bool raining;
        State below_after;
    };
    // A tunnel on the last surface row with another directly below it.
    const Case cases[] = {
        {"waterlogged surface tunnel in rain feeds the one below", 1, true, {0, 1}},
        {"dry surface tunnel in rain is exposed but feeds nothing", 0, true, {0, 0}},
        {"waterlogged surface tunnel without rain feeds nothing", 1, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WetSite s;
        s.paint(200, 23, Tile::Tunnel);
        // Row 24 is just past the rain band, so this tunnel can get wet only through spread from
        // row 23.
        s.paint(200, 24, Tile::Tunnel);
        s.set_state(200, 23, c.surface_flag, 5);
        s.update(c.raining);
        EXPECT_EQ(s.at(200, 24), c.below_after);
    }
}

TEST(Waterlogging, CounterSaturatesAndScratchIsReusable) {
    WetSite s;
    s.paint(99, 50, Tile::Water);
    s.paint(100, 50, Tile::Tunnel);
    // The counter starts at the uint32 maximum while the flag is clear; the gaining step must
    // saturate, not wrap to 0.
    s.set_state(100, 50, 0, std::numeric_limits<std::uint32_t>::max());
    s.update(false);
    // The counter stays at its maximum, and since it is above 2 the flag sets.
    EXPECT_EQ(s.at(100, 50), State(1, std::numeric_limits<std::uint32_t>::max()));

    // The same updates with and without a kept scratch agree.
    WetSite fresh = s;
    for (int i = 0; i < 3; ++i) {
        // Rain falls only on the second of the three updates.
        s.update(i == 1);
        weather::update_waterlogging(
            fresh.flags, fresh.counters, fresh.grid.moisture, fresh.grid.tiles, i == 1);
    }
    EXPECT_EQ(s.flags, fresh.flags);
    EXPECT_EQ(s.counters, fresh.counters);
    // If the queue keeps its buffer across an update, the next call does not grow it.
    const auto* queue_storage = s.scratch.queue.data();
    s.update(true);
    EXPECT_EQ(s.scratch.queue.data(), queue_storage);  // no reallocation on later calls
}

// The hourly update as first written: every source of the grid queued, then spread
// through, then every tile settled, each in its own pass over the whole grid.
void waterlogging_in_three_passes(std::vector<std::uint8_t>& flags, std::vector<std::uint32_t>& counters,
    const std::vector<float>& moisture, const std::vector<Tile>& tiles, bool raining) {
    // One mark per tile; pass 2 skips marked tiles, so each tile is queued at most once.
    std::vector<std::uint8_t> reached(kTileCount, 0);
    std::vector<std::size_t> queue;
    const auto wet_capable = [&](std::size_t i) { return is_tunnel_or_chamber(tiles[i]); };
    const auto is_water = [&](std::size_t i) { return tiles[i] == Tile::Water; };
    const auto reach = [&](std::size_t i) {
        reached[i] = 1;
        queue.push_back(i);
    };
    // Pass 1 queues seeds: wet-capable tiles whose flag is already 1 and that have water to the
    // left, right or above, or that get rain in the surface band.
    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (!wet_capable(i) || flags[i] != 1) continue;
        const std::size_t x = i % WORLD_W;
        // The column checks stop i - 1 and i + 1 from wrapping onto the row above or the row
        // below.
        const bool fed = (x > 0 && is_water(i - 1)) || (x + 1 < WORLD_W && is_water(i + 1)) ||
                         (i >= WORLD_W && is_water(i - WORLD_W));
        if (fed || (raining && i < kSurfaceBandEnd)) reach(i);
    }
    // A breadth-first walk: the queue grows while head moves along it, and reach spreads to the
    // left, right and lower neighbours only.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t i = queue[head];
        const std::size_t x = i % WORLD_W;
        const auto spread_to = [&](std::size_t j) {
            if (!reached[j] && wet_capable(j) && flags[j] == 1) reach(j);
        };
        if (x > 0) spread_to(i - 1);
        if (x + 1 < WORLD_W) spread_to(i + 1);
        if (i + WORLD_W < kTileCount) spread_to(i + WORLD_W);
    }
    // Pass 3 writes flags, but exposure reads only reached and tiles, so the order in which tiles
    // settle cannot change the result.
    for (std::size_t i = 0; i < kTileCount; ++i) {
        bool exposed = false;
        if (wet_capable(i)) {
            const std::size_t x = i % WORLD_W;
            const auto wet_source = [&](std::size_t j) { return reached[j] != 0 || is_water(j); };
            exposed = (x > 0 && wet_source(i - 1)) || (x + 1 < WORLD_W && wet_source(i + 1)) ||
                      (i >= WORLD_W && wet_source(i - WORLD_W)) || (raining && i < kSurfaceBandEnd);
        }
        if (!exposed) {
            counters[i] = 0;
            flags[i] = 0;
        } else if (moisture[i] > weather::kWaterlogMoisture) {
            counters[i] =
                counters[i] == std::numeric_limits<std::uint32_t>::max() ? counters[i] : counters[i] + 1;
            if (counters[i] > 2) flags[i] = 1;
        } else {
            const std::uint32_t before = counters[i];
            counters[i] = before == 0 ? 0 : before - 1;
            // Here before is the value before the decrement: the flag clears when it was 0 or 1.
            if (before < 2) flags[i] = 0;
        }
    }
}

TEST(Waterlogging, BandsOfRowsSettleAsThreeWholeGridPasses) {
    // Random ground: tunnels and chambers beside water at every depth, long runs of
    // flagged tiles for the water to spread through, counts at their limits.
    core::SimRng rng = core::SimRng::from_seed(0x3A7E5);
    Grid grid = testing::random_cave_grid(23);
    std::vector<std::uint8_t> flags(kTileCount);
    std::vector<std::uint32_t> counters(kTileCount);
    for (std::size_t i = 0; i < kTileCount; ++i) {
        // About a quarter of tiles sit exactly on the threshold, which exercises the strict
        // comparison in settling.
        grid.moisture[i] = rng.draw_u64() % 4 == 0 ? weather::kWaterlogMoisture : rng.unit_f32();
        flags[i] = static_cast<std::uint8_t>(rng.draw_u64() % 3 == 0 ? 0 : 1);
        // The counts cover the values where the flag rule changes, plus the saturation limit.
        const std::uint32_t counts[] = {0, 1, 2, 3, std::numeric_limits<std::uint32_t>::max()};
        counters[i] = counts[rng.draw_u64() % 5];
    }
    struct Bands {
        const char* name;
        std::vector<std::uint32_t> rows;  // the bands' heights, top to bottom
    };
    const Bands kBands[] = {
        {"the whole grid in one band", {WORLD_H}},
        {"bands of eight rows", std::vector<std::uint32_t>(WORLD_H / 8, 8)},
        {"uneven bands, single rows among them", {1, 1, 3, 7, 20, 2, 100, 1, 177}},
    };
    for (const Bands& b : kBands) {
        SCOPED_TRACE(b.name);
        std::vector<std::uint8_t> plain_flags = flags;
        std::vector<std::uint32_t> plain_counters = counters;
        std::vector<std::uint8_t> band_flags = flags;
        std::vector<std::uint32_t> band_counters = counters;
        // One scratch serves all four updates of a band list, so any mark left behind would carry
        // into the next comparison.
        weather::WaterloggingScratch scratch;
        std::ptrdiff_t flooded_below = 0;
        for (const bool raining : {true, false, true, true}) {
            waterlogging_in_three_passes(plain_flags, plain_counters, grid.moisture, grid.tiles, raining);
            // A new WaterloggingRows for each update: the bands go in top to bottom, then finish,
            // mirroring one whole-grid call.
            weather::WaterloggingRows rows(
                band_flags, band_counters, grid.moisture, grid.tiles, raining, scratch);
            std::uint32_t y = 0;
            for (const std::uint32_t height : b.rows) {
                rows.update(y, y + height);
                y += height;
            }
            ASSERT_EQ(y, WORLD_H);
            rows.finish();
            EXPECT_EQ(band_flags, plain_flags);
            EXPECT_EQ(band_counters, plain_counters);
            // finish has to leave reached all zero, since the next update reuses the same scratch.
            EXPECT_TRUE(std::all_of(scratch.reached.begin(), scratch.reached.end(), [](std::uint8_t r) {
                return r == 0;
            })) << "the marks are cleared for the next update";
            // Counts flagged tiles at or past the start of the surface band; a high count shows
            // that spread really ran below the band, so the agreement above is not trivially true.
            flooded_below = std::max(
                flooded_below, std::count(plain_flags.begin() + static_cast<std::ptrdiff_t>(kSurfaceBandEnd),
                                   plain_flags.end(), 1));
        }
        EXPECT_GT(flooded_below, 50) << "water ran on below the surface band";
    }
}

TEST(WaterloggingDeathTest, ShortSequencesAreFatal) {
    WetSite s;
    std::vector<std::uint8_t> short_flags(kTileCount - 1, 0);
    // A flags vector one entry short must stop the process with exit code 101 and this message,
    // before any tile is touched.
    EXPECT_EXIT(weather::update_waterlogging(short_flags, s.counters, s.grid.moisture, s.grid.tiles, false),
        ::testing::ExitedWithCode(101), "waterlogging sequences are not one entry per tile");
}

}  // namespace
}  // namespace zorvane::sim
