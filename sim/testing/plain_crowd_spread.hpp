#pragma once
// The end-of-tick crowd spread written plainly: every ant on a full tile squeezes past a
// nestmate there when it may (see `world::pass_nestmate`, here walking the table for one) or else
// walks to the nearest tile with room (never back onto the tile it stepped from), however many
// walks before it found none. The tick skips the walks that cannot succeed and finds nestmates by
// their tile; tests hold it to this, and benchmarks time both. The shared site's spread likewise.
//   World plain = w;  world_test::spread_crowd_walking_every_ant(plain);  world::run_end_of_tick(w, ctx);
// Only for tests and benchmarks.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/grid/moves.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zorvane::sim::world_test {

// The ants of one table in table order, on counts that may hold other tables' ants already.
inline void spread_table_walking_every_ant(Ants& ants, AntId queen, const SharedEcology& site,
    std::int32_t width, std::int32_t height, world::TileCounts& counts, world::TileSearch& search,
    const StandingRoom& room) {
    constexpr std::uint32_t kAntsPerTile = 4;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const TileXY t = tile_xy_of(ants.position[i]);
        if (counts.get(t) < kAntsPerTile) {
            counts.add(t, 1);
            continue;
        }
        const TileXY stepped_from = tile_xy_of(ants.previous_position[i]);
        if (world::pass_nestmate(ants, i, t, stepped_from, queen, counts, room)) continue;
        const auto to = search.nearest(t, width, height, [&](TileXY n) {
            return behavior::is_ant_traversable(site.grid, n.x, n.y) && !site.waterlogged_at(n.x, n.y) &&
                   counts.get(n) < kAntsPerTile && n != stepped_from;
        });
        if (!to) continue;
        const Vec2f centre{tile_centre(to->x), tile_centre(to->y)};
        ants.position[i] = centre;
        ants.previous_position[i] = centre;
        counts.add(*to, 1);
    }
}

inline void spread_crowd_walking_every_ant(World& w) {
    if (w.ants.size() <= 4) return;  // four ants cannot crowd a tile
    world::TileCounts counts;
    world::TileSearch search;
    StandingRoom room;
    room.refresh(w.site.grid, w.site.waterlogged, w.playable_width, w.playable_height);
    spread_table_walking_every_ant(
        w.ants, w.queen_id, w.site, w.playable_width, w.playable_height, counts, search, room);
}

// Ecosystem::enforce_global_ant_tile_capacity written plainly: the colonies in id order, each
// ant on a tile the site's ants fill squeezing past a nestmate or walking to the nearest room.
inline void spread_site_crowd_walking_every_ant(Ecosystem& eco) {
    std::sort(eco.colonies.begin(), eco.colonies.end(),
        [](const Colony& a, const Colony& b) { return a.colony_id.value < b.colony_id.value; });
    if (eco.colonies.empty()) return;
    const std::uint16_t width = eco.colonies.front().playable_width;
    const std::uint16_t height = eco.colonies.front().playable_height;
    world::TileCounts counts;
    world::TileSearch search;
    StandingRoom room;
    room.refresh(eco.site.grid, eco.site.waterlogged, width, height);
    for (Colony& c : eco.colonies) {
        spread_table_walking_every_ant(c.ants, c.queen_id, eco.site, width, height, counts, search, room);
    }
}

}  // namespace zorvane::sim::world_test
