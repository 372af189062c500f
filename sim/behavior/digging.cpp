#include "sim/behavior/digging.hpp"

#include "sim/grid/moves.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace zorvane::sim::digging {

namespace {

// Rows whose tiles the dig reachability test starts from.
constexpr std::uint32_t kSurfaceSourceRows = 8;
// Structural collapse: the rows it scans, the stress it needs, and where the
// refill material changes with depth.
constexpr std::uint32_t kCollapseFirstRow = 24;
constexpr float kCollapseStress = 0.65f;
constexpr std::uint32_t kClayFromRow = 120;
constexpr std::uint32_t kStoneFromRow = 234;

void require_grid(const Grid& grid) {
    if (grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
}

// Callers have checked that (x, y) is inside the grid.
Tile tile_in_grid(const Grid& grid, std::int64_t x, std::int64_t y) {
    return grid.tiles[static_cast<std::size_t>(y * WORLD_W + x)];
}

bool open_at(const Grid& grid, std::int64_t x, std::int64_t y) {
    return in_grid(x, y) && is_open(tile_in_grid(grid, x, y));
}

// The crowding rule reads an ant's tile as a signed value, so an ant a little
// left of or above the grid still crowds the walls at its edge.

struct Offset {
    std::int8_t dx;
    std::int8_t dy;
};
// Up, down, left, right: the order every orthogonal examination here uses.
constexpr std::array<Offset, 4> kOrthogonal{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};

// The open tiles among the four orthogonal neighbours inside the grid.
struct OpenNeighbours {
    std::uint32_t count = 0;
    std::int64_t first_x = 0;
    std::int64_t first_y = 0;
};

OpenNeighbours open_neighbours(const Grid& grid, std::int64_t x, std::int64_t y) {
    OpenNeighbours n;
    for (const Offset o : kOrthogonal) {
        const std::int64_t nx = x + o.dx;
        const std::int64_t ny = y + o.dy;
        if (!open_at(grid, nx, ny)) continue;
        if (n.count == 0) {
            n.first_x = nx;
            n.first_y = ny;
        }
        ++n.count;
    }
    return n;
}

std::uint32_t shape_hash(std::int64_t x, std::int64_t y) {
    std::uint32_t v =
        (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA77u);
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    return v;
}

// About one tunnel tile in seven lets a side pocket through unpenalised.
float shape_jitter(std::int64_t x, std::int64_t y) { return shape_hash(x, y) % 7 == 0 ? 0.0f : -0.3f; }

// The visited marks of the refuge searches, reused on the thread.
VisitStamps& search_stamps() {
    thread_local VisitStamps stamps;
    return stamps;
}

// Grid-sized work list of flat indices; each tile enters it at most once per call.
std::vector<std::uint32_t>& work_list() {
    thread_local std::vector<std::uint32_t> list;
    if (list.size() != kTileCount) list.resize(kTileCount);
    return list;
}

void require_positions(const Ants& ants) {
    if (ants.previous_position.size() != ants.position.size()) {
        core::fatal("ants table column length differs from the ant count");
    }
}

bool ant_on(const Ants& ants, std::size_t i, std::uint64_t x, std::uint64_t y) {
    const Vec2f p = ants.position[i];
    return position_to_tile(p.x) == x && position_to_tile(p.y) == y;
}

void place_ant(Ants& ants, std::size_t i, TileXY t) {
    const Vec2f centre{tile_centre(t.x), tile_centre(t.y)};
    ants.position[i] = centre;
    ants.previous_position[i] = centre;
}

TileXY tile_xy(std::size_t flat) {
    return {static_cast<std::uint16_t>(flat % WORLD_W), static_cast<std::uint16_t>(flat / WORLD_W)};
}

}  // namespace

std::optional<std::uint32_t> dig_ticks(Tile kind) {
    switch (kind) {
        case Tile::Grass:
            return 30;
        case Tile::Topsoil:
            return 30;
        case Tile::Subsoil:
            return 120;
        case Tile::Clay:
            return 90;
        case Tile::Sand:
            return 15;
        case Tile::Stone:
            return 180;
        default:
            return std::nullopt;
    }
}

bool is_diggable_wall(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H) return false;
    require_grid(grid);
    const auto ix = static_cast<std::int64_t>(x);
    const auto iy = static_cast<std::int64_t>(y);
    if (!sim::is_diggable_wall(tile_in_grid(grid, ix, iy))) return false;
    return (iy >= 1 && is_open(tile_in_grid(grid, ix, iy - 1))) ||
           (iy + 1 < WORLD_H && is_open(tile_in_grid(grid, ix, iy + 1))) ||
           (ix >= 1 && is_open(tile_in_grid(grid, ix - 1, iy))) ||
           (ix + 1 < WORLD_W && is_open(tile_in_grid(grid, ix + 1, iy)));
}

