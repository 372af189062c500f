#include "sim/grid/distance_field.hpp"

#include "sim/grid/move_rule.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <utility>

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

// The moves the search walks, asked one at a time: whether, at t, it enters its neighbour n,
// that is whether an ant may step from n onto t. The same rule as the search's loop, read from
// the grid's move masks while they are open.
class Steps {
public:
    Steps(const Grid& grid, ColumnRange dug)
        : tiles_(grid.tiles.data()),
          masks_(grid.move_masks.usable() ? &grid.move_masks : nullptr),
          dug_(dug),
          bounded_(dug != ColumnRange{}) {}

    [[nodiscard]] bool onto(move_rule::Place n, move_rule::Place t) const {
        if (!is_open(tiles_[n.i])) return false;
        const auto dx = static_cast<std::int64_t>(t.x) - static_cast<std::int64_t>(n.x);
        const auto dy = static_cast<std::int64_t>(t.y) - static_cast<std::int64_t>(n.y);
        if (masks_ != nullptr) {
            if ((masks_->at(n.i) & kMoveBit[static_cast<std::size_t>((dy + 1) * 3 + (dx + 1))]) == 0)
                return false;
        } else if (!move_rule::may_step(move_rule::Tiles{tiles_}, n, t)) {
            return false;
        }
        return !(barred(t) && !barred(n));
    }

private:
    // The bit of each step in a tile's move mask, by (dy + 1) * 3 + (dx + 1).
    static constexpr std::array<std::uint8_t, 9> kMoveBit = [] {
        std::array<std::uint8_t, 9> bits{};
        for (std::size_t k = 0; k < behavior::kSurfaceMoveOrder.size(); ++k) {
            const behavior::TileOffset o = behavior::kSurfaceMoveOrder[k];
            bits[static_cast<std::size_t>((o.dy + 1) * 3 + (o.dx + 1))] = static_cast<std::uint8_t>(1u << k);
        }
        return bits;
    }();

    [[nodiscard]] bool barred(move_rule::Place p) const {
        return bounded_ && barred_tile(tiles_, p.i, p.x, dug_);
    }

    const Tile* tiles_;
    const MoveMaskCache* masks_;
    ColumnRange dug_;
    bool bounded_;
};

// Calls f(neighbour) for each of the eight neighbours of p inside the grid.
template <class F>
[[gnu::always_inline]] inline void each_neighbour(move_rule::Place p, F&& f) {
    const bool up = p.y > 0;
    const bool down = p.y + 1 < WORLD_H;
    const bool left = p.x > 0;
    const bool right = p.x + 1 < WORLD_W;
    if (up) f(p.moved(0, -1));
    if (down) f(p.moved(0, 1));
    if (left) f(p.moved(-1, 0));
    if (right) f(p.moved(1, 0));
    if (up && left) f(p.moved(-1, -1));
    if (up && right) f(p.moved(1, -1));
    if (down && left) f(p.moved(-1, 1));
    if (down && right) f(p.moved(1, 1));
}

[[nodiscard]] move_rule::Place place_of(std::size_t i) { return {i, i % WORLD_W, i / WORLD_W}; }

// Marks of one follow, several to a tile, forgotten together as VisitStamps are.
class FollowMarks {
public:
    static constexpr std::uint8_t kNear = 1;     // within two of a changed tile
    static constexpr std::uint8_t kWeighed = 2;  // queued to have its way checked
    static constexpr std::uint8_t kLost = 4;     // its way went through a change
    static constexpr std::uint8_t kRelabelled = 8;
    static constexpr std::uint8_t kChanged = 16;  // its ground already marked near

    void begin() {
        if (stamp_.size() != kTileCount) {
            stamp_.assign(kTileCount, 0);
            marks_.assign(kTileCount, 0);
        }
        if (++generation_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0u);
            generation_ = 1;
        }
    }
    [[nodiscard]] bool has(std::size_t i, std::uint8_t mark) const {
        return stamp_[i] == generation_ && (marks_[i] & mark) != 0;
    }
    // False when the tile had the mark already.
    bool set(std::size_t i, std::uint8_t mark) {
        if (stamp_[i] != generation_) {
            stamp_[i] = generation_;
            marks_[i] = 0;
        }
        if ((marks_[i] & mark) != 0) return false;
        marks_[i] = static_cast<std::uint8_t>(marks_[i] | mark);
        return true;
    }

private:
    std::vector<std::uint32_t> stamp_;
    std::vector<std::uint8_t> marks_;
    std::uint32_t generation_ = 0;
};

