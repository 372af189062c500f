#pragma once
// Digging and how the ground answers it: which walls are worth digging and how
// well each would shape a tunnel, whether a dig strands a walkway, the chambers
// of the dug space, and the refill of dug sand and the collapse of stressed soil.
//   float s = digging::dig_stimulus(grid, ants, dig_marks, x, y, dig_factor, waterlogged, &crowding);
// Free functions over the tables they are given. The dig marks and the moisture
// layer must cover the whole grid (a short one is fatal); a CrowdingField, when
// passed, must have been kept in step with every ant move since it was built.
#include "sim/grid/chamber_count.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/food.hpp"
#include "core/encoding.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim {

// A dug sand tile and the clock unit at which it falls back in.
struct SandCollapse {
    TileXY tile{};
    std::uint64_t due_unit = 0;
    friend constexpr bool operator==(const SandCollapse&, const SandCollapse&) = default;
};

// Compact encoding: tile x, tile y, due unit.
template <core::RecordOf<SandCollapse> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [tile, due_unit] = r;
    v(tile.x);
    v(tile.y);
    v(due_unit);
}

}  // namespace zorvane::sim

namespace zorvane::sim::digging {

// Dig candidates lie in row 24 or deeper.
inline constexpr std::uint32_t kDeepestSurfaceRow = 23;
// Ants within this many tiles (Chebyshev) crowd a wall; ten of them saturate it.
inline constexpr std::int64_t kCrowdingRadius = 6;
inline constexpr std::uint32_t kCrowdingSaturation = 10;
// Clock units between a sand dig and its refill, and between refill attempts.
inline constexpr std::uint64_t kSandRefillUnits = 14'400;

// Ticks a dig of the wall kind takes: 30, 30, 120, 90, 15, 180 for Grass,
// Topsoil, Subsoil, Clay, Sand and Stone; none for any other kind.
[[nodiscard]] std::optional<std::uint32_t> dig_ticks(Tile kind);

// A Grass, Topsoil, Subsoil, Clay, Sand or Stone tile with an open tile above,
// below, left or right of it. False outside the grid.
[[nodiscard]] bool is_diggable_wall(const Grid& grid, std::uint64_t x, std::uint64_t y);

// How many of a colony's ants stand within kCrowdingRadius of each tile, so a
// dig-site search reads a wall's crowding in one lookup instead of scanning
// every ant. Ants see the moves of the ants before them in the same tick, so
// whoever passes a field reports every position change with `move` before the
// next search that reads it: e.g. build it with `of` before the ant loop and,
// around each dig search, move the current ant from where it was last counted.
// A field kept so gives exactly the choices of the plain scan.
struct CrowdingField {
    std::vector<std::uint32_t> counts;  // kTileCount entries, flat index y * WORLD_W + x

    [[nodiscard]] static CrowdingField of(const Ants& ants);
    void rebuild(const Ants& ants);
    void add(Vec2f position);
    // An ant that was never added is a broken invariant (fatal).
    void remove(Vec2f position);
    // Nothing to do while the ant stays on its tile.
    void move(Vec2f from, Vec2f to);

    // Checked read of one entry.
    [[nodiscard]] std::uint32_t at(std::uint64_t x, std::uint64_t y) const;

