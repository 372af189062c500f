/*
 * Drives the observation tools through tool_call on a fresh test state. The checks cover the
 * snapshot's default and capped ant counts, and that the status embedded in a snapshot equals a
 * colony_status read at the same step. They also check that each sampled ant is found on the tile
 * its pixel position falls in, and that a three-colony sandbox samples ants of every colony. Each
 * test builds its own state because step and create_scenario change the world.
 */
#include "mcp/tools/observation.hpp"

#include "mcp/dispatch.hpp"
#include "mcp/testing/test_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace zorvane::mcp {
namespace {

using app::Json;

// The answer of a call that must succeed, read back as JSON.
[[nodiscard]] Json answer(McpState& state, std::string_view tool, std::string_view arguments) {
    // The arguments are literal JSON text. The answer's text is read before the isError check so
    // that a failed call prints its message.
    const Json result = tool_call(state, tool, app::parse_json(arguments).value());
    const std::string text = result["content"][0]["text"].get<std::string>();
    // EXPECT rather than ASSERT: the test goes on and reads whatever the failed call returned.
    EXPECT_FALSE(result.value("isError", false)) << tool << ": " << text;
    return app::parse_json(text).value();
}

TEST(SnapshotTool, DefaultsTo64AntsAndCarriesTheStatusOfTheSameStep) {
    McpState state = test_state();
    (void)answer(state, "step", R"({"ticks":3})");
    const Json s = answer(state, "snapshot", "{}");
    const std::uint64_t total = s["totalAnts"].get<std::uint64_t>();
    ASSERT_GT(total, 0u);
    // With no max_ants the limit is 64, and antsReturned is the smaller of limit and total: 64
    // when 200 ants live, 40 when only 40 do.
    EXPECT_EQ(s["antExportLimit"], 64u);
    EXPECT_EQ(s["antsReturned"], std::min<std::uint64_t>(64, total));
    // No step happens between the two reads, so both describe the same published frame and must
    // match as whole objects.
    EXPECT_EQ(s["status"], answer(state, "colony_status", "{}"));
    EXPECT_EQ(s["status"]["tick"], 3u);
    EXPECT_EQ(s["status"]["ants"], total);
    // The golden tool errors name tiles just outside the start-up world.
    EXPECT_EQ(s["world"]["width"], 554u);
    EXPECT_EQ(s["world"]["height"], 312u);

    // 10,000 is the largest max_ants the tool accepts, yet the export limit stops at 512.
    const Json capped = answer(state, "snapshot", R"({"max_ants":10000})");
    EXPECT_EQ(capped["antExportLimit"], 512u);
    EXPECT_EQ(capped["antsReturned"], std::min<std::uint64_t>(512, total));
    // Zero is accepted. The class summary is the same as in the 64-ant snapshot, so it does not
    // depend on how many ants are exported.
    const Json none = answer(state, "snapshot", R"({"max_ants":0})");
    EXPECT_EQ(none["antsReturned"], 0u);
    EXPECT_EQ(none["classes"], s["classes"]);
    // Reading changes nothing.
    EXPECT_EQ(answer(state, "colony_status", "{}"), s["status"]);
}

TEST(InspectTileTool, FindsEachSampledAntOnTheTileItsPixelsName) {
    McpState state = test_state();
    const Json s = answer(state, "snapshot", R"({"max_ants":8})");
    ASSERT_GT(s["ants"].size(), 0u);
    for (const Json& a : s["ants"]) {
        // Dividing the pixel position by 8 and truncating gives the tile: positionPx 100.5 falls
        // in tile 12.
        const auto x = static_cast<std::uint64_t>(a["positionPx"][0].get<double>() / 8.0);
        const auto y = static_cast<std::uint64_t>(a["positionPx"][1].get<double>() / 8.0);
        SCOPED_TRACE(a["id"].dump());
        const Json tile = answer(
            state, "inspect_tile", "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}");
        EXPECT_EQ(tile["tick"], s["status"]["tick"]);
        EXPECT_EQ(tile["environment"].size(), 12u);
        EXPECT_TRUE(tile["material"].is_string());
        EXPECT_EQ(tile["occupancy"]["maxAnts"], s["world"]["maxAntsPerTile"]);
        bool found = false;
        for (const Json& on : tile["occupancy"]["ants"]) {
            // A tile can hold several ants, so the sampled one is matched by id and its fields are
            // compared with the snapshot's copy.
            if (on["id"] != a["id"]) continue;
            found = true;
            for (const char* key :
                {"activity", "biologicalCaste", "caste", "class", "energy", "hydration", "role"}) {
                EXPECT_EQ(on[key], a[key]) << key;
            }
        }
        // Every sampled ant must be found on its tile, not just some of them.
        EXPECT_TRUE(found);
    }
}

TEST(SnapshotTool, AThreeColonySandboxListsAntsOfEveryColony) {
    McpState state = test_state();
    (void)answer(state, "create_scenario",
        R"({"world_seed":11,"mode":"sandbox","rivals":[{"id":3,"seed":31,"nest_site":{"x":40,"y":40}},)"
        R"({"id":2,"seed":21,"nest_site":{"x":480,"y":40},"founding_mode":"claustral"}]})");
    (void)answer(state, "step", R"({"ticks":2})");
    // 512 is the cap, so the sample is as wide as a snapshot allows, which lets the parked
    // colonies' ants be reached.
    const Json s = answer(state, "snapshot", R"({"max_ants":512})");
    std::set<std::uint64_t> colonies;
    for (const Json& a : s["ants"]) colonies.insert(a["colonyId"].get<std::uint64_t>());
    // The active colony's ants first, then each parked colony's: all three are sampled.
    EXPECT_EQ(colonies, (std::set<std::uint64_t>{1, 2, 3}));
    // The primary colony keeps id 1 (create_scenario's default colony_id) and its ants come first.
    EXPECT_EQ(s["ants"][0]["colonyId"], 1u);
    EXPECT_EQ(s["status"]["colonies"].size(), 3u);
    EXPECT_EQ(s["status"]["worldMode"], "sandbox");
}

}  // namespace
}  // namespace zorvane::mcp
