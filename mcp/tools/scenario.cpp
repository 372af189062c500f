#include "mcp/tools/scenario.hpp"

#include "mcp/answers.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/species.hpp"

#include <nlohmann/json.hpp>

namespace zorvane::mcp {

app::Json scenario_schema() {
    app::Json species = app::Json::array();
    for (std::string_view code : admitted_species_codes()) species.push_back(code);

    app::Json primary = app::Json::object();
    primary["foundingModes"] = app::Json::array({"claustral", "established"});
    primary["nestPlacement"] = "automatic starter chamber only";
    primary["species"] = std::move(species);

    app::Json rivals = app::Json::object();
    rivals["allowed"] = true;
    rivals["automaticIntroduction"] = false;
    rivals["placement"] =
        "explicit nest_site {x,y}; y must equal the starter depth and nests must not overlap or cross "
        "surface water";

    app::Json site = app::Json::object();
    site["mode"] = app::Json::array({"real", "sandbox"});
    site["modeDefault"] = "real";
    site["startTick"] = "sandbox-only u64";
    site["worldSeed"] = "u64";

    app::Json out = app::Json::object();
    out["primary"] = std::move(primary);
    out["rivals"] = std::move(rivals);
    out["site"] = std::move(site);
    return out;
}

app::Json scenario_schema_tool() { return tool_result(scenario_schema()); }

app::Json create_scenario_tool() { return tool_not_available(tool_info(Tool::CreateScenario).name); }

app::Json reset_tool(const app::Json& arguments) {
    const auto seed = required_u64(arguments, "seed");
    if (!seed) return tool_error("reset requires a non-negative integer seed");
    return tool_not_available(tool_info(Tool::Reset).name);
}

}  // namespace zorvane::mcp
