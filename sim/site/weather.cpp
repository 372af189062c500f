/*
 * Makes deterministic hourly weather draws, the moisture step and the hourly waterlogging update.
 * Each draw seeds a fresh generator from the site seed, the hour and k / 600, so no draw depends
 * on an earlier one. Waterlogging runs band by band. seed queues waterlogged tunnels and chambers
 * in the band that water or rain touches, spread carries the marks sideways and down through other
 * waterlogged tunnels, and settle recomputes each tile's counter and flag from those marks. finish
 * then clears the marks through the queue. Word-sized and 64-tile checks let both seed and settle
 * skip ground with nothing to do.
 */
#include "sim/site/weather.hpp"

#include "core/fatal.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstring>

namespace zorvane::sim::weather {

Biome biome_of_seed(std::uint64_t seed) {
    // The seed's high bits are folded down and the result multiplied by an odd constant; the
    // product's top two bits give 0..3, one value per Biome.
    const std::uint64_t mixed = (seed ^ (seed >> 29) ^ (seed >> 47)) * 0x9E3779B97F4A7C15ull;
    return static_cast<Biome>(mixed >> 62);
}

namespace {

// The hour goes into the high half of the key; widened first so it is not lost.
std::uint64_t hourly_key(std::uint64_t seed, std::uint64_t k, std::uint32_t hour, std::uint64_t multiplier) {
    // k / 600 counts whole hours, so every k within the same hour gives the same key. Storm and
    // thermal draws pass different multipliers, so their keys differ.
    return seed + (static_cast<std::uint64_t>(hour) << 32) + (k / 600) * multiplier;
}

}  // namespace

bool should_storm_start(std::uint64_t seed, std::uint64_t k, std::uint32_t hour) {
    core::SimRng rng = core::SimRng::from_seed(hourly_key(seed, k, hour, 0x9E3779B97F4A7C15ull));
    // A draw below the chance starts a storm, in about one hourly draw in 168.
    const float draw = rng.unit_f32();
    return draw < kStormStartChance;
}

std::optional<ThermalEventType> should_thermal_event_start(
    std::uint64_t seed, std::uint64_t k, std::uint32_t hour) {
    core::SimRng rng = core::SimRng::from_seed(hourly_key(seed, k, hour, 0x7F4A7C159E3779B9ull));
    const float u = rng.unit_f32();
    // A draw at or above the chance returns nothing, and no second draw is taken.
    if (!(u < kThermalStartChance)) return std::nullopt;
    const float v = rng.unit_f32();
    // The kind comes from the same generator's next draw, split evenly between the two.
    return v < 0.5f ? ThermalEventType::Heatwave : ThermalEventType::ColdSnap;
}

namespace {

// Eight bytes at once: most of the grid is solid ground and dry, and a group of eight
// tiles with no tunnel or chamber, no flag and no count has nothing to update.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t load8(const void* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Whether some byte of v is b (exact: a borrow only runs past a byte that was zero).
bool has_byte(std::uint64_t v, std::uint8_t b) {
    // XOR turns every byte equal to b into zero, so the question becomes whether any byte is zero.
    const std::uint64_t x = v ^ (kEveryByte * b);
    // Only a zero byte, or a borrow passing through one, sets a high bit here that ~x keeps. With
    // every byte 3 and b = 3, x is 0, the subtraction borrows through every byte and the result is
    // nonzero.
    return ((x - kEveryByte) & ~x & kHighBits) != 0;
}
bool has_tunnel_or_chamber(const Tile* t) {
    // Eight one-byte tiles are read as one word; memcpy avoids an unaligned pointer cast.
    const std::uint64_t v = load8(t);
    return has_byte(v, static_cast<std::uint8_t>(Tile::Tunnel)) ||
           has_byte(v, static_cast<std::uint8_t>(Tile::Chamber));
}
bool all_zero(const std::uint32_t* c) {
    std::uint32_t any = 0;
    // True only when all eight counters are 0.
    for (std::size_t k = 0; k < 8; ++k) any |= c[k];
    return any == 0;
}

// Runs of kQuietRun tiles are tested whole first, with loops of constant length the
// compiler vectorises: no flag set (for the sources), or nothing at all to update.
constexpr std::size_t kQuietRun = 64;
bool no_flag(const std::uint8_t* __restrict__ flags) {
    std::uint8_t any = 0;
    // Sources need flag 1, so a run whose flags are all 0 holds no source.
    for (std::size_t k = 0; k < kQuietRun; ++k) any |= flags[k];
    return any == 0;
}
bool quiet(
    const Tile* tiles, const std::uint8_t* __restrict__ flags, const std::uint32_t* __restrict__ counters) {
    const auto* __restrict__ kind = reinterpret_cast<const std::uint8_t*>(tiles);
    std::uint32_t any = 0;
    for (std::size_t k = 0; k < kQuietRun; ++k) {
        // dug is 1 for a Tunnel or Chamber byte and 0 for any other kind.
        const std::uint32_t dug =
            static_cast<std::uint32_t>((kind[k] == static_cast<std::uint8_t>(Tile::Tunnel)) |
                                       (kind[k] == static_cast<std::uint8_t>(Tile::Chamber)));
        // Any counter, any flag or any dug tile in the run is enough to make it not quiet.
        any |= counters[k] | flags[k] | dug;
    }
    return any == 0;
}

}  // namespace

MoistureStep moisture_step(WeatherKind weather, Biome biome) {
    // Rain adds 0.14 at the surface and a heatwave removes 0.08; any other weather carries no
    // change, which means recovery toward the ground's own moisture.
    if (weather == WeatherKind::Rain) return MoistureStep{0.14f, biome};
    if (weather == WeatherKind::Heatwave) return MoistureStep{-0.08f, biome};
    return MoistureStep{std::nullopt, biome};
}

void apply_moisture_step(std::span<float> moisture, std::span<const Tile> tiles, const MoistureStep& step,
    std::uint32_t first_row, std::uint32_t end_row) {
    // Any span not sized to the grid ends the run.
    if (tiles.size() != kTileCount || moisture.size() != kTileCount) {
        core::fatal("moisture sequence is not one entry per tile");
    }
    // Rows at or past kMoistenedRows are never touched, whatever end_row asks for.
    for (std::uint32_t y = first_row; y < std::min(end_row, kMoistenedRows); ++y) {
        const std::size_t row = flat_index(0, y);
        if (step.change) {
            // The change fades with depth: for rain, row 0 gets 0.14 and row 78 gets 0.75 * 0.14 =
            // 0.105.
            const float d = moisture_depth_share(y) * *step.change;
            for (std::size_t i = row; i < row + WORLD_W; ++i) {
                // Water is pinned at 1; every other tile moves by d, held within 0 to 1.
                moisture[i] = tiles[i] == Tile::Water ? 1.0f : std::clamp(moisture[i] + d, 0.0f, 1.0f);
            }
            continue;
        }
        // The two targets depend only on the row, so they are computed once per row.
        const float plain = ground_moisture(step.biome, y, false);
        const float clay = ground_moisture(step.biome, y, true);
        for (std::size_t i = row; i < row + WORLD_W; ++i) {
            if (tiles[i] == Tile::Water || tiles[i] == Tile::Stone) continue;
            const float ground = tiles[i] == Tile::Clay ? clay : plain;
            // Only soil below its target moves, taking back half the gap: 0.4 toward 0.8 becomes
            // 0.6.
            if (moisture[i] < ground) moisture[i] = moisture[i] + (ground - moisture[i]) * kMoistureRecovery;
        }
    }
}

WaterloggingRows::WaterloggingRows(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining, WaterloggingScratch& scratch)
    : flags_(flags),
      counters_(counters),
      moisture_(moisture),
      tiles_(tiles),
      raining_(raining),
      scratch_(scratch) {
    // Any span not sized to the grid ends the run before anything is written.
    if (flags.size() != kTileCount || counters.size() != kTileCount || moisture.size() != kTileCount ||
        tiles.size() != kTileCount) {
        core::fatal("waterlogging sequences are not one entry per tile");
    }
    // reached is allocated once and reused; finish leaves it all zero for the next update.
    if (scratch_.reached.size() != kTileCount) scratch_.reached.assign(kTileCount, 0);
    scratch_.queue.clear();
    scratch_.queue.reserve(kTileCount);  // each tile is queued at most once
}

void WaterloggingRows::update(std::uint32_t first_row, std::uint32_t end_row) {
    const std::size_t begin = flat_index(0, first_row);
    // end_row is clamped to WORLD_H. An empty band, or one starting past the grid, returns here.
    const std::size_t end = flat_index(0, std::min<std::uint32_t>(end_row, WORLD_H));
    if (begin >= end) return;
    // Every source in or above the band is queued and spread before the band settles: a
    // tile's sources lie above it or beside it in its own row.
    seed(begin, end);
    spread();
    settle(begin, end);
}

void WaterloggingRows::finish() {
    for (const std::uint32_t i : scratch_.queue) scratch_.reached[i] = 0;
    scratch_.queue.clear();
    head_ = 0;
}

// Until a band settles, its flags are the flags as they were before this update.
void WaterloggingRows::seed(std::size_t begin, std::size_t end) {
    const auto is_water = [&](std::size_t i) { return tiles_[i] == Tile::Water; };
    for (std::size_t i = begin; i < end; ++i) {
        // Runs are checked only at 64-aligned starts that fit within the band.
        if (i % kQuietRun == 0 && i + kQuietRun <= end && no_flag(&flags_[i])) {
            // Together with the loop's increment this moves i to the next run.
            i += kQuietRun - 1;
            continue;
        }
        // A source must be a waterlogged tunnel or chamber not already marked, since spread from
        // an earlier band may have marked it.
        if (!is_tunnel_or_chamber(tiles_[i]) || flags_[i] != 1 || scratch_.reached[i] != 0) continue;
        const std::size_t x = i % WORLD_W;
        // Water feeds a tile from the left, the right or above, never from below.
        const bool fed = (x > 0 && is_water(i - 1)) || (x + 1 < WORLD_W && is_water(i + 1)) ||
                         (i >= WORLD_W && is_water(i - WORLD_W));
        // Rain exposes every tunnel or chamber in the surface band.
        if (fed || (raining_ && i < kSurfaceBandEnd)) {
            scratch_.reached[i] = 1;
            scratch_.queue.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

// Water spreads sideways and down, never up.
void WaterloggingRows::spread() {
    auto& reached = scratch_.reached;
    auto& queue = scratch_.queue;
    const auto spread_to = [&](std::size_t j) {
        // Only tunnels and chambers already waterlogged carry water on. Flags below the band are
        // not yet settled, so they still hold the last update's values.
        if (!reached[j] && is_tunnel_or_chamber(tiles_[j]) && flags_[j] == 1) {
            reached[j] = 1;
            queue.push_back(static_cast<std::uint32_t>(j));
        }
    };
    // head_ persists between bands, so each band's spread resumes after the tiles already spread
    // from.
    for (; head_ < queue.size(); ++head_) {
        const std::size_t i = queue[head_];
        const std::size_t x = i % WORLD_W;
        if (x > 0) spread_to(i - 1);
        if (x + 1 < WORLD_W) spread_to(i + 1);
        // The only vertical step is down to the next row.
        if (i + WORLD_W < kTileCount) spread_to(i + WORLD_W);
    }
}

void WaterloggingRows::settle(std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    for (; i + 8 <= end; i += 8) {
        // A whole 64-aligned run with no count, flag or dug tile needs no writes.
        if (i % kQuietRun == 0 && i + kQuietRun <= end && quiet(&tiles_[i], &flags_[i], &counters_[i])) {
            // Together with the loop's += 8 this skips the full 64 tiles.
            i += kQuietRun - 8;
            continue;
        }
        if (!has_tunnel_or_chamber(&tiles_[i])) {
            // No tile here can be exposed: every count and flag becomes 0.
            if (load8(&flags_[i]) == 0 && all_zero(&counters_[i])) continue;
            std::fill_n(&counters_[i], 8, 0u);
            std::fill_n(&flags_[i], 8, std::uint8_t{0});
            continue;
        }
        // Groups with a dug tile are settled one tile at a time.
        for (std::size_t k = i; k < i + 8; ++k) settle_tile(k);
    }
    // The band's last tiles, fewer than eight, are settled one by one.
    for (; i < end; ++i) settle_tile(i);
}

void WaterloggingRows::settle_tile(std::size_t i) {
    bool exposed = false;
    if (is_tunnel_or_chamber(tiles_[i])) {
        const std::size_t x = i % WORLD_W;
        const auto wet_source = [&](std::size_t j) {
            return scratch_.reached[j] != 0 || tiles_[j] == Tile::Water;
        };
        // Exposure comes from neighbours only, a marked tile or Water to the left, right or above,
        // or rain in the surface band. A tile's own mark does not count.
        exposed = (x > 0 && wet_source(i - 1)) || (x + 1 < WORLD_W && wet_source(i + 1)) ||
                  (i >= WORLD_W && wet_source(i - WORLD_W)) || (raining_ && i < kSurfaceBandEnd);
    }
    if (!exposed) {
        // An unexposed tile drops straight to a counter and flag of 0.
        counters_[i] = 0;
        flags_[i] = 0;
    } else if (moisture_[i] > kWaterlogMoisture) {
        // From a counter of 0, the third wet update in a row raises it to 3 and sets the flag.
        counters_[i] = core::sat_add(counters_[i], 1u);
        if (counters_[i] > 2) flags_[i] = 1;
    } else {
        const std::uint32_t before = counters_[i];
        counters_[i] = core::sat_sub(before, 1u);
        // A dry update lowers the counter by one, floored at 0. The flag clears only when the
        // counter was below 2: from 3 it takes three dry updates.
        if (before < 2) flags_[i] = 0;
    }
}

void update_waterlogging(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining,
    WaterloggingScratch& scratch) {
    // The whole grid is handled as one band, followed by finish.
    WaterloggingRows rows(flags, counters, moisture, tiles, raining, scratch);
    rows.update(0, WORLD_H);
    rows.finish();
}

void update_waterlogging(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining) {
    // A fresh scratch is allocated on every call, unlike the overload that reuses one.
    WaterloggingScratch scratch;
    update_waterlogging(flags, counters, moisture, tiles, raining, scratch);
}

}  // namespace zorvane::sim::weather
