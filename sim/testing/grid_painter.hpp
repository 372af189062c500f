#pragma once
// Painting for test scenes: rectangles of one tile kind and wet tiles on a grid,
// and the plain scene of a Stone-filled grid alone.
//   StoneGrid s; s.paint(0, 0, 553, 9, Tile::Air).at(12, 10, Tile::Grass).wet(12, 11, 0.8f);
//   struct Scene : GridPainter<Scene> { ... Grid& painted_grid() { return world.site.grid; } };
// Only for tests and benchmarks. A scene names the grid it paints once, in
// `painted_grid`; every scene then paints the same way and chains the same way.
#include "sim/grid/tiles.hpp"

#include <cstddef>

namespace zorvane::sim::testing {

// Inclusive corners.
inline void paint_rect(Grid& grid, std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, Tile t) {
    for (std::size_t y = y0; y <= y1; ++y) {
        for (std::size_t x = x0; x <= x1; ++x) grid.set_tile(x, y, t);
    }
}

template <class Self>
struct GridPainter {
    // Inclusive corners.
    Self& paint(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, Tile t) {
        paint_rect(self().painted_grid(), x0, y0, x1, y1, t);
        return self();
    }
    Self& at(std::size_t x, std::size_t y, Tile t) { return paint(x, y, x, y, t); }
    Self& wet(std::size_t x, std::size_t y, float moisture) {
        self().painted_grid().moisture[flat_index(x, y)] = moisture;
        return self();
    }
    // Inclusive corners.
    Self& wet_rect(std::size_t x0, std::size_t y0, std::size_t x1, std::size_t y1, float moisture) {
        for (std::size_t y = y0; y <= y1; ++y) {
            for (std::size_t x = x0; x <= x1; ++x) wet(x, y, moisture);
        }
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

// A Stone-filled grid and nothing else, for tests of the ground alone.
struct StoneGrid : GridPainter<StoneGrid> {
    Grid grid = Grid::filled(Tile::Stone);
    Grid& painted_grid() { return grid; }
};

// Sky in rows 0..9, a grass walkway at row 10, stone below.
[[nodiscard]] inline StoneGrid flat_surface() {
    StoneGrid s;
    s.paint(0, 0, WORLD_W - 1, 9, Tile::Air).paint(0, 10, WORLD_W - 1, 10, Tile::Grass);
    return s;
}

}  // namespace zorvane::sim::testing