// ---------------------------------------------------------------------------
// Crowding

namespace {

// The in-grid tiles within the crowding radius of an ant's tile (rows y0..y1,
// columns x0..x1); empty when it lies wholly outside the grid.
struct CrowdedBox {
    std::int64_t x0;
    std::int64_t x1;
    std::int64_t y0;
    std::int64_t y1;

    [[nodiscard]] bool empty() const { return x1 < x0 || y1 < y0; }
    [[nodiscard]] bool has_row(std::int64_t y) const { return !empty() && y >= y0 && y <= y1; }
    friend bool operator==(const CrowdedBox&, const CrowdedBox&) = default;
};

CrowdedBox crowded_box(Vec2f position) {
    const std::int64_t tx = truncated_tile_i32(position.x);
    const std::int64_t ty = truncated_tile_i32(position.y);
    return {std::max<std::int64_t>(tx - kCrowdingRadius, 0),
        std::min<std::int64_t>(tx + kCrowdingRadius, WORLD_W - 1),
        std::max<std::int64_t>(ty - kCrowdingRadius, 0),
        std::min<std::int64_t>(ty + kCrowdingRadius, WORLD_H - 1)};
}

void raise_span(std::uint32_t* row, std::int64_t a, std::int64_t b) {
    for (std::int64_t x = a; x <= b; ++x) ++row[x];
}

// A count that would go below zero means the field lost step with the ants.
void lower_span(std::uint32_t* row, std::int64_t a, std::int64_t b) {
    bool lost_step = false;
    for (std::int64_t x = a; x <= b; ++x) {
        lost_step = lost_step || row[x] == 0;
        --row[x];
    }
    if (lost_step) core::fatal("crowding field out of step with the ants");
}

// Lowers the counts under `from` and raises those under `to`, touching only
// the tiles in one box and not the other: a one-tile step changes two strips
// of 13 instead of two boxes of 169.
void shift(std::vector<std::uint32_t>& counts, const CrowdedBox& from, const CrowdedBox& to) {
    if (from == to) return;
    if (from.empty() || to.empty()) {
        const bool raise = from.empty();
        const CrowdedBox& box = raise ? to : from;
        if (box.empty()) return;
        for (std::int64_t y = box.y0; y <= box.y1; ++y) {
            std::uint32_t* row = counts.data() + y * WORLD_W;
            if (raise) {
                raise_span(row, box.x0, box.x1);
            } else {
                lower_span(row, box.x0, box.x1);
            }
        }
        return;
    }
    const std::int64_t first = std::min(from.y0, to.y0);
    const std::int64_t last = std::max(from.y1, to.y1);
    for (std::int64_t y = first; y <= last; ++y) {
        std::uint32_t* row = counts.data() + y * WORLD_W;
        const bool in_from = from.has_row(y);
        const bool in_to = to.has_row(y);
        if (in_from && in_to) {
            lower_span(row, from.x0, std::min(from.x1, to.x0 - 1));
            lower_span(row, std::max(from.x0, to.x1 + 1), from.x1);
            raise_span(row, to.x0, std::min(to.x1, from.x0 - 1));
            raise_span(row, std::max(to.x0, from.x1 + 1), to.x1);
        } else if (in_from) {
            lower_span(row, from.x0, from.x1);
        } else if (in_to) {
            raise_span(row, to.x0, to.x1);
        }
    }
}

constexpr CrowdedBox kNoBox{0, -1, 0, -1};

void require_crowding(const CrowdingField& f) {
    if (f.counts.size() != kTileCount) core::fatal("crowding field is not the size of the world");
}

}  // namespace

CrowdingField CrowdingField::of(const Ants& ants) {
    CrowdingField f;
    f.rebuild(ants);
    return f;
}

