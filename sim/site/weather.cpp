#include "sim/site/weather.hpp"

#include "core/fatal.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

namespace zorvane::sim::weather {

Biome biome_of_seed(std::uint64_t seed) {
    const std::uint64_t mixed = (seed ^ (seed >> 29) ^ (seed >> 47)) * 0x9E3779B97F4A7C15ull;
    return static_cast<Biome>(mixed >> 62);
}

namespace {

// The hour goes into the high half of the key; widened first so it is not lost.
std::uint64_t hourly_key(std::uint64_t seed, std::uint64_t k, std::uint32_t hour, std::uint64_t multiplier) {
    return seed + (static_cast<std::uint64_t>(hour) << 32) + (k / 600) * multiplier;
}

}  // namespace

bool should_storm_start(std::uint64_t seed, std::uint64_t k, std::uint32_t hour) {
    core::SimRng rng = core::SimRng::from_seed(hourly_key(seed, k, hour, 0x9E3779B97F4A7C15ull));
    const float draw = rng.unit_f32();
    return draw < kStormStartChance;
}

std::optional<ThermalEventType> should_thermal_event_start(
    std::uint64_t seed, std::uint64_t k, std::uint32_t hour) {
    core::SimRng rng = core::SimRng::from_seed(hourly_key(seed, k, hour, 0x7F4A7C159E3779B9ull));
    const float u = rng.unit_f32();
    if (!(u < kThermalStartChance)) return std::nullopt;
    const float v = rng.unit_f32();
    return v < 0.5f ? ThermalEventType::Heatwave : ThermalEventType::ColdSnap;
}

void update_waterlogging(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining,
    WaterloggingScratch& scratch) {
    if (flags.size() != kTileCount || counters.size() != kTileCount || moisture.size() != kTileCount ||
        tiles.size() != kTileCount) {
        core::fatal("waterlogging sequences are not one entry per tile");
    }
    auto& reached = scratch.reached;
    auto& queue = scratch.queue;
    reached.assign(kTileCount, 0);
    queue.clear();
    queue.reserve(kTileCount);  // each tile is queued at most once

    const auto wet_capable = [&](std::size_t i) { return is_tunnel_or_chamber(tiles[i]); };
    const auto is_water = [&](std::size_t i) { return tiles[i] == Tile::Water; };
    // The flags are only rewritten in the final pass, so until then they are
    // the flags as they were before this update.
    const auto was_waterlogged = [&](std::size_t i) { return flags[i] == 1; };
    const auto reach = [&](std::size_t i) {
        reached[i] = 1;
        queue.push_back(static_cast<std::uint32_t>(i));
    };

    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (!wet_capable(i) || !was_waterlogged(i)) continue;
        const std::size_t x = i % WORLD_W;
        const bool fed = (x > 0 && is_water(i - 1)) || (x + 1 < WORLD_W && is_water(i + 1)) ||
                         (i >= WORLD_W && is_water(i - WORLD_W));
        if (fed || (raining && i < kSurfaceBandEnd)) reach(i);
    }

    // Water spreads sideways and down, never up.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t i = queue[head];
        const std::size_t x = i % WORLD_W;
        const auto spread_to = [&](std::size_t j) {
            if (!reached[j] && wet_capable(j) && was_waterlogged(j)) reach(j);
        };
        if (x > 0) spread_to(i - 1);
        if (x + 1 < WORLD_W) spread_to(i + 1);
        if (i + WORLD_W < kTileCount) spread_to(i + WORLD_W);
    }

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
        } else if (moisture[i] > kWaterlogMoisture) {
            counters[i] = core::sat_add(counters[i], 1u);
            if (counters[i] > 2) flags[i] = 1;
        } else {
            const std::uint32_t before = counters[i];
            counters[i] = core::sat_sub(before, 1u);
            if (before < 2) flags[i] = 0;
        }
    }
}

void update_waterlogging(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining) {
    WaterloggingScratch scratch;
    update_waterlogging(flags, counters, moisture, tiles, raining, scratch);
}

}  // namespace zorvane::sim::weather
