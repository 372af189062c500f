#pragma once
// The open regions of the grid (4-connected open tiles, the sky's among them), each with its
// size and bounds, kept up to date tile by tile, and how many of them are large enough to count.
//   OpenRegions r(9, 3);  r.rebuild(grid.tiles);  r.tile_changed(grid.tiles, flat);  r.counted();
// Every tile whose openness changed since the last rebuild must be passed to tile_changed (a tile
// passed in vain costs nothing); one left out leaves the regions wrong. A tile opened joins its
// neighbours' regions, the smaller relabelled into the larger; a tile closed splits its region
// only when its neighbours meet nowhere around it, and then the region is filled again.
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::sim {

class OpenRegions {
public:
    // A region counts when it holds at least `min_tiles` tiles and spans at least `min_span`
    // columns and `min_span` rows.
    OpenRegions(std::size_t min_tiles, std::uint32_t min_span) : min_tiles_(min_tiles), min_span_(min_span) {}

    // Labels every tile of `tiles` (kTileCount of them, else a fatal exit) from scratch.
    void rebuild(std::span<const Tile> tiles);
    // Follows tile `flat` of `tiles` to its openness now. Only after a rebuild.
    void tile_changed(std::span<const Tile> tiles, std::size_t flat);

    [[nodiscard]] bool built() const { return !label_.empty(); }
    // Regions that count.
    [[nodiscard]] std::uint64_t counted() const { return counted_; }
    // Open regions of any size.
    [[nodiscard]] std::size_t regions() const { return regions_.size() - 1 - free_.size(); }

private:
    struct Region {
        std::uint32_t size = 0;
        std::uint16_t x0 = 0;
        std::uint16_t y0 = 0;
        std::uint16_t x1 = 0;
        std::uint16_t y1 = 0;
    };

    [[nodiscard]] bool counts(const Region& r) const;
    [[nodiscard]] std::uint32_t new_region();
    void release(std::uint32_t id);
    // Gives every tile 4-connected to `start` whose label is `from` (and, for label 0, that is
    // open) the label `to`, and returns their region; `start` must qualify.
    Region fill(std::span<const Tile> tiles, std::size_t start, std::uint32_t from, std::uint32_t to);
    void open_tile(std::size_t flat);
    void close_tile(std::span<const Tile> tiles, std::size_t flat);
    // Whether the neighbours of `flat` labelled `id` all meet in the ring of eight tiles around it.
    [[nodiscard]] bool meet_around(std::size_t flat, std::uint32_t id) const;
    // Narrows region `id`'s bounds after its tile (x, y) left it, the region still in one piece.
    void narrow(std::uint32_t id, std::uint32_t x, std::uint32_t y);

    std::size_t min_tiles_;
    std::uint32_t min_span_;
    std::vector<std::uint32_t> label_;  // kTileCount entries once built; 0 for a tile not open
    std::vector<Region> regions_;       // by label; entry 0 unused
    std::vector<std::uint32_t> free_;   // labels of no region, reused first
    std::vector<std::uint32_t> stack_;  // the fill's work list
    std::uint64_t counted_ = 0;
};

}  // namespace zorvane::sim