void CrowdingField::rebuild(const Ants& ants) {
    counts.assign(kTileCount, 0);
    for (const Vec2f p : ants.position) shift(counts, kNoBox, crowded_box(p));
}

void CrowdingField::add(Vec2f position) {
    require_crowding(*this);
    shift(counts, kNoBox, crowded_box(position));
}

void CrowdingField::remove(Vec2f position) {
    require_crowding(*this);
    shift(counts, crowded_box(position), kNoBox);
}

void CrowdingField::move(Vec2f from, Vec2f to) {
    require_crowding(*this);
    shift(counts, crowded_box(from), crowded_box(to));
}

std::uint32_t CrowdingField::at(std::uint64_t x, std::uint64_t y) const {
    if (x >= WORLD_W || y >= WORLD_H || flat_index(x, y) >= counts.size()) {
        core::fatal("crowding index outside the field");
    }
    return counts[flat_index(x, y)];
}

// ---------------------------------------------------------------------------
// Stimulus and shape

float dig_stimulus(const Grid& grid, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    std::uint64_t x, std::uint64_t y, float dig_factor, std::span<const std::uint8_t> waterlogged,
    const CrowdingField* crowding) {
    if (!is_diggable_wall(grid, x, y)) return 0.0f;
    const std::size_t index = flat_index(x, y);

    // Past saturation more ants change nothing, so both forms stop counting there.
    std::uint32_t n = 0;
    if (crowding != nullptr) {
        n = std::min(crowding->at(x, y), kCrowdingSaturation);
    } else {
        const auto ix = static_cast<std::int64_t>(x);
        const auto iy = static_cast<std::int64_t>(y);
        for (const Vec2f p : ants.position) {
            if (std::abs(truncated_tile_i32(p.x) - ix) > kCrowdingRadius ||
                std::abs(truncated_tile_i32(p.y) - iy) > kCrowdingRadius) {
                continue;
            }
            if (++n == kCrowdingSaturation) break;
        }
    }
    const float d = std::min(static_cast<float>(n) / 10.0f, 1.0f);
    const float m = std::fmax(1.0f - std::fabs(grid.moisture_at(x, y) - 0.5f), 0.0f) * 0.5f;
    if (index >= dig_marks.size()) core::fatal("dig mark index outside the grid");
    const float k = dig_marks[index] != 0 ? 3.0f : 0.0f;
    const float w = index < waterlogged.size() && waterlogged[index] == 1 ? 1.0f : 0.0f;
    return (dig_factor * 0.7f + ((d + m) + k)) - w;
}

float dig_form_bias(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    require_grid(grid);
    // Anything beyond one tile past the grid has no neighbour inside it.
    if (x > WORLD_W || y > WORLD_H) return 0.0f;
    const auto wx = static_cast<std::int64_t>(x);
    const auto wy = static_cast<std::int64_t>(y);

    const OpenNeighbours around_wall = open_neighbours(grid, wx, wy);
    if (around_wall.count == 0) return 0.0f;
    if (around_wall.count >= 2) return -0.4f;  // the dig would join two openings

    const std::int64_t ox = around_wall.first_x;
    const std::int64_t oy = around_wall.first_y;
    const OpenNeighbours around_end = open_neighbours(grid, ox, oy);
    if (around_end.count >= 3) return 0.0f;  // the opening is a room or a junction
    if (around_end.count != 1) return shape_jitter(ox, oy);

    std::uint32_t open_nearby = 0;
    for (std::int64_t ny = wy - 2; ny <= wy + 2; ++ny) {
        for (std::int64_t nx = wx - 2; nx <= wx + 2; ++nx) {
            if (open_at(grid, nx, ny)) ++open_nearby;
        }
    }
    if (open_nearby > 3) return shape_jitter(ox, oy);  // next to a wider opening

    const std::int64_t px = around_end.first_x;
    const std::int64_t py = around_end.first_y;
    const std::int64_t dx = wx - ox;
    const std::int64_t dy = wy - oy;
    if (dy == -1) return 0.3f;                         // digging upward
    if (dx == ox - px && dy == oy - py) return 0.7f;   // straight on, sideways or down
    if (dy == 0) return 0.6f;                          // a side gallery off a shaft
    return shape_hash(ox, oy) % 7 == 0 ? 0.8f : 0.6f;  // down after a turn
}

