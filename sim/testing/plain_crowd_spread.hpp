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

inline void spread_crowd_walking_every_ant(World& w) {
    constexpr std::uint32_t kAntsPerTile = 4;
    Ants& ants = w.ants;
    if (ants.size() <= kAntsPerTile) return;
    world::TileCounts counts;
    world::TileSearch search;
    StandingRoom room;
    room.refresh(w.site.grid, w.site.waterlogged, w.playable_width, w.playable_height);
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const TileXY t = tile_xy_of(ants.position[i]);
        if (counts.get(t) < kAntsPerTile) {
            counts.add(t, 1);
            continue;
        }
        const TileXY stepped_from = tile_xy_of(ants.previous_position[i]);
        if (world::pass_nestmate(ants, i, t, stepped_from, w.queen_id, counts, room)) continue;
        const auto to = search.nearest(t, w.playable_width, w.playable_height, [&](TileXY n) {
            return behavior::is_ant_traversable(w.site.grid, n.x, n.y) && !w.site.waterlogged_at(n.x, n.y) &&
                   counts.get(n) < kAntsPerTile && n != stepped_from;
        });
        if (!to) continue;
        const Vec2f centre{tile_centre(to->x), tile_centre(to->y)};
        ants.position[i] = centre;
        ants.previous_position[i] = centre;
        counts.add(*to, 1);
    }
}

// Ecosystem::enforce_global_ant_tile_capacity written plainly: the colonies in id order, each
// ant on a tile the site's ants fill squeezing past a nestmate or walking to the nearest room.
inline void spread_site_crowd_walking_every_ant(Ecosystem& eco) {
    constexpr std::uint32_t kAntsPerTile = 4;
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
        Ants& ants = c.ants;
        for (std::size_t i = 0; i < ants.size(); ++i) {
            const TileXY t = tile_xy_of(ants.position[i]);
            if (counts.get(t) < kAntsPerTile) {
                counts.add(t, 1);
                continue;
            }
            const TileXY stepped_from = tile_xy_of(ants.previous_position[i]);
            if (world::pass_nestmate(ants, i, t, stepped_from, c.queen_id, counts, room)) continue;
            const auto to = search.nearest(t, width, height, [&](TileXY n) {
                return behavior::is_ant_traversable(eco.site.grid, n.x, n.y) &&
                       !eco.site.waterlogged_at(n.x, n.y) && counts.get(n) < kAntsPerTile &&
                       n != stepped_from;
            });
            if (!to) continue;
            const Vec2f centre{tile_centre(to->x), tile_centre(to->y)};
            ants.position[i] = centre;
            ants.previous_position[i] = centre;
            counts.add(*to, 1);
        }
    }
}

}  // namespace zorvane::sim::world_test
