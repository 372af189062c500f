#include "sim/behavior/digging.hpp"

#include "sim/grid/move_rule.hpp"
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

// The grid's tiles with the judged tile read as `as`: the ground before or after a dig, without
// writing the grid, as a tile reader of the move rule, for the footholds a dig keeps and the
// reachability check. Callers pass tiles inside the grid.
struct Ground {
    const Tile* tiles;
    std::size_t judged;
    Tile as;

    [[nodiscard]] Tile operator()(std::size_t i) const { return i == judged ? as : tiles[i]; }

    // Whether the search from the source rows starts at the tile.
    [[nodiscard, gnu::always_inline]] bool seed(move_rule::Place p) const {
        return p.y < kSurfaceSourceRows && move_rule::foothold(*this, p);
    }

    // The edge t => n: the search, having queued t, enters its neighbour n (n -> t is a move).
    [[nodiscard, gnu::always_inline]] bool enters(move_rule::Place t, move_rule::Place n) const {
        return is_open((*this)(n.i)) && move_rule::may_step(*this, n, t);
    }

    // The tiles m with an edge m => c into the open tile c, bit k for the neighbour by
    // kSurfaceMoveOrder[k]: c's moves, as the grid's move masks hold them.
    [[nodiscard]] std::uint8_t moves(move_rule::Place c) const { return move_rule::move_mask(*this, c); }

    // Whether the grid's own move masks hold c's moves on this ground: everywhere on the ground
    // before the dig, and after it farther than two tiles from the dug one (a mask reads the
    // tiles up to two away).
    [[nodiscard]] bool masks_hold(std::size_t cx, std::size_t cy) const {
        if (as == tiles[judged]) return true;
        const std::size_t jx = judged % WORLD_W;
        const std::size_t jy = judged / WORLD_W;
        return (cx > jx ? cx - jx : jx - cx) > 2 || (cy > jy ? cy - jy : jy - cy) > 2;
    }
};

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

bool dig_keeps_footholds(const Grid& grid, std::uint64_t x, std::uint64_t y) {
    if (x >= WORLD_W || y >= WORLD_H) return false;
    require_grid(grid);
    const move_rule::Place dug = move_rule::Place::at(x, y);
    const Ground after{grid.tiles.data(), dug.i, Tile::Tunnel};
    if (!move_rule::clinging(after, dug)) return false;
    for (const Offset o : kOrthogonal) {
        if (!in_grid(static_cast<std::int64_t>(x) + o.dx, static_cast<std::int64_t>(y) + o.dy)) continue;
        const move_rule::Place beside = dug.moved(o.dx, o.dy);
        if (is_open(after(beside.i)) && !move_rule::clinging(after, beside)) return false;
    }
    return true;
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
    return wall_dig_stimulus(grid, ants, dig_marks, x, y, dig_factor, waterlogged, crowding);
}

