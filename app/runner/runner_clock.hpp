#pragma once
// The clocks the runner reads: monotonic time for its phase timings, real time for the
// stamps of command and backend audits, and the local time zone of a Real world's anchor.
//   const auto clock = runner::system_clock();  WallAnchor a = runner::wall_anchor(*clock);
// Tests hand the runner a FixedClock. Everything taken from the wall clock at one moment
// comes from one real-time reading, so a local time and its UTC offset always agree.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace zorvane::app::runner {

// One reading of the real-time clock: seconds since 1970 (negative before it) and
// the nanoseconds into that second.
struct RealTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend constexpr bool operator==(const RealTime&, const RealTime&) = default;
};

// Local civil time of a reading, as the time zone database gives it. Values are
// taken as they come; the functions below clamp them.
struct LocalTime {
    std::int64_t year = 1970;
    std::int32_t month = 1;        // 1..12
    std::int32_t day = 1;          // 1..31
    std::int32_t hour = 0;         // 0..23
    std::int32_t minute = 0;       // 0..59
    std::int32_t second = 0;       // 0..60
    std::int32_t day_of_year = 0;  // 0-based
    friend constexpr bool operator==(const LocalTime&, const LocalTime&) = default;
};

class RunnerClock {
public:
    virtual ~RunnerClock() = default;
    // Time since an arbitrary fixed point; never goes back.
    [[nodiscard]] virtual std::chrono::nanoseconds monotonic() const = 0;
    [[nodiscard]] virtual RealTime real_time() const = 0;
    // The local civil time at `unix_seconds`; none when the conversion fails.
    [[nodiscard]] virtual std::optional<LocalTime> local_time(std::int64_t unix_seconds) const = 0;
};

// The process's own clocks and time zone.
[[nodiscard]] std::shared_ptr<const RunnerClock> system_clock();

// A clock for tests: real time and zone fixed, monotonic time moving on by `step`
// at each reading (so that every measured phase lasts a known time).
class FixedClock final : public RunnerClock {
public:
    FixedClock(RealTime now, std::int32_t utc_offset_minutes, std::chrono::nanoseconds step = {})
        : now_(now), offset_minutes_(utc_offset_minutes), step_(step) {}

    [[nodiscard]] std::chrono::nanoseconds monotonic() const override;
    [[nodiscard]] RealTime real_time() const override { return now_; }
    [[nodiscard]] std::optional<LocalTime> local_time(std::int64_t unix_seconds) const override;

private:
    RealTime now_;
    std::int32_t offset_minutes_ = 0;
    std::chrono::nanoseconds step_{};
    mutable std::chrono::nanoseconds monotonic_{};
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
[[nodiscard]] std::int64_t days_from_civil(std::int64_t year, std::int32_t month, std::int32_t day);

// Local wall time of a reading, counted in seconds since 1970-01-01 00:00 as if the
// local time were UTC. A reading before 1970 counts as 1970; a failed conversion gives 0.
[[nodiscard]] std::int64_t local_seconds_at(const RunnerClock& clock, RealTime reading);
[[nodiscard]] std::int64_t local_now_seconds(const RunnerClock& clock);

// Where a Real-mode world starts on the simulated 360-day calendar: the local day of
// the year, hour and minute now, in clock units; 0 when the conversion fails.
[[nodiscard]] std::uint64_t real_world_start_tick(const RunnerClock& clock);

// Wall-clock Unix milliseconds now, saturating; 0 before 1970.
[[nodiscard]] std::uint64_t unix_millis_now(const RunnerClock& clock);

// The local wall time and UTC offset a Real world's clock is anchored to, both
// from one reading. The offset is 0 when the local time cannot be had.
struct WallAnchor {
    std::int64_t local_seconds = 0;
    std::int32_t utc_offset_minutes = 0;
    friend constexpr bool operator==(const WallAnchor&, const WallAnchor&) = default;
};
[[nodiscard]] WallAnchor wall_anchor(const RunnerClock& clock);

// The time from `earlier` to `later`, zero unless `later` is after it.
[[nodiscard]] constexpr std::chrono::nanoseconds elapsed_between(
    std::chrono::nanoseconds earlier, std::chrono::nanoseconds later) {
    return later > earlier ? later - earlier : std::chrono::nanoseconds{0};
}

// Whole microseconds of a duration (negative durations give 0).
[[nodiscard]] constexpr std::uint64_t whole_micros(std::chrono::nanoseconds d) {
    return d.count() > 0 ? static_cast<std::uint64_t>(d.count()) / 1'000u : 0u;
}

}  // namespace zorvane::app::runner
