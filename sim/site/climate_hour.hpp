#pragma once
// The climate of one whole offline hour in a single pass over the grid, a band of rows at
// a time: moisture, temperature, gases and breathing, soil and organic load, microbes
// and waterlogging, each band's layers read and written once while they sit in cache.
//   run_climate_hour({grid, fields, ...}, colonies, moisture_step);  // as the site's offline hour does
// Gives every tile the same operations, in the same order, as the steps one after the
// other, at any vector width; allocates nothing once its scratch has grown. A catch-up runs
// thousands of these.
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/site/weather.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

// Rows a band of the pass holds: its layers stay in a core's cache from step to step,
// and its tile count is a multiple of the vector width, so every step vectorises whole.
inline constexpr std::uint32_t kClimateBandRows = 8;
inline constexpr std::size_t kClimateBandTiles = static_cast<std::size_t>(kClimateBandRows) * WORLD_W;
inline constexpr std::uint32_t kClimateBands = WORLD_H / kClimateBandRows;
static_assert(WORLD_H % kClimateBandRows == 0 && kClimateBandTiles % 16 == 0);

// Working storage of run_climate_hour: the tiles where ants breathe and where organic
// load is added or cleaned, in the order the steps take them, then sorted by band.
struct ClimateHourScratch {
    std::vector<std::uint32_t> breaths;  // flat tile; the top bit marks a ventilating ant
    std::vector<std::uint32_t> organic;  // flat tile; the top bit marks an ant cleaning
    std::vector<std::uint32_t> band_breaths;
    std::vector<std::uint32_t> band_organic;
    std::array<std::uint32_t, kClimateBands + 1> breaths_start{};
    std::array<std::uint32_t, kClimateBands + 1> organic_start{};
};

// What the pass reads and writes of a site: its layers, where its loose items lie and what the
// hour's weather decides. The site builds it for the hour; the pass knows nothing else of it.
struct ClimateHourSite {
    Grid& grid;  // tiles read, moisture written
    EnvironmentalFields& fields;
    std::vector<std::uint8_t>& waterlogged;
    std::vector<std::uint32_t>& waterlog_counters;
    std::span<const TileXY> food_tiles;
    std::span<const TileXY> corpse_tiles;
    SoilClimate soil;  // under the weather of the hour
    bool raining;      // rain or a storm
    ClimateHourScratch& scratch;
    weather::WaterloggingScratch& waterlogging_scratch;
};

// Everything an offline hour does to the site's per-tile layers, after its clock, tick
// and observed weather have moved: `moisture_step` is the weather's step on the upper rows
// when the hour begins six hours. Its kernels run at the widest vectors the machine offers.
void run_climate_hour(const ClimateHourSite& site, std::span<const AntColumns> colonies,
    std::optional<weather::MoistureStep> moisture_step);

// The vector widths the pass's kernels are built for: SSE2 (every x86-64), AVX2 and AVX-512
// (F, BW, DQ and VL). All give the same bits.
enum class ClimateWidth : std::uint8_t { Baseline, Avx2, Avx512 };
[[nodiscard]] bool machine_offers(ClimateWidth width);
// The same pass at a width the machine offers (another is fatal), for the test that every
// width gives the same bits.
void run_climate_hour_at(ClimateWidth width, const ClimateHourSite& site,
    std::span<const AntColumns> colonies, std::optional<weather::MoistureStep> moisture_step);

}  // namespace zorvane::sim
