#pragma once
// The ant species a colony can be set up with; today only the black garden ant.
//   std::string_view name = to_string(colony.species);   // "lasius-niger"
// Every species listed here is selectable; the encoding stores the variant index.
#include <array>
#include <cstdint>
#include <string_view>

namespace zorvane::sim {

enum class SpeciesId : std::uint8_t { LasiusNiger = 0 };

inline constexpr std::array<SpeciesId, 1> kAllSpecies = {SpeciesId::LasiusNiger};

constexpr std::uint32_t enum_variant_count(SpeciesId) { return 1; }

// The species' display text.
[[nodiscard]] std::string_view to_string(SpeciesId species);

[[nodiscard]] constexpr bool is_selectable(SpeciesId) { return true; }

}  // namespace zorvane::sim
