#pragma once
// Turns the active colony's World (and the parked colonies of its site) into the frame
// every reader works from, after each runner step.
//   auto f = std::make_shared<const protocol::FrameSnapshot>(app::snapshot_from_world(
//       world, session, step, std::move(results), published.get(), published.get()));
// Reads the world only: no random draws, no wall clock; the same inputs give the same
// frame. Planes and tiles equal to `previous`'s are shared with it, not copied.
#include "app/frames/observed_views.hpp"
#include "protocol/command_records.hpp"
#include "protocol/frame_snapshot.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <vector>

namespace zorvane::app {

// The frame of `world` and the parked colonies of `session` (null: none), stamped with
// `revision`. `results` become the frame's command-result events. `carry_over` (null:
// none) hands all thirteen planes and each remaining rival's scents on unchanged, without
// a look at the world's; `previous` (null: none) is compared with for sharing tiles
// and planes.
[[nodiscard]] protocol::FrameSnapshot snapshot_from_world(const sim::World& world,
    const sim::EcosystemSession* session, std::uint64_t revision,
    std::vector<protocol::CommandResult> results, const protocol::FrameSnapshot* carry_over,
    const protocol::FrameSnapshot* previous);

// The ants, brood and items a frame of `world` and `session` would list, in its order and with its
// values, written into `buffers` (kept from one call to the next, so a warm call allocates
// nothing), with the frame values the transition records quote.
// With `ants_at`, only the ants at those positions are written; the rest of the ants' buffer
// holds what it held, for a caller that reads no other.
[[nodiscard]] ObservedViews observed_views(const sim::World& world, const sim::EcosystemSession* session,
    ObservedViewBuffers& buffers, const std::vector<std::uint32_t>* ants_at = nullptr);

// What an hour's chart sample reads of a frame: from a frame, or straight from the world as the
// frame built from it would show it (the same values, the sums added in the same order).
struct ChartReading {
    std::uint64_t tick = 0;
    std::uint32_t population = 0;  // the active colony's ants
    std::uint32_t granary = 0;
    std::uint32_t eggs = 0;  // brood of every colony, by stage
    std::uint32_t larvae = 0;
    std::uint32_t pupae = 0;
    std::uint32_t predators = 0;
    std::uint32_t infected = 0;  // ants of every colony
    std::size_t ants = 0;
    float energy = 0.0f;  // sums over every ant in frame order
    float health = 0.0f;
    float hydration = 0.0f;
    float entrance_moisture = 0.0f;
    std::uint64_t worker_distance = 0;
    std::uint64_t queen_distance = 0;
};
[[nodiscard]] ChartReading chart_reading(const protocol::FrameSnapshot& frame);
[[nodiscard]] ChartReading chart_reading(const sim::World& world, const sim::EcosystemSession* session);

// What a view of an ant holds of the values the recorders watch.
[[nodiscard]] AntWatch ant_watch(const protocol::AntView& a);
// Every ant's watched values, in a frame's order and as its views would hold them, into `out`
// (kept from one call to the next).
void watch_ants(const sim::World& world, const sim::EcosystemSession* session, std::vector<AntWatch>& out);
// The view of the k-th ant in a frame's order, without its species; past the last ant is fatal.
void write_ant_view(
    const sim::World& world, const sim::EcosystemSession* session, std::size_t k, protocol::AntView& out);

// The events a frame keeps, colony events and command results together: the results, the
// newest notable events, then the newest routine ones.
inline constexpr std::size_t kFrameEventLimit = 64;
// The newest changed tiles a frame lists.
inline constexpr std::size_t kFrameDirtyTileLimit = 64;

// A smoothstep by the queen's age in clock units: 200 up to one year, 2,000 from five years.
[[nodiscard]] std::uint32_t queen_maturity(std::uint32_t age_units);

}  // namespace zorvane::app
