#pragma once
// What the tiles alone say of each wall a dig-site search looks at: whether it is a wall one may
// dig, whether its dig keeps every foothold, and its shape bias. Each is read from the tiles within
// two of the wall, so it is kept per tile until one of those changes; a search asks it of hundreds
// of walls an ant phase, of the same walls again and again in a lived-in nest.
//   if (ground.follow(grid)) { const WallGround::Facts f = ground.at(grid, x, y); ... }
// Derived from the tiles, never state: kept or worked out afresh, every answer is the same.
#include "sim/grid/tiles.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim::behavior {

class WallGround {
public:
    struct Facts {
        bool diggable = false;   // digging::is_diggable_wall
        bool footholds = false;  // digging::dig_keeps_footholds, for a diggable wall
        float bias = 0.0f;       // digging::dig_form_bias, for a diggable wall
    };

    // Takes the room the facts are kept in ahead of the first follow, which takes it otherwise.
    void make_room();
    // Catches up with the grid's tiles, forgetting what the tiles changed since may have
    // altered. False when the grid's move masks cannot name its tiles: then `at` may not be asked
    // until a follow returns true.
    [[nodiscard]] bool follow(const Grid& grid);
    // The facts of tile (x, y), inside the grid, after a follow that returned true.
    [[nodiscard]] Facts at(const Grid& grid, std::uint64_t x, std::uint64_t y);
    // Of the four tiles above, below, left and right of (x, y), in that order as bits 0-3, the
    // diggable walls, and as bits 4-7 those whose dig keeps every foothold: most tiles a search
    // examines have none, and one read says so. Asked like `at`.
    [[nodiscard]] std::uint8_t walls_beside(const Grid& grid, std::uint64_t x, std::uint64_t y) {
        const std::size_t i = x < WORLD_W && y < WORLD_H ? flat_index(x, y) : kTileCount;
        if (i < beside_.size() && beside_[i] != 0) return static_cast<std::uint8_t>(beside_[i] & 0xFF);
        return work_out_beside(grid, x, y);
    }

private:
    static constexpr std::uint16_t kBesideKnown = 0x100;

    std::uint8_t work_out_beside(const Grid& grid, std::uint64_t x, std::uint64_t y);
    void forget_all();
    void forget_near(std::size_t flat);

    // kTileCount entries once used: 0 unknown, else 1 + the facts' two bits.
    std::vector<std::uint8_t> known_;
    std::vector<float> bias_;  // beside each known entry
    // kTileCount entries once used: 0 unknown, else kBesideKnown | the bits of walls_beside.
    std::vector<std::uint16_t> beside_;
    std::optional<TileVersion> version_;
};

}  // namespace zorvane::sim::behavior
