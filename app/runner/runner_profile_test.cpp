#include "app/runner/runner_profile.hpp"

#include "app/runner/native_runner.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/world/world.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::app::runner {
namespace {

using std::chrono::nanoseconds;

// 1..n microseconds, largest first, so that the ranks come from sorting.
[[nodiscard]] std::vector<nanoseconds> descending_micros(std::int64_t n) {
    std::vector<nanoseconds> out;
    for (std::int64_t i = n; i >= 1; --i) out.push_back(nanoseconds{i * 1'000});
    return out;
}

TEST(NearestRankPercentiles, TakeTheRankOfEachPercentOfTheSortedSamples) {
    struct Case {
        const char* name;
        std::int64_t samples;
        PhasePercentiles expected;  // in microseconds below
    };
    const auto us = [](std::int64_t v) { return nanoseconds{v * 1'000}; };
    const Case kCases[] = {
        {"one sample is every percentile", 1, {us(1), us(1), us(1), us(1)}},
        {"ten: the 5th, then the 10th twice", 10, {us(5), us(10), us(10), us(10)}},
        {"a hundred: the 50th, 95th and 99th", 100, {us(50), us(95), us(99), us(100)}},
        {"three: ranks round up", 3, {us(2), us(3), us(3), us(3)}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearest_rank_percentiles(descending_micros(c.samples)), c.expected);
    }
    EXPECT_FALSE(nearest_rank_percentiles({}).has_value());
}

TEST(RunnerProfile, NoSampledStepsGiveNoProfile) {
    EXPECT_FALSE(profile_native_runner_with_population(7, 2, 0, std::nullopt, runner_test::fixed_clock()));
}

TEST(RunnerProfile, TwoRunsOfTheSameArgumentsAgreeAndTheClockMakesTheDurations) {
    const auto a = profile_native_runner_with_population(7, 3, 4, std::nullopt, runner_test::fixed_clock());
    const auto b = profile_native_runner_with_population(7, 3, 4, std::nullopt, runner_test::fixed_clock());
    ASSERT_TRUE(a.has_value());
    // A fixed clock makes even the durations repeat.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->seed, 7u);
    EXPECT_EQ(a->warmup_steps, 3u);
    EXPECT_EQ(a->sampled_steps, 4u);
    EXPECT_EQ(a->world_width, 554u);
    EXPECT_EQ(a->world_height, 312u);
    // The ants are those of the default world of the seed after the warm-up.
    NativeRunner twin = NativeRunner::create(7, runner_test::fixed_clock());
    for (int i = 0; i < 3; ++i) twin.step_run(1, false);
    EXPECT_EQ(a->ant_count, twin.publisher().load()->ants.size());
    // Every step reads the same clock the same number of times: all samples agree.
    EXPECT_GT(a->total_step.p50.count(), 0);
    EXPECT_EQ(a->total_step.p50, a->total_step.max);
    EXPECT_GT(a->total_step.max, a->snapshot_build_phase.max);
}

TEST(RunnerProfile, ATargetPopulationAddsAntsOrGivesNothingWhenItCannotFit) {
    const sim::World fresh =
        sim::World::new_populated_for_species_and_colony(7, sim::SpeciesId::LasiusNiger, sim::ColonyId{1});
    const std::uint64_t target = fresh.ants.size() + 9;
    const auto grown = profile_native_runner_with_population(7, 0, 1, target, runner_test::fixed_clock());
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(grown->ant_count, target);
    // Four ants a tile on every open tile cannot reach this.
    EXPECT_FALSE(profile_native_runner_with_population(
        7, 0, 1, std::uint64_t{4} * 554 * 312 + 1, runner_test::fixed_clock()));
}

}  // namespace
}  // namespace zorvane::app::runner
