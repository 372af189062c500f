#pragma once
// The spare world of a shared site: the world that holds the active slot while the session has
// the active world (a tick, a colony operation). It comes from the site seed alone, so it is
// neither saved nor hashed, and it is always in one of four states that say how the next
// operation that needs it gets it.
//   SpareWorld spare = SpareWorld::parked(build_spare_world(seed));
//   sim::World held = spare.take(seed);  ...  spare.park(std::move(held));
// A load may leave it in the making on another core; only take() and park_when_made() wait.
#include "sim/world/world.hpp"

#include <cstdint>
#include <future>
#include <variant>

namespace zorvane::app::runner {

// The spare world of a site seed: the seed's own site with one nest at (277, 40) and a
// colony 1 on it over the whole grid.
[[nodiscard]] sim::World build_spare_world(std::uint64_t site_seed);

class SpareWorld {
public:
    enum class State : std::uint8_t {
        // None: a lone world's (no session lends its world), or one that went astray; a need for
        // it builds one, which its owner reports as a loss.
        Missing,
        Parked,    // built, waiting for the next need
        InMaking,  // a load's, built on another core past the load; it may be done by now
        // A load that could not build it beside its decode (one core) left it to the first
        // need, which builds it as expected: it costs as much as inflating a small save.
        Owed,
    };

    SpareWorld() = default;  // Missing
    [[nodiscard]] static SpareWorld parked(sim::World world);
    // What a load of a shared site leaves: the spare in the making when one is under way, else owed.
    [[nodiscard]] static SpareWorld from_load(std::future<sim::World> in_making);

    [[nodiscard]] State state() const;
    // In the making and not done yet: taking it now would wait.
    [[nodiscard]] bool still_in_making() const;
    // The parked world; null in every other state.
    [[nodiscard]] const sim::World* parked_world() const { return std::get_if<sim::World>(&held_); }

    void park(sim::World world) { held_ = std::move(world); }
    // A spare in the making is waited for and parked; any other state stays as it is.
    void park_when_made();
    // Takes the spare out and leaves none (Missing): the parked world, the one in the making
    // (waited for), or, owed or missing, one built from `site_seed`.
    [[nodiscard]] sim::World take(std::uint64_t site_seed);

private:
    struct Missing {};
    struct Owed {};
    std::variant<Missing, sim::World, std::future<sim::World>, Owed> held_;
};

}  // namespace zorvane::app::runner
