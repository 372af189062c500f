// The runner's constructors, the taking of its spare world and the setup error's indices.
#include "app/frames/frame_builder.hpp"
#include "app/runner/native_runner.hpp"
#include "sim/ecosystem/ecosystem.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/tables/species.hpp"
#include "core/encoding.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <type_traits>

namespace zorvane::app::runner {
namespace {

// A Real world's clock runs on the wall calendar from now on: local time and
// offset from one reading, the current unit as the anchor.
void anchor_to_wall_clock(sim::Clock& clock, const RunnerClock& wall) {
    // Local seconds and offset come from one reading, so they agree; a failed local conversion
    // leaves both at 0.
    const WallAnchor anchor = wall_anchor(wall);
    clock.base_seconds = anchor.local_seconds;
    // Pairs base_seconds with the unit count the world has right now.
    clock.base_units = clock.units;
    clock.mode = sim::kClockWallFixed;
    clock.utc_offset_minutes = anchor.utc_offset_minutes;
    clock.southern_hemisphere = false;
}

}  // namespace

std::size_t RunnerSetupError::index() const {
    return std::visit(
        [](const auto& v) -> std::size_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, sim::SetupError>) {
                // sim::SetupError keeps its own indices (a duplicate colony id gives 1, too many
                // rivals gives 3), and the runner's own errors follow at 8, 9 and 10.
                return v.index();
            } else if constexpr (std::is_same_v<V, SharedSchedulerRequired>) {
                return 8;
            } else if constexpr (std::is_same_v<V, NestPlacementUnresolved>) {
                return 9;
            } else {
                // Any other alternative, PrimaryColonyMissing in the tests, gives 10.
                return 10;
            }
        },
        value);
}

std::string_view RunnerSetupError::catalogue_key() const {
    return std::visit(
        [](const auto& v) -> std::string_view {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, sim::SetupError>) {
                return v.catalogue_key();
            } else {
                // The runner-level alternatives carry their key as a static kCatalogueKey, so no
                // field of the value is read.
                return V::kCatalogueKey;
            }
        },
        value);
}

NativeRunner NativeRunner::create(std::uint64_t seed, std::shared_ptr<const RunnerClock> clock) {
    NativeRunner runner = from_world(
        sim::World::new_populated_for_species_and_colony(seed, sim::SpeciesId::LasiusNiger, sim::ColonyId{1}),
        std::move(clock));
    // from_world leaves a log seeded with 0; create replaces it with a log of its own seed.
    runner.record_.replay = replay::ReplayLog::create(seed);
    return runner;
}

NativeRunner NativeRunner::from_world(sim::World world, std::shared_ptr<const RunnerClock> clock) {
    // A null clock falls back to the shared system clock.
    NativeRunner runner(std::move(world), clock ? std::move(clock) : system_clock());
    auto first = std::make_shared<const protocol::FrameSnapshot>(
        snapshot_from_world(runner.world_, nullptr, 0, {}, nullptr, nullptr));
    // The observer maps are filled from the same first snapshot the publisher starts with, so they
    // hold every entity of the first frame before any step.
    runner.fill_observer_maps(*first);
    runner.publisher_ = std::make_shared<SnapshotPublisher>(std::move(first));
    runner.record_.replay = replay::ReplayLog::create(0);
    // What the world holds from before its first tick is filed now, before any command can be:
    // record numbers follow time, and a world that never ticks (a served Real one) files it too.
    runner.record_simulation_events();
    return runner;
}

std::expected<NativeRunner, RunnerSetupError> NativeRunner::from_setup(
    sim::WorldSetup setup, std::shared_ptr<const RunnerClock> clock) {
    // This fallback is needed here as well, because a Real setup reads the clock before from_world
    // is called.
    if (!clock) clock = system_clock();
    std::map<std::uint32_t, std::uint64_t> seeds;
    seeds[setup.colony.id.value] = setup.colony.seed;
    // Keyed by colony id, so a repeated id would overwrite an entry; the tests show such a setup
    // is refused by Ecosystem::from_setup below.
    for (const sim::ColonySetup& rival : setup.rivals) seeds[rival.id.value] = rival.seed;

    auto ecosystem = sim::Ecosystem::from_setup(setup);
    if (!ecosystem) {
        // A sim::SetupError passes through unchanged; the other error kind becomes
        // NestPlacementUnresolved with its coordinates.
        return std::unexpected(std::visit(
            [](const auto& e) -> RunnerSetupError {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, sim::SetupError>) {
                    return RunnerSetupError{e};
                } else {
                    return RunnerSetupError{RunnerSetupError::NestPlacementUnresolved{e.x, e.y}};
                }
            },
            ecosystem.error().value));
    }
    auto split = sim::Ecosystem::into_active_session(std::move(*ecosystem), setup.colony.id);
    // Returned when no session can be split off for the player's colony id.
    if (!split) return std::unexpected(RunnerSetupError{RunnerSetupError::PrimaryColonyMissing{}});
    auto [active, session] = std::move(*split);

    // Before the first frame, so that it already shows the wall-clock hour and day.
    if (setup.mode == sim::WorldMode::Real) anchor_to_wall_clock(active.site.clock, *clock);

    NativeRunner runner = from_world(std::move(active), std::move(clock));
    // The spare world is built from the setup's seed, not from a colony's seed.
    runner.spare_ = SpareWorld::parked(build_spare_world(setup.seed));
    runner.session_ = std::move(session);
    runner.record_simulation_events();  // the parked colonies' own, as from_world filed the active one's
    runner.record_.colony_seeds = std::move(seeds);
    // Replaces the seedless log that from_world made; the prologue then records the encoded setup
    // and the start tick.
    runner.record_.replay = replay::ReplayLog::create(setup.seed);
    replay::push_scenario_prologue(runner.record_.replay, core::encode_bytes(setup), setup.start);
    runner.record_.active_colony = setup.colony.id.value;
    // Takes id + 1 with saturation, but never less than 2: id 0 gives 2, id 5 gives 6, and the
    // largest id stays at the largest.
    runner.record_.next_colony =
        std::max(core::sat_add(setup.colony.id.value, std::uint32_t{1}), std::uint32_t{2});
    // Moved last, after encode_bytes and the colony id have been read from it.
    runner.record_.setup = std::move(setup);
    return runner;
}

sim::World NativeRunner::take_or_rebuild_ecosystem_placeholder(std::string_view operation) {
    // Only a Missing spare is audited; a parked one is handed over silently. The audit names the
    // operation that needed the spare.
    if (spare_.state() == SpareWorld::State::Missing) {
        record_backend_event("backend.ecosystem.placeholder_rebuilt", causality::AuditStage::Completed,
            causality::AuditSeverity::Warning,
            {{"operation", causality::AuditValue::text(std::string(operation))},
                {"seed", causality::AuditValue::u64(world_.site.seed)}});
    }
    // take works from the world's seed when nothing is parked, and the tests show the spare is
    // Missing afterward.
    return spare_.take(world_.site.seed);
}

bool NativeRunner::is_real_world() const {
    // Runners built by create or from_world have no setup, so they never count as Real.
    return record_.setup && record_.setup->mode == sim::WorldMode::Real;
}

}  // namespace zorvane::app::runner
