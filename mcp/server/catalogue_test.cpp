/*
 * Tests the tool catalogue. tool_definitions() must list fourteen distinct tools in the order of
 * kTools, whose enum values index that table, and find_tool must map each name back only on an
 * exact match. Two recursive walkers check every tool's input schema: objects are closed, bounds
 * are unsigned integers, and each property ending in "seed" takes an integer or a digit string.
 * The last test compares the pretty-printed list with a golden file byte for byte.
 */
#include "mcp/server/catalogue.hpp"

#include "mcp/testing/golden_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::mcp {
namespace {

using app::Json;

// kOrder is the expected table order; a tool added, dropped or moved breaks the size check or the
// name at its index.
TEST(ToolCatalogue, ListsFourteenUniqueToolsInTableOrder) {
    const char* kOrder[] = {"scenario_schema", "create_scenario", "colony_status", "colonies", "snapshot",
        "inspect_tile", "step", "performance_metrics", "performance_profile", "run_command", "reset", "save",
        "load", "species_registry"};
    const Json tools = tool_definitions();
    ASSERT_EQ(tools.size(), 14u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(kOrder[i]);
        EXPECT_EQ(tools[i]["name"], kOrder[i]);
        EXPECT_EQ(static_cast<std::size_t>(kTools[i].tool), i);  // the enum indexes the table
        // Each name must map back to the same enum value that sits at that index of the table.
        EXPECT_EQ(find_tool(kOrder[i]), kTools[i].tool);
        // insert returns false for a name already seen, so a duplicate in kOrder fails here.
        EXPECT_TRUE(seen.insert(kOrder[i]).second);
        // Three members per entry; the golden test below pins which three and what they hold.
        EXPECT_EQ(tools[i].size(), 3u);
        EXPECT_FALSE(tools[i]["description"].get<std::string>().empty());
    }
    // find_tool matches bytes exactly: a different case or trailing whitespace finds nothing.
    EXPECT_EQ(find_tool("Step"), std::nullopt);
    EXPECT_EQ(find_tool("step "), std::nullopt);
}

// Walks every schema object reachable through properties, items and anyOf.
void expect_closed_and_integral(const Json& schema, const std::string& path) {
    SCOPED_TRACE(path);
    // is_number_unsigned rejects negatives and floating values alike, so "maximum": -1 or 1.5 both
    // fail.
    for (const char* bound : {"minimum", "maximum", "minLength", "maxLength"}) {
        if (schema.contains(bound)) {
            EXPECT_TRUE(schema[bound].is_number_unsigned()) << bound;
        }
    }
    // value() falls back to "" when "type" is absent, so a schema with no type skips the object
    // checks but is still walked through items and anyOf.
    if (schema.value("type", "") == "object") {
        EXPECT_EQ(schema["additionalProperties"], false);
        // ASSERT only returns from this helper, so a missing properties member stops this branch
        // before the loop reads it.
        ASSERT_TRUE(schema["properties"].is_object());
        for (const auto& [key, property] : schema["properties"].items()) {
            expect_closed_and_integral(property, path + "." + key);
        }
    }
    // Paths grow as "[]" for items and "|i" for anyOf branches, e.g. "create_scenario.rivals[]"
    // for the item schema of rivals.
    if (schema.contains("items")) expect_closed_and_integral(schema["items"], path + "[]");
    if (schema.contains("anyOf")) {
        for (std::size_t i = 0; i < schema["anyOf"].size(); ++i)
            expect_closed_and_integral(schema["anyOf"][i], path + "|" + std::to_string(i));
    }
}

TEST(ToolCatalogue, EverySchemaIsClosedAndBoundedByIntegers) {
    for (const ToolInfo& info : kTools)
        expect_closed_and_integral(input_schema(info.tool), std::string(info.name));
}

// Every property whose name ends in "seed", at any depth.
void collect_seeds(
    const Json& schema, const std::string& path, std::vector<std::pair<std::string, Json>>& out) {
    // Only properties and items are walked, not anyOf, so a seed is found by its property name and
    // its own branches are not searched again.
    if (schema.contains("properties")) {
        for (const auto& [key, property] : schema["properties"].items()) {
            // Both "seed" and "world_seed" match; the seed's own schema is still walked, so a
            // nested seed would also be collected.
            if (key.ends_with("seed")) out.emplace_back(path + "." + key, property);
            collect_seeds(property, path + "." + key, out);
        }
    }
    if (schema.contains("items")) collect_seeds(schema["items"], path + "[]", out);
}

TEST(ToolCatalogue, EverySeedTakesAnIntegerOrItsDecimalDigits) {
    // A JavaScript client cannot hold a seed above 2^53 as a number: each seed's schema
    // offers the string form beside the integer.
    std::vector<std::pair<std::string, Json>> seeds;
    for (const ToolInfo& info : kTools) collect_seeds(input_schema(info.tool), std::string(info.name), seeds);
    std::vector<std::string> paths;
    for (const auto& [path, schema] : seeds) {
        SCOPED_TRACE(path);
        paths.push_back(path);
        const Json forms =
            app::parse_json(R"([{"minimum":0,"type":"integer"},{"pattern":"^[0-9]+$","type":"string"}])")
                .value();
        // The whole anyOf array must equal these two forms, branch order included; a missing anyOf
        // yields a null Json, which fails.
        EXPECT_EQ(schema.value("anyOf", Json()), forms);
        // No top-level type beside anyOf, since it would have to hold for both branches.
        EXPECT_FALSE(schema.contains("type"));
        EXPECT_TRUE(schema.value("description", "").find("as a string") != std::string::npos);
    }
    // Pins every seed path in the order the walk finds them, so a new seed property anywhere fails
    // until it is listed here.
    EXPECT_EQ(paths, (std::vector<std::string>{"create_scenario.colony_seed", "create_scenario.rivals[].seed",
                         "create_scenario.world_seed", "reset.seed"}));
}

TEST(ToolCatalogue, TheListIsTheGoldenOne) {
    // Names, descriptions and input schemas of all fourteen tools, byte for byte as
    // tools/list writes them (the end-to-end tests hold the SDK client to the same file).
    EXPECT_EQ(app::write_json(tool_definitions(), app::JsonStyle::Pretty).value(), golden_text("tools.json"));
}

}  // namespace
}  // namespace zorvane::mcp
