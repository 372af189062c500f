#pragma once
// The site clock and what follows from it alone: time of day, calendar, season,
// moonlight, daylight, the soil temperature model and the natural weather.
//   float t = environment::temp_at(site.clock, y);  bool day = site.clock.is_daytime();
// Everything here is a pure function of a Clock value; only the site tick and the
// offline catch-up advance `units`.
#include "sim/site/weather.hpp"

#include <cstdint>
#include <optional>

namespace zorvane::sim {

// One clock unit is six simulated seconds.
inline constexpr std::uint64_t kUnitsPerHour = 600;
inline constexpr std::uint64_t kUnitsPerDay = 14'400;
inline constexpr std::uint64_t kUnitsPerSeason = 1'296'000;
inline constexpr std::uint64_t kUnitsPerYear = 5'184'000;
inline constexpr std::int64_t kSecondsPerUnit = 6;

enum class Season : std::uint8_t { Spring = 0, Summer = 1, Autumn = 2, Winter = 3 };

// Modes of the clock: wall calendar with daylight fixed at 06:00-18:00, wall
// calendar with sunrise and sunset for a location, invented 360-day calendar.
inline constexpr std::uint32_t kClockWallFixed = 0;
inline constexpr std::uint32_t kClockWallSolar = 1;
inline constexpr std::uint32_t kClockInvented = 2;

// Winter override: never, always, from the calendar.
inline constexpr std::uint8_t kWinterNever = 0;
inline constexpr std::uint8_t kWinterAlways = 1;
inline constexpr std::uint8_t kWinterAuto = 2;

struct CivilDate {
    std::int64_t year = 1970;
    std::uint32_t month = 1;  // 1..12
    std::uint32_t day = 1;    // 1..31
    friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct Clock {
    std::int64_t base_seconds = 0;  // local wall time at the anchor, seconds since 1970-01-01 00:00
    std::uint64_t base_units = 0;   // `units` at the anchor
    std::uint32_t mode = kClockInvented;
    float latitude = 0.0f;   // degrees, north positive; mode 1 only
    float longitude = 0.0f;  // degrees, east positive; mode 1 only
    std::int32_t utc_offset_minutes = 0;
    bool southern_hemisphere = false;  // swaps the seasons of the wall calendar
    std::uint64_t units = 0;
    std::uint8_t winter_override = kWinterAuto;

    // Local wall time now (wrapping 64-bit arithmetic); meaningful in modes 0 and 1.
    [[nodiscard]] std::int64_t wall_seconds() const;
    [[nodiscard]] std::uint32_t wall_second_of_day() const;  // 0..86,399, also before 1970
    [[nodiscard]] std::uint32_t wall_minute_of_day() const;
    [[nodiscard]] std::uint32_t wall_hour() const;
    [[nodiscard]] CivilDate wall_date() const;
    // The hour the day curves use: the invented calendar's hour in mode 2, the
    // wall hour otherwise.
    [[nodiscard]] std::uint32_t hour_of_day() const;

    [[nodiscard]] Season season() const;
    [[nodiscard]] bool is_daytime() const;
    [[nodiscard]] std::uint64_t day_of_year() const;
    [[nodiscard]] float night_illumination() const;  // 0 by day, up to 0.85 at full moon
    [[nodiscard]] bool is_winter() const;

    friend bool operator==(const Clock&, const Clock&) = default;
};

[[nodiscard]] constexpr bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
// Proleptic Gregorian date of a day counted from 1970-01-01 (negative before it).
[[nodiscard]] CivilDate civil_from_days(std::int64_t days);
// 0-based day of the year, 1 January being 0.
[[nodiscard]] std::uint32_t day_of_year_of(const CivilDate& date);

namespace environment {

// Seasonal soil-temperature offsets in °C, by Season.
inline constexpr float kSeasonTempOffset[4] = {0.0f, 10.0f, 0.0f, -10.0f};

struct SunTimes {
    float sunrise = 0.0f;  // minutes of the local day, 0 <= m < 1440
    float sunset = 0.0f;
    friend constexpr bool operator==(const SunTimes&, const SunTimes&) = default;
};

// Daylight in [0, 1]; 0 whenever a storm is active.
[[nodiscard]] float light(const Clock& clock, bool storm_active);
// Model soil temperature in °C at a row, before weather, biome and thermal offsets.
[[nodiscard]] float temp_at(const Clock& clock, std::uint16_t row);
// Sunrise and sunset for a 1-based day of the year; none in polar day or night.
[[nodiscard]] std::optional<SunTimes> sun_times(
    std::uint64_t day, std::int32_t utc_offset_minutes, float latitude, float longitude);
// The natural weather, constant over each block of 3,600 units.
[[nodiscard]] WeatherKind weather_at(std::uint64_t seed, Biome biome, const Clock& clock);

}  // namespace environment

}  // namespace zorvane::sim
