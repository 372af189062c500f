/*
 * Checks that the climate pass gives bit-identical results at every vector width the processor
 * supports. A random cave site, filled with values at and beside the kernels' thresholds plus NaN,
 * infinities and negative zero, is copied for each width. Each copy runs six rainy hours with the
 * same 500 ants and moisture steps, and then the environment layers, moisture and waterlogging
 * state are compared.
 */
#include "sim/site/climate_hour.hpp"

#include "sim/site/shared_ecology.hpp"
#include "sim/testing/random_grid.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {
namespace {

// Random ground and every layer drawn from values at or beside the thresholds the kernels
// test, with NaN, infinities and negative zero among them: what one width might round or
// order differently from another.
SharedEcology random_site(std::uint64_t seed) {
    core::SimRng rng = core::SimRng::from_seed(seed);
    SharedEcology site = SharedEcology::from_grid(seed, testing::random_cave_grid(seed));
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Returns the listed value at the next draw modulo the list's length.
    const auto pick = [&rng](std::initializer_list<float> values) {
        return *(values.begin() + rng.draw_u64() % values.size());
    };
    for (std::size_t i = 0; i < kTileCount; ++i) {
        // Pairs such as 0.72 and 0.71999, 0.15 and 0.1499, and 0.6 and 0.5999 straddle the microbe
        // growth tests.
        site.grid.moisture[i] = pick({0.0f, 0.3f, 0.72f, 0.71999f, 0.9f, 1.0f, kNaN});
        site.fields.organic_load[i] = pick({0.0f, -0.0f, 0.15f, 0.1499f, 0.9f, 1.0f, kNaN, kInf});
        site.fields.microbial_pressure[i] = pick({0.0f, 0.55f, 0.6f, 0.5999f, 2.0f, kNaN});
        site.fields.oxygen[i] = pick({0.0f, 0.001f, 0.5f, 0.99f, -kInf, kNaN});
        site.fields.carbon_dioxide[i] = pick({0.0f, 0.25f, 1.0f, 3.0f, kNaN});
        site.fields.soil_stress[i] = pick({0.0f, 0.12f, 0.72f, 1e-38f, kNaN});
        // About one tile in three starts waterlogged, and counters start at 0 to 3.
        site.waterlogged[i] = static_cast<std::uint8_t>(rng.draw_u64() % 3 == 0 ? 1 : 0);
        site.waterlog_counters[i] = static_cast<std::uint32_t>(rng.draw_u64() % 4);
    }
    // Every seventh row gets one food and one corpse, at columns that shift with the row.
    for (std::uint16_t y = 0; y < WORLD_H; y += 7) {
        site.foods.add(static_cast<std::uint16_t>(11 * y % WORLD_W), y, FoodKind::Seed);
        site.corpses.add_with_origin(static_cast<std::uint16_t>(13 * y % WORLD_W), y, std::nullopt);
    }
    return site;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    // memcmp matches NaN with NaN and tells negative zero from positive zero.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Both sites list their layers in visit_members order, so entry k names the same layer in each.
std::vector<const std::vector<float>*> layers_of(const SharedEcology& site) {
    std::vector<const std::vector<float>*> out;
    EnvironmentalFields::visit_members(
        site.fields, [&out](const std::vector<float>& l) { out.push_back(&l); });
    return out;
}

// One rainy hour of the pass over the whole site at the given width, as the site's offline hour
// builds its view.
void rainy_hour_at(ClimateWidth width, SharedEcology& site, std::span<const AntColumns> colonies,
    std::optional<weather::MoistureStep> moisture_step) {
    const ClimateHourSite layers{site.grid, site.fields, site.waterlogged, site.waterlog_counters,
        site.foods.tile, site.corpses.tile, site.soil_climate(WeatherKind::Rain), true,
        site.scratch->climate_hour, site.scratch->waterlogging};
    run_climate_hour_at(width, layers, colonies, moisture_step);
}

// Wetter, then nothing, then recovering soil, in turn.
std::optional<weather::MoistureStep> step_of_hour(int hour) {
    // Hours 0 and 3 wetten, hours 1 and 4 have no step, and hours 2 and 5 step without added
    // moisture, so six hours cover each case twice.
    if (hour % 3 == 0) return weather::MoistureStep{0.05f, Biome::SandyHeath};
    if (hour % 3 == 1) return std::nullopt;
    return weather::MoistureStep{std::nullopt, Biome::SandyHeath};
}

TEST(ClimateHour, EveryVectorWidthTheMachineOffersGivesTheSameBits) {
    ASSERT_TRUE(machine_offers(ClimateWidth::Baseline));
    core::SimRng rng = core::SimRng::from_seed(5);
    std::vector<Vec2f> positions;
    std::vector<AntState> states;
    // Ants cycle through ventilating, cleaning and idle. ant_tile_index clamps positions past the
    // grid to its edge tiles.
    for (int a = 0; a < 500; ++a) {
        positions.push_back({static_cast<float>(rng.draw_u64() % (WORLD_W * 8)),
            static_cast<float>(rng.draw_u64() % (WORLD_H * 8))});
        states.push_back(
            a % 3 == 0 ? AntState::Ventilate : (a % 3 == 1 ? AntState::Hygiene : AntState::Idle));
    }
    const AntColumns colonies[1] = {{positions, states}};
    const SharedEcology start = random_site(9);

    SharedEcology baseline = start;
    for (int hour = 0; hour < 6; ++hour) {
        rainy_hour_at(ClimateWidth::Baseline, baseline, colonies, step_of_hour(hour));
    }
    for (const ClimateWidth width : {ClimateWidth::Avx2, ClimateWidth::Avx512}) {
        SCOPED_TRACE(static_cast<int>(width));
        // run_climate_hour_at is fatal for a width the machine lacks, so such widths are skipped.
        if (!machine_offers(width)) continue;
        SharedEcology wide = start;
        for (int hour = 0; hour < 6; ++hour) {
            rainy_hour_at(width, wide, colonies, step_of_hour(hour));
        }
        // NaN compares unequal to itself: the layers are compared as bits.
        const std::vector<const std::vector<float>*> expected = layers_of(baseline);
        const std::vector<const std::vector<float>*> got = layers_of(wide);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(same_bits(*expected[k], *got[k]));
        }
        // Moisture and waterlogging state lie outside the environment fields, so they are checked
        // here.
        EXPECT_TRUE(same_bits(baseline.grid.moisture, wide.grid.moisture));
        EXPECT_EQ(baseline.waterlogged, wide.waterlogged);
        EXPECT_EQ(baseline.waterlog_counters, wide.waterlog_counters);
    }
}

}  // namespace
}  // namespace zorvane::sim