bool dig_keeps_surface_reachability(Grid& grid, std::uint16_t x, std::uint16_t y) {
    thread_local DistField before;
    thread_local DistField after;
    const Tile kind = grid.tile(x, y);
    before.rebuild_from_rows(grid, 0, kSurfaceSourceRows);
    grid.set_tile(x, y, Tile::Tunnel);
    after.rebuild_from_rows(grid, 0, kSurfaceSourceRows);
    grid.set_tile(x, y, kind);
    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (before.dist[i] != kUnreached && after.dist[i] == kUnreached) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Chambers

std::vector<Chamber> classify_chambers(
    const Grid& grid, const Brood& brood, const Foods& foods, std::span<const TileXY> corpse_tiles) {
    require_grid(grid);
    // Region label per tile: 0 unvisited, r + 1 for region r. Tiles that are not
    // open are never labelled: marking them would only keep them off the stack,
    // where they end their path anyway, so the fill order is the same.
    thread_local std::vector<std::uint32_t> label;
    thread_local std::vector<std::uint32_t> stack;
    thread_local std::vector<TileXY> region;
    label.assign(kTileCount, 0);
    stack.clear();

    std::vector<Chamber> chambers;
    std::vector<std::int32_t> chamber_of_region;  // -1 for a region too small to count
    const Tile* tiles = grid.tiles.data();
    for (std::size_t start = 0; start < kTileCount; ++start) {
        if (label[start] != 0 || !is_open(tiles[start])) continue;
        const auto region_label = static_cast<std::uint32_t>(chamber_of_region.size() + 1);
        region.clear();
        std::uint16_t min_x = 0xFFFF;
        std::uint16_t min_y = 0xFFFF;
        std::uint16_t max_x = 0;
        std::uint16_t max_y = 0;
        stack.push_back(static_cast<std::uint32_t>(start));
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            if (label[i] != 0) continue;
            label[i] = region_label;
            const TileXY t = tile_xy(i);
            region.push_back(t);
            min_x = std::min(min_x, t.x);
            min_y = std::min(min_y, t.y);
            max_x = std::max(max_x, t.x);
            max_y = std::max(max_y, t.y);
            auto push = [&](std::size_t n) {
                if (label[n] == 0 && is_open(tiles[n])) stack.push_back(static_cast<std::uint32_t>(n));
            };
            if (t.y >= 1) push(i - WORLD_W);
            if (t.y + 1u < WORLD_H) push(i + WORLD_W);
            if (t.x >= 1) push(i - 1);
            if (t.x + 1u < WORLD_W) push(i + 1);
        }
        const auto width = static_cast<std::uint16_t>(max_x - min_x + 1);
        const auto height = static_cast<std::uint16_t>(max_y - min_y + 1);
        if (region.size() >= kChamberMinTiles && width >= kChamberMinSpan && height >= kChamberMinSpan) {
            chamber_of_region.push_back(static_cast<std::int32_t>(chambers.size()));
            chambers.push_back({region, ChamberKind::Empty});
        } else {
            chamber_of_region.push_back(-1);
        }
    }
    if (chambers.empty()) return chambers;

    // What lies in each chamber; the kind is the first of brood, food, corpse.
    constexpr std::uint8_t kHasBrood = 1;
    constexpr std::uint8_t kHasFood = 2;
    constexpr std::uint8_t kHasCorpse = 4;
    std::vector<std::uint8_t> holds(chambers.size(), 0);
    auto note = [&](std::span<const TileXY> items, std::uint8_t bit) {
        for (const TileXY t : items) {
            if (t.x >= WORLD_W || t.y >= WORLD_H) continue;
            const std::uint32_t l = label[flat_index(t.x, t.y)];
            if (l == 0) continue;
            const std::int32_t c = chamber_of_region[l - 1];
            if (c >= 0) holds[static_cast<std::size_t>(c)] |= bit;
        }
    };
    note(brood.tile, kHasBrood);
    note(foods.tile, kHasFood);
    note(corpse_tiles, kHasCorpse);
    for (std::size_t c = 0; c < chambers.size(); ++c) {
        if ((holds[c] & kHasBrood) != 0) {
            chambers[c].kind = ChamberKind::Brood;
        } else if ((holds[c] & kHasFood) != 0) {
            chambers[c].kind = ChamberKind::Food;
        } else if ((holds[c] & kHasCorpse) != 0) {
            chambers[c].kind = ChamberKind::Midden;
        }
    }
    return chambers;
}

