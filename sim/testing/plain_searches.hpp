#pragma once
// The bounded searches of digging and walking run plainly, walking the ground afresh on every
// call with a queue of their own: the references that the searches the behaviour runs (off the
// shared search order and a cache of dig sites) are held to.
//   EXPECT_EQ(behavior::bfs_step_toward(g, 10, 40, 30, 40), testing::bfs_step_toward_plain(g, 10, 40, 30,
//   40));
// Only for tests and benchmarks. The dig search scores walls with the behaviour's own wall
// judge, so the two can differ only in the tiles they examine and the order they take them in.
#include "sim/behavior/dig.hpp"
#include "sim/behavior/digging.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/behavior/wall_judge.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::testing {

namespace plain_search_detail {

// A tile waiting in a plain search, with the first step of the way it was reached by.
struct Entry {
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t first_x;
    std::uint16_t first_y;
    std::uint32_t depth;
};

// The queue and the visited marks of one breadth-first walk over ant moves.
class Walk {
public:
    Walk() : visited_(kTileCount, 0) {}

    // The start marked (when in the grid), and each of its moves queued as its own first step.
    void start(const Grid& grid, std::uint64_t x, std::uint64_t y) {
        if (x < WORLD_W && y < WORLD_H) mark(flat_index(x, y));
        for (const TileCoord m : behavior::valid_surface_moves(grid, x, y)) {
            if (!mark(flat_index(m.x, m.y))) continue;
            const auto mx = static_cast<std::uint16_t>(m.x);
            const auto my = static_cast<std::uint16_t>(m.y);
            queue.push_back({mx, my, mx, my, 1});
        }
    }
    // Every move from `e` not walked yet, queued one step deeper through e's first step.
    void expand(const Grid& grid, const Entry& e) {
        for (const TileCoord m : behavior::valid_surface_moves(grid, e.x, e.y)) {
            if (!mark(flat_index(m.x, m.y))) continue;
            queue.push_back({static_cast<std::uint16_t>(m.x), static_cast<std::uint16_t>(m.y), e.first_x,
                e.first_y, e.depth + 1});
        }
    }

    std::vector<Entry> queue;

private:
    bool mark(std::size_t flat) {
        if (visited_[flat] != 0) return false;
        visited_[flat] = 1;
        return true;
    }

    std::vector<std::uint8_t> visited_;
};

}  // namespace plain_search_detail

// behavior::bfs_best_reachable_dig without the search order or a cache of sites; with
// `judge_walls` false, as it searched before walls whose dig would strand a walkway were
// passed over.
[[nodiscard]] inline std::optional<behavior::DigSite> bfs_best_reachable_dig_plain(const Grid& grid,
    std::uint16_t playable_width, std::uint16_t playable_height, const Ants& ants,
    std::span<const std::uint8_t> dig_marks, float dig_factor, bool marks_present, std::uint64_t start_x,
    std::uint64_t start_y, std::span<const std::uint8_t> waterlogged,
    const digging::CrowdingField* crowding = nullptr, bool judge_walls = true, ColumnRange own_ground = {}) {
    using behavior::kDigSearchLimit;
    using behavior::kDigSearchSlack;
    using behavior::WallCandidate;
    const behavior::WallJudge judge(grid, playable_width, playable_height, own_ground, ants, dig_marks,
        dig_factor, waterlogged, crowding);
    const TileCoord start{start_x, start_y};
    std::optional<WallCandidate> best;
    TileCoord best_first = start;
    std::uint32_t bound = std::numeric_limits<std::uint32_t>::max();
    // Every wall judged: the node's wall is the first with the strictly highest score of those
    // whose dig would strand no walkway.
    const auto admits = [&grid, judge_walls](TileXY wall) {
        bool far = false;
        return !judge_walls || behavior::wall_admitted(grid, wall, far);
    };
    const auto always = [](const WallCandidate&) { return true; };
    const auto best_beside = [&](std::uint64_t x, std::uint64_t y, std::uint32_t depth) {
        return behavior::first_admitted(judge.walls_beside(x, y, depth), admits, always);
    };

    if (const std::optional<WallCandidate> here = best_beside(start_x, start_y, 0)) {
        best = here;
        if (!marks_present) {
            // A well-shaped wall right here ends the search at once.
            if (here->bias > 0.0f) return behavior::DigSite{here->wall, start};
            bound = kDigSearchSlack;
        }
    }

    plain_search_detail::Walk walk;
    walk.start(grid, start_x, start_y);

    std::size_t taken = 0;
    for (std::size_t head = 0; head < walk.queue.size();) {
        const plain_search_detail::Entry e = walk.queue[head];
        if (e.depth > bound || taken == kDigSearchLimit) break;
        ++head;
        ++taken;
        if (const std::optional<WallCandidate> c = best_beside(e.x, e.y, e.depth)) {
            if (!best || c->score > best->score) {
                best = c;
                best_first = {e.first_x, e.first_y};
            }
            // Without marks, a good wall ends the search at its depth and a
            // poor one lets it look a few steps further for a better one.
            if (!marks_present) bound = std::min(bound, c->bias > 0.0f ? e.depth : e.depth + kDigSearchSlack);
        }
        if (e.depth >= bound) continue;
        walk.expand(grid, e);
    }
    if (!best) return std::nullopt;
    return behavior::DigSite{best->wall, best_first};
}

// behavior::bfs_step_toward run in full, without the search order.
[[nodiscard]] inline std::optional<TileCoord> bfs_step_toward_plain(const Grid& grid, std::uint64_t start_x,
    std::uint64_t start_y, std::uint16_t target_x, std::uint16_t target_y) {
    // Outside the grid there is no move, so nothing would be queued.
    if (start_x >= WORLD_W || start_y >= WORLD_H) return std::nullopt;
    const TileCoord target{target_x, target_y};
    std::uint64_t best = chebyshev(TileCoord{start_x, start_y}, target);
    std::optional<TileCoord> answer;

    plain_search_detail::Walk walk;
    walk.start(grid, start_x, start_y);
    std::size_t examined = 0;
    for (std::size_t head = 0; head < walk.queue.size();) {
        if (examined == behavior::kSearchExamineLimit) break;
        const plain_search_detail::Entry e = walk.queue[head++];
        ++examined;
        const std::uint64_t d = chebyshev(TileCoord{e.x, e.y}, target);
        if (d < best) {
            best = d;
            answer = TileCoord{e.first_x, e.first_y};
            if (d == 0) break;
        }
        walk.expand(grid, e);
    }
    return answer;
}

}  // namespace zorvane::sim::testing
