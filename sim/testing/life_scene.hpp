#pragma once
// Test fixture of the deaths, brood and predator phases: a World built by hand on
// a Stone-filled site, with ants, brood and predators placed tile by tile.
//   LifeScene s; s.paint(0, 0, 553, 5, Tile::Air); std::size_t a = s.ant_at(10, 5, Role::Soldier);
// Only for tests. The colony has no queen until queen_at is called.
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/settled_ant.hpp"
#include "sim/testing/stone_colony_scene.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorvane::sim::testing {

struct LifeScene : StoneColonyScene<LifeScene> {
    // An ant at the centre of a tile, healthy and long-lived; returns its index.
    std::size_t ant_at(std::uint64_t x, std::uint64_t y, Role role = Role::Nurse) {
        return settled_ant(w.ants, w.colony_id, x, y, role, 7).index;
    }
    std::size_t queen_at(std::uint64_t x, std::uint64_t y) {
        const std::size_t i = ant_at(x, y);
        w.queen_id = w.ants.id[i];
        return i;
    }

    // The working values of a tick at the site's current tick.
    [[nodiscard]] TickContext ctx(bool owns_site = true, bool unit_boundary = true) const {
        TickContext c;
        c.owns_site = owns_site;
        c.unit_boundary = unit_boundary;
        c.tick = w.site.tick;
        c.ant_count_at_entry = w.ants.size();
        c.granary_at_entry = w.granary;
        return c;
    }

    [[nodiscard]] std::vector<idle::Event> events() const { return w.events.to_vector(); }
    [[nodiscard]] std::vector<idle::EventKind> event_kinds() const {
        std::vector<idle::EventKind> kinds;
        for (const idle::Event& e : w.events) kinds.push_back(e.kind);
        return kinds;
    }
};

}  // namespace zorvane::sim::testing
