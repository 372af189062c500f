/*
 * Serves the species registry answer from a compile-time table that holds one admitted species.
 * entry_json writes each entry as a JSON object, and species_registry lists those objects in table
 * order beside a fixed note. species_registry_tool passes that object to tool_result.
 */
#include "mcp/tools/species.hpp"

#include "mcp/server/answers.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace zorvane::mcp {
namespace {

// The array length must equal the number of entries. The designated initializers must follow the
// member order of SpeciesRegistryEntry, or the code will not compile.
constexpr std::array<SpeciesRegistryEntry, 1> kSpeciesRegistry{{
    {
        .availability = "admitted",
        .brood_reference_temperature_c = 25.0f,
        .code = "lasius-niger",
        .display_name = "Black garden ant",
        .egg_development_days = 16.7f,
        .evidence_id = "species-profile-evidence:lasius-niger:v5",
        .id = "lasius_niger",
        .larva_development_days = 10.2f,
        .profile_version = 5,
        .pupa_development_days = 14.5f,
        .rejection_reason = std::nullopt,
        .scientific_name = "Lasius niger",
    },
}};

[[nodiscard]] app::Json entry_json(const SpeciesRegistryEntry& e) {
    app::Json out = app::Json::object();
    out["availability"] = e.availability;
    // Widening keeps the float's exact value, so 16.7f comes out as its nearest f32 value written
    // as a double, not as 16.7.
    out["brood_reference_temperature_c"] = static_cast<double>(e.brood_reference_temperature_c);
    out["code"] = e.code;
    out["display_name"] = e.display_name;
    out["egg_development_days"] = static_cast<double>(e.egg_development_days);
    out["evidence_id"] = e.evidence_id;
    out["id"] = e.id;
    out["larva_development_days"] = static_cast<double>(e.larva_development_days);
    out["profile_version"] = e.profile_version;
    out["pupa_development_days"] = static_cast<double>(e.pupa_development_days);
    // An empty rejection_reason becomes JSON null, so the key is present on every entry whether or
    // not a reason is set.
    out["rejection_reason"] = e.rejection_reason ? app::Json(*e.rejection_reason) : app::Json(nullptr);
    out["scientific_name"] = e.scientific_name;
    return out;
}

}  // namespace

app::Json species_registry() {
    app::Json species = app::Json::array();
    // Entries keep table order, so a client sees them in the order they are declared above.
    for (const SpeciesRegistryEntry& e : kSpeciesRegistry) species.push_back(entry_json(e));
    app::Json out = app::Json::object();
    out["note"] =
        "Candidate species remain unavailable until their complete profile passes the admission gate "
        "(see docs/research).";
    out["species"] = std::move(species);
    return out;
}

app::Json species_registry_tool() { return tool_result(species_registry()); }

}  // namespace zorvane::mcp