// ---------------------------------------------------------------------------
// Sand refill

std::optional<TileXY> nearest_home_open_tile(
    const Grid& grid, const DistField& home, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H) return std::nullopt;
    require_grid(grid);
    if (home.dist.size() != kTileCount) core::fatal("distance index outside the field");
    VisitStamps& visited = search_stamps();
    visited.begin();
    std::vector<std::uint32_t>& queue = work_list();
    std::size_t head = 0;
    std::size_t tail = 0;
    const std::size_t start = flat_index(x, y);
    visited.mark(start);
    queue[tail++] = static_cast<std::uint32_t>(start);
    // Breadth-first order is the order tiles are reached, so the first tile
    // that qualifies when reached is also the first one taken off the queue.
    while (head < tail) {
        const std::size_t i = queue[head++];
        const auto tx = static_cast<std::int64_t>(i % WORLD_W);
        const auto ty = static_cast<std::int64_t>(i / WORLD_W);
        for (const Offset o : kOrthogonal) {
            const std::int64_t nx = tx + o.dx;
            const std::int64_t ny = ty + o.dy;
            if (!in_grid(nx, ny)) continue;
            const std::size_t n = flat_index(static_cast<std::size_t>(nx), static_cast<std::size_t>(ny));
            if (!visited.mark(n)) continue;
            if (home.dist[n] != kUnreached && is_open(grid.tiles[n]) &&
                behavior::is_ant_traversable(
                    grid, static_cast<std::uint64_t>(nx), static_cast<std::uint64_t>(ny))) {
                return tile_xy(n);
            }
            queue[tail++] = static_cast<std::uint32_t>(n);
        }
    }
    return std::nullopt;
}

void tick_sand_collapse(Grid& grid, Ants& ants, std::vector<SandCollapse>& sand_collapses, std::uint64_t now,
    std::span<const TileXY> home_sources) {
    require_grid(grid);
    require_positions(ants);
    // Kept from call to call like the fields below, so that a refill allocates nothing.
    thread_local std::vector<TileXY> due;
    due.clear();
    std::size_t kept = 0;
    for (const SandCollapse& entry : sand_collapses) {
        if (entry.due_unit <= now) {
            due.push_back(entry.tile);
        } else {
            sand_collapses[kept++] = entry;
        }
    }
    if (due.empty()) return;
    sand_collapses.resize(kept);
    const std::uint64_t retry_at = core::sat_add(now, kSandRefillUnits);

    thread_local DistField reached_before;
    thread_local DistField reached_after;
    for (const TileXY t : due) {
        if (t.x >= WORLD_W || t.y >= WORLD_H) continue;
        const Tile kind = grid.tile(t.x, t.y);
        if (!is_open(kind)) continue;  // filled some other way: forget it
        if (ants.size() == 0) {
            grid.set_tile(t.x, t.y, Tile::Sand);
            continue;
        }
        reached_before.rebuild(grid, home_sources);
        grid.set_tile(t.x, t.y, Tile::Sand);
        reached_after.rebuild(grid, home_sources);

        bool someone_on_tile = false;
        bool strands = false;
        for (std::size_t i = 0; i < ants.size(); ++i) {
            if (ant_on(ants, i, t.x, t.y)) {
                someone_on_tile = true;
                continue;
            }
            if (strands) continue;
            const Vec2f p = ants.position[i];
            const std::uint64_t ax = position_to_tile(p.x);
            const std::uint64_t ay = position_to_tile(p.y);
            if (ax >= WORLD_W || ay >= WORLD_H) continue;
            const std::size_t a = flat_index(ax, ay);
            strands = reached_before.dist[a] != kUnreached && reached_after.dist[a] == kUnreached;
        }

        bool refilled = !strands;
        if (refilled && someone_on_tile) {
            const std::optional<TileXY> refuge = nearest_home_open_tile(grid, reached_after, t.x, t.y);
            if (refuge) {
                for (std::size_t i = 0; i < ants.size(); ++i) {
                    if (ant_on(ants, i, t.x, t.y)) place_ant(ants, i, *refuge);
                }
            } else {
                refilled = false;
            }
        }
        if (!refilled) {
            grid.set_tile(t.x, t.y, kind);
            sand_collapses.push_back({t, retry_at});
        }
    }
}