float wall_dig_stimulus(const Grid& grid, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    std::uint64_t x, std::uint64_t y, float dig_factor, std::span<const std::uint8_t> waterlogged,
    const CrowdingField* crowding) {
    if (x >= WORLD_W || y >= WORLD_H) return 0.0f;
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

// ---------------------------------------------------------------------------
// Reachability of a dig
//
// The check asks whether every tile that the search from the top rows reaches before the dig
// is still reached after it. That search follows a fixed relation over the tiles: from a
// queued tile t it enters each open neighbour n for which n -> t is a move (t open with a solid
// tile beside it; a diagonal's corners solid as the move rules say). Call that an edge t => n;
// the seeds are the open tiles of the source rows with a foothold of their own or beside them.
// A tile is reached exactly when a chain of edges leads to it from a seed, no longer than the
// field's cap (kMaxDistance).
//
// Turning a solid tile D into Tunnel changes only edges at D:
//  - D is open after and not before, so every edge into or out of D is new.
//  - A tile t beside D (above, below, left or right) loses D as a solid neighbour: it may stop
//    clinging (then every edge t => n goes), and a diagonal t => n with D as a corner (n is
//    then beside D too) may lose its corner.
//  - No other edge reads D: an edge t => n reads t, t's four neighbours, n, and for a diagonal
//    the two corners, which are t's neighbours as well.
// So every lost edge starts beside D, nothing but lost edges ever removes a way, and the seeds
// stay as they are when D lies below the source rows by more than two (a seed reads tiles two
// rows down, through the foothold of the tile below it).
//
// Every tile reached before is reached after exactly when, for each lost edge t => n with t
// reached before, n is reached after. One way is plain: such an n is reached before. For the
// other, take a tile w reached before along a chain; if the chain uses no lost edge it stands
// after the dig; otherwise cut it at its last lost edge t => n: t is reached before (the chain
// up to it), so n is reached after, and the rest of the chain, on to w, stands after the dig.
//
// That is about chains of any length. With no lost edge no shortest chain grows, so the cap
// cannot take a tile away. With lost edges the cap is out of play while the grid holds at most
// kMaxDistance open tiles once dug: a shortest chain passes distinct open tiles, so none is
// long enough for the field to stop at. Beyond that, and near the source rows or for a tile
// that is not solid, the check is run in full, as two whole fields.
//
// Whether a tile is reached is decided by walking from it along moves: the tiles a walk may
// step into are the edges read backwards. A walk takes the highest tile first, so in a nest it
// climbs the way it stands in, and it stops at a seed or at a tile an earlier walk of the same
// check proved reached. A walk that runs out of tiles proves every tile it took unreached (all
// their moves lead among those tiles or to tiles an earlier walk proved unreached), and later
// walks skip them.
// The moves of an open tile c are exactly the edges m => c, as the grid's move masks hold them
// while they follow its tiles: a walk reads them there, except on the ground after the dig
// within two tiles of the dug one, whose masks read it, where it judges them itself.

namespace {

constexpr std::uint32_t kNoTile = 0xFFFF'FFFFu;

// The walks of one check and what they proved, reused on the thread: grid-sized marks, taken
// once, so a check allocates nothing after the first that walks.
class ReachWalks {
public:
    // A check walks at most twice from each lost edge: 4 tiles beside the dug one, 8 edges each.
    static constexpr std::uint32_t kMostWalks = 64;

    // Starts a check in which no tile is proved either way.
    void begin() {
        if (mark_.size() != kTileCount) {
            mark_.assign(kTileCount, 0);
            next_.assign(kTileCount, kNoTile);
            back_.assign(kTileCount, 0);
            base_ = 0;
        }
        if (base_ > UINT32_MAX - 2 * kCodes) {
            std::fill(mark_.begin(), mark_.end(), 0u);
            base_ = 0;
        }
        base_ += kCodes;
        walks_ = 0;
        failed_.fill(false);
    }

    // Whether the search from the source rows reaches `start` on `ground`. With `keep`, the
    // walk reads and leaves what walks on the same ground proved before it in this check.
    // `masks`, when given, follow the grid's tiles as they stand.
    [[nodiscard]] bool reached(
        const Ground& ground, const MoveMaskCache* masks, std::size_t start, bool keep) {
        if (walks_ == kMostWalks) core::fatal("dig reachability walked more often than it has lost edges");
        const std::uint32_t walk = walks_++;
        const std::uint32_t code = base_ + 1 + walk;
        const auto proved = [&](std::size_t i) { return keep && mark_[i] == base_; };
        const auto stranded = [&](std::size_t i) {
            const std::uint32_t m = mark_[i];
            return keep && m > base_ && m - base_ - 1 < walk && failed_[m - base_ - 1];
        };
        const move_rule::Place first{start, start % WORLD_W, start / WORLD_W};
        if (proved(start) || ground.seed(first)) return true;
        if (stranded(start)) return false;

        row_head_.fill(kNoTile);
        std::size_t low = first.y;
        mark_[start] = code;
        row_head_[first.y] = static_cast<std::uint32_t>(start);
        next_[start] = kNoTile;
        while (true) {
            while (low < WORLD_H && row_head_[low] == kNoTile) ++low;
            if (low == WORLD_H) break;
            const std::size_t c = row_head_[low];
            row_head_[low] = next_[c];
            const move_rule::Place here{c, c % WORLD_W, c / WORLD_W};
            const std::uint8_t moves =
                masks != nullptr && ground.masks_hold(here.x, here.y) ? masks->at(c) : ground.moves(here);
            for (std::size_t k = 0; k < behavior::kSurfaceMoveOrder.size(); ++k) {
                if ((moves >> k & 1u) == 0) continue;
                const move_rule::Place m =
                    here.moved(behavior::kSurfaceMoveOrder[k].dx, behavior::kSurfaceMoveOrder[k].dy);
                if (mark_[m.i] == code || stranded(m.i)) continue;
                if (proved(m.i) || ground.seed(m)) {
                    if (keep) prove_way(c, start);
                    return true;
                }
                mark_[m.i] = code;
                back_[m.i] = static_cast<std::uint8_t>(k);
                next_[m.i] = row_head_[m.y];
                row_head_[m.y] = static_cast<std::uint32_t>(m.i);
                low = std::min(low, m.y);
            }
        }
        if (keep) failed_[walk] = true;
        return false;
    }

private:
    // Codes of one check: base_ marks a tile proved reached, base_ + 1 + w a tile walk w took.
    static constexpr std::uint32_t kCodes = kMostWalks + 1;

    // Every tile of the walk's way from `start` to `from` is reached too.
    void prove_way(std::size_t from, std::size_t start) {
        std::size_t v = from;
        while (v != start) {
            mark_[v] = base_;
            const behavior::TileOffset o = behavior::kSurfaceMoveOrder[back_[v]];
            v = flat_index(static_cast<std::size_t>(static_cast<std::int64_t>(v % WORLD_W) - o.dx),
                static_cast<std::size_t>(static_cast<std::int64_t>(v / WORLD_W) - o.dy));
        }
        mark_[start] = base_;
    }

    std::vector<std::uint32_t> mark_;  // kTileCount entries once begun
    std::vector<std::uint32_t> next_;  // the tile after each in its row's list of tiles to take
    std::vector<std::uint8_t> back_;   // the move (into kSurfaceMoveOrder) each taken tile was stepped to by
    std::array<std::uint32_t, WORLD_H> row_head_{};
    std::uint32_t base_ = 0;
    std::uint32_t walks_ = 0;
    std::array<bool, kMostWalks> failed_{};
};

ReachWalks& reach_walks() {
    thread_local ReachWalks walks;
    walks.begin();
    return walks;
}

// The grid's open tiles where its move masks do not keep the count (closed, or written past
// them): counted in byte-wide lanes, 255 tiles a lane at most between sums, which the compiler
// keeps in vector registers, a tenth of the time of a plain count.
std::size_t open_tile_count(const Tile* tiles) {
    static_assert(is_open(Tile::Air) && is_open(Tile::Tunnel) && is_open(Tile::Chamber));
    constexpr std::size_t kLanes = 16;
    constexpr std::size_t kBlock = kLanes * 255;
    const auto open = [](Tile t) {
        const auto k = static_cast<std::uint8_t>(t);
        return static_cast<std::uint8_t>((k == static_cast<std::uint8_t>(Tile::Air)) |
                                         (k == static_cast<std::uint8_t>(Tile::Tunnel)) |
                                         (k == static_cast<std::uint8_t>(Tile::Chamber)));
    };
    std::size_t n = 0;
    std::size_t at = 0;
    for (; at + kBlock <= kTileCount; at += kBlock) {
        std::array<std::uint8_t, kLanes> lanes{};
        for (std::size_t i = at; i < at + kBlock; i += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j)
                lanes[j] = static_cast<std::uint8_t>(lanes[j] + open(tiles[i + j]));
        }
        for (const std::uint8_t c : lanes) n += c;
    }
    for (; at < kTileCount; ++at) n += open(tiles[at]);
    return n;
}

// The check as the reasoning above settles it, without writing the grid; none where it does
// not hold and the check must run in full.
std::optional<ReachJudgement> judged_locally(const Grid& grid, std::uint16_t x, std::uint16_t y, Tile kind) {
    if (grid.tiles.size() != kTileCount || !is_solid(kind) || y < kSurfaceSourceRows + 2) return std::nullopt;
    const std::size_t dug = flat_index(x, y);
    const Ground before{grid.tiles.data(), dug, kind};
    const Ground after{grid.tiles.data(), dug, Tile::Tunnel};

    struct Edge {
        std::uint32_t from;
        std::uint32_t to;
    };
    std::array<Edge, 32> lost{};
    std::size_t lost_count = 0;
    const move_rule::Place dug_place = move_rule::Place::at(x, y);
    for (const Offset o : kOrthogonal) {
        if (!in_grid(std::int64_t{x} + o.dx, std::int64_t{y} + o.dy)) continue;
        const move_rule::Place t = dug_place.moved(o.dx, o.dy);
        for (const behavior::TileOffset e : behavior::kSurfaceMoveOrder) {
            if (!in_grid(static_cast<std::int64_t>(t.x) + e.dx, static_cast<std::int64_t>(t.y) + e.dy))
                continue;
            const move_rule::Place n = t.moved(e.dx, e.dy);
            if (before.enters(t, n) && !after.enters(t, n)) {
                lost[lost_count++] = {static_cast<std::uint32_t>(t.i), static_cast<std::uint32_t>(n.i)};
            }
        }
    }
    if (lost_count == 0) return ReachJudgement{true, true};
    const std::optional<std::size_t> kept_count = grid.move_masks.open_tiles();
    const std::size_t open = kept_count ? *kept_count : open_tile_count(grid.tiles.data());
    if (open + 1 > kMaxDistance) return std::nullopt;

    // The masks hold the moves as the tiles stand only while they follow every change.
    const MoveMaskCache* masks = grid.move_masks.usable() && grid.tile_version() ? &grid.move_masks : nullptr;
    ReachWalks& walks = reach_walks();
    for (std::size_t k = 0; k < lost_count; ++k) {
        if (walks.reached(after, masks, lost[k].to, true)) continue;
        if (walks.reached(before, masks, lost[k].from, false)) return ReachJudgement{false, false};
    }
    return ReachJudgement{true, false};
}

// The check in full: the fields before and after, compared tile by tile.
bool keeps_reachability_in_full(Grid& grid, std::uint16_t x, std::uint16_t y, Tile kind) {
    thread_local DistField before;
    thread_local DistField after;
    before.rebuild_from_rows(grid, 0, kSurfaceSourceRows);
    grid.set_tile(x, y, Tile::Tunnel);
    after.rebuild_from_rows(grid, 0, kSurfaceSourceRows);
    grid.set_tile(x, y, kind);
    for (std::size_t i = 0; i < kTileCount; ++i) {
        if (before.dist[i] != kUnreached && after.dist[i] == kUnreached) return false;
    }
    return true;
}

}  // namespace