    friend bool operator==(const CrowdingField&, const CrowdingField&) = default;
};

// How attractive a diggable wall is: crowding nearby, moisture near 0.5, a
// player's mark and the digging drive raise it, waterlogging lowers it; 0.0 for
// a tile that is not a diggable wall. Without a crowding field every ant is
// scanned. `waterlogged` may be shorter than the grid (missing flags are dry).
[[nodiscard]] float dig_stimulus(const Grid& grid, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    std::uint64_t x, std::uint64_t y, float dig_factor, std::span<const std::uint8_t> waterlogged,
    const CrowdingField* crowding = nullptr);
// The same for a tile the caller has just found to be a diggable wall: the dig-site search
// asks that of every wall it passes, and asking it twice cost a crowded tick dearly.
[[nodiscard]] float wall_dig_stimulus(const Grid& grid, const Ants& ants,
    std::span<const std::uint8_t> dig_marks, std::uint64_t x, std::uint64_t y, float dig_factor,
    std::span<const std::uint8_t> waterlogged, const CrowdingField* crowding = nullptr);

// Tunnel-shape score of digging the wall at (x, y): extending a tunnel straight
// or downward scores high, digging upward or beside a wide opening low, joining
// two openings -0.4; a small hashed jitter breaks up side pockets.
[[nodiscard]] float dig_form_bias(const Grid& grid, std::uint64_t x, std::uint64_t y);

// Whether turning the tile into Tunnel leaves it a foothold of its own and takes from no open tile
// beside it its last one (a solid tile above, below, left or right): a dig never hollows out
// ground where an ant could no longer stand, so a dug nest is tunnels and rooms along walls,
// never a cavern whose floating middle nurses and brood cannot reach, nor a shaft whose foot
// hangs in the air. False outside the grid.
[[nodiscard]] bool dig_keeps_footholds(const Grid& grid, std::uint64_t x, std::uint64_t y);

// Whether turning the tile into Tunnel leaves every tile that the top eight
// rows reach still reached. The tile is set and restored; the grid is unchanged
// on return. For a solid tile from row 10 down it looks only around the tile
// and walks up from the tiles whose moves the dig would take away (allocating
// nothing once a thread has walked); otherwise, or in a grid of more open tiles
// than a distance field counts to, it builds the two whole fields.
[[nodiscard]] bool dig_keeps_surface_reachability(Grid& grid, std::uint16_t x, std::uint16_t y);

// The same check made without writing the grid, as it stands for a solid tile from row 10 down
// in a grid of no more open tiles than a distance field counts to: whether the dig keeps
// every tile reached, and whether telling so read only the tiles within two of it (no move
// among them is lost). None where only the two whole fields can tell.
struct ReachJudgement {
    bool keeps = true;
    bool local = true;
    friend constexpr bool operator==(const ReachJudgement&, const ReachJudgement&) = default;
};
[[nodiscard]] std::optional<ReachJudgement> judge_dig_reachability(
    const Grid& grid, std::uint16_t x, std::uint16_t y);

// A chamber has at least kChamberMinTiles tiles and a bounding box at least kChamberMinSpan
// wide and high, as the site's chamber count reads them.
using sim::kChamberMinSpan;
using sim::kChamberMinTiles;

enum class ChamberKind : std::uint8_t { Brood = 0, Food = 1, Midden = 2, Empty = 3 };

struct Chamber {
    std::vector<TileXY> tiles;  // in fill order
    ChamberKind kind = ChamberKind::Empty;
    friend bool operator==(const Chamber&, const Chamber&) = default;
};

// The connected open regions (the sky included) large enough to be chambers,
// in the scan order of their first tile, each labelled by what lies in it
// (brood before food before corpses).
[[nodiscard]] std::vector<Chamber> classify_chambers(
    const Grid& grid, const Brood& brood, const Foods& foods, std::span<const TileXY> corpse_tiles);

// The two fields a refill is judged by, kept by their owner so that each follows the ground from
// one refill to the next instead of being rebuilt whole for every refill.
struct RefillFields {
    DistField before;
    DistField after;
};

// Refills the dug sand that is due at `now`, unless that would cut an ant off
// from home; ants on a refilled tile move to the nearest tile still connected
// home. A refill that cannot happen is retried kSandRefillUnits later. The fields
// are rebuilt for each refill unless kept `fields` are given.
void tick_sand_collapse(Grid& grid, Ants& ants, std::vector<SandCollapse>& sand_collapses, std::uint64_t now,
    std::span<const TileXY> home_sources, RefillFields* fields = nullptr);

// Breadth-first from (x, y) through any tiles: the first open, traversable tile
// that `home` reaches; none when there is none.
[[nodiscard]] std::optional<TileXY> nearest_home_open_tile(
    const Grid& grid, const DistField& home, std::uint64_t x, std::uint64_t y);

// Refill material of a collapsed tile by row: Subsoil, then Clay from row 120,
// Stone from row 234.
[[nodiscard]] Tile collapse_material(std::uint32_t row);

// Fills in the unsupported open underground tiles under high soil stress, in
// scan order, moving the ants, brood and food on each to a nearby traversable
// tile (corpses stay). Returns the collapsed tiles in that order.
[[nodiscard]] std::vector<TileXY> tick_structural_collapse(
    Grid& grid, Ants& ants, Brood& brood, Foods& foods, std::span<const float> soil_stress);
// The same, the collapsed tiles into `collapsed` (emptied first), whose room the tick reuses.
void tick_structural_collapse(Grid& grid, Ants& ants, Brood& brood, Foods& foods,
    std::span<const float> soil_stress, std::vector<TileXY>& collapsed);

}  // namespace zorvane::sim::digging
