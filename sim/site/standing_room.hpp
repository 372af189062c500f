#pragma once
// The tiles an ant may be moved onto when the end of a tick spreads a crowd, whatever the
// crowd: inside the playable area, a foothold, not flooded. Kept from one tick to the next,
// and brought up to date from the grid's tile version and change log.
//   site.caches->standing_room.refresh(site.grid, site.waterlogged, w.playable_width, w.playable_height);
//   if (site.caches->standing_room.standable(t)) ...
// A cache, not state: it notices another grid, other flooding or another area and judges
// afresh, so it answers as the rule itself would.
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

class StandingRoom {
public:
    // Up to date with the tiles of `grid`, the flooding (1 = waterlogged, a tile past its end
    // dry) and the playable area.
    void refresh(
        const Grid& grid, std::span<const std::uint8_t> flooded, std::uint16_t width, std::uint16_t height);
    [[nodiscard]] bool standable(TileXY t) const {
        return in_grid(t.x, t.y) && ok_[flat_index(t.x, t.y)] != 0;
    }
    // How many tiles are standable.
    [[nodiscard]] std::size_t tiles() const { return count_; }
    // Takes the room the first refresh takes otherwise: a site's first crowd can come at any
    // tick, and a tick after the first few should allocate nothing.
    void make_room();

private:
    void judge(const Grid& grid, std::span<const std::uint8_t> flooded, std::size_t x, std::size_t y);
    void rebuild(
        const Grid& grid, std::span<const std::uint8_t> flooded, std::uint16_t width, std::uint16_t height);

    std::vector<std::uint8_t> ok_;       // kTileCount entries once refreshed
    std::vector<std::uint8_t> flooded_;  // the flooding it was judged with
    std::optional<TileVersion> version_;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    std::size_t count_ = 0;
};

}  // namespace zorvane::sim
