/*
 * Builds a site seed's spare world and holds it in a variant whose alternative is its state:
 * Missing, a parked world, a future still building one, or Owed. take() moves out whatever is
 * held, waiting on a future, and builds from the seed when nothing is held. It always leaves
 * Missing behind. from_load turns an invalid future into Owed.
 */
#include "app/runner/spare_world.hpp"

#include "sim/site/shared_ecology.hpp"
#include "sim/site/worldgen.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <utility>

namespace zorvane::app::runner {
namespace {

constexpr sim::TileXY kSpareNest{277, 40};

}  // namespace

sim::World build_spare_world(std::uint64_t site_seed) {
    const std::array nests{kSpareNest};
    // The grid and the shared ecology both come from the same seed, so a given seed always builds
    // the same spare.
    sim::Grid grid = sim::worldgen::generate_with_nests_in(site_seed, nests, std::nullopt);
    sim::SharedEcology site = sim::SharedEcology::from_grid(site_seed, std::move(grid));
    return sim::World::new_from_site(std::move(site), kSpareNest.x, kSpareNest.y, site_seed, 0,
        sim::ColonyId{1}, static_cast<std::uint16_t>(sim::WORLD_W), static_cast<std::uint16_t>(sim::WORLD_H));
}

SpareWorld SpareWorld::parked(sim::World world) {
    SpareWorld spare;
    spare.park(std::move(world));
    return spare;
}

SpareWorld SpareWorld::from_load(std::future<sim::World> in_making) {
    SpareWorld spare;
    if (in_making.valid()) {
        spare.held_ = std::move(in_making);
    } else {
        spare.held_ = Owed{};
    }
    return spare;
}

SpareWorld::State SpareWorld::state() const {
    if (std::holds_alternative<sim::World>(held_)) return State::Parked;
    if (std::holds_alternative<std::future<sim::World>>(held_)) return State::InMaking;
    if (std::holds_alternative<Owed>(held_)) return State::Owed;
    return State::Missing;
}

bool SpareWorld::still_in_making() const {
    const auto* making = std::get_if<std::future<sim::World>>(&held_);
    // A zero-second wait polls without blocking. A finished future still reports InMaking until
    // park_when_made() or take() collects it.
    return making != nullptr && making->wait_for(std::chrono::seconds{0}) != std::future_status::ready;
}

void SpareWorld::park_when_made() {
    if (auto* making = std::get_if<std::future<sim::World>>(&held_)) held_ = making->get();
}

sim::World SpareWorld::take(std::uint64_t site_seed) {
    if (auto* world = std::get_if<sim::World>(&held_)) {
        sim::World taken = std::move(*world);
        held_ = Missing{};
        return taken;
    }
    if (auto* making = std::get_if<std::future<sim::World>>(&held_)) {
        sim::World made = making->get();
        held_ = Missing{};
        return made;
    }
    held_ = Missing{};
    return build_spare_world(site_seed);
}

}  // namespace zorvane::app::runner