// ---------------------------------------------------------------------------
// Structural collapse

Tile collapse_material(std::uint32_t row) {
    if (row >= kStoneFromRow) return Tile::Stone;
    if (row >= kClayFromRow) return Tile::Clay;
    return Tile::Subsoil;
}

namespace {

bool traversable_at(const Grid& grid, std::int64_t x, std::int64_t y) {
    return open_at(grid, x, y) &&
           behavior::is_ant_traversable(grid, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
}

// Where the occupants of a collapsed tile go: the first open, traversable
// orthogonal neighbour, else the first such tile a depth-first search through
// any tiles takes off its stack.
std::optional<TileXY> collapse_refuge(const Grid& grid, std::int64_t x, std::int64_t y) {
    for (const Offset o : kOrthogonal) {
        if (traversable_at(grid, x + o.dx, y + o.dy)) {
            return TileXY{static_cast<std::uint16_t>(x + o.dx), static_cast<std::uint16_t>(y + o.dy)};
        }
    }
    VisitStamps& visited = search_stamps();
    visited.begin();
    std::vector<std::uint32_t>& stack = work_list();
    std::size_t top = 0;
    auto push_neighbours = [&](std::int64_t tx, std::int64_t ty) {
        for (const Offset o : kOrthogonal) {
            const std::int64_t nx = tx + o.dx;
            const std::int64_t ny = ty + o.dy;
            if (!in_grid(nx, ny)) continue;
            const std::size_t n = flat_index(static_cast<std::size_t>(nx), static_cast<std::size_t>(ny));
            if (!visited.mark(n)) continue;
            stack[top++] = static_cast<std::uint32_t>(n);
        }
    };
    visited.mark(flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y)));
    push_neighbours(x, y);
    while (top > 0) {
        const std::size_t i = stack[--top];
        const auto tx = static_cast<std::int64_t>(i % WORLD_W);
        const auto ty = static_cast<std::int64_t>(i / WORLD_W);
        if (traversable_at(grid, tx, ty)) return tile_xy(i);
        push_neighbours(tx, ty);
    }
    return std::nullopt;
}

}  // namespace

std::vector<TileXY> tick_structural_collapse(
    Grid& grid, Ants& ants, Brood& brood, Foods& foods, std::span<const float> soil_stress) {
    std::vector<TileXY> collapsed;
    tick_structural_collapse(grid, ants, brood, foods, soil_stress, collapsed);
    return collapsed;
}

void tick_structural_collapse(Grid& grid, Ants& ants, Brood& brood, Foods& foods,
    std::span<const float> soil_stress, std::vector<TileXY>& collapsed) {
    require_grid(grid);
    require_positions(ants);
    collapsed.clear();
    for (std::uint32_t y = kCollapseFirstRow; y < WORLD_H; ++y) {
        for (std::uint32_t x = 0; x < WORLD_W; ++x) {
            const std::size_t i = flat_index(x, y);
            if (!is_open(grid.tiles[i]) || i >= soil_stress.size() || !(soil_stress[i] > kCollapseStress))
                continue;
            std::uint32_t solid = 0;
            for (const Offset o : kOrthogonal) {
                const std::int64_t nx = static_cast<std::int64_t>(x) + o.dx;
                const std::int64_t ny = static_cast<std::int64_t>(y) + o.dy;
                if (in_grid(nx, ny) && !is_open(tile_in_grid(grid, nx, ny))) ++solid;
            }
            if (solid >= 2) continue;

            grid.set_tile(x, y, collapse_material(y));
            const TileXY here{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
            if (const std::optional<TileXY> refuge = collapse_refuge(grid, x, y)) {
                for (std::size_t a = 0; a < ants.size(); ++a) {
                    if (ant_on(ants, a, x, y)) place_ant(ants, a, *refuge);
                }
                for (TileXY& t : brood.tile) {
                    if (t == here) t = *refuge;
                }
                for (TileXY& t : foods.tile) {
                    if (t == here) t = *refuge;
                }
            }
            collapsed.push_back(here);
        }
    }
}

}  // namespace zorvane::sim::digging
