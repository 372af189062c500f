/*
 * Checks the clock and environment functions against hand-worked values. The values cover
 * Gregorian dates for days counted from 1970, invented-calendar hours and seasons, wall time
 * before 1970 and season swaps in the south. They also cover sunrise and sunset, solar daylight
 * with its fallbacks, moonlight, soil temperature and the natural weather. invented() keeps the
 * default mode 2 and sets units. wall() builds a mode 0 or 1 clock whose wall_seconds equal the
 * given seconds. Most tests are case tables run under SCOPED_TRACE, so a failure names its case.
 */
#include "sim/site/environment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace zorvane::sim {
namespace {

// Three seasons of 1,296,000 units each; kSummerStart is one season.
constexpr std::uint64_t kWinterStart = 3'888'000;  // first unit of the first winter
constexpr std::uint64_t kSummerStart = 1'296'000;
constexpr std::int64_t kDay = 86'400;

Clock invented(std::uint64_t units) {
    // A default Clock is in kClockInvented mode, so only units matters.
    Clock c;
    c.units = units;
    return c;
}

// A wall-calendar clock showing the given local time.
Clock wall(std::int64_t seconds, std::uint32_t mode = kClockWallFixed) {
    Clock c;
    c.mode = mode;
    c.base_seconds = seconds;
    // units equals base_units, so no time has elapsed and wall_seconds returns seconds unchanged.
    c.base_units = 1'000;
    c.units = 1'000;
    return c;
}

TEST(Calendar, CivilDatesFromDays) {
    struct Case {
        const char* name;
        std::int64_t days;
        CivilDate date;
        std::uint32_t day_of_year;
    };
    // day_of_year is 0-based: 2000-02-29 is 59, and 0000-03-01 is 60 because year 0 is a leap
    // year. -719,468 days gives z 0, so every quotient inside civil_from_days is 0 there.
    const Case cases[] = {
        {"epoch", 0, {1970, 1, 1}, 0},
        {"day before the epoch", -1, {1969, 12, 31}, 364},
        {"leap day 2000", 11'016, {2000, 2, 29}, 59},
        {"last day of leap 2024", 20'088, {2024, 12, 31}, 365},
        {"1900 is not a leap year", -25'509, {1900, 2, 28}, 58},
        {"then March", -25'508, {1900, 3, 1}, 59},
        {"leap day 1600", -135'081, {1600, 2, 29}, 59},
        {"year 1", -719'162, {1, 1, 1}, 0},
        {"start of the March era", -719'468, {0, 3, 1}, 60},
        {"solstice 2023", 19'529, {2023, 6, 21}, 171},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(civil_from_days(c.days), c.date);
        EXPECT_EQ(day_of_year_of(c.date), c.day_of_year);
    }
}

// Every consecutive pair of days over ±2,000 years steps the date by exactly one.
TEST(Calendar, ConsecutiveDaysAdvanceTheDateByOne) {
    // Lengths for a common year; February gains its leap day below.
    constexpr std::uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Starts one day before the loop so the first iteration already compares a pair; 730,500 days
    // is about two thousand years each way.
    CivilDate prev = civil_from_days(-730'500);
    for (std::int64_t d = -730'499; d <= 730'500; ++d) {
        const CivilDate cur = civil_from_days(d);
        const std::uint32_t len =
            kMonthDays[prev.month - 1] + ((prev.month == 2 && is_leap_year(prev.year)) ? 1 : 0);
        CivilDate expected = prev;
        if (prev.day < len) {
            expected.day = prev.day + 1;
        } else if (prev.month < 12) {
            expected = {prev.year, prev.month + 1, 1};
        } else {
            expected = {prev.year + 1, 1, 1};
        }
        // Stops at the first mismatch so a wrong step does not flood the log with up to 1.46
        // million failures.
        if (!(cur == expected)) {
            ADD_FAILURE() << "day " << d << " gives " << cur.year << "-" << cur.month << "-" << cur.day;
            return;
        }
        prev = cur;
    }
}

TEST(Clock, InventedCalendarQuantities) {
    struct Case {
        const char* name;
        std::uint64_t units;
        std::uint32_t hour;
        std::uint64_t day_of_year;
        Season season;
        bool daytime;
        float light;
    };
    // 3,600 units is 06:00, since an hour is 600 units. Unit 3,887,999 is hour 6,479 % 24 = 23 of
    // day 269, lit (cos(165°) + 1) / 2 ≈ 0.017. 'next year' adds one 360-day year plus 3 days and
    // 9 hours, giving day 3 in Spring and light (cos(-45°) + 1) / 2 ≈ 0.854.
    const Case cases[] = {
        {"start of the world", 0, 0, 0, Season::Spring, false, 0.0f},
        {"06:00 is day", 3'600, 6, 0, Season::Spring, true, 0.5f},
        {"17:59 is still day", 10'799, 17, 0, Season::Spring, true, 0.629410f},
        {"18:00 is night", 10'800, 18, 0, Season::Spring, false, 0.5f},
        {"noon is full light", 7'200, 12, 0, Season::Spring, true, 1.0f},
        {"first unit of summer", kSummerStart, 0, 90, Season::Summer, false, 0.0f},
        {"last unit of autumn", kWinterStart - 1, 23, 269, Season::Autumn, false, 0.0170371f},
        {"first unit of winter", kWinterStart, 0, 270, Season::Winter, false, 0.0f},
        {"next year", 5'184'000 + 14'400 * 3 + 600 * 9, 9, 3, Season::Spring, true, 0.853553f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock clock = invented(c.units);
        EXPECT_EQ(clock.hour_of_day(), c.hour);
        EXPECT_EQ(clock.day_of_year(), c.day_of_year);
        EXPECT_EQ(clock.season(), c.season);
        EXPECT_EQ(clock.is_daytime(), c.daytime);
        EXPECT_NEAR(environment::light(clock, false), c.light, 1e-6f);
        // A storm zeroes light whatever the hour.
        EXPECT_EQ(environment::light(clock, true), 0.0f);
    }
}

TEST(Clock, WinterFollowsTheOverride) {
    struct Case {
        const char* name;
        Clock clock;
        std::uint8_t override_value;
        bool winter;
    };
    // The wall cases take the calendar path: January is winter in the north, July is not.
    const Case cases[] = {
        {"automatic in winter", invented(kWinterStart), kWinterAuto, true},
        {"automatic in autumn", invented(kWinterStart - 1), kWinterAuto, false},
        {"never, even in winter", invented(kWinterStart), kWinterNever, false},
        {"always, even in spring", invented(0), kWinterAlways, true},
        {"north in January", wall(19'358 * kDay), kWinterAuto, true},  // 2023-01-01
        {"north in July", wall(19'553 * kDay), kWinterAuto, false},    // 2023-07-15
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clock clock = c.clock;
        clock.winter_override = c.override_value;
        EXPECT_EQ(clock.is_winter(), c.winter);
    }
}

TEST(Clock, WallSeasonsSwapInTheSouth) {
    struct Case {
        const char* name;
        std::int64_t days;
        Season north;
        Season south;
    };
    const Case cases[] = {
        {"January", 19'358, Season::Winter, Season::Summer},
        {"end of February", 19'416, Season::Winter, Season::Summer},  // 2023-02-28
        {"first of March", 19'417, Season::Spring, Season::Autumn},
        {"July", 19'553, Season::Summer, Season::Winter},
        {"October", 19'646, Season::Autumn, Season::Spring},   // 2023-10-16
        {"December", 19'700, Season::Winter, Season::Summer},  // 2023-12-09
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Noon keeps the moment well inside the named date. In the south Spring and Autumn swap,
        // as do Summer and Winter, and is_winter follows the swapped season.
        Clock clock = wall(c.days * kDay + 12 * 3600);
        EXPECT_EQ(clock.season(), c.north);
        clock.southern_hemisphere = true;
        EXPECT_EQ(clock.season(), c.south);
        EXPECT_EQ(clock.is_winter(), c.south == Season::Winter);
    }
}

TEST(Clock, WallTimeBefore1970) {
    struct Case {
        const char* name;
        std::int64_t seconds;
        std::uint32_t second_of_day;
        std::uint32_t hour;
        CivilDate date;
        std::uint64_t day_of_year;
    };
    // -1 s needs both floor division and the second-of-day shift to land at 23:59:59 on
    // 1969-12-31; 20 h plus 59 s is second 72,059 of the day.
    const Case cases[] = {
        {"one second before the epoch", -1, 86'399, 23, {1969, 12, 31}, 364},
        {"a whole day before", -kDay, 0, 0, {1969, 12, 31}, 364},
        {"noon on 1 March 1900", -25'508 * kDay + 12 * 3600, 43'200, 12, {1900, 3, 1}, 59},
        {"evening of leap day 1600", -135'081 * kDay + 20 * 3600 + 59, 72'059, 20, {1600, 2, 29}, 59},
        {"the epoch", 0, 0, 0, {1970, 1, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Clock clock = wall(c.seconds);
        EXPECT_EQ(clock.wall_second_of_day(), c.second_of_day);
        EXPECT_EQ(clock.wall_hour(), c.hour);
        // Wall clocks answer hour_of_day with the wall hour too.
        EXPECT_EQ(clock.hour_of_day(), c.hour);
        EXPECT_EQ(clock.wall_date(), c.date);
        EXPECT_EQ(clock.day_of_year(), c.day_of_year);
        // Fixed mode: daytime is hours 6 to 17.
        EXPECT_EQ(clock.is_daytime(), c.hour >= 6 && c.hour <= 17);
    }
}

TEST(Clock, WallSecondsAdvanceSixPerUnitFromTheAnchor) {
    // Anchored 10 s before the epoch; each unit adds 6 s, so two units give -10 + 12 = 2.
    Clock c = wall(-10);
    c.units = c.base_units + 2;  // two units later: 2 s after the epoch
    EXPECT_EQ(c.wall_seconds(), 2);
    c.units = c.base_units - 1;  // before the anchor
    // One unit before the anchor the wrapped unsigned difference still gives -10 - 6 = -16, which
    // is 86,384 s into 1969-12-31.
    EXPECT_EQ(c.wall_seconds(), -16);
    EXPECT_EQ(c.wall_second_of_day(), 86'384u);
}

TEST(SunTimes, SunriseAndSunsetByDayAndPlace) {
    struct Case {
        const char* name;
        std::uint64_t day;
        std::int32_t offset;
        float latitude;
        float longitude;
        bool has_result;
        double sunrise;
        double sunset;
    };
    // Times are minutes of the local day. The two Sydney cases differ only by the 600-minute
    // offset: 419.7617 - 600 wraps to 1,259.7617, which puts sunrise after sunset. At 80° in June
    // and in December there is no sunrise crossing, so the result is empty.
    const Case cases[] = {
        {"London at midsummer, summer time", 172, 60, 51.5f, -0.13f, true, 282.6129, 1281.0836},
        {"equator at the equinox", 80, 0, 0.0f, 0.0f, true, 364.5261, 1091.1901},
        {"Sydney in June", 172, 600, -33.9f, 151.2f, true, 419.7617, 1013.2948},
        {"Sydney in UTC wraps past midnight", 172, 0, -33.9f, 151.2f, true, 1259.7617, 413.2948},
        {"80 north in June: polar day", 172, 0, 80.0f, 0.0f, false, 0, 0},
        {"80 north in December: polar night", 355, 0, 80.0f, 0.0f, false, 0, 0},
        {"80 south in December: polar day", 355, 0, -80.0f, 0.0f, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sun = environment::sun_times(c.day, c.offset, c.latitude, c.longitude);
        ASSERT_EQ(sun.has_value(), c.has_result);
        if (!sun) continue;
        EXPECT_NEAR(sun->sunrise, c.sunrise, 1e-3);
        EXPECT_NEAR(sun->sunset, c.sunset, 1e-3);
        EXPECT_GE(sun->sunrise, 0.0f);
        EXPECT_LT(sun->sunrise, 1440.0f);
    }
}

// 2023-06-21 (day 172) at the given local minute, solar mode.
Clock solstice_at(std::uint32_t minute, float latitude, float longitude, std::int32_t offset) {
    // 19,529 days after 1970 is 2023-06-21, 0-based day 171, which sun_times receives as day 172.
    Clock c = wall(19'529 * kDay + static_cast<std::int64_t>(minute) * 60, kClockWallSolar);
    c.latitude = latitude;
    c.longitude = longitude;
    c.utc_offset_minutes = offset;
    return c;
}

TEST(Clock, SolarDaylight) {
    struct Case {
        const char* name;
        Clock clock;
        bool daytime;
        float light;
    };
    // London's window runs from 282.6129 to 1,281.0836 minutes, so minute 283 gives sin(0.3871 /
    // 998.47 · π) ≈ 0.00122. For Sydney in UTC the window wraps: minute 0 lies inside it but is
    // lit by hour_cosine(0) = 0. At 10:00 it is outside, yet lit (cos(-30°) + 1) / 2 ≈ 0.933. At
    // 80° north, 03:00 gives (cos(-135°) + 1) / 2 ≈ 0.146.
    const Case cases[] = {
        {"London before sunrise", solstice_at(240, 51.5f, -0.13f, 60), false, 0.0f},
        {"London after sunrise", solstice_at(283, 51.5f, -0.13f, 60), true, 0.00121793f},
        {"London early afternoon", solstice_at(780, 51.5f, -0.13f, 60), true, 0.999983f},
        {"London after sunset", solstice_at(1282, 51.5f, -0.13f, 60), false, 0.0f},
        // Daylight wrapping past midnight: is_daytime uses the wrapped window,
        // light falls back to the hour curve.
        {"wrapped day at midnight", solstice_at(0, -33.9f, 151.2f, 0), true, 0.0f},
        {"wrapped night at 10:00", solstice_at(600, -33.9f, 151.2f, 0), false, 0.933013f},
        {"wrapped day at 21:00", solstice_at(1260, -33.9f, 151.2f, 0), true, 0.146447f},
        // Polar day: both follow the fixed 06:00-18:00 rule and the hour curve.
        {"polar day at 03:00", solstice_at(180, 80.0f, 0.0f, 0), false, 0.146447f},
        {"polar day at 12:00", solstice_at(720, 80.0f, 0.0f, 0), true, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clock.is_daytime(), c.daytime);
        EXPECT_NEAR(environment::light(c.clock, false), c.light, 1e-5f);
        EXPECT_EQ(environment::light(c.clock, true), 0.0f);
    }
    // The fixed-daylight mode ignores the location entirely.
    Clock fixed = solstice_at(300, 51.5f, -0.13f, 60);
    // Minute 300 is 05:00, night in fixed mode, and hour 5 lights (cos(-105°) + 1) / 2 ≈ 0.3706
    // whatever the coordinates.
    fixed.mode = kClockWallFixed;
    EXPECT_FALSE(fixed.is_daytime());
    EXPECT_NEAR(environment::light(fixed, false), 0.370590f, 1e-6f);
}

TEST(Clock, NightIllumination) {
    struct Case {
        const char* name;
        Clock clock;
        float expected;
    };
    // The invented cases fall at midnight or 22:00, so is_daytime is false. Day 45 reduces to day
    // 15 of the 30-day cycle, p 0.5, the 0.85 peak. The wall case near full moon is about 15.2
    // days after the reference new moon, at 23:06 local.
    const Case cases[] = {
        {"new moon, day 0 at midnight", invented(0), 0.0f},
        {"full moon, day 15 at midnight", invented(15 * 14'400), 0.85f},
        {"full moon by day is dark", invented(15 * 14'400 + 7'200), 0.0f},
        {"day 45 is day 15 of its cycle", invented(45 * 14'400 + 600 * 22), 0.85f},
        {"day 30 starts the cycle again", invented(30 * 14'400), 0.0f},
        {"wall clock near full moon", wall(948'495'961), 0.84816f},
        {"wall clock before 1970", wall(-3 * kDay), 0.642782f},
        {"wall clock at the reference new moon", wall(947'182'440), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.clock.night_illumination(), c.expected, 2e-5f);
    }
}

TEST(Environment, SoilTemperatureByDepthSeasonAndHour) {
    struct Case {
        const char* name;
        Clock clock;
        std::uint16_t row;
        double expected;
    };
    // The daily term at midnight, when h - 14 is -14.
    const double k14 = std::cos(-14.0 * 2.0 * 3.141592653589793 / 24.0);
    // At depth 60 the factor g is e^-1, so summer 14:00 gives 10g + 15 + 4g = 15 + 14/e. Winter
    // 02:00 puts the cosine at -1, giving -10g + 15 - 4g. The wall cases at 2023-07-15 14:00 give
    // 29 in the north and 9 in the south, where July is winter.
    const Case cases[] = {
        {"spring midnight at the surface", invented(0), 0, 15.0 + 4.0 * k14},
        {"spring 14:00 at the surface", invented(14 * 600), 0, 19.0},
        {"summer 14:00 at depth 60", invented(kSummerStart + 14 * 600), 60, 15.0 + 14.0 * std::exp(-1.0)},
        {"winter 02:00 at depth 120", invented(kWinterStart + 2 * 600), 120, 15.0 - 14.0 * std::exp(-2.0)},
        {"deepest row barely moves", invented(kWinterStart + 2 * 600), 311,
            15.0 - 14.0 * std::exp(-311.0 / 60.0)},
        {"wall clock uses the wall hour", wall(19'553 * kDay + 14 * 3600), 0, 29.0},
        {"southern July is winter",
            [] {
                Clock c = wall(19'553 * kDay + 14 * 3600);
                c.southern_hemisphere = true;
                return c;
            }(),
            0, 9.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(environment::temp_at(c.clock, c.row), c.expected, 2e-5);
    }
    // The first case spelled out: 15 + 4·cos(-210°) = 15 - 3.4641.
    EXPECT_NEAR(environment::temp_at(invented(0), 0), 11.5359, 1e-4);
}

// Seeds and clocks chosen so that the mixed block value e hits each branch.
TEST(Environment, NaturalWeatherByBiomeAndSeason) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        Biome biome;
        std::uint64_t units;
        WeatherKind expected;
    };
    // Each seed is paired with the biome and block that yield the named e. The rotation depends on
    // the biome, so the same seed with another biome or block gives a different e. Units 7,200
    // fall in block 2 of spring, and kSummerStart + 3,600 is the block after kSummerStart.
    const Case cases[] = {
        {"e 0 is rain", 0xB54CDA58FBBF18B7ull, Biome::WoodlandEdge, 7'200, WeatherKind::Rain},
        {"e 2 is rain", 0x9E3779B97F4AAC4Eull, Biome::WoodlandEdge, 7'200, WeatherKind::Rain},
        {"e 3 is wind", 0x36FBEFAA6FB1561Cull, Biome::WoodlandEdge, 7'200, WeatherKind::Wind},
        {"e 4 is wind", 0x3039ull, Biome::WoodlandEdge, 7'200, WeatherKind::Wind},
        {"e 5 is overcast", 0x3C6EF372FE952863ull, Biome::WoodlandEdge, 7'200, WeatherKind::Overcast},
        {"e 6 is overcast", 0x6A99B4B1F77E0135ull, Biome::WoodlandEdge, 7'200, WeatherKind::Overcast},
        {"e 7 is clear", 0xDAA66D2C7DDFA478ull, Biome::WoodlandEdge, 7'200, WeatherKind::Clear},
        {"e 11 is clear", 0x5C55827DF1D1E1DDull, Biome::WoodlandEdge, 7'200, WeatherKind::Clear},
        {"wetland e 2 in winter rains, no cold snap", 0xB54CDA58FBBF18B7ull, Biome::Wetland, kWinterStart,
            WeatherKind::Rain},
        {"meadow e 2 in winter is a cold snap", 0x1FE68F0AF33CE9B3ull, Biome::Meadow, kWinterStart,
            WeatherKind::ColdSnap},
        {"sandy heath e 1 in winter is a cold snap", 0x8FF34785799E8CF6ull, Biome::SandyHeath, kWinterStart,
            WeatherKind::ColdSnap},
        {"sandy heath e 2 in summer is a heatwave", 0xDAA66D2C7DDFA478ull, Biome::SandyHeath, kSummerStart,
            WeatherKind::Heatwave},
        {"meadow e 2 in summer rains", 0x5C55827DF1D1E1DDull, Biome::Meadow, kSummerStart + 3'600,
            WeatherKind::Rain},
        {"wetland e 7 is clear", 0xB54CDA58FBBF18B7ull, Biome::Wetland, kSummerStart, WeatherKind::Clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(environment::weather_at(c.seed, c.biome, invented(c.units)), c.expected);
    }
}

TEST(Environment, WeatherIsConstantWithinEachBlock) {
    // Three seeds times four biomes, 200 blocks each.
    for (const std::uint64_t seed : {0ull, 42ull, 0x5A4F5256414E4501ull}) {
        for (const Biome biome : {Biome::Meadow, Biome::WoodlandEdge, Biome::SandyHeath, Biome::Wetland}) {
            SCOPED_TRACE(
                "seed " + std::to_string(seed) + " biome " + std::to_string(static_cast<int>(biome)));
            int changes = 0;
            WeatherKind prev = environment::weather_at(seed, biome, invented(0));
            for (std::uint64_t block = 0; block < 200; ++block) {
                const std::uint64_t start = block * 3'600;
                const WeatherKind first = environment::weather_at(seed, biome, invented(start));
                // Compares consecutive block starts; block 0 is first compared with itself.
                if (first != prev) ++changes;
                // The early, middle and last units of each block must agree with its first unit.
                for (const std::uint64_t offset : {1ull, 599ull, 1'800ull, 3'599ull}) {
                    ASSERT_EQ(environment::weather_at(seed, biome, invented(start + offset)), first);
                }
                prev = first;
            }
            EXPECT_GT(changes, 20);  // it does change, and only at block boundaries
        }
    }
}

}  // namespace
}  // namespace zorvane::sim
