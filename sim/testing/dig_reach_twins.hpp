#pragma once
// Two copies of one grid, the dig reachability check asked on one and the plain reference on
// the other, so that every answer, every tile and every change the move masks log is compared.
//   DigReachTwins twins(grid);  for (TileXY t : walls) if (twins.judge(t.x, t.y)) twins.dig(t.x, t.y);
// Only for tests (it reports through GoogleTest). Opening the masks judges the whole grid once,
// so build the twins once per grid and ask many digs of them.
#include "sim/behavior/digging.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/testing/plain_dig_reachability.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zorvane::sim::testing {

struct DigReachAnswers {
    std::size_t kept = 0;
    std::size_t refused = 0;
    std::size_t judged = 0;  // told without writing the grid
};

class DigReachTwins {
public:
    // With `open_masks` the grids' move masks are open, as in a tick, and log each tile set.
    explicit DigReachTwins(const Grid& grid, bool open_masks = true)
        : fast_(grid), plain_(grid), open_(open_masks) {
        if (open_) {
            fast_.open_move_masks();
            plain_.open_move_masks();
        }
    }
    ~DigReachTwins() {
        if (open_) {
            fast_.close_move_masks();
            plain_.close_move_masks();
        }
    }
    DigReachTwins(const DigReachTwins&) = delete;
    DigReachTwins& operator=(const DigReachTwins&) = delete;

    // Both checks of a dig at (x, y): expects the same answer, tiles and mask log; the reference's answer.
    // The judgement made without writing the grid, where it tells, must give the same answer
    // and log nothing.
    bool judge(std::uint16_t x, std::uint16_t y) {
        const std::uint64_t changes_before = fast_.move_masks.change_count();
        const std::optional<digging::ReachJudgement> judged = digging::judge_dig_reachability(fast_, x, y);
        EXPECT_EQ(fast_.move_masks.change_count(), changes_before) << "dig at (" << x << ", " << y << ")";
        const bool fast = digging::dig_keeps_surface_reachability(fast_, x, y);
        const bool plain = dig_keeps_surface_reachability_plain(plain_, x, y);
        EXPECT_EQ(fast, plain) << "dig at (" << x << ", " << y << ")";
        EXPECT_TRUE(fast_.tiles == plain_.tiles) << "dig at (" << x << ", " << y << ") left other tiles";
        const std::uint64_t changes = plain_.move_masks.change_count();
        EXPECT_EQ(fast_.move_masks.change_count(), changes) << "dig at (" << x << ", " << y << ")";
        for (std::uint64_t n = changes >= 2 ? changes - 2 : 0; n < changes; ++n) {
            EXPECT_EQ(fast_.move_masks.changed_tile(n), plain_.move_masks.changed_tile(n));
        }
        EXPECT_EQ(fast_.tile_version().has_value(), plain_.tile_version().has_value());
        if (judged) {
            EXPECT_EQ(judged->keeps, plain) << "dig at (" << x << ", " << y << ") judged without writing";
            // A judgement that read only the ground around the dig found no move lost there.
            if (judged->local) {
                EXPECT_TRUE(judged->keeps);
            }
            ++answers_.judged;
        }
        ++(plain ? answers_.kept : answers_.refused);
        return plain;
    }

    // The dig done on both grids.
    void dig(std::uint16_t x, std::uint16_t y) {
        fast_.set_tile(x, y, Tile::Tunnel);
        plain_.set_tile(x, y, Tile::Tunnel);
    }

    [[nodiscard]] const Grid& grid() const { return plain_; }
    [[nodiscard]] const DigReachAnswers& answers() const { return answers_; }

private:
    Grid fast_;
    Grid plain_;
    bool open_;
    DigReachAnswers answers_;
};

}  // namespace zorvane::sim::testing
