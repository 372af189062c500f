/*
 * Checks the clock helpers against FixedClock readings chosen so that each expected value can be
 * worked out by hand. Two hand-written RunnerClock subclasses supply a missing local time and
 * out-of-range parts. Each case builds its reading from the local time it wants by subtracting the
 * zone offset, so the local time under test stays the same whatever the zone. The last test only
 * checks the live system clock for plausibility.
 */
#include "app/runner/runner_clock.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace zorvane::app::runner {
namespace {

// Unix seconds of a UTC civil time.
std::int64_t unix_at(std::int64_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
    std::int32_t minute, std::int32_t second = 0) {
    // Plain arithmetic on days_from_civil's count; the tests use it both to set readings and to
    // state expected values.
    return days_from_civil(year, month, day) * 86'400 + hour * 3'600 + minute * 60 + second;
}

TEST(RunnerClock, DaysFromCivilCountsTheProlepticGregorianCalendar) {
    struct Case {
        std::string_view name;
        std::int64_t year;
        std::int32_t month;
        std::int32_t day;
        std::int64_t days;
    };
    // The cases straddle the epoch and include the leap day of a year divisible by 400, which is
    // leap despite being a century.
    const Case cases[] = {
        {"epoch", 1970, 1, 1, 0},
        {"day before the epoch", 1969, 12, 31, -1},
        {"leap day of a century divisible by 400", 2000, 2, 29, 11'016},
        {"after that leap day", 2000, 3, 1, 11'017},
        {"last day of a leap year", 2024, 12, 31, 20'088},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days);
    }
}

TEST(RunnerClock, RealWorldStartTickMapsLocalDayHourAndMinuteOntoTheSimulatedYear) {
    struct Case {
        std::string_view name;
        std::int64_t local_unix;  // the local civil time, written as UTC
        std::int32_t offset_minutes;
        std::uint64_t units;
    };
    // In the zone case the reading is 22:30 UTC on the previous day, yet the local time is 00:30
    // on day 0, which gives 30 * 10 = 300.
    const Case cases[] = {
        {"31 December of a leap year at 23:59 (day index 365)", unix_at(2024, 12, 31, 23, 59), 0, 5'198'390},
        {"1 January at 00:00", unix_at(2023, 1, 1, 0, 0), 0, 0},
        {"day index 100 at 12:30", unix_at(2023, 4, 11, 12, 30), 0, 1'418'700},
        {"the local zone decides the day", unix_at(2023, 1, 1, 0, 30), 120, 300},
        {"seconds do not count", unix_at(2023, 1, 1, 1, 0, 59), 0, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Subtracting the offset makes the clock's local time equal local_unix read as UTC.
        const FixedClock clock({c.local_unix - std::int64_t{c.offset_minutes} * 60, 0}, c.offset_minutes);
        EXPECT_EQ(real_world_start_tick(clock), c.units);
    }
}

TEST(RunnerClock, LocalNowSecondsIsTheLocalCivilTimeCountedAsIfItWereUtc) {
    for (const std::int32_t offset : {-600, -330, 0, 60, 120, 840}) {
        SCOPED_TRACE(offset);
        // Local time 1970-01-02 00:00:01 in every zone.
        const FixedClock clock({86'401 - std::int64_t{offset} * 60, 0}, offset);
        // Counting the local time as if it were UTC gives the same 86'401 under every offset.
        EXPECT_EQ(local_now_seconds(clock), 86'401);
    }
}

TEST(RunnerClock, AReadingBefore1970CountsAs1970) {
    // -5'000 is clamped to 0, so the local time is 1970-01-01 00:00 and both local seconds and the
    // start tick are 0; unix_millis_now returns 0 for any negative reading.
    const FixedClock clock({-5'000, 0}, 0);
    EXPECT_EQ(local_now_seconds(clock), 0);
    EXPECT_EQ(unix_millis_now(clock), 0u);
    EXPECT_EQ(real_world_start_tick(clock), 0u);
}

TEST(RunnerClock, WallAnchorTakesLocalTimeAndOffsetFromOneReading) {
    struct Case {
        std::string_view name;
        std::int32_t offset_minutes;
    };
    const Case cases[] = {{"UTC", 0}, {"UTC+02:00", 120}, {"UTC-05:30", -330}, {"UTC+14:00", 840}};
    const std::int64_t now = unix_at(2024, 7, 15, 11, 59, 59);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A nanosecond field just short of a full second checks that it never carries into
        // local_seconds.
        const FixedClock clock({now, 999'999'999}, c.offset_minutes);
        const WallAnchor a = wall_anchor(clock);
        EXPECT_EQ(a.utc_offset_minutes, c.offset_minutes);
        EXPECT_EQ(a.local_seconds, now + std::int64_t{c.offset_minutes} * 60);
    }
}

// A zone database that knows nothing.
class NoZoneClock final : public RunnerClock {
public:
    [[nodiscard]] std::chrono::nanoseconds monotonic() const override { return {}; }
    [[nodiscard]] RealTime real_time() const override { return {1'000'000, 0}; }
    // Sends every local-time helper down its failure path while real_time still succeeds.
    [[nodiscard]] std::optional<LocalTime> local_time(std::int64_t) const override { return std::nullopt; }
};

TEST(RunnerClock, AFailedLocalConversionGivesZeroes) {
    const NoZoneClock clock;
    EXPECT_EQ(local_now_seconds(clock), 0);
    EXPECT_EQ(real_world_start_tick(clock), 0u);
    EXPECT_EQ(wall_anchor(clock), WallAnchor{});
    // unix_millis_now reads only real_time, so it is unaffected: 1'000'000 s is 1'000'000'000 ms.
    EXPECT_EQ(unix_millis_now(clock), 1'000'000'000u);
}

TEST(RunnerClock, OutOfRangeLocalPartsAreClamped) {
    class OddZoneClock final : public RunnerClock {
    public:
        [[nodiscard]] std::chrono::nanoseconds monotonic() const override { return {}; }
        [[nodiscard]] RealTime real_time() const override { return {0, 0}; }
        [[nodiscard]] std::optional<LocalTime> local_time(std::int64_t) const override {
            // Every part is out of range: month and day 0, hour 25, minute 61, second 75 and day
            // index 400.
            return LocalTime{1970, 0, 0, 25, 61, 75, 400};
        }
    };
    const OddZoneClock clock;
    // Month 1, day 1, 23:59:60.
    EXPECT_EQ(local_now_seconds(clock), 23 * 3'600 + 59 * 60 + 60);
    // day_of_year clamps to 365, which scales to 360 simulated days; hour and minute clamp to 23
    // and 59, adding 13'800 + 590.
    EXPECT_EQ(real_world_start_tick(clock), 360u * 14'400 + 23 * 600 + 590);
}

TEST(RunnerClock, UnixMillisAddWholeMillisecondsOfTheNanoseconds) {
    const FixedClock clock({1, 999'999'999}, 0);
    EXPECT_EQ(unix_millis_now(clock), 1'999u);
}

TEST(RunnerClock, FixedMonotonicClockMovesByItsStepAndElapsedNeverGoesNegative) {
    const FixedClock clock({0, 0}, 0, std::chrono::nanoseconds{250});
    const auto a = clock.monotonic();
    const auto b = clock.monotonic();
    // The readings are 0 and then 250 ns, so forward the gap is one step and backward it is zero.
    EXPECT_EQ(elapsed_between(a, b), std::chrono::nanoseconds{250});
    EXPECT_EQ(elapsed_between(b, a), std::chrono::nanoseconds{0});
    // Integer division drops the 999 leftover nanoseconds.
    EXPECT_EQ(whole_micros(std::chrono::nanoseconds{2'999}), 2u);
    EXPECT_EQ(whole_micros(std::chrono::nanoseconds{-5}), 0u);
}

TEST(RunnerClock, SystemClockGivesALocalTimeForNow) {
    const auto clock = system_clock();
    const RealTime now = clock->real_time();
    // Only a lower bound can be checked, since the actual time is not known in advance.
    EXPECT_GT(now.seconds, 1'600'000'000);
    EXPECT_TRUE(clock->local_time(now.seconds).has_value());
    const auto first = clock->monotonic();
    const auto second = clock->monotonic();
    // The check uses LE rather than LT because two quick readings may be equal.
    EXPECT_LE(first, second);
}

}  // namespace
}  // namespace zorvane::app::runner
