/*
 * Checks a StandingRoom, tile by tile, against the rule computed directly after each kind of
 * change a refresh must notice: the first judgement, scattered tile edits, no change, flipped
 * flooding, a smaller area, a change log overrun, closed masks and a different grid. A single room
 * is reused throughout, so each refresh starts from the state the previous step left.
 */
#include "sim/site/standing_room.hpp"

#include "sim/grid/moves.hpp"
#include "sim/testing/random_grid.hpp"
#include "sim/testing/tick_scene.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zorvane::sim {
namespace {

// Every tile of the room against the rule itself: inside the playable area, a
// foothold, not flooded.
void expect_room_is_the_rule(const StandingRoom& room, const World& w, const std::string& when) {
    // Labels any failure below with the step it came from.
    SCOPED_TRACE(when);
    std::size_t standable = 0;
    for (std::uint16_t y = 0; y < WORLD_H; ++y) {
        for (std::uint16_t x = 0; x < WORLD_W; ++x) {
            const bool want = x < w.playable_width && y < w.playable_height &&
                              behavior::is_ant_traversable(w.site.grid, x, y) && !w.site.waterlogged_at(x, y);
            // Stops at the first wrong tile, so one bad refresh reports one line, not thousands.
            if (room.standable(TileXY{x, y}) != want) {
                ADD_FAILURE() << "tile (" << x << ", " << y << ") reads " << !want;
                return;
            }
            standable += want ? 1 : 0;
        }
    }
    // The kept count must match the tally of tiles the rule allows.
    EXPECT_EQ(room.tiles(), standable);
    // x = WORLD_W lies just past the last column, so in_grid must reject it.
    EXPECT_FALSE(room.standable(TileXY{WORLD_W, 3})) << "off the grid";
}

TEST(StandingRoom, FollowsTheGroundTheFloodingAndTheArea) {
    testing::TickScene s;
    s.w.site.grid = testing::random_cave_grid(31);
    Grid& grid = s.w.site.grid;
    core::SimRng rng = core::SimRng::from_seed(32);
    StandingRoom room;

    // Open masks give the grid a tile version, so the refreshes that follow can take the
    // change-log path.
    grid.open_move_masks();
    room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
    expect_room_is_the_rule(room, s.w, "first judged");
    for (int round = 0; round < 3; ++round) {
        // A few tiles changed since: judged again around each.
        testing::scatter_tiles(grid, rng, 60);
        // The room refreshes from its previous state, judging again around the tiles just
        // scattered.
        room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
        expect_room_is_the_rule(room, s.w, "changed tiles, round " + std::to_string(round));
    }
    // No tile has changed since the last refresh, so there are no logged changes to replay.
    room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
    expect_room_is_the_rule(room, s.w, "nothing changed");

    // XOR flips the flooding of two tiles; the flooding copy no longer matches, which forces a
    // rebuild.
    s.w.site.waterlogged[flat_index(30, 40)] ^= 1;
    s.w.site.waterlogged[flat_index(200, 100)] ^= 1;
    room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
    expect_room_is_the_rule(room, s.w, "flooding changed");
    // Tiles beyond the new width or height must now read not standable.
    s.w.playable_width = 277;
    s.w.playable_height = 156;
    room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
    expect_room_is_the_rule(room, s.w, "a smaller area");
    // More changes than the grid's change log keeps.
    testing::scatter_tiles(grid, rng, 3'000);
    // After this many scattered tiles, some logged changes are no longer held, and the room must
    // still match.
    room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
    expect_room_is_the_rule(room, s.w, "the change log overrun");
    grid.close_move_masks();

    // Closed masks name no tile version: judged afresh.
    grid.set_tile(100, 100, Tile::Chamber);
    // With closed masks this refresh sees no tile version and judges every tile afresh.
    room.refresh(s.w.site.grid, s.w.site.waterlogged, s.w.playable_width, s.w.playable_height);
    expect_room_is_the_rule(room, s.w, "masks closed");
    // Another grid altogether.
    testing::TickScene other;
    // The other scene differs from the first only by the Tunnel painted here.
    other.paint(10, 10, 60, 12, Tile::Tunnel);
    other.w.site.grid.open_move_masks();
    // The same room now meets another world's ground and must not answer from the old one.
    room.refresh(
        other.w.site.grid, other.w.site.waterlogged, other.w.playable_width, other.w.playable_height);
    expect_room_is_the_rule(room, other.w, "another world");
    // Masks opened on this grid are closed again at the end.
    other.w.site.grid.close_move_masks();
}

}  // namespace
}  // namespace zorvane::sim
