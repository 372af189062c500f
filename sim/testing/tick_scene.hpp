#pragma once
// Test fixture of the colony tick's own phases: a World built by hand on a
// Stone-filled site, with tiles painted, ants and brood placed one by one.
//   TickScene s; s.paint(10, 50, 20, 50, Tile::Tunnel); s.brood_at(12, 50); world::rehome_flooded_brood(s.w);
// Only for tests. The queen is absent until queen_at is called; the nest is at
// (100, 40) and the playable area is the whole grid.
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/settled_ant.hpp"
#include "sim/testing/stone_colony_scene.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim::testing {

struct TickScene : StoneColonyScene<TickScene> {
    explicit TickScene(std::uint64_t seed = 0x5EEDu) : StoneColonyScene(seed) {
        w.exit_column = 101;
        w.points_enabled = true;
        w.dig_marks.assign(kTileCount, 0);
    }

    TickScene& waterlog(std::size_t x, std::size_t y) {
        w.site.waterlogged[flat_index(x, y)] = 1;
        return *this;
    }

    // An ant at the centre of a tile, healthy, fed and long-lived; returns its index.
    std::size_t ant_at(std::uint64_t x, std::uint64_t y, Role role = Role::Nurse) {
        return settled_ant(w.ants, w.colony_id, x, y, role).index;
    }
    std::size_t queen_at(std::uint64_t x, std::uint64_t y) {
        const std::size_t i = ant_at(x, y);
        w.queen_id = w.ants.id[i];
        w.queen.tile = TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
        w.queen.nourishment = 1.0f;
        return i;
    }
    void brood_at(std::uint16_t x, std::uint16_t y, std::size_t count = 1) {
        for (std::size_t k = 0; k < count; ++k) {
            w.brood.add_egg_with_lineage_for_colony(x, y, false, false, 1, 0.5f, w.colony_id);
        }
    }

    // The working values of a tick taken at the site's current tick.
    [[nodiscard]] TickContext ctx(bool advance_environment = true, bool owns_site = true) const {
        TickContext c;
        c.advance_environment = advance_environment;
        c.owns_site = owns_site;
        c.tick = w.site.tick;
        c.unit_boundary = w.site.on_unit_boundary();
        c.ant_count_at_entry = w.ants.size();
        c.granary_at_entry = w.granary;
        return c;
    }

    [[nodiscard]] std::vector<idle::EventKind> event_kinds() const {
        std::vector<idle::EventKind> kinds;
        for (const idle::Event& e : w.events) kinds.push_back(e.kind);
        return kinds;
    }
    [[nodiscard]] std::size_t count_events(idle::EventKind kind) const {
        std::size_t n = 0;
        for (const idle::Event& e : w.events) n += e.kind == kind ? 1 : 0;
        return n;
    }
};

}  // namespace zorvane::sim::testing
