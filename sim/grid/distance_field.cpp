#include "sim/grid/distance_field.hpp"

#include "sim/grid/move_rule.hpp"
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

    // A source needs a foothold, somewhere to stand or to step from. Inlined into the loop over
    // a band of rows, which seeds thousands of tiles.
    [[gnu::always_inline]] void seed(std::uint64_t x, std::uint64_t y) {
        if (x >= WORLD_W || y >= WORLD_H) return;
        const move_rule::Place source = move_rule::Place::at(x, y);
        if (!move_rule::foothold(move_rule::Tiles{grid_.tiles.data()}, source)) return;
        if (dist_[source.i] != kUnreached) return;
        dist_[source.i] = 0;
        queue_[tail_++] = static_cast<std::uint32_t>(source.i);
    }

    // The search walks moves backwards: a neighbour n of a queued tile t gets t's distance + 1
    // when n -> t is a move. Every move onto t needs t to cling, which depends on t alone, so a
    // queued tile without a wall beside it has no way in and is not expanded at all.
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
        const move_rule::Tiles read{tiles};
        std::uint16_t* dist = dist_.data();
        for (std::size_t head = 0; head < tail_; ++head) {
            const std::size_t i = queue_[head];
            const std::uint16_t d = dist[i];
            if (d >= kMaxDistance) continue;
            const move_rule::Place t{i, i % WORLD_W, i / WORLD_W};
            // Read once for every step onto t: it clings (being open, as every queued tile is)
            // when it has a wall, and its walls are the corners of the diagonal steps.
            const move_rule::Walls walls = move_rule::walls(read, t);
            if (!walls.any()) continue;
            const bool t_dug = is_tunnel_or_chamber(tiles[i]);
            const auto next = static_cast<std::uint16_t>(d + 1);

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
            const bool t_barred = barred(i, t.x);
            const auto enter = [&] [[gnu::always_inline]] (std::int64_t dx, std::int64_t dy) {
                const move_rule::Place n = t.moved(dx, dy);
                if (dist[n.i] != kUnreached || !is_open(tiles[n.i]) || (t_barred && !barred(n.i, n.x)))
                    return;
                if (!move_rule::step_holds(walls, dx, dy, t_dug || is_tunnel_or_chamber(tiles[n.i]))) return;
                dist[n.i] = next;
                queue_[tail_++] = static_cast<std::uint32_t>(n.i);
            };
            const bool has_up = t.y > 0;
            const bool has_down = t.y + 1 < WORLD_H;
            const bool has_left = t.x > 0;
            const bool has_right = t.x + 1 < WORLD_W;
            // Neighbour order: (0,-1), (1,0), (0,1), (-1,0), (1,-1), (1,1), (-1,1), (-1,-1).
            if (has_up) enter(0, -1);
            if (has_right) enter(1, 0);
            if (has_down) enter(0, 1);
            if (has_left) enter(-1, 0);
            if (has_right && has_up) enter(1, -1);
            if (has_right && has_down) enter(1, 1);
            if (has_left && has_down) enter(-1, 1);
            if (has_left && has_up) enter(-1, -1);
        }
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