using Labelled = std::pair<std::uint16_t, std::uint32_t>;  // distance, flat index

// Tiles nearest first, as a search spreads: some given at once in any order, then tiles one
// farther than the last taken, which never come nearer than any taken before them. The given ones
// are sorted once and the later ones queue behind each other, so no heap is needed.
class Spread {
public:
    void clear() {
        given_.clear();
        later_.clear();
        next_given_ = 0;
        next_later_ = 0;
    }
    void reserve(std::size_t n) {
        given_.reserve(n);
        later_.reserve(n);
    }
    void give(std::uint16_t d, std::size_t i) { given_.emplace_back(d, static_cast<std::uint32_t>(i)); }
    void start() { std::sort(given_.begin(), given_.end()); }
    void add(std::uint16_t d, std::size_t i) { later_.emplace_back(d, static_cast<std::uint32_t>(i)); }
    [[nodiscard]] bool empty() const { return next_given_ == given_.size() && next_later_ == later_.size(); }
    Labelled take() {
        const bool from_given = next_later_ == later_.size() ||
                                (next_given_ != given_.size() && given_[next_given_] < later_[next_later_]);
        return from_given ? given_[next_given_++] : later_[next_later_++];
    }

private:
    std::vector<Labelled> given_;
    std::vector<Labelled> later_;
    std::size_t next_given_ = 0;
    std::size_t next_later_ = 0;
};

struct FollowScratch {
    FollowMarks marks;
    std::vector<std::uint32_t> near;
    std::vector<std::uint32_t> lost;
    Spread spread;
    std::vector<std::uint32_t> incoming;
};

FollowScratch& follow_scratch() {
    // Room for the tiles round every change the log holds, taken at once: a follow after more
    // changes than any before it would otherwise grow the lists mid-tick.
    thread_local FollowScratch scratch = [] {
        constexpr std::size_t kNearRoom = MoveMaskCache::kChangeLog * 25;
        FollowScratch s;
        s.near.reserve(kNearRoom);
        s.lost.reserve(kNearRoom);
        s.spread.reserve(kNearRoom);
        return s;
    }();
    return scratch;
}

// The sources as a search seeds them: in-grid flat indices, ascending, once each.
void source_indices(std::span<const TileXY> sources, std::vector<std::uint32_t>& out) {
    out.clear();
    bool ascending = true;
    for (const TileXY s : sources) {
        if (s.x >= WORLD_W || s.y >= WORLD_H) continue;
        const auto i = static_cast<std::uint32_t>(flat_index(s.x, s.y));
        ascending = ascending && (out.empty() || out.back() < i);
        out.push_back(i);
    }
    // The colony's sources come row by row already; any other list is put in order.
    if (!ascending) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
}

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
    followed_.reset();
    dug = ColumnRange{};
    Search search(*this, grid);
    for (const TileCoord& s : sources) search.seed(s.x, s.y);
    search.run();
}

void DistField::rebuild(const Grid& grid, std::span<const TileXY> sources) {
    rebuild(grid, sources, ColumnRange{});
}

void DistField::rebuild(const Grid& grid, std::span<const TileXY> sources, ColumnRange ground) {
    followed_.reset();
    dug = ground;
    Search search(*this, grid, ground);
    for (const TileXY& s : sources) search.seed(s.x, s.y);
    search.run();
}

void DistField::rebuild_from_rows(const Grid& grid, std::uint32_t first_row, std::uint32_t end_row) {
    followed_.reset();
    dug = ColumnRange{};
    Search search(*this, grid);
    const std::uint32_t end = std::min<std::uint32_t>(end_row, WORLD_H);
    for (std::uint32_t y = first_row; y < end; ++y) {
        for (std::uint32_t x = 0; x < WORLD_W; ++x) search.seed(x, y);
    }
    search.run();
}

void DistField::follow(const Grid& grid, std::span<const TileXY> sources, ColumnRange ground) {
    FollowScratch& scratch = follow_scratch();
    source_indices(sources, scratch.incoming);
    const std::optional<TileVersion> now = grid.tile_version();
    const bool same = now && followed_ && followed_->build == now->build &&
                      now->changes >= followed_->changes && dug == ground && dist.size() == kTileCount &&
                      scratch.incoming == sources_;
    if (!same || !catch_up(grid, *now)) {
        rebuild(grid, sources, ground);
        sources_.assign(scratch.incoming.begin(), scratch.incoming.end());
    }
    followed_ = now;
}

