/*
 * Derives every time-dependent quantity of a site from a Clock value: wall time, calendar date,
 * hour, season, daylight, moonlight, soil temperature and natural weather. Modes 0 and 1 turn
 * units into local seconds since 1970 through the anchor fields, then into a proleptic Gregorian
 * date through civil_from_days. Mode 2 divides units directly into a 360-day calendar of four
 * 90-day seasons. Mode 1 also asks sun_times for sunrise and sunset at the clock's location, and
 * falls back to the fixed 06:00-18:00 rule whenever it gets none. No function keeps state between
 * calls.
 */
#include "sim/site/environment.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zorvane::sim {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
constexpr float kTauF = 2.0f * std::numbers::pi_v<float>;

// Days from 0000-03-01 to 1970-01-01. Counting from 1 March puts each leap day
// at the very end of its year, which keeps the cycle arithmetic regular.
constexpr std::int64_t kMarchEpochTo1970 = 719'468;
constexpr std::int64_t kDaysPer400Years = 146'097;
constexpr std::int64_t kDaysPer100Years = 36'524;  // a century without its 400-year leap day
constexpr std::int64_t kDaysPer4Years = 1'461;

constexpr std::uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Rounds the quotient towards negative infinity, where C++ division truncates towards zero;
// floor_div(-1, 86'400) is -1 rather than 0, so the last second before 1970 lands on day -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Season season_of_month(std::uint32_t month, bool southern) {
    // Months 12, 1 and 2 fall through to Winter (3). XOR with 2 swaps Spring with Autumn and
    // Summer with Winter, so July gives 1, then 3 in the south.
    std::uint8_t s = 3;
    if (month >= 3 && month <= 5)
        s = 0;
    else if (month >= 6 && month <= 8)
        s = 1;
    else if (month >= 9 && month <= 11)
        s = 2;
    if (southern) s ^= 2;
    return static_cast<Season>(s);
}

// Day curve shared by light and the fallback of the solar mode: 0 at midnight, 1 at noon.
float hour_cosine(std::uint32_t hour) {
    const float h = static_cast<float>(hour);
    // Whole hours only, so the curve steps once an hour; hour 6 gives cos(-π/2) = 0, hence 0.5,
    // and hour 0 gives 0.
    return (std::cos((h - 12.0f) * kTauF / 24.0f) + 1.0f) * 0.5f;
}

std::optional<environment::SunTimes> clock_sun_times(const Clock& c) {
    // day_of_year is 0-based while sun_times counts 1 January as day 1, hence the +1.
    return environment::sun_times(c.day_of_year() + 1, c.utc_offset_minutes, c.latitude, c.longitude);
}

}  // namespace

CivilDate civil_from_days(std::int64_t days) {
    // Worked example for days 0: z is 719,468, which splits into 4 cycles, 3 centuries, 17 quads,
    // 1 year and rest 306. That is March-year 1969, month index 10 (January), day 1, so
    // 1970-01-01.
    const std::int64_t z = days + kMarchEpochTo1970;
    const std::int64_t cycles400 = floor_div(z, kDaysPer400Years);
    std::int64_t rest = z - cycles400 * kDaysPer400Years;  // 0..146,096
    // The fourth century of a cycle and the fourth year of a 4-year block are
    // one day longer, so their quotients are capped rather than spilling over.
    const std::int64_t centuries = std::min<std::int64_t>(rest / kDaysPer100Years, 3);
    rest -= centuries * kDaysPer100Years;
    const std::int64_t quads = rest / kDaysPer4Years;
    rest -= quads * kDaysPer4Years;
    // Same capping: rest 1,460 would give year 4; capping keeps it as day 365 of year 3, the leap
    // day.
    const std::int64_t years = std::min<std::int64_t>(rest / 365, 3);
    rest -= years * 365;  // day of the March-based year, 0..365
    const std::int64_t march_year = cycles400 * 400 + centuries * 100 + quads * 4 + years;
    // Months from March run 31, 30, 31, 30, 31 twice and then 31, 28/29: a
    // 153-day pattern per five months.
    const std::int64_t month_from_march = (5 * rest + 2) / 153;  // 0 = March .. 11 = February
    // Subtracting the days before the month gives a 1-based day. Indices 10 and 11 (January,
    // February) belong to the next civil year, which is why the year is bumped when month <= 2.
    const std::int64_t day = rest - (153 * month_from_march + 2) / 5 + 1;
    const std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    CivilDate d;
    d.year = month <= 2 ? march_year + 1 : march_year;
    d.month = static_cast<std::uint32_t>(month);
    d.day = static_cast<std::uint32_t>(day);
    return d;
}