std::optional<ReachJudgement> judge_dig_reachability(const Grid& grid, std::uint16_t x, std::uint16_t y) {
    return judged_locally(grid, x, y, grid.tile(x, y));
}

bool dig_keeps_surface_reachability(Grid& grid, std::uint16_t x, std::uint16_t y) {
    const Tile kind = grid.tile(x, y);
    const std::optional<ReachJudgement> judged = judged_locally(grid, x, y, kind);
    if (!judged) return keeps_reachability_in_full(grid, x, y, kind);
    // Set and restored, on paper, as the full check does: open move masks log the same two changes.
    grid.note_tile_set_and_restored(x, y);
    return judged->keeps;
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
    std::span<const TileXY> home_sources, RefillFields* fields) {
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
        if (fields != nullptr) {
            fields->before.follow(grid, home_sources, ColumnRange{});
        } else {
            reached_before.rebuild(grid, home_sources);
        }
        grid.set_tile(t.x, t.y, Tile::Sand);
        if (fields != nullptr) {
            fields->after.follow(grid, home_sources, ColumnRange{});
        } else {
            reached_after.rebuild(grid, home_sources);
        }
        const DistField& before = fields != nullptr ? fields->before : reached_before;
        const DistField& after = fields != nullptr ? fields->after : reached_after;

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
            strands = before.dist[a] != kUnreached && after.dist[a] == kUnreached;
        }

        bool refilled = !strands;
        if (refilled && someone_on_tile) {
            const std::optional<TileXY> refuge = nearest_home_open_tile(grid, after, t.x, t.y);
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