bool DistField::catch_up(const Grid& grid, TileVersion now) {
    if (now.changes == followed_->changes) return true;
    if (now.changes - followed_->changes > MoveMaskCache::kChangeLog) return false;
    FollowScratch& s = follow_scratch();
    const Tile* tiles = grid.tiles.data();
    const Steps steps(grid, dug);
    std::uint16_t* d = dist.data();
    const auto source = [&](move_rule::Place p) {
        return std::binary_search(sources_.begin(), sources_.end(), static_cast<std::uint32_t>(p.i)) &&
               move_rule::foothold(move_rule::Tiles{tiles}, p);
    };
    s.marks.begin();
    s.near.clear();
    s.lost.clear();

    // A step reads its two tiles, the walls beside the one stepped onto and the tiles above both,
    // and a source's foothold the walls of its neighbours: every tile whose ways may have changed
    // lies within two of a changed one. A tile set and put back on paper changed nothing.
    for (std::uint64_t n = followed_->changes; n < now.changes; ++n) {
        const std::optional<std::size_t> changed = grid.move_masks.changed_tile(n);
        if (!changed) return false;
        if (grid.move_masks.changed_and_back(n) || !s.marks.set(*changed, FollowMarks::kChanged)) continue;
        const std::int64_t cx = static_cast<std::int64_t>(*changed % WORLD_W);
        const std::int64_t cy = static_cast<std::int64_t>(*changed / WORLD_W);
        for (std::int64_t y = cy - 2; y <= cy + 2; ++y) {
            for (std::int64_t x = cx - 2; x <= cx + 2; ++x) {
                if (!in_grid(x, y)) continue;
                const std::size_t i = flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
                if (s.marks.set(i, FollowMarks::kNear)) s.near.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    if (s.near.empty()) return true;

    // Which reached tiles lost their way: nearest first, a tile keeps its distance while a source
    // it stands on, or a step down to a tile one nearer that kept its own, still holds. A tile that
    // lost its way may have been the only way of the tiles one farther round it: they are weighed
    // in turn.
    s.spread.clear();
    for (const std::uint32_t i : s.near) {
        if (d[i] != kUnreached) {
            s.marks.set(i, FollowMarks::kWeighed);
            s.spread.give(d[i], i);
        }
    }
    s.spread.start();
    while (!s.spread.empty()) {
        const auto [di, i] = s.spread.take();
        const move_rule::Place v = place_of(i);
        bool held = false;
        if (di == 0) {
            held = source(v);
        } else {
            each_neighbour(v, [&](move_rule::Place u) {
                held =
                    held || (d[u.i] == di - 1 && !s.marks.has(u.i, FollowMarks::kLost) && steps.onto(v, u));
            });
        }
        if (held) continue;
        s.marks.set(i, FollowMarks::kLost);
        s.lost.push_back(i);
        each_neighbour(v, [&](move_rule::Place w) {
            if (d[w.i] == di + 1 && d[w.i] != kUnreached && s.marks.set(w.i, FollowMarks::kWeighed))
                s.spread.add(d[w.i], w.i);
        });
    }

    // Those tiles and the ones near a change take the best their neighbours offer now (every
    // other tile's distance is still walkable, if perhaps no longer the shortest), and what came
    // nearer spreads outward as the search spreads, nearest first.
    for (const std::uint32_t i : s.lost) d[i] = kUnreached;
    s.spread.clear();
    const auto relabel = [&](std::uint32_t i) {
        // A tile that is not open is reached by no step (one that lost its way is unreached now).
        if (!s.marks.set(i, FollowMarks::kRelabelled) || !is_open(tiles[i])) return;
        const move_rule::Place v = place_of(i);
        std::uint16_t best = source(v) ? 0 : kUnreached;
        each_neighbour(v, [&](move_rule::Place u) {
            if (d[u.i] < kMaxDistance && d[u.i] + 1 < best && steps.onto(v, u))
                best = static_cast<std::uint16_t>(d[u.i] + 1);
        });
        if (best < d[i]) {
            d[i] = best;
            s.spread.give(best, i);
        }
    };
    for (const std::uint32_t i : s.lost) relabel(i);
    for (const std::uint32_t i : s.near) relabel(i);
    s.spread.start();
    while (!s.spread.empty()) {
        const auto [dt, i] = s.spread.take();
        if (dt != d[i] || dt >= kMaxDistance) continue;
        const move_rule::Place t = place_of(i);
        const auto next = static_cast<std::uint16_t>(dt + 1);
        each_neighbour(t, [&](move_rule::Place n) {
            if (d[n.i] > next && steps.onto(n, t)) {
                d[n.i] = next;
                s.spread.add(next, n.i);
            }
        });
    }
    return true;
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
