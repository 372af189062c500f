// Colonies that live: the start-up world's first week and a Sandbox world's first two days,
// stepped through the runner as a client steps them. Release lives whole days (about half a
// minute in all); the checked build a slice of each. The full table of five worlds and a year
// is bench/viability's to print.
#include "app/testing/viability.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace zorvane::app::runner {
namespace {

#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
constexpr int kDays = 7;
constexpr std::uint64_t kDayTicks = kViabilityDayTicks;
constexpr bool kFullWeek = true;
#else
constexpr int kDays = 1;
constexpr std::uint64_t kDayTicks = 1'500;
constexpr bool kFullWeek = false;
#endif

TEST(Viability, TheStartUpColonySettlesAndForages) {
    ViabilityRun run(ViabilityWorld::StartUp);
    std::uint64_t first_day_delivered = 0;
    std::uint32_t first_day_scent_rows = 0;
    for (int d = 0; d < kDays; ++d) {
        const ViabilityDay day = run.live_day(kDayTicks);
        SCOPED_TRACE(::testing::Message() << "day " << day.day);
        std::printf("[viability] day %llu: %llu durable records, %u scent rows\n",
            static_cast<unsigned long long>(day.day), static_cast<unsigned long long>(day.durable_records),
            day.scent_rows);
        // Workers once changed state on nearly every tick, and each change filed a record; a
        // day of foraging files its trips, harvests and deliveries, one record in a few ticks.
        EXPECT_LE(day.durable_records, kDayTicks / 2);
        // Faded scent goes back to +0, so the rows the scent passes visit every tick stay about
        // those of the first day instead of spreading over the site day after day.
        if (day.day == 1) first_day_scent_rows = day.scent_rows;
        EXPECT_LE(day.scent_rows, first_day_scent_rows * 3 / 2);
        for (const ColonyDay& c : day.colonies) {
            EXPECT_LE(c.forager_restlessness, 0.10);
            EXPECT_LE(c.nurse_restlessness, 0.10);
            if (day.surface_food_units > 0) {
                EXPECT_EQ(c.deaths[static_cast<std::size_t>(sim::idle::EventCause::Starvation)], 0u)
                    << "a colony starved with food on the surface";
            }
            if (day.day == 1) first_day_delivered += c.food_delivered;
        }
    }
    // The starter foragers set out with a trip's ration and room for food: they bring some home
    // on the first day.
    if (kFullWeek) {
        EXPECT_GT(first_day_delivered, 0u);
    }
}

TEST(Viability, TheQueenAndHerNursesKeepHome) {
    // The queen once walked the surface like any nurse with nothing to feed, and died at a
    // rival's door; idle nurses wandered across the site.
    ViabilityRun run(ViabilityWorld::Sandbox);
    for (int d = 0; d < 2; ++d) {
        const ViabilityDay day = run.live_day(kDayTicks);
        SCOPED_TRACE(::testing::Message() << "day " << day.day);
        ASSERT_EQ(day.colonies.size(), 1u);
        const ColonyDay& c = day.colonies[0];
        EXPECT_EQ(c.queen_deaths, 0u);
        EXPECT_EQ(c.queen_samples_away, 0u) << "farthest " << c.queen_farthest;
        EXPECT_EQ(c.nurse_samples_roaming, 0u) << "farthest " << c.nurse_farthest;
    }
}

}  // namespace
}  // namespace zorvane::app::runner
