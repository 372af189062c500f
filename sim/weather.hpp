#pragma once
// Weather, biome and thermal-event kinds, the hourly start draws and the
// waterlogging of tunnels.
//   if (weather::should_storm_start(seed, k, hour)) ...
// Every draw seeds a fresh generator from the site seed and the time, so the
// same site at the same moment always gets the same weather.
#include <cstdint>

namespace zorvane::sim {

enum class WeatherKind : std::uint8_t { Clear = 0, Overcast = 1, Rain = 2, Wind = 3, Heatwave = 4, ColdSnap = 5 };
inline constexpr std::uint8_t kNoForcedWeather = 255;

enum class Biome : std::uint8_t { Meadow = 0, WoodlandEdge = 1, SandyHeath = 2, Wetland = 3 };

enum class ThermalEventType : std::uint8_t { Heatwave = 0, ColdSnap = 1 };
inline constexpr std::uint8_t kNoThermalEvent = 2;

}  // namespace zorvane::sim
