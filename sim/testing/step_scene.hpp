#pragma once
// Test fixture of the behaviour-step tests: a small scene painted on a
// Stone-filled grid, the ants that act in it, and generators with known draws.
//   StepScene s; s.paint(100, 0, 140, 5, Tile::Air); std::size_t a = s.add_ant({120, 5});
// Test-only. Ants get every column, so any step can read any of them.
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/grid_painter.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"

#include <cstddef>
#include <cstdint>

namespace zorvane::sim::step_test {

struct StepScene : testing::GridPainter<StepScene> {
    Grid grid = Grid::filled(Tile::Stone);
    Ants ants;

    Grid& painted_grid() { return grid; }

    std::size_t add_ant(TileXY tile, AntState state = AntState::Wander, std::uint8_t crop = 0,
        float boldness = 0.0f, Heading heading = {}) {
        const AntId id = ants.spawn_with_lifespan_boldness_and_lineage_for_colony(Role::Forager, state, crop,
            100000, AntTraits{boldness, 0, ColonyId{1}}, tile_centre(tile.x), tile_centre(tile.y));
        ants.heading[id.index] = heading;
        return id.index;
    }

    [[nodiscard]] TileXY tile_of(std::size_t i) const {
        return {static_cast<std::uint16_t>(position_to_tile(ants.position[i].x)),
            static_cast<std::uint16_t>(position_to_tile(ants.position[i].y))};
    }
};

// The generator after n more draws, to compare with one a step has used.
[[nodiscard]] inline core::SimRng after_draws(core::SimRng rng, int n) {
    for (int i = 0; i < n; ++i) (void)rng.draw_u64();
    return rng;
}

// The first generator seeded 1, 2, ... whose coming draws satisfy `pred`
// (given a copy it may draw from), so a case can ask for "keeps its heading".
template <class Pred>
[[nodiscard]] core::SimRng rng_where(Pred pred) {
    for (std::uint64_t seed = 1; seed < 100000; ++seed) {
        const core::SimRng rng = core::SimRng::from_seed(seed);
        core::SimRng probe = rng;
        if (pred(probe)) return rng;
    }
    core::fatal("no test generator has the asked-for draws");
}

// The unit values the steps compare with: 32 low bits as f32, or all 64 as f64.
[[nodiscard]] inline float low_unit(std::uint64_t u) {
    return static_cast<float>(static_cast<std::uint32_t>(u)) * 0x1p-32f;
}
[[nodiscard]] inline double full_unit(std::uint64_t u) { return static_cast<double>(u) * 0x1p-64; }

}  // namespace zorvane::sim::step_test
