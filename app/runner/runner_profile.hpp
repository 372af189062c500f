#pragma once
// How long runner steps take: an isolated runner on a fresh default world, warmed up,
// then timed step by step, reported as nearest-rank percentiles of three step phases.
//   auto profile = runner::profile_native_runner_with_population(seed, 64, ticks, std::nullopt);
// The caller's own runner is never touched; everything but the durations depends only on
// the seed and the counts, so two profiles of the same arguments agree on it.
#include "app/runner/runner_clock.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane::app::runner {

struct PhasePercentiles {
    std::chrono::nanoseconds p50{};
    std::chrono::nanoseconds p95{};
    std::chrono::nanoseconds p99{};
    std::chrono::nanoseconds max{};
    friend constexpr bool operator==(const PhasePercentiles&, const PhasePercentiles&) = default;
};

struct RunnerProfile {
    PhasePercentiles total_step;
    PhasePercentiles simulation_phase;
    PhasePercentiles snapshot_build_phase;
    std::uint64_t seed = 0;
    std::uint64_t ant_count = 0;  // ant views of the frame published after the warm-up
    std::uint64_t warmup_steps = 0;
    std::uint64_t sampled_steps = 0;
    std::uint16_t world_width = 0;  // of that same frame, in tiles
    std::uint16_t world_height = 0;
    friend bool operator==(const RunnerProfile&, const RunnerProfile&) = default;
};

// Nearest rank over the samples sorted ascending: p at index max(ceil(n × p / 100), 1) − 1,
// max the last. Takes the samples by value and sorts them; none for no samples.
[[nodiscard]] std::optional<PhasePercentiles> nearest_rank_percentiles(
    std::vector<std::chrono::nanoseconds> samples);

// None when `sampled` is 0, or when `target_population` ants cannot be placed (every open
// tile but the queen's takes four). The steps build frames afresh and pass the rate gate.
[[nodiscard]] std::optional<RunnerProfile> profile_native_runner_with_population(std::uint64_t seed,
    std::uint64_t warmup, std::uint64_t sampled, std::optional<std::uint64_t> target_population,
    std::shared_ptr<const RunnerClock> clock = system_clock());

}  // namespace zorvane::app::runner
