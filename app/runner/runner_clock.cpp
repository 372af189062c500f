/*
 * Supplies the runner's clocks and the calendar arithmetic built on them. SystemClock reads the
 * process's steady, real-time and local-zone clocks. FixedClock serves one fixed reading, applies
 * a fixed offset and works out the civil date itself, and its monotonic counter advances on each
 * call. The free functions take one real_time reading and turn it into a LocalTime through the
 * clock's local_time. They then clamp its parts and count them back into seconds or simulated
 * units, so a failed conversion comes out as 0 rather than an error.
 */
#include "app/runner/runner_clock.hpp"

#include "sim/site/environment.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <ctime>
#include <limits>

namespace zorvane::app::runner {
namespace {

class SystemClock final : public RunnerClock {
public:
    [[nodiscard]] std::chrono::nanoseconds monotonic() const override {
        // Counts from the steady clock's own epoch, so only differences between readings carry
        // meaning.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    [[nodiscard]] RealTime real_time() const override {
        timespec ts{};
        // A failed read returns the zero reading, which the helpers below treat as the start of
        // 1970.
        if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return {};
        return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
    }

    [[nodiscard]] std::optional<LocalTime> local_time(std::int64_t unix_seconds) const override {
        const auto t = static_cast<std::time_t>(unix_seconds);
        std::tm tm{};
        if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
        // localtime_r counts years from 1900 and months from 0, so both are shifted here; tm_yday
        // is already 0-based, as LocalTime expects.
        return LocalTime{static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min, tm.tm_sec, tm.tm_yday};
    }
};

constexpr std::int64_t kSecondsPerDay = 86'400;

// Rounds toward negative infinity, unlike built-in division: for floor_div(-1, 86'400), q is 0,
// the remainder is nonzero and the signs differ, so it returns -1.
[[nodiscard]] constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The reading's seconds, with a clock before 1970 counting as 1970.
[[nodiscard]] std::int64_t unix_seconds_of(RealTime reading) {
    return std::max<std::int64_t>(reading.seconds, 0);
}

}  // namespace

std::shared_ptr<const RunnerClock> system_clock() {
    // A function-local static, so every caller shares the one SystemClock built on first use.
    static const std::shared_ptr<const RunnerClock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::chrono::nanoseconds FixedClock::monotonic() const {
    const std::chrono::nanoseconds now = monotonic_;
    // The value from before the step is returned, so the first reading is 0 and, with a 250 ns
    // step, the second is 250 ns; monotonic_ is mutable because this const method advances it.
    monotonic_ += step_;
    return now;
}

std::optional<LocalTime> FixedClock::local_time(std::int64_t unix_seconds) const {
    // The zone is a fixed offset: +120 minutes adds 7'200 seconds before the split into days, and
    // sat_add keeps extreme inputs from overflowing.
    const std::int64_t shifted = core::sat_add(unix_seconds, std::int64_t{offset_minutes_} * 60);
    const std::int64_t days = floor_div(shifted, kSecondsPerDay);
    // Floor division keeps in_day within 0..86'399 even when shifted is negative, so the hour,
    // minute and second below are never negative.
    const std::int64_t in_day = shifted - days * kSecondsPerDay;
    const sim::CivilDate date = sim::civil_from_days(days);
    return LocalTime{date.year, static_cast<std::int32_t>(date.month), static_cast<std::int32_t>(date.day),
        static_cast<std::int32_t>(in_day / 3'600), static_cast<std::int32_t>(in_day / 60 % 60),
        static_cast<std::int32_t>(in_day % 60), static_cast<std::int32_t>(sim::day_of_year_of(date))};
}

std::int64_t days_from_civil(std::int64_t year, std::int32_t month, std::int32_t day) {
    // Years counted from March, so that the leap day ends a year.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // An era is a 400-year Gregorian cycle of 146'097 days, which is 400 * 365 days plus 97 leap
    // days.
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t year_of_era = y - era * 400;                            // 0..399
    const std::int64_t shifted_month = month > 2 ? month - 3 : month + 9;      // March is 0
    const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;  // 0..365
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // The constant puts 1970-01-01 at 0: there y = 1969, era = 4, year_of_era = 369, shifted_month
    // = 10, day_of_year = 306 and day_of_era = 135'080, and 4 * 146'097 + 135'080 = 719'468.
    return era * 146'097 + day_of_era - 719'468;
}

namespace {

// A local civil time as seconds since 1970-01-01 00:00, its parts clamped first.
[[nodiscard]] std::int64_t seconds_of(const LocalTime& local) {
    const std::int32_t month = std::clamp(local.month, 1, 12);
    const std::int32_t day = std::clamp(local.day, 1, 31);
    const std::int64_t hour = std::clamp(local.hour, 0, 23);
    const std::int64_t minute = std::clamp(local.minute, 0, 59);
    // The upper bound of 60 keeps a leap second. Days are clamped only to 31, so a day past the
    // month's end, such as 31 February, counts on into March through days_from_civil.
    const std::int64_t second = std::clamp(local.second, 0, 60);
    const std::int64_t days = days_from_civil(local.year, month, day);
    // An odd year can put days far from 1970, so the product saturates instead of overflowing.
    return core::sat_add(core::sat_mul(days, kSecondsPerDay), hour * 3'600 + minute * 60 + second);
}

}  // namespace

std::int64_t local_seconds_at(const RunnerClock& clock, RealTime reading) {
    const std::optional<LocalTime> local = clock.local_time(unix_seconds_of(reading));
    return local ? seconds_of(*local) : 0;
}

std::int64_t local_now_seconds(const RunnerClock& clock) {
    return local_seconds_at(clock, clock.real_time());
}

std::uint64_t real_world_start_tick(const RunnerClock& clock) {
    // Repeats local_seconds_at's conversion but keeps the parts rather than counting them as
    // seconds.
    const std::optional<LocalTime> local = clock.local_time(unix_seconds_of(clock.real_time()));
    if (!local) return 0;
    const auto day = static_cast<std::uint64_t>(std::clamp(local->day_of_year, 0, 365));
    const auto hour = static_cast<std::uint64_t>(std::clamp(local->hour, 0, 23));
    const auto minute = static_cast<std::uint64_t>(std::clamp(local->minute, 0, 59));
    // A simulated day is 14'400 units, an hour 600 and a minute 10, and seconds are dropped.
    // Multiplying before dividing scales day 100 to 98 and day 365 to 360, so 23:59 on day 365
    // gives 5'184'000 + 13'800 + 590 = 5'198'390.
    return day * 360 / 365 * 14'400 + hour * 600 + minute * 10;
}

std::uint64_t unix_millis_now(const RunnerClock& clock) {
    const RealTime now = clock.real_time();
    if (now.seconds < 0) return 0;
    const auto seconds = static_cast<std::uint64_t>(now.seconds);
    return core::sat_add(
        core::sat_mul(seconds, std::uint64_t{1'000}), std::uint64_t{now.nanoseconds / 1'000'000u});
}

WallAnchor wall_anchor(const RunnerClock& clock) {
    const RealTime reading = clock.real_time();
    const std::int64_t unix_seconds = unix_seconds_of(reading);
    const std::optional<LocalTime> local_time = clock.local_time(unix_seconds);
    if (!local_time) return {};
    const std::int64_t local = seconds_of(*local_time);
    // Both values come from the same reading, so the difference is the zone's offset at that
    // moment: for UTC-05:30 it is -19'800 seconds, which is -330 minutes.
    const std::int64_t offset_minutes = core::sat_sub(local, unix_seconds) / 60;  // truncated toward zero
    return {local, static_cast<std::int32_t>(std::clamp<std::int64_t>(offset_minutes,
                       std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))};
}

}  // namespace zorvane::app::runner
