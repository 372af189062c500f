#pragma once
// How many chambers a grid holds: open regions (4-connected, the sky's among them) of at least
// kChamberMinTiles tiles spanning kChamberMinSpan columns and kChamberMinSpan rows. The regions
// are kept labelled from call to call, so a count after a few dug tiles costs a few tiles.
//   const std::uint64_t chambers = site.caches->chambers.count(site.grid);
// A cache, not state: it answers for whatever grid it is given (a grid's tile version names its
// tiles, and no two grids share one), so it never changes a result, only the cost of one.
#include "sim/grid/open_regions.hpp"
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {

inline constexpr std::size_t kChamberMinTiles = 9;
inline constexpr std::uint16_t kChamberMinSpan = 3;

class ChamberCount {
public:
    // Where the grid's move masks name its tiles' version, only the tiles changed since the
    // last count are followed, from the masks' change log; else the tiles are compared with a
    // copy kept of them, and any difference labels them afresh. A grid not the size of the
    // habitat is fatal.
    [[nodiscard]] std::uint64_t count(const Grid& grid);

private:
    OpenRegions regions_{kChamberMinTiles, kChamberMinSpan};
    std::optional<TileVersion> counted_version_;              // the version the regions were labelled for
    std::vector<Tile> counted_tiles_;                         // the tiles, where no version named them
    OpenRegions recount_{kChamberMinTiles, kChamberMinSpan};  // checked builds: every followed count afresh
};

}  // namespace zorvane::sim
