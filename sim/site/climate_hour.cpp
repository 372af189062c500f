/*
 * Runs one hour of the site's climate band by band. run_climate_hour_at checks that every layer
 * has one entry per tile and picks the band function built for the requested vector width. It then
 * gathers the ants', food's and corpses' single-tile operations into scratch, counting-sorted by
 * band. Each band then gets the moisture step if it is due, then its kernels and single-tile
 * operations through climate_band, then its waterlogging update, so the microbe kernels read the
 * band's moisture after the step. run_climate_hour does the same at the widest width the processor
 * supports, found once per process.
 */
#include "sim/site/climate_hour.hpp"

#include "sim/site/climate_kernels.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::sim {

namespace {

// Flat indices stay below 2^31, so the top bit is free to mark an operation: a ventilating ant's
// breath or a cleaning ant's organic operation.
constexpr std::uint32_t kMarked = 1u << 31;  // above every flat index
constexpr std::uint32_t kFlatBits = kMarked - 1;

// For example, flat 42 marked packs to 0x8000002A.
std::uint32_t flat_op(std::size_t flat, bool marked) {
    return static_cast<std::uint32_t>(flat) | (marked ? kMarked : 0u);
}
// The marker is stripped before dividing, so marked and unmarked operations on one tile fall in
// the same band.
std::size_t band_of(std::uint32_t op) { return (op & kFlatBits) / kClimateBandTiles; }

// A stable counting sort of the operations by band: each tile keeps its operations in
// the order the steps would apply them.
void sort_into_bands(const std::vector<std::uint32_t>& ops, std::vector<std::uint32_t>& sorted,
    std::array<std::uint32_t, kClimateBands + 1>& start) {
    // start[b + 1] first counts band b, then the prefix sums make start[b] band b's first slot.
    // For operations in bands 2, 0, 2 the counts give start[1] = 1 and start[3] = 2, the sums give
    // 0, 1, 1, 3, and placement writes band 0's operation to slot 0 and band 2's to slots 1 and 2
    // in input order.
    start.fill(0);
    for (const std::uint32_t op : ops) ++start[band_of(op) + 1];
    for (std::size_t b = 0; b < kClimateBands; ++b) start[b + 1] += start[b];
    std::array<std::uint32_t, kClimateBands> next{};
    std::copy_n(start.begin(), kClimateBands, next.begin());
    sorted.resize(ops.size());
    // Each operation takes its band's next free slot, so repeated operations on one tile are all
    // kept, in order.
    for (const std::uint32_t op : ops) sorted[next[band_of(op)]++] = op;
}

// The ants' breaths (colony by colony, ant by ant) and the organic load's additions and
// cleanings (food, then corpses, then ants at hygiene work), as the steps take them.
void gather_tile_operations(
    const ClimateHourSite& site, std::span<const AntColumns> colonies, ClimateHourScratch& scratch) {
    // clear keeps capacity, so once grown the gathering allocates nothing.
    scratch.breaths.clear();
    scratch.organic.clear();
    for (const AntColumns& c : colonies) {
        for (std::size_t j = 0; j < c.positions.size(); ++j) {
            // Every ant breathes, and the marker records whether it ventilates. has_state is false
            // for an ant without a state entry, so such an ant breathes unmarked and never cleans.
            scratch.breaths.push_back(flat_op(
                climate::ant_tile_index(c.positions[j]), climate::has_state(c, j, AntState::Ventilate)));
        }
    }
    // Food, then corpses, enrich their tiles before any ant cleans, and a tile listed twice is
    // enriched twice.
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

// The band kernels index these layers through raw pointers at fixed counts, so any size other than
// kTileCount is fatal.
void require_per_tile(const ClimateHourSite& site) {
    if (site.grid.tiles.size() != kTileCount) core::fatal("tile sequence is not one entry per tile");
    if (site.grid.moisture.size() != kTileCount) core::fatal("moisture sequence is not one entry per tile");
    EnvironmentalFields::visit_members(site.fields, [](const std::vector<float>& layer) {
        if (layer.size() != kTileCount) core::fatal("environment layer is not one entry per tile");
    });
}

// What one band's kernels read and write, and the ants' breaths and the organic load's
// additions and cleanings that fall in it.
struct Band {
    // The pointers below address the whole grid, and climate_band offsets them by the band's first
    // flat index.
    std::uint32_t y0 = 0;
    const std::uint8_t* kind = nullptr;
    const float* wet = nullptr;
    EnvironmentalFields* fields = nullptr;
    const std::array<float, WORLD_H>* temperature_by_row = nullptr;
    std::span<const std::uint32_t> breaths;
    std::span<const std::uint32_t> organic;
};

// The band's temperature rows, gases and breaths, soil and organic load, and microbes. Written
// once and compiled below for each vector width: every width gives each tile the same
// operations in the same order, so all give the same bits (no contraction, no reassociation).
[[gnu::always_inline]] inline void climate_band(const Band& b) {
    EnvironmentalFields& f = *b.fields;
    const std::size_t at = flat_index(0, b.y0);
    for (std::uint32_t y = b.y0; y < b.y0 + kClimateBandRows; ++y)
        climate::fill_row(f.temperature.data() + flat_index(0, y), (*b.temperature_by_row)[y]);

    climate::relax_gases_kernel<kClimateBandTiles>(
        b.kind + at, f.oxygen.data() + at, f.carbon_dioxide.data() + at);
    // Breaths land on the relaxed gases, and organic operations land after the soil settles but
    // before microbial pressure reads the load, which is the steps' order.
    for (const std::uint32_t op : b.breaths) {
        const std::size_t i = op & kFlatBits;
        climate::breathe_at(f.oxygen[i], f.carbon_dioxide[i], (op & kMarked) != 0);
    }

    climate::settle_soil_kernel<kClimateBandTiles>(
        b.kind + at, f.soil_stress.data() + at, f.organic_load.data() + at);
    for (const std::uint32_t op : b.organic) {
        float& organic = f.organic_load[op & kFlatBits];
        // Marked operations come from hygiene ants and clean the tile. Unmarked ones come from
        // food and corpses and enrich it.
        if ((op & kMarked) != 0) {
            climate::clean_organic(organic);
        } else {
            climate::enrich_organic(organic);
        }
    }
    climate::microbial_pressure_kernel<kClimateBandTiles>(
        b.wet + at, f.organic_load.data() + at, f.microbial_pressure.data() + at);
    climate::grow_microbes_kernel<kClimateBandTiles>(
        b.kind + at, b.wet + at, f.organic_load.data() + at, f.microbial_pressure.data() + at);
}

// GCC's own tuning would keep AVX-512 code at 256-bit vectors; clang takes no such option here.
#if defined(__clang__)
#define ZORVANE_CLIMATE_AVX512 "avx512f,avx512bw,avx512dq,avx512vl"
#else
#define ZORVANE_CLIMATE_AVX512 "avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512"
#endif

// Each wrapper inlines climate_band under its own target, so one source gives three builds.
void climate_band_baseline(const Band& b) { climate_band(b); }
[[gnu::target("avx2")]] void climate_band_avx2(const Band& b) { climate_band(b); }
[[gnu::target(ZORVANE_CLIMATE_AVX512)]] void climate_band_avx512(const Band& b) { climate_band(b); }

#undef ZORVANE_CLIMATE_AVX512

using ClimateBandFn = void (*)(const Band&);

ClimateBandFn climate_band_at(ClimateWidth width) {
    // A width the processor lacks is fatal. Baseline falls through to the baseline build.
    if (!machine_offers(width)) core::fatal("climate width the machine does not offer");
    switch (width) {
        case ClimateWidth::Avx512:
            return climate_band_avx512;
        case ClimateWidth::Avx2:
            return climate_band_avx2;
        case ClimateWidth::Baseline:
            break;
    }
    return climate_band_baseline;
}

ClimateWidth widest_offered() {
    // The widest width is tried first, and Baseline is the fallback.
    for (const ClimateWidth w : {ClimateWidth::Avx512, ClimateWidth::Avx2}) {
        if (machine_offers(w)) return w;
    }
    return ClimateWidth::Baseline;
}

}  // namespace

bool machine_offers(ClimateWidth width) {
    // The processor's features, with the operating system's saving of their registers.
    __builtin_cpu_init();
    switch (width) {
        case ClimateWidth::Avx512:
            return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
                   __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0;
        case ClimateWidth::Avx2:
            return __builtin_cpu_supports("avx2") != 0;
        case ClimateWidth::Baseline:
            break;
    }
    return true;
}

void run_climate_hour(const ClimateHourSite& site, std::span<const AntColumns> colonies,
    std::optional<weather::MoistureStep> moisture_step) {
    // The processor is probed once, on the first call, and every later hour uses that width.
    static const ClimateWidth widest = widest_offered();
    run_climate_hour_at(widest, site, colonies, moisture_step);
}

void run_climate_hour_at(ClimateWidth width, const ClimateHourSite& site,
    std::span<const AntColumns> colonies, std::optional<weather::MoistureStep> moisture_step) {
    require_per_tile(site);
    const ClimateBandFn climate_band_fn = climate_band_at(width);
    ClimateHourScratch& scratch = site.scratch;
    gather_tile_operations(site, colonies, scratch);
    // Computed once per hour. climate_band fills each band's rows from it.
    const std::array<float, WORLD_H> temperature_by_row = temperature_layer_by_row(site.soil);
    weather::WaterloggingRows waterlogging(site.waterlogged, site.waterlog_counters, site.grid.moisture,
        site.grid.tiles, site.raining, site.waterlogging_scratch);

    Band band;
    band.kind = climate::kind_bytes(site.grid.tiles);
    band.wet = site.grid.moisture.data();
    band.fields = &site.fields;
    band.temperature_by_row = &temperature_by_row;
    const std::span<const std::uint32_t> breaths(scratch.band_breaths);
    const std::span<const std::uint32_t> organic(scratch.band_organic);
    for (std::uint32_t b = 0; b < kClimateBands; ++b) {
        band.y0 = b * kClimateBandRows;
        const std::uint32_t y1 = band.y0 + kClimateBandRows;
        // Only hours with a step, and only bands starting above weather::kMoistenedRows, are
        // moistened, before the band's kernels read moisture.
        if (moisture_step && band.y0 < weather::kMoistenedRows)
            weather::apply_moisture_step(site.grid.moisture, site.grid.tiles, *moisture_step, band.y0, y1);
        // A band's operations lie between its start and the next band's start, and a band with
        // none gets an empty span.
        band.breaths = breaths.subspan(
            scratch.breaths_start[b], scratch.breaths_start[b + 1] - scratch.breaths_start[b]);
        band.organic = organic.subspan(
            scratch.organic_start[b], scratch.organic_start[b + 1] - scratch.organic_start[b]);
        climate_band_fn(band);
        waterlogging.update(band.y0, y1);
    }
    waterlogging.finish();
}

}  // namespace zorvane::sim
