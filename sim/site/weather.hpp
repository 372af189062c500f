#pragma once
// Weather, biome and thermal-event kinds, the hourly start draws and the
// waterlogging of tunnels.
//   if (weather::should_storm_start(seed, k, hour)) ...
// Every draw seeds a fresh generator from the site seed and the time, so the
// same site at the same moment always gets the same weather.
#include "sim/grid/tiles.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

enum class WeatherKind : std::uint8_t {
    Clear = 0,
    Overcast = 1,
    Rain = 2,
    Wind = 3,
    Heatwave = 4,
    ColdSnap = 5
};
inline constexpr std::uint8_t kNoForcedWeather = 255;

enum class Biome : std::uint8_t { Meadow = 0, WoodlandEdge = 1, SandyHeath = 2, Wetland = 3 };

enum class ThermalEventType : std::uint8_t { Heatwave = 0, ColdSnap = 1 };
inline constexpr std::uint8_t kNoThermalEvent = 2;

// Variant counts for the compact encoding.
constexpr std::uint32_t enum_variant_count(WeatherKind) { return 6; }
constexpr std::uint32_t enum_variant_count(Biome) { return 4; }
constexpr std::uint32_t enum_variant_count(ThermalEventType) { return 2; }

namespace weather {

// The biome a site has when none is chosen: a fixed mix of the seed, 0..3.
[[nodiscard]] Biome biome_of_seed(std::uint64_t seed);

// Soil-temperature offsets in °C. The thermal one applies to the surface band only.
// Each is a switch over its enumeration, so that a new kind stops the build until it has a value.
[[nodiscard]] constexpr float biome_temp_offset(Biome b) {
    switch (b) {
        case Biome::Meadow:
            return 0.0f;
        case Biome::WoodlandEdge:
            return -1.5f;
        case Biome::SandyHeath:
            return 2.5f;
        case Biome::Wetland:
            return -1.0f;
    }
    core::fatal("biome outside the known kinds");
}
[[nodiscard]] constexpr float weather_temp_offset(WeatherKind w) {
    switch (w) {
        case WeatherKind::Clear:
        case WeatherKind::Overcast:
        case WeatherKind::Wind:
            return 0.0f;
        case WeatherKind::Rain:
            return -1.0f;
        case WeatherKind::Heatwave:
            return 5.0f;
        case WeatherKind::ColdSnap:
            return -5.0f;
    }
    core::fatal("weather outside the known kinds");
}
[[nodiscard]] constexpr float thermal_temp_offset(ThermalEventType t) {
    switch (t) {
        case ThermalEventType::Heatwave:
            return 8.0f;
        case ThermalEventType::ColdSnap:
            return -8.0f;
    }
    core::fatal("thermal event outside the known kinds");
}

// Chance per hourly draw, as f32: a storm about once a week of hours, a thermal
// event about once in ten days.
inline constexpr float kStormStartChance = 0.005952381f;
inline constexpr float kThermalStartChance = 0.004166667f;

// k is the site's unit count, hour is (k / 600) mod 24; called when k is a multiple of 600.
[[nodiscard]] bool should_storm_start(std::uint64_t seed, std::uint64_t k, std::uint32_t hour);
// None unless the first draw is below the chance; the kind then comes from a second draw.
[[nodiscard]] std::optional<ThermalEventType> should_thermal_event_start(
    std::uint64_t seed, std::uint64_t k, std::uint32_t hour);

// Working storage of update_waterlogging; keep one to make the hourly update
// allocation-free after its first call. Holds nothing between calls: every mark
// is cleared again at the end of an update.
struct WaterloggingScratch {
    std::vector<std::uint8_t> reached;  // kTileCount entries once used, all 0 between updates
    std::vector<std::uint32_t> queue;
};

// A tunnel or chamber above this moisture gets wetter each update while exposed.
inline constexpr float kWaterlogMoisture = 0.65f;

// The moisture a biome's ground holds of itself, by row: drier with depth, Clay wetter.
// The site generator fills the grid with it, and dried soil returns toward it.
[[nodiscard]] constexpr float biome_moisture_offset(Biome b) {
    switch (b) {
        case Biome::Meadow:
            return 0.0f;
        case Biome::WoodlandEdge:
            return 0.08f;
        case Biome::SandyHeath:
            return -0.18f;
        case Biome::Wetland:
            return 0.25f;
    }
    core::fatal("biome outside the known kinds");
}
inline constexpr float kClayMoistureBonus = 0.2f;
// The ground's own moisture and the weather's change both fade with depth, to nothing this
// many rows down: the share of row y is 1 + y / -kMoistureDepth (written so, in single precision).
inline constexpr float kMoistureDepth = 312.0f;
[[nodiscard]] constexpr float moisture_depth_share(std::uint32_t y) {
    return 1.0f + static_cast<float>(y) / -kMoistureDepth;
}
[[nodiscard]] constexpr float ground_moisture(Biome b, std::uint32_t y, bool clay) {
    const float d = std::max(moisture_depth_share(y), 0.0f);
    const float m = d + biome_moisture_offset(b);
    return std::min(1.0f, std::max(0.0f, clay ? m + kClayMoistureBonus : m));
}

// Every six hours the weather moves the moisture of the upper 96 rows: rain wets them and a
// heatwave dries them, by a change at the surface that fades with depth. In any other
// weather, soil drier than its ground's own moisture takes back kMoistureRecovery of the
// difference (water drawn up from below, dew), so a dry summer does not dry a nest for good;
// soil wetter than that stays as wet. Stone holds no soil water and never recovers (outside a
// smaller map's playable area everything is Stone at 0, and stays so).
inline constexpr std::uint32_t kMoistenedRows = 96;
inline constexpr float kMoistureRecovery = 0.5f;
struct MoistureStep {
    std::optional<float> change;  // rain or heatwave: the change at the surface
    Biome biome = Biome::Meadow;  // otherwise: the ground dry soil recovers toward
};
[[nodiscard]] MoistureStep moisture_step(WeatherKind weather, Biome biome);
// That step on rows [first_row, end_row) of the moistened rows; Water stays at 1.
void apply_moisture_step(std::span<float> moisture, std::span<const Tile> tiles, const MoistureStep& step,
    std::uint32_t first_row, std::uint32_t end_row);

// The hourly waterlogging update (below) a band of rows at a time, top to bottom, so a
// pass over the grid can carry it along:
//   WaterloggingRows rows(flags, counters, moisture, tiles, raining, scratch);
//   for (y = 0; y < WORLD_H; y += 8) rows.update(y, y + 8);  rows.finish();
// Water reaches a tile only from above or beside it, so a band needs only the rows
// above it. Bands come in order and cover every row once; finish() follows the last.
class WaterloggingRows {
public:
    WaterloggingRows(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
        std::span<const float> moisture, std::span<const Tile> tiles, bool raining,
        WaterloggingScratch& scratch);
    void update(std::uint32_t first_row, std::uint32_t end_row);
    // Leaves the scratch ready for the next update (its marks cleared).
    void finish();

private:
    void seed(std::size_t begin, std::size_t end);
    void spread();
    void settle(std::size_t begin, std::size_t end);
    void settle_tile(std::size_t i);

    std::span<std::uint8_t> flags_;
    std::span<std::uint32_t> counters_;
    std::span<const float> moisture_;
    std::span<const Tile> tiles_;
    bool raining_;
    WaterloggingScratch& scratch_;
    std::size_t head_ = 0;  // the next queued tile to spread from
};

// One hourly update of the per-tile waterlogging flags (1 = waterlogged) and
// counters. Water runs sideways and down through tiles already waterlogged,
// never up. Every span must hold kTileCount entries (else a fatal exit).
void update_waterlogging(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining, WaterloggingScratch& scratch);
void update_waterlogging(std::span<std::uint8_t> flags, std::span<std::uint32_t> counters,
    std::span<const float> moisture, std::span<const Tile> tiles, bool raining);

}  // namespace weather

}  // namespace zorvane::sim
