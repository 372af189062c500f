/*
 * Builds the JSON Schema for each tool's input and the tools/list payload, and checks call
 * arguments against those schemas for unknown member names. Small builders compose each tool's
 * schema inside input_schema, which is the one source for both tool_definitions and
 * unknown_argument_error. The unknown-member check walks the same schema clients are shown,
 * descending into nested objects and array items, so the advertised properties and the accepted
 * names stay in step. find_tool and tool_definitions read the kTools table in its order.
 */
#include "mcp/server/catalogue.hpp"

#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::Json;

// species_enum and admitted_species_codes both read this array. Adding a code means raising the
// array's size, or the initializer will not compile.
constexpr std::array<std::string_view, 1> kAdmittedSpeciesCodes{"lasius_niger"};

[[nodiscard]] Json integer(std::uint64_t minimum) {
    Json s = Json::object();
    s["type"] = "integer";
    s["minimum"] = minimum;
    return s;
}

[[nodiscard]] Json integer(std::uint64_t minimum, std::uint64_t maximum) {
    Json s = integer(minimum);
    s["maximum"] = maximum;
    return s;
}

// A u64 seed: an integer, or its decimal digits as a string for clients whose numbers are
// doubles (JavaScript reads 6507510516989969665 as 6507510516989969000, another world). The
// two forms are disjoint, so anyOf is exact; a type list would serve too, but fewer hosts
// take one.
[[nodiscard]] Json seed() {
    Json digits = Json::object();
    digits["type"] = "string";
    // The pattern allows digits of any length. A string past the u64 maximum therefore passes the
    // schema and is refused later by seed_value as TooLarge.
    digits["pattern"] = "^[0-9]+$";
    Json forms = Json::array();
    forms.push_back(integer(0));
    forms.push_back(std::move(digits));
    Json s = Json::object();
    s["anyOf"] = std::move(forms);
    s["description"] =
        "A u64 seed, as an integer or as a string of its decimal digits (up to 18446744073709551615); "
        "a JavaScript client should send a seed above 2^53 as a string.";
    return s;
}

[[nodiscard]] Json string_of_length(std::uint64_t min_length, std::uint64_t max_length) {
    Json s = Json::object();
    s["type"] = "string";
    s["minLength"] = min_length;
    s["maxLength"] = max_length;
    return s;
}

[[nodiscard]] Json string_enum(std::initializer_list<std::string_view> values) {
    Json list = Json::array();
    for (std::string_view v : values) list.push_back(v);
    Json s = Json::object();
    s["type"] = "string";
    s["enum"] = std::move(list);
    return s;
}

[[nodiscard]] Json species_enum() {
    Json list = Json::array();
    for (std::string_view code : admitted_species_codes()) list.push_back(code);
    Json s = Json::object();
    s["type"] = "string";
    s["enum"] = std::move(list);
    return s;
}

// Every object schema closes itself to unknown members; `required` appears only when
// something is.
[[nodiscard]] Json object_schema(Json properties, std::initializer_list<std::string_view> required) {
    Json s = Json::object();
    s["type"] = "object";
    s["properties"] = std::move(properties);
    s["additionalProperties"] = false;
    if (required.size() > 0) {
        Json names = Json::array();
        for (std::string_view r : required) names.push_back(r);
        s["required"] = std::move(names);
    }
    return s;
}

[[nodiscard]] Json founding_modes() { return string_enum({"claustral", "established"}); }

[[nodiscard]] Json rival_schema() {
    Json nest = Json::object();
    nest["x"] = integer(0);
    nest["y"] = integer(0);
    Json p = Json::object();
    p["id"] = integer(1);
    p["seed"] = seed();
    p["species"] = species_enum();
    p["founding_mode"] = founding_modes();
    p["nest_site"] = object_schema(std::move(nest), {"x", "y"});
    // Within a rival, species and founding_mode may be omitted. nest_site is required, and it in
    // turn requires both coordinates.
    return object_schema(std::move(p), {"id", "seed", "nest_site"});
}

[[nodiscard]] Json create_scenario_schema() {
    Json mode = string_enum({"real", "sandbox"});
    mode["default"] = "real";
    mode["description"] =
        "Real preserves calendar, daylight, weather and 1x time authority; Sandbox opens counterfactual "
        "controls.";
    Json rivals = Json::object();
    rivals["type"] = "array";
    rivals["items"] = rival_schema();
    Json p = Json::object();
    p["world_seed"] = seed();
    p["mode"] = std::move(mode);
    p["colony_seed"] = seed();
    // The range 1..4294967295 is the range of an unsigned 32-bit value with zero excluded.
    p["colony_id"] = integer(1, 4'294'967'295);
    p["start_tick"] = integer(0);
    p["species"] = species_enum();
    p["founding_mode"] = founding_modes();
    p["rivals"] = std::move(rivals);
    return object_schema(std::move(p), {"world_seed"});
}

[[nodiscard]] Json single(std::string_view name, Json schema) {
    Json p = Json::object();
    p[std::string(name)] = std::move(schema);
    return p;
}

}  // namespace