std::uint32_t day_of_year_of(const CivilDate& date) {
    // The leap day only shifts months after February; 1 March 2000 gives 59 + 0 + 1 = 60. Expects
    // month in 1..12.
    const std::uint32_t leap = (date.month > 2 && is_leap_year(date.year)) ? 1 : 0;
    return kDaysBeforeMonth[date.month - 1] + date.day - 1 + leap;
}

std::int64_t Clock::wall_seconds() const {
    // Unsigned subtraction wraps when units is below base_units, and converting the wrapped sum
    // back to signed gives the negative offset; base -10 with units one below the anchor gives
    // -16.
    const std::uint64_t elapsed = (units - base_units) * static_cast<std::uint64_t>(kSecondsPerUnit);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(base_seconds) + elapsed);
}

std::uint32_t Clock::wall_second_of_day() const {
    // % keeps the sign of a negative time, so it is shifted up by a day: -1 becomes 86,399.
    std::int64_t r = wall_seconds() % kSecondsPerDay;
    if (r < 0) r += kSecondsPerDay;
    return static_cast<std::uint32_t>(r);
}

std::uint32_t Clock::wall_minute_of_day() const { return wall_second_of_day() / 60; }

std::uint32_t Clock::wall_hour() const { return wall_second_of_day() / 3600; }

CivilDate Clock::wall_date() const { return civil_from_days(floor_div(wall_seconds(), kSecondsPerDay)); }

std::uint32_t Clock::hour_of_day() const {
    // 600 units per hour and 24 hours per invented day of 14,400 units.
    if (mode == kClockInvented) return static_cast<std::uint32_t>((units / kUnitsPerHour) % 24);
    return wall_hour();
}

Season Clock::season() const {
    // Each season lasts 1,296,000 units, which is 90 invented days, and the year starts in Spring.
    if (mode == kClockInvented) return static_cast<Season>((units / kUnitsPerSeason) % 4);
    return season_of_month(wall_date().month, southern_hemisphere);
}

bool Clock::is_daytime() const {
    if (mode == kClockInvented) {
        const std::uint32_t h = hour_of_day();
        // Hours 6 through 17, i.e. 06:00 up to but not including 18:00.
        return h >= 6 && h <= 17;
    }
    if (mode == kClockWallSolar) {
        if (const auto sun = clock_sun_times(*this)) {
            const float m = static_cast<float>(wall_minute_of_day());
            // A sunset before sunrise means the daylight window wraps past midnight, so day is the
            // union of both ends.
            if (sun->sunset < sun->sunrise) return m >= sun->sunrise || m < sun->sunset;
            return sun->sunrise <= m && m < sun->sunset;
        }
    }
    // Reached in fixed mode, and in solar mode when sun_times reports polar day or night.
    const std::uint32_t h = wall_hour();
    return h >= 6 && h <= 17;
}

std::uint64_t Clock::day_of_year() const {
    if (mode == kClockInvented) return (units / kUnitsPerDay) % 360;
    return day_of_year_of(wall_date());
}

float Clock::night_illumination() const {
    if (is_daytime()) return 0.0f;
    float p = 0.0f;
    if (mode == kClockInvented) {
        // A 30-day lunar cycle on the invented calendar; day 15 gives p 0.5, full moon.
        p = static_cast<float>((units / kUnitsPerDay) % 30) / 30.0f;
    } else {
        // 947,182,440 s is a known new moon; 29.530588853 days the synodic month.
        double phase = (static_cast<double>(wall_seconds()) - 947'182'440.0) / 86'400.0 / 29.530588853;
        phase = std::fmod(phase, 1.0);
        if (phase < 0.0) phase += 1.0;
        p = static_cast<float>(phase);
    }
    // 0 at new moon (p 0), rising to 0.85 at p 0.5.
    return (1.0f - std::cos(kTauF * p)) / 2.0f * 0.85f;
}

bool Clock::is_winter() const {
    // kWinterNever is 0 and kWinterAlways is 1, so the low bit is the answer; any other value
    // falls through to the calendar.
    if (winter_override == kWinterNever || winter_override == kWinterAlways)
        return (winter_override & 1) != 0;
    return season() == Season::Winter;
}

