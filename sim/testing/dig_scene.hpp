#pragma once
// Test fixture of the digging tests: a small scene painted on a Stone-filled
// grid, with the colony's ants, dig marks and waterlogging flags beside it.
//   DigScene s; s.paint(100, 50, 110, 50, Tile::Tunnel).mark(111, 50); s.ant_at(100, 50);
// Only for tests; nothing here is used by the simulation. The home box is the
// World's own, so a dig test searches home exactly as the colony tick does.
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/grid_painter.hpp"
#include "sim/world/navigation.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim::testing {

struct DigScene : testing::GridPainter<DigScene> {
    Grid grid = Grid::filled(Tile::Stone);
    Ants ants;
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(kTileCount, 0);
    std::vector<std::uint8_t> waterlogged = std::vector<std::uint8_t>(kTileCount, 0);

    Grid& painted_grid() { return grid; }
    DigScene& mark(std::size_t x, std::size_t y) {
        marks[flat_index(x, y)] = 1;
        return *this;
    }
    DigScene& wet(std::size_t x, std::size_t y, float moisture) {
        grid.moisture[flat_index(x, y)] = moisture;
        return *this;
    }

    // An ant at a position in eighths of a tile; returns its index.
    std::size_t ant_at_position(float px, float py, AntState state = AntState::Wander) {
        const AntTraits traits{0.5f, 1, ColonyId{1}};
        return ants
            .spawn_with_lifespan_boldness_and_lineage_for_colony(
                Role::Builder, state, 0, 100'000, traits, px, py)
            .index;
    }
    // An ant at the centre of a tile.
    std::size_t ant_at(std::uint64_t x, std::uint64_t y, AntState state = AntState::Wander) {
        return ant_at_position(tile_centre(x), tile_centre(y), state);
    }

    [[nodiscard]] TileXY tile_of(std::size_t i) const {
        return {static_cast<std::uint16_t>(position_to_tile(ants.position[i].x)),
            static_cast<std::uint16_t>(position_to_tile(ants.position[i].y))};
    }

    // The tiles a colony's home field grows from for a nest at (x, y), the whole
    // grid playable.
    [[nodiscard]] static std::vector<TileXY> home_seeds(std::uint16_t x, std::uint16_t y) {
        return world::nest_home_seeds(x, y, WORLD_W, WORLD_H);
    }
};

}  // namespace zorvane::sim::testing
