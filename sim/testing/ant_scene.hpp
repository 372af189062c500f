#pragma once
// Test fixture of the ant-phase tests: a World built by hand on a Stone-filled
// grid with even climate layers, and the ants placed in it.
//   AntScene s; s.paint(40, 40, 80, 40, Tile::Tunnel); std::size_t a = s.add_ant({50, 40}, Role::Builder);
// Test-only. The scene owns its working values, so tests may run the pre-pass,
// one ant's body or one ant's behaviour in isolation.
#include "sim/grid/tiles.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/stone_colony_scene.hpp"
#include "sim/world/tick/ants.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zorvane::sim::ant_phase_test {

struct AntScene : testing::StoneColonyScene<AntScene> {
    TickContext ctx;
    world::AntPhaseWork work;

    explicit AntScene(std::uint64_t rng_seed = 11) {
        w.site.forced_weather = static_cast<std::uint8_t>(WeatherKind::Clear);
        w.site.clock.winter_override = kWinterNever;
        w.site.clock.units = 7'200;  // noon of the first day
        w.site.storm_outlook = 1.0f;
        w.site.ticks_per_unit = 1;
        w.site.tick = 1'000;
        w.dig_marks.assign(kTileCount, 0);
        w.rng = core::SimRng::from_seed(rng_seed);
        w.colony_id = ColonyId{3};
        w.nest_site = {60, 40};
        w.exit_column = 60;
        w.playable_width = static_cast<std::uint16_t>(WORLD_W);
        w.playable_height = static_cast<std::uint16_t>(WORLD_H);
        // A climate nobody reacts to: fresh air, clean ground.
        EnvironmentalFields& f = w.site.fields;
        std::fill(f.oxygen.begin(), f.oxygen.end(), 0.9f);
        std::fill(f.carbon_dioxide.begin(), f.carbon_dioxide.end(), 0.1f);
        std::fill(f.organic_load.begin(), f.organic_load.end(), 0.0f);
        std::fill(f.microbial_pressure.begin(), f.microbial_pressure.end(), 0.0f);
        ctx.unit_boundary = false;
        ctx.tick = w.site.tick;
    }

    void set_layer(std::vector<float>& layer, std::size_t x, std::size_t y, float v) {
        layer[flat_index(x, y)] = v;
    }
    void flood(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1) {
        for (std::size_t y = y0; y <= y1; ++y) {
            for (std::size_t x = x0; x <= x1; ++x) w.site.waterlogged[flat_index(x, y)] = 1;
        }
    }

    std::size_t add_ant(TileXY tile, Role role = Role::Nurse, AntState state = AntState::Wander,
        std::uint8_t crop = 0, float boldness = 0.5f) {
        const AntId id = w.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(role, state, crop,
            1'000'000, AntTraits{boldness, 0, w.colony_id}, tile_centre(tile.x), tile_centre(tile.y));
        return id.index;
    }

    [[nodiscard]] TileXY tile_of(std::size_t i) const {
        return {static_cast<std::uint16_t>(position_to_tile(w.ants.position[i].x)),
            static_cast<std::uint16_t>(position_to_tile(w.ants.position[i].y))};
    }

    void sync_tick(std::uint64_t tick) {
        w.site.tick = tick;
        ctx.tick = tick;
    }

    // The pre-pass alone.
    void begin() { world::begin_ant_phase(w, work, {}); }
    // Pre-pass, then ant i's body; true when it goes on to behave.
    bool body(std::size_t i) {
        begin();
        return world::run_ant_body(w, ctx, work, i);
    }
    // Pre-pass, then ant i's role rules and behaviour step (no body).
    void behave(std::size_t i) {
        begin();
        world::run_ant_behavior(w, ctx, work, i);
        world::settle_crowding(w, work, i);
        world::end_ant_phase(w, work);
    }
    // The whole phase.
    void phase() { world::run_ant_phase(w, ctx); }
};

// The generator after n more draws, to compare with one the phase has used.
[[nodiscard]] inline core::SimRng after_draws(core::SimRng rng, int n) {
    for (int i = 0; i < n; ++i) (void)rng.draw_u64();
    return rng;
}

// The first generator seeded 1, 2, ... whose coming draws satisfy `pred`.
template <class Pred>
[[nodiscard]] core::SimRng rng_where(Pred pred) {
    for (std::uint64_t seed = 1; seed < 200000; ++seed) {
        const core::SimRng rng = core::SimRng::from_seed(seed);
        core::SimRng probe = rng;
        if (pred(probe)) return rng;
    }
    return core::SimRng::from_seed(0);
}

}  // namespace zorvane::sim::ant_phase_test
