#pragma once
// The species registry answer: what the server knows of each species profile.
//   app::Json answer = species_registry_tool();
// The codes a client may write come from admitted_species_codes (server/catalogue.hpp), which
// the tool schemas and the scenario parser share.
#include "app/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::mcp {

// One species as the registry tool lists it; development times and the reference
// temperature are the single-precision values of the species profile.
struct SpeciesRegistryEntry {
    std::string_view availability;
    float brood_reference_temperature_c = 0.0f;
    std::string_view code;
    std::string_view display_name;
    float egg_development_days = 0.0f;
    std::string_view evidence_id;
    std::string_view id;
    float larva_development_days = 0.0f;
    std::uint32_t profile_version = 0;
    float pupa_development_days = 0.0f;
    std::optional<std::string_view> rejection_reason;
    std::string_view scientific_name;
};

[[nodiscard]] app::Json species_registry();

[[nodiscard]] app::Json species_registry_tool();

}  // namespace zorvane::mcp
