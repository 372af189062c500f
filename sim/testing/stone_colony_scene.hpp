#pragma once
// The common ground of the World test scenes: one colony on a Stone-filled
// site, built by hand so a test paints exactly the tunnels it needs.
//   struct TickScene : StoneColonyScene<TickScene> { ... };
//   TickScene s; s.paint(10, 50, 20, 50, Tile::Tunnel);
// Only for tests and benchmarks. Colony 1, no queen, no brood, nest at
// (100, 40), the generator seeded 0xC0FFEE, navigation not built until asked;
// each scene adds what its phase needs on top.
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/testing/grid_painter.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <cstdint>

namespace zorvane::sim::testing {

template <class Self>
struct StoneColonyScene : GridPainter<Self> {
    World w;

    StoneColonyScene() : StoneColonyScene(0x5EEDu) {}
    explicit StoneColonyScene(std::uint64_t site_seed) {
        w.site = SharedEcology::from_grid(site_seed, Grid::filled(Tile::Stone));
        w.colony_id = ColonyId{1};
        w.pheromones = Pheromones::for_new_colony();
        w.rng = core::SimRng::from_seed(0xC0FFEEu);
        w.queen_id = AntId{0xFFFFFFFFu, 0};
        w.nest_site = TileXY{100, 40};
    }

    Grid& painted_grid() { return w.site.grid; }
};

}  // namespace zorvane::sim::testing
