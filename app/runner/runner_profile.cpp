/*
 * Builds a fresh default world for a seed and can grow its colony with idle ants placed on open
 * tiles. It then hands the world to a NativeRunner, runs the warm-up steps and times each sampled
 * step one by one. The ant count and world size come from the frame published after the warm-up,
 * before any step is timed. Each step's total, simulation and snapshot-build durations go into
 * three series, and each series becomes nearest-rank percentiles.
 */
#include "app/runner/runner_profile.hpp"

#include "app/runner/native_runner.hpp"
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/world/world.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zorvane::app::runner {
namespace {

// The ants a target population adds: all four roles in turn, idle, fed, long-lived.
constexpr std::uint8_t kAddedCrop = 100;
constexpr std::uint32_t kAddedLifespanUnits = 2'160'000;
constexpr float kAddedBoldness = 0.5f;
constexpr std::uint64_t kAntsPerSpawnTile = 4;

// The spawn places of a target population: every open tile but the queen's, top row
// first and left to right within a row, each taken four times.
struct SpawnCursor {
    std::size_t next_tile = 0;
    sim::TileXY tile{};
    std::uint64_t left_on_tile = 0;
};

// Returns the cursor's current tile until its four uses are spent, then scans forward from
// next_tile for the next open tile that is not the queen's. For example, index WORLD_W + 3 gives
// (3, 1). It gives none once the scan passes WORLD_W × WORLD_H.
[[nodiscard]] std::optional<sim::TileXY> next_spawn_tile(
    const sim::Grid& grid, sim::TileXY queen_tile, SpawnCursor& cursor) {
    while (cursor.left_on_tile == 0) {
        if (cursor.next_tile >= sim::WORLD_W * sim::WORLD_H) return std::nullopt;
        const std::size_t i = cursor.next_tile++;
        const sim::TileXY t{
            static_cast<std::uint16_t>(i % sim::WORLD_W), static_cast<std::uint16_t>(i / sim::WORLD_W)};
        if (!sim::is_open(grid.tiles[sim::flat_index(t.x, t.y)]) || t == queen_tile) continue;
        cursor.tile = t;
        cursor.left_on_tile = kAntsPerSpawnTile;
    }
    --cursor.left_on_tile;
    return cursor.tile;
}

// Grows the colony to `target` ants, every role in turn. False when the queen is gone or
// the spawn places run out first.
[[nodiscard]] bool grow_population(sim::World& world, std::uint64_t target) {
    const auto queen = world.ants.get(world.queen_id.index, world.queen_id.serial);
    // Without a live queen, no ant is added.
    if (!queen) return false;
    const sim::TileXY queen_tile = sim::tile_xy_of(world.ants.position[*queen]);
    SpawnCursor cursor;
    // A target at or below the current size adds nothing and still returns true.
    while (world.ants.size() < target) {
        const std::optional<sim::TileXY> t = next_spawn_tile(world.site.grid, queen_tile, cursor);
        if (!t) return false;
        // The role cycles on the size before the spawn, so the first ant added need not be a
        // worker of role 0. The ant sits at the tile's centre, (x + 0.5) × 8, so tile (3, 1) gives
        // (28, 12).
        world.ants.spawn_with_lifespan_boldness_and_lineage_for_colony(
            static_cast<sim::Role>(world.ants.size() % 4), sim::AntState::Idle, kAddedCrop,
            kAddedLifespanUnits, sim::AntTraits{kAddedBoldness, 0, sim::ColonyId{1}},
            (static_cast<float>(t->x) + 0.5f) * 8.0f, (static_cast<float>(t->y) + 0.5f) * 8.0f);
    }
    world.pack_xy();
    return true;
}

}  // namespace

std::optional<PhasePercentiles> nearest_rank_percentiles(std::vector<std::chrono::nanoseconds> samples) {
    if (samples.empty()) return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const std::uint64_t n = samples.size();
    const auto rank = [&](std::uint64_t p) {
        // Ceiling division picks the rank. With n = 3 and p = 50, (150 + 99) / 100 = 2, which is
        // index 1, the middle sample.
        const std::uint64_t ceiling = (n * p + 99) / 100;
        return samples[std::max<std::uint64_t>(ceiling, 1) - 1];
    };
    return PhasePercentiles{rank(50), rank(95), rank(99), samples.back()};
}

std::optional<RunnerProfile> profile_native_runner_with_population(std::uint64_t seed, std::uint64_t warmup,
    std::uint64_t sampled, std::optional<std::uint64_t> target_population,
    std::shared_ptr<const RunnerClock> clock) {
    // At least one sampled step means every series below is non-empty, so each percentile result
    // holds a value.
    if (sampled == 0) return std::nullopt;
    sim::World world =
        sim::World::new_populated_for_species_and_colony(seed, sim::SpeciesId::LasiusNiger, sim::ColonyId{1});
    if (target_population && !grow_population(world, *target_population)) return std::nullopt;
    NativeRunner runner = NativeRunner::from_world(std::move(world), std::move(clock));

    // The warm-up timings are discarded and only advance the world.
    for (std::uint64_t i = 0; i < warmup; ++i) runner.step_run(1, false);
    RunnerProfile profile;
    {
        // The frame is read after the warm-up, so the ant count includes any grown population and
        // the warm-up's changes.
        const protocol::SharedFrame frame = runner.publisher().load();
        profile.ant_count = frame->ants.size();
        profile.world_width = frame->world.width;
        profile.world_height = frame->world.height;
    }
    profile.seed = seed;
    profile.warmup_steps = warmup;
    profile.sampled_steps = sampled;

    std::vector<std::chrono::nanoseconds> total;
    std::vector<std::chrono::nanoseconds> simulation;
    std::vector<std::chrono::nanoseconds> snapshot_build;
    for (std::uint64_t i = 0; i < sampled; ++i) {
        runner.step_run(1, false);
        total.push_back(runner.metrics().timings.total);
        simulation.push_back(runner.metrics().timings.simulation);
        snapshot_build.push_back(runner.metrics().timings.snapshot_build);
    }
    profile.total_step = *nearest_rank_percentiles(std::move(total));
    profile.simulation_phase = *nearest_rank_percentiles(std::move(simulation));
    profile.snapshot_build_phase = *nearest_rank_percentiles(std::move(snapshot_build));
    return profile;
}

}  // namespace zorvane::app::runner
