#pragma once
// The real-weather cache: hourly observations that another program leaves in the data
// directory, read when a wall-calendar world catches up on the time it was away.
//   std::vector<real_weather::HourWeather> hours = real_weather::load_cache(env);
// Any fault (no file, not a regular file, over 16 MiB, malformed, one bad record) gives the
// empty list, never part of a file, and no message: the caller falls back to modelled weather.
#include "app/desktop/environment.hpp"
#include "protocol/view_enums.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::app::real_weather {

struct HourWeather {
    std::int64_t unix_hour = 0;  // whole hours since 1970-01-01 00:00 UTC
    protocol::WeatherView weather = protocol::WeatherView::Clear;
    std::int16_t air_temp_tenths_c = 0;

    friend bool operator==(const HourWeather&, const HourWeather&) = default;
};

// The members in record order: the keys of the object form and the positions of the
// three-element array form.
inline constexpr std::array<std::string_view, 3> kHourWeatherKeys{
    "unix_hour", "weather", "air_temp_tenths_c"};

inline constexpr std::string_view kCacheFileName = "real-weather.json";
inline constexpr std::uint64_t kCacheFileLimitBytes = 16ull * 1024 * 1024;

// One JSON array of records, each an object with the three keys (any order, others
// ignored, none missing or repeated) or an array of the three values in record order. The
// weather is a name or a one-key object {"Rain": null}. std::nullopt when anything is off.
[[nodiscard]] std::optional<std::vector<HourWeather>> parse_cache(std::string_view text);

// The records of kCacheFileName in the application data directory, in file order.
[[nodiscard]] std::vector<HourWeather> load_cache(const DesktopEnvironment& env);

// The observation's air temperature in degrees Celsius: 215 tenths is 21.5.
[[nodiscard]] constexpr float air_temp_c(const HourWeather& hour) {
    return static_cast<float>(hour.air_temp_tenths_c) / 10.0f;
}

}  // namespace zorvane::app::real_weather
