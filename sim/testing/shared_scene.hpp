#pragma once
// Test fixtures of the shared site: an Ecosystem built by hand on a
// Stone-filled site, and real sites built from setups with up to five colonies.
//   SharedScene s({3, 7}); s.paint(90, 40, 130, 40, Tile::Air); s.ant_at(0, 100, 40);
//   s.eco.resolve_rival_contacts(); WorldSetup setup = shared_setup(42, 5);
//   auto active = active_colony_one(42, 5);  // active->first ticks, active->second holds the rest
// Only for tests and benchmarks. Colonies are indexed by list position; a
// hand-built colony has no queen until queen_at is called.
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/ants.hpp"
#include "sim/testing/grid_painter.hpp"
#include "sim/testing/settled_ant.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"
#include "core/random.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::sim::ecosystem_test {

struct SharedScene : testing::GridPainter<SharedScene> {
    Ecosystem eco;

    // Colonies with these ids, in the given order; nests at (60 + 60 k, 40).
    explicit SharedScene(std::initializer_list<std::uint32_t> ids, std::uint64_t seed = 0x5EEDu) {
        eco.site = SharedEcology::from_grid(seed, Grid::filled(Tile::Stone));
        std::uint16_t k = 0;
        for (const std::uint32_t id : ids) {
            Colony c;
            c.colony_id = ColonyId{id};
            c.pheromones = Pheromones::for_new_colony();
            c.rng = core::SimRng::from_seed(0xC0FFEEu + id);
            c.queen_id = AntId{0xFFFFFFFFu, 0};
            c.nest_site = TileXY{static_cast<std::uint16_t>(60 + 60 * k), 40};
            c.exit_column = static_cast<std::uint16_t>(c.nest_site.x + 1);
            c.points_enabled = true;
            c.dig_marks.assign(kTileCount, 0);
            eco.colonies.push_back(std::move(c));
            ++k;
        }
    }

    Colony& colony(std::size_t k) { return eco.colonies[k]; }

    Grid& painted_grid() { return eco.site.grid; }

    // An ant of colony k at the centre of a tile, healthy and long-lived; its index.
    std::size_t ant_at(
        std::size_t k, std::uint64_t x, std::uint64_t y, Role role = Role::Nurse, float health = 1.0f) {
        Colony& c = eco.colonies[k];
        (void)testing::settled_ant(c.ants, c.colony_id, x, y, role);
        const std::size_t i = c.ants.size() - 1;
        c.ants.health[i] = health;
        return i;
    }
    std::size_t queen_at(std::size_t k, std::uint64_t x, std::uint64_t y, float health = 1.0f) {
        const std::size_t i = ant_at(k, x, y, Role::Nurse, health);
        eco.colonies[k].queen_id = eco.colonies[k].ants.id[i];
        return i;
    }
};

// The event kinds of a log, oldest first.
[[nodiscard]] inline std::vector<idle::EventKind> kinds(const idle::EventLog& log) {
    std::vector<idle::EventKind> out;
    for (const idle::Event& e : log) out.push_back(e.kind);
    return out;
}

// A Standard Sandbox site whose colonies have ids 1..n (n up to 5), every one
// established, nests 60 columns apart from column 40.
[[nodiscard]] inline WorldSetup shared_setup(std::uint64_t seed, std::size_t colonies) {
    WorldSetup s;
    s.seed = seed;
    s.mode = WorldMode::Sandbox;
    constexpr std::uint16_t kColumns[5] = {40, 100, 160, 220, 300};
    for (std::size_t k = 0; k < colonies; ++k) {
        ColonySetup c;
        c.id = ColonyId{static_cast<std::uint32_t>(k + 1)};
        c.seed = seed * 31 + k + 1;
        c.nest = {kColumns[k], kNestRow};
        c.established = true;
        if (k == 0) {
            s.colony = c;
        } else {
            s.rivals.push_back(c);
        }
    }
    return s;
}

// Colony 1 of the site shared_setup(seed, colonies) builds, made active with the others
// parked; `prepare_site` may change the site before the split. The error says what failed.
[[nodiscard]] inline std::expected<std::pair<World, EcosystemSession>, std::string> active_colony_one(
    std::uint64_t seed, std::size_t colonies, const std::function<void(SharedEcology&)>& prepare_site = {}) {
    auto eco = Ecosystem::from_setup(shared_setup(seed, colonies));
    if (!eco) return std::unexpected(std::string("the site was not built"));
    if (prepare_site) prepare_site(eco->site);
    auto split = Ecosystem::into_active_session(std::move(*eco), ColonyId{1});
    if (!split) return std::unexpected(std::string("colony 1 is not on the site"));
    return std::move(*split);
}

}  // namespace zorvane::sim::ecosystem_test
