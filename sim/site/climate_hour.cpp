#include "sim/site/climate_hour.hpp"

#include "sim/site/climate_kernels.hpp"
#include "core/fatal.hpp"

#include <algorithm>

namespace zorvane::sim {

namespace {

constexpr std::uint32_t kMarked = 1u << 31;  // above every flat index
constexpr std::uint32_t kFlatBits = kMarked - 1;

std::uint32_t flat_op(std::size_t flat, bool marked) {
    return static_cast<std::uint32_t>(flat) | (marked ? kMarked : 0u);
}
std::size_t band_of(std::uint32_t op) { return (op & kFlatBits) / kClimateBandTiles; }

// A stable counting sort of the operations by band: each tile keeps its operations in
// the order the steps would apply them.
void sort_into_bands(const std::vector<std::uint32_t>& ops, std::vector<std::uint32_t>& sorted,
    std::array<std::uint32_t, kClimateBands + 1>& start) {
    start.fill(0);
    for (const std::uint32_t op : ops) ++start[band_of(op) + 1];
    for (std::size_t b = 0; b < kClimateBands; ++b) start[b + 1] += start[b];
    std::array<std::uint32_t, kClimateBands> next{};
    std::copy_n(start.begin(), kClimateBands, next.begin());
    sorted.resize(ops.size());
    for (const std::uint32_t op : ops) sorted[next[band_of(op)]++] = op;
}

// The ants' breaths (colony by colony, ant by ant) and the organic load's additions and
// cleanings (food, then corpses, then ants at hygiene work), as the steps take them.
void gather_tile_operations(
    const ClimateHourSite& site, std::span<const AntColumns> colonies, ClimateHourScratch& scratch) {
    scratch.breaths.clear();
    scratch.organic.clear();
    for (const AntColumns& c : colonies) {
        for (std::size_t j = 0; j < c.positions.size(); ++j) {
            scratch.breaths.push_back(flat_op(
                climate::ant_tile_index(c.positions[j]), climate::has_state(c, j, AntState::Ventilate)));
        }
    }
    for (const TileXY t : site.food_tiles)
        scratch.organic.push_back(flat_op(climate::item_tile_index(t), false));
    for (const TileXY t : site.corpse_tiles)
        scratch.organic.push_back(flat_op(climate::item_tile_index(t), false));
    for (const AntColumns& c : colonies) {
        for (std::size_t j = 0; j < c.positions.size(); ++j) {
            if (climate::has_state(c, j, AntState::Hygiene))
                scratch.organic.push_back(flat_op(climate::ant_tile_index(c.positions[j]), true));
        }
    }
    sort_into_bands(scratch.breaths, scratch.band_breaths, scratch.breaths_start);
    sort_into_bands(scratch.organic, scratch.band_organic, scratch.organic_start);
}

void require_per_tile(const ClimateHourSite& site) {
    if (site.grid.tiles.size() != kTileCount) core::fatal("tile sequence is not one entry per tile");
    if (site.grid.moisture.size() != kTileCount) core::fatal("moisture sequence is not one entry per tile");
    EnvironmentalFields::visit_members(site.fields, [](const std::vector<float>& layer) {
        if (layer.size() != kTileCount) core::fatal("environment layer is not one entry per tile");
    });
}

}  // namespace

void run_climate_hour(
    const ClimateHourSite& site, std::span<const AntColumns> colonies, std::optional<float> moisture_change) {
    require_per_tile(site);
    ClimateHourScratch& scratch = site.scratch;
    gather_tile_operations(site, colonies, scratch);
    const std::array<float, WORLD_H> temperature_by_row = temperature_layer_by_row(site.soil);
    weather::WaterloggingRows waterlogging(site.waterlogged, site.waterlog_counters, site.grid.moisture,
        site.grid.tiles, site.raining, site.waterlogging_scratch);

    const std::uint8_t* kind = climate::kind_bytes(site.grid.tiles);
    const float* wet = site.grid.moisture.data();
    EnvironmentalFields& f = site.fields;
    for (std::uint32_t band = 0; band < kClimateBands; ++band) {
        const std::uint32_t y0 = band * kClimateBandRows;
        const std::uint32_t y1 = y0 + kClimateBandRows;
        const std::size_t at = flat_index(0, y0);
        if (moisture_change && y0 < weather::kMoistenedRows)
            weather::moisten_rows(site.grid.moisture, site.grid.tiles, *moisture_change, y0, y1);
        for (std::uint32_t y = y0; y < y1; ++y)
            climate::fill_row(f.temperature.data() + flat_index(0, y), temperature_by_row[y]);

        climate::relax_gases_kernel<kClimateBandTiles>(
            kind + at, f.oxygen.data() + at, f.carbon_dioxide.data() + at);
        for (std::uint32_t k = scratch.breaths_start[band]; k < scratch.breaths_start[band + 1]; ++k) {
            const std::uint32_t op = scratch.band_breaths[k];
            const std::size_t i = op & kFlatBits;
            climate::breathe_at(f.oxygen[i], f.carbon_dioxide[i], (op & kMarked) != 0);
        }

        climate::settle_soil_kernel<kClimateBandTiles>(
            kind + at, f.soil_stress.data() + at, f.organic_load.data() + at);
        for (std::uint32_t k = scratch.organic_start[band]; k < scratch.organic_start[band + 1]; ++k) {
            const std::uint32_t op = scratch.band_organic[k];
            float& organic = f.organic_load[op & kFlatBits];
            if ((op & kMarked) != 0) {
                climate::clean_organic(organic);
            } else {
                climate::enrich_organic(organic);
            }
        }
        climate::microbial_pressure_kernel<kClimateBandTiles>(
            wet + at, f.organic_load.data() + at, f.microbial_pressure.data() + at);
        climate::grow_microbes_kernel<kClimateBandTiles>(
            kind + at, wet + at, f.organic_load.data() + at, f.microbial_pressure.data() + at);

        waterlogging.update(y0, y1);
    }
    waterlogging.finish();
}

}  // namespace zorvane::sim