std::span<const std::string_view> admitted_species_codes() { return kAdmittedSpeciesCodes; }

std::optional<Tool> find_tool(std::string_view name) {
    for (const ToolInfo& info : kTools) {
        if (info.name == name) return info.tool;
    }
    return std::nullopt;
}

// Each enumerator has a case, so only a value outside the enum falls past the switch to the fatal
// call. Step and PerformanceProfile share one schema that requires ticks in 1..10000, while
// run_command allows 0 ticks; both use the same 10000 limit as kMaxTicksPerCall.
Json input_schema(Tool tool) {
    switch (tool) {
        case Tool::ScenarioSchema:
        case Tool::ColonyStatus:
        case Tool::Colonies:
        case Tool::PerformanceMetrics:
        case Tool::SpeciesRegistry:
            return object_schema(Json::object(), {});
        case Tool::CreateScenario:
            return create_scenario_schema();
        case Tool::Snapshot:
            // max_ants is capped at 512, the sample bound that the snapshot description also
            // states.
            return object_schema(single("max_ants", integer(0, 512)), {});
        case Tool::InspectTile: {
            Json p = Json::object();
            p["x"] = integer(0);
            p["y"] = integer(0);
            return object_schema(std::move(p), {"x", "y"});
        }
        case Tool::Step:
        case Tool::PerformanceProfile:
            return object_schema(single("ticks", integer(1, 10'000)), {"ticks"});
        case Tool::RunCommand: {
            Json p = Json::object();
            p["command"] = string_of_length(1, 4096);
            p["ticks"] = integer(0, 10'000);
            return object_schema(std::move(p), {"command"});
        }
        case Tool::Reset:
            return object_schema(single("seed", seed()), {"seed"});
        case Tool::Save:
        case Tool::Load:
            return object_schema(single("name", string_of_length(1, 64)), {"name"});
    }
    core::fatal("tool outside the catalogue");
}

namespace {

// `path` names the object within the arguments ("" for the arguments themselves).
[[nodiscard]] std::optional<std::string> unknown_members(
    const Json& schema, const Json& value, const std::string& path) {
    // A value that is not an object has no members to check. Type mismatches are left to the value
    // checks that run after this one.
    if (!value.is_object() || !schema.is_object()) return std::nullopt;
    // at() throws when properties is missing. Every schema that reaches this point, at the top
    // level or through recursion, is built by object_schema, which always sets it.
    const Json& properties = schema.at("properties");
    std::vector<std::string> unknown;
    for (const auto& [key, member] : value.items()) {
        if (!properties.contains(key)) unknown.push_back(path + key);
    }
    // All unknown names at one level are reported together, followed by the expected ones. For
    // example, {"tick":5} sent to step gives "unknown argument `tick`; expected: ticks".
    if (!unknown.empty()) {
        std::string out = unknown.size() == 1 ? "unknown argument " : "unknown arguments ";
        for (std::size_t i = 0; i < unknown.size(); ++i) out += (i == 0 ? "`" : ", `") + unknown[i] + "`";
        if (properties.empty()) return out + "; this tool takes no arguments";
        out += "; expected: ";
        bool first = true;
        for (const auto& [key, property] : properties.items()) {
            out += (first ? "" : ", ") + key;
            first = false;
        }
        return out;
    }
    // Nested members are searched only once this level is clean, so the fault reported is always
    // the shallowest one. A rival's stray member is named with its full path, such as
    // rivals[0].colour.
    for (const auto& [key, member] : value.items()) {
        const Json& property = properties.at(key);
        if (property.value("type", "") == "object") {
            if (auto fault = unknown_members(property, member, path + key + ".")) return fault;
        } else if (property.value("type", "") == "array" && member.is_array()) {
            for (std::size_t i = 0; i < member.size(); ++i) {
                const std::string at = path + key + "[" + std::to_string(i) + "].";
                if (auto fault = unknown_members(property.at("items"), member[i], at)) return fault;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> unknown_argument_error(Tool tool, const Json& arguments) {
    // The schema is rebuilt on every call, and the empty path makes top-level names appear bare in
    // the fault text.
    return unknown_members(input_schema(tool), arguments, "");
}

Json tool_definitions() {
    Json tools = Json::array();
    for (const ToolInfo& info : kTools) {
        Json def = Json::object();
        def["name"] = info.name;
        def["description"] = info.description;
        def["inputSchema"] = input_schema(info.tool);
        tools.push_back(std::move(def));
    }
    return tools;
}

}  // namespace zorvane::mcp