namespace environment {

float light(const Clock& clock, bool storm_active) {
    float v = 0.0f;
    if (clock.mode == kClockInvented) {
        v = hour_cosine(clock.hour_of_day());
    } else {
        const auto sun = clock.mode == kClockWallSolar ? clock_sun_times(clock) : std::nullopt;
        // A wrapped window (sunset before sunrise) is not drawn as an arc and takes the hour
        // curve, as do fixed mode and polar days.
        if (sun && sun->sunrise < sun->sunset) {
            const float m = static_cast<float>(clock.wall_minute_of_day());
            if (sun->sunrise <= m && m < sun->sunset) {
                // Half sine over the daylight span: 0 at sunrise, 1 midway, 0 at sunset; outside
                // the span v stays 0.
                v = std::sin((m - sun->sunrise) / (sun->sunset - sun->sunrise) * std::numbers::pi_v<float>);
            }
        } else {
            v = hour_cosine(clock.wall_hour());
        }
    }
    if (storm_active) return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

float temp_at(const Clock& clock, std::uint16_t row) {
    const float s = kSeasonTempOffset[static_cast<std::uint8_t>(clock.season())];
    // Row 60 gives e^-1 and row 120 gives e^-2, so the seasonal offset and the daily swing fade
    // with depth while the 15 °C base stays.
    const float g = std::exp(static_cast<float>(row) / -60.0f);
    const float h = static_cast<float>(clock.hour_of_day());
    // Daily swing of ±4 °C at the surface, peaking at 14:00; summer at the surface at 14:00 gives
    // 10 + 15 + 4 = 29.
    return (s * g + 15.0f) + std::cos((h - 14.0f) * kTauF / 24.0f) * 8.0f * 0.5f * g;
}

std::optional<SunTimes> sun_times(
    std::uint64_t day, std::int32_t utc_offset_minutes, float latitude, float longitude) {
    constexpr double kDegToRad = std::numbers::pi / 180.0;
    constexpr double kRadToDeg = 180.0 / std::numbers::pi;
    // cos(90.833°): the sun's centre 50 arc-minutes below the horizon (refraction and radius).
    constexpr double kCosSunriseZenith = -0.014538080502496963;

    const double gamma = (static_cast<double>(day) - 1.0) * 0.01721420632103996;
    const double decl = 0.006918 - 0.399912 * std::cos(gamma) + 0.070257 * std::sin(gamma) -
                        0.006758 * std::cos(2.0 * gamma) + 0.000907 * std::sin(2.0 * gamma) -
                        0.002697 * std::cos(3.0 * gamma) + 0.00148 * std::sin(3.0 * gamma);
    const double eqtime = 229.18 * (0.000075 + 0.001868 * std::cos(gamma) - 0.032077 * std::sin(gamma) -
                                       0.014615 * std::cos(2.0 * gamma) - 0.040849 * std::sin(2.0 * gamma));
    const double phi = static_cast<double>(latitude) * kDegToRad;
    // x is the cosine of the hour angle at which the sun reaches the sunrise zenith; outside [-1,
    // 1] it never crosses that zenith on this day.
    const double x = kCosSunriseZenith / (std::cos(phi) * std::cos(decl)) - std::tan(phi) * std::tan(decl);
    if (std::fabs(x) > 1.0) return std::nullopt;  // polar day or polar night
    const double hour_angle = std::acos(x) * kRadToDeg;
    const double offset = static_cast<double>(utc_offset_minutes);
    const double lon = static_cast<double>(longitude);
    const auto wrap = [](double minutes) {
        double r = std::fmod(minutes, 1440.0);
        if (r < 0.0) r += 1440.0;
        return static_cast<float>(r);
    };
    SunTimes t;
    // Solar noon falls at 720 - 4·longitude - eqtime minutes UTC, shifted by the offset, with
    // sunrise and sunset at four minutes per degree of hour angle on either side. Wrapping can put
    // sunrise after sunset, as for Sydney in UTC.
    t.sunrise = wrap(offset + 720.0 - 4.0 * (lon + hour_angle) - eqtime);
    t.sunset = wrap(offset + 720.0 - 4.0 * (lon - hour_angle) - eqtime);
    return t;
}

WeatherKind weather_at(std::uint64_t seed, Biome biome, const Clock& clock) {
    // Every unit in one 3,600-unit block gives the same e.
    const std::uint64_t block = clock.units / 3600;
    std::uint64_t x = seed + block * 0xD1B54A32D192ED03ull;
    x = std::rotl(x, static_cast<int>(biome) + 7);
    x = x ^ (x >> 17) ^ (x >> 31);
    // The checks run in order, so a wetland with e < 4 always rains, a sandy heath in summer turns
    // e < 4 into a heatwave, and e 3 becomes wind only outside winter.
    const std::uint64_t e = x % 12;
    const Season season = clock.season();
    if (biome == Biome::Wetland && e < 4) return WeatherKind::Rain;
    if (biome == Biome::SandyHeath && e < 4 && season == Season::Summer) return WeatherKind::Heatwave;
    if (e < 4 && season == Season::Winter) return WeatherKind::ColdSnap;
    // Otherwise 3 of the 12 values rain, 2 are wind, 2 overcast and 5 clear.
    if (e <= 2) return WeatherKind::Rain;
    if (e <= 4) return WeatherKind::Wind;
    if (e <= 6) return WeatherKind::Overcast;
    return WeatherKind::Clear;
}

}  // namespace environment

}  // namespace zorvane::sim
