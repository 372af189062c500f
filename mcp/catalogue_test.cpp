/*
 * Checks the MCP tool catalogue from the outside. tool_definitions must list fourteen tools in a
 * fixed order that matches kTools, and find_tool must map each exact name back to its enum value.
 * Every input schema must be closed and bounded by unsigned integers at every depth. A chosen set
 * of schemas must also write out as exact compact JSON text, which pins every key, bound and enum
 * value.
 */
#include "mcp/catalogue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace zorvane::mcp {
namespace {

using app::Json;

TEST(ToolCatalogue, ListsFourteenUniqueToolsInTableOrder) {
    // The expected table order: entry i must match both the i-th listed definition and the i-th
    // kTools entry.
    const char* kOrder[] = {"scenario_schema", "create_scenario", "colony_status", "colonies", "snapshot",
        "inspect_tile", "step", "performance_metrics", "performance_profile", "run_command", "reset", "save",
        "load", "species_registry"};
    const Json tools = tool_definitions();
    // ASSERT rather than EXPECT, because the loop below indexes kOrder by the tools' index and any
    // other count would read past its fourteen entries.
    ASSERT_EQ(tools.size(), 14u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(kOrder[i]);
        EXPECT_EQ(tools[i]["name"], kOrder[i]);
        EXPECT_EQ(static_cast<std::size_t>(kTools[i].tool), i);  // the enum indexes the table
        // find_tool must return the same enum value that the table stores for this name.
        EXPECT_EQ(find_tool(kOrder[i]), kTools[i].tool);
        // set::insert reports false on a repeat, so a name listed twice fails here.
        EXPECT_TRUE(seen.insert(kOrder[i]).second);
        // Each definition has exactly three members, and its description must be non-empty.
        EXPECT_EQ(tools[i].size(), 3u);
        EXPECT_FALSE(tools[i]["description"].get<std::string>().empty());
    }
    // Lookup is exact: a different letter case or a trailing space finds no tool.
    EXPECT_EQ(find_tool("Step"), std::nullopt);
    EXPECT_EQ(find_tool("step "), std::nullopt);
}

// Walks every schema object reachable through properties and items.
void expect_closed_and_integral(const Json& schema, const std::string& path) {
    // The trace carries the dotted path, for example create_scenario.rivals[].nest_site.x, so a
    // failure names the nested field.
    SCOPED_TRACE(path);
    // Any bound that is present must be stored as an unsigned integer; a bound held as a float or
    // a signed integer fails is_number_unsigned.
    for (const char* bound : {"minimum", "maximum", "minLength", "maxLength"}) {
        if (schema.contains(bound)) {
            EXPECT_TRUE(schema[bound].is_number_unsigned()) << bound;
        }
    }
    // Every object schema must forbid extra keys and have a properties object, even an empty one;
    // each property is then walked in turn.
    if (schema["type"] == "object") {
        EXPECT_EQ(schema["additionalProperties"], false);
        ASSERT_TRUE(schema["properties"].is_object());
        for (const auto& [key, property] : schema["properties"].items()) {
            expect_closed_and_integral(property, path + "." + key);
        }
    }
    // An array's element schema is walked under the parent path with [] appended.
    if (schema.contains("items")) expect_closed_and_integral(schema["items"], path + "[]");
}

// Walks each catalogue entry's schema from its root, with the tool's name as the path.
TEST(ToolCatalogue, EverySchemaIsClosedAndBoundedByIntegers) {
    for (const ToolInfo& info : kTools)
        expect_closed_and_integral(input_schema(info.tool), std::string(info.name));
}

TEST(ToolCatalogue, SchemasAreExact) {
    struct Case {
        Tool tool;
        const char* expected;
    };
    // Each text is the compact writer's output, with keys in the order it writes them, so a listed
    // schema that gains, loses or changes any key fails.
    const Case
        kCases
            [] =
                {
                    {Tool::ScenarioSchema,
                        R"({"additionalProperties":false,"properties":{},"type":"object"})"},
                    {Tool::SpeciesRegistry,
                        R"({"additionalProperties":false,"properties":{},"type":"object"})"},
                    {Tool::Snapshot,
                        R"({"additionalProperties":false,"properties":{"max_ants":{"maximum":512,"minimum":0,"type":"integer"}},"type":"object"})"},
                    {Tool::InspectTile,
                        R"({"additionalProperties":false,"properties":{"x":{"minimum":0,"type":"integer"},"y":{"minimum":0,"type":"integer"}},"required":["x","y"],"type":"object"})"},
                    {Tool::Step,
                        R"({"additionalProperties":false,"properties":{"ticks":{"maximum":10000,"minimum":1,"type":"integer"}},"required":["ticks"],"type":"object"})"},
                    {Tool::PerformanceProfile,
                        R"({"additionalProperties":false,"properties":{"ticks":{"maximum":10000,"minimum":1,"type":"integer"}},"required":["ticks"],"type":"object"})"},
                    {Tool::RunCommand,
                        R"({"additionalProperties":false,"properties":{"command":{"maxLength":4096,"minLength":1,"type":"string"},"ticks":{"maximum":10000,"minimum":0,"type":"integer"}},"required":["command"],"type":"object"})"},
                    {Tool::Reset,
                        R"({"additionalProperties":false,"properties":{"seed":{"minimum":0,"type":"integer"}},"required":["seed"],"type":"object"})"},
                    {Tool::Save,
                        R"({"additionalProperties":false,"properties":{"name":{"maxLength":64,"minLength":1,"type":"string"}},"required":["name"],"type":"object"})"},
                    {Tool::CreateScenario,
                        R"({"additionalProperties":false,"properties":{"colony_id":{"maximum":4294967295,"minimum":1,"type":"integer"},"colony_seed":{"minimum":0,"type":"integer"},"founding_mode":{"enum":["claustral","established"],"type":"string"},"mode":{"default":"real","description":"Real preserves calendar, daylight, weather and 1x time authority; Sandbox opens counterfactual controls.","enum":["real","sandbox"],"type":"string"},"rivals":{"items":{"additionalProperties":false,"properties":{"founding_mode":{"enum":["claustral","established"],"type":"string"},"id":{"minimum":1,"type":"integer"},"nest_site":{"additionalProperties":false,"properties":{"x":{"minimum":0,"type":"integer"},"y":{"minimum":0,"type":"integer"}},"required":["x","y"],"type":"object"},"seed":{"minimum":0,"type":"integer"},"species":{"enum":["lasius_niger"],"type":"string"}},"required":["id","seed","nest_site"],"type":"object"},"type":"array"},"species":{"enum":["lasius_niger"],"type":"string"},"start_tick":{"minimum":0,"type":"integer"},"world_seed":{"minimum":0,"type":"integer"}},"required":["world_seed"],"type":"object"})"},
                };
    for (const auto& c : kCases) {
        SCOPED_TRACE(tool_info(c.tool).name);
        // value() throws if writing fails, which fails the test; the trace names the tool through
        // tool_info.
        EXPECT_EQ(app::write_json(input_schema(c.tool), app::JsonStyle::Compact).value(), c.expected);
    }
}

}  // namespace
}  // namespace zorvane::mcp
