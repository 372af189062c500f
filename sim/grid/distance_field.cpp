#include "sim/grid/distance_field.hpp"

#include "core/fatal.hpp"

#include <algorithm>

namespace zorvane::sim {

namespace {

// The search queue, reused by every rebuild on the thread. Each tile enters it
// at most once, so a grid-sized array never overflows and never reallocates.
std::vector<std::uint32_t>& search_queue() {
    thread_local std::vector<std::uint32_t> queue;
    if (queue.size() != kTileCount) queue.resize(kTileCount);
    return queue;
}

// A dug tile outside the range, below its mouth: the mouth, open to the air above, is crossed
// by anyone walking over the shaft, so it stays open ground, and the surface beyond it too.
bool barred_tile(const Tile* tiles, std::size_t i, std::size_t x, ColumnRange dug) {
    return (x < dug.west || x > dug.east) && is_tunnel_or_chamber(tiles[i]) && i >= WORLD_W &&
           tiles[i - WORLD_W] != Tile::Air;
}

class Search {
public:
    Search(DistField& field, const Grid& grid, ColumnRange dug = {})
        : grid_(grid), dist_(field.dist), queue_(search_queue()), dug_(dug) {
        if (grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
        dist_.assign(kTileCount, kUnreached);
    }

    // A source needs a foothold: clinging, or at least one valid move. Most
    // row sources are open sky, so the move test is cut short: a tile that
    // does not cling has no solid orthogonal neighbour, and those neighbours
    // are exactly the corner tiles of its diagonals, so no diagonal can be
    // valid; it has a move exactly when an orthogonal neighbour clings.
    void seed(std::uint64_t x, std::uint64_t y) {
        if (x >= WORLD_W || y >= WORLD_H) return;
        const std::size_t i = flat_index(x, y);
        if (!is_open(grid_.tiles[i])) return;
        if (!clinging(i, x, y) && !(y + 1 < WORLD_H && clinging(i + WORLD_W, x, y + 1)) &&
            !(y > 0 && clinging(i - WORLD_W, x, y - 1)) && !(x > 0 && clinging(i - 1, x - 1, y)) &&
            !(x + 1 < WORLD_W && clinging(i + 1, x + 1, y))) {
            return;
        }
        if (dist_[i] != kUnreached) return;
        dist_[i] = 0;
        queue_[tail_++] = static_cast<std::uint32_t>(i);
    }

    // The search walks moves backwards: a neighbour n of a queued tile t gets
    // t's distance + 1 when t is among n's valid moves. Instead of listing all
    // of n's moves, this checks the one move n -> t with the same rules:
    //  - t is inside the grid and open (every queued tile is);
    //  - t is clinging, which depends on t alone, so a queued tile without a
    //    foothold has no way in and is not expanded at all;
    //  - for a diagonal, the two corner tiles are (t.x, n.y) and (n.x, t.y),
    //    which are t's own orthogonal neighbours: both solid over open
    //    surface, at least one when t or n is a Tunnel or Chamber.
    void run() {
        // The whole width checks no column: the plain search keeps its inner loop.
        if (dug_ == ColumnRange{}) {
            run_bounded<false>();
        } else {
            run_bounded<true>();
        }
    }

private:
    template <bool kBounded>
    void run_bounded() {
        const Tile* tiles = grid_.tiles.data();
        std::uint16_t* dist = dist_.data();
        for (std::size_t head = 0; head < tail_; ++head) {
            const std::size_t i = queue_[head];
            const std::uint16_t d = dist[i];
            if (d >= kMaxDistance) continue;
            const std::size_t x = i % WORLD_W;
            const std::size_t y = i / WORLD_W;
            const bool has_up = y > 0;
            const bool has_down = y + 1 < WORLD_H;
            const bool has_left = x > 0;
            const bool has_right = x + 1 < WORLD_W;
            const bool solid_up = has_up && is_solid(tiles[i - WORLD_W]);
            const bool solid_down = has_down && is_solid(tiles[i + WORLD_W]);
            const bool solid_left = has_left && is_solid(tiles[i - 1]);
            const bool solid_right = has_right && is_solid(tiles[i + 1]);
            if (!(solid_down || solid_up || solid_left || solid_right)) continue;
            const auto next = static_cast<std::uint16_t>(d + 1);
            const bool t_dug = is_tunnel_or_chamber(tiles[i]);

            // A dug tile outside the range is walked only on the way out of that ground: a
            // path from a tile inside never passes one, a path from one leads out.
            const auto barred = [&](std::size_t n, std::size_t nx) {
                if constexpr (kBounded) {
                    return barred_tile(tiles, n, nx, dug_);
                } else {
                    (void)n;
                    (void)nx;
                    return false;
                }
            };
            const bool t_barred = barred(i, x);
            auto orthogonal = [&](std::size_t n, std::size_t nx) {
                if (dist[n] != kUnreached || !is_open(tiles[n]) || (t_barred && !barred(n, nx))) return;
                dist[n] = next;
                queue_[tail_++] = static_cast<std::uint32_t>(n);
            };
            auto diagonal = [&](std::size_t n, std::size_t nx, bool corner_v, bool corner_h) {
                if (dist[n] != kUnreached || !is_open(tiles[n]) || (t_barred && !barred(n, nx))) return;
                const bool both_surface = !t_dug && !is_tunnel_or_chamber(tiles[n]);
                if (both_surface ? !(corner_v && corner_h) : !(corner_v || corner_h)) return;
                dist[n] = next;
                queue_[tail_++] = static_cast<std::uint32_t>(n);
            };
            // Neighbour order: (0,-1), (1,0), (0,1), (-1,0), (1,-1), (1,1), (-1,1), (-1,-1).
            if (has_up) orthogonal(i - WORLD_W, x);
            if (has_right) orthogonal(i + 1, x + 1);
            if (has_down) orthogonal(i + WORLD_W, x);
            if (has_left) orthogonal(i - 1, x - 1);
            if (has_right && has_up) diagonal(i + 1 - WORLD_W, x + 1, solid_up, solid_right);
            if (has_right && has_down) diagonal(i + 1 + WORLD_W, x + 1, solid_down, solid_right);
            if (has_left && has_down) diagonal(i - 1 + WORLD_W, x - 1, solid_down, solid_left);
            if (has_left && has_up) diagonal(i - 1 - WORLD_W, x - 1, solid_up, solid_left);
        }
    }

    // Open with a solid tile directly below, above, left or right.
    [[nodiscard]] bool clinging(std::size_t i, std::uint64_t x, std::uint64_t y) const {
        const Tile* t = grid_.tiles.data();
        return is_open(t[i]) &&
               ((y + 1 < WORLD_H && is_solid(t[i + WORLD_W])) || (y > 0 && is_solid(t[i - WORLD_W])) ||
                   (x > 0 && is_solid(t[i - 1])) || (x + 1 < WORLD_W && is_solid(t[i + 1])));
    }

    const Grid& grid_;
    std::vector<std::uint16_t>& dist_;
    std::vector<std::uint32_t>& queue_;
    ColumnRange dug_;
    std::size_t tail_ = 0;
};

}  // namespace

void VisitStamps::begin() {
    if (stamp_.size() != kTileCount) stamp_.assign(kTileCount, 0);
    if (++generation_ == 0) {
        // After 2^32 searches an old mark would read as current: start over.
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        generation_ = 1;
    }
}

DistField::DistField() : dist(kTileCount, kUnreached) {}

void DistField::rebuild(const Grid& grid, std::span<const TileCoord> sources) {
    dug = ColumnRange{};
    Search search(*this, grid);
    for (const TileCoord& s : sources) search.seed(s.x, s.y);
    search.run();
}

void DistField::rebuild(const Grid& grid, std::span<const TileXY> sources) {
    rebuild(grid, sources, ColumnRange{});
}

void DistField::rebuild(const Grid& grid, std::span<const TileXY> sources, ColumnRange ground) {
    dug = ground;
    Search search(*this, grid, ground);
    for (const TileXY& s : sources) search.seed(s.x, s.y);
    search.run();
}

void DistField::rebuild_from_rows(const Grid& grid, std::uint32_t first_row, std::uint32_t end_row) {
    dug = ColumnRange{};
    Search search(*this, grid);
    const std::uint32_t end = std::min<std::uint32_t>(end_row, WORLD_H);
    for (std::uint32_t y = first_row; y < end; ++y) {
        for (std::uint32_t x = 0; x < WORLD_W; ++x) search.seed(x, y);
    }
    search.run();
}

std::optional<TileCoord> DistField::step_down(const Grid& grid, std::uint64_t x, std::uint64_t y) const {
    if (x >= WORLD_W || y >= WORLD_H) return std::nullopt;
    std::uint16_t best = at(x, y);
    if (best == kUnreached) return std::nullopt;
    const auto barred = [&](std::uint64_t mx, std::uint64_t my) {
        return barred_tile(grid.tiles.data(), flat_index(mx, my), mx, dug);
    };
    const bool kept = dug != ColumnRange{};
    if (kept && grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
    const bool bounded = kept && !barred(x, y);
    std::optional<TileCoord> answer;
    for (const TileCoord m : behavior::valid_surface_moves(grid, x, y)) {
        const std::uint16_t d = at(m.x, m.y);
        if (d < best && !(bounded && barred(m.x, m.y))) {
            best = d;
            answer = m;
        }
    }
    return answer;
}

std::uint16_t DistField::at(std::uint64_t x, std::uint64_t y) const {
    if (x >= WORLD_W || y >= WORLD_H || flat_index(x, y) >= dist.size())
        core::fatal("distance index outside the field");
    return dist[flat_index(x, y)];
}

}  // namespace zorvane::sim
