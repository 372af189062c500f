#include "mcp/dispatch.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/testing/golden_files.hpp"
#include "mcp/testing/test_state.hpp"
#include "mcp/testing/tool_call.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zorvane::mcp {
namespace {

using app::Json;

// A state for calls that leave the world as it is.
[[nodiscard]] McpState& reading_state() {
    static McpState state = test_state();
    return state;
}

[[nodiscard]] ToolAnswer call(std::string_view tool, std::string_view arguments) {
    return call(reading_state(), tool, arguments);
}

TEST(ToolCall, ChecksArgumentsInOrderWithExactTexts) {
    // Each case: a tool, its arguments as the exact JSON text a client sends, and
    // the tool error it answers.
    const Json cases = golden_json("tool_errors.json");
    ASSERT_FALSE(cases.empty());
    for (const Json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const ToolAnswer a = call(c["tool"].get<std::string>(), c["arguments"].get<std::string>());
        EXPECT_TRUE(a.is_error);
        EXPECT_EQ(a.text, c["error"].get<std::string>());
    }
}

TEST(ToolCall, TheToolsWithoutAWorldAnswerTheirGoldenText) {
    struct Case {
        const char* tool;
        const char* golden;
    };
    const Case kCases[] = {
        {"species_registry", "species_registry.json"},
        {"scenario_schema", "scenario_schema.json"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tool);
        const ToolAnswer a = call(c.tool, "{}");
        EXPECT_FALSE(a.is_error);
        EXPECT_EQ(a.text, golden_text(c.golden));
    }
}

TEST(ToolCall, AnUnknownArgumentIsRefusedBeforeAnythingRuns) {
    // The golden refusals of unknown arguments, in a world that would change under each call.
    McpState state = test_state();
    const ToolAnswer before = call(state, "colony_status", "{}");
    std::size_t refused = 0;
    for (const Json& c : golden_json("tool_errors.json")) {
        if (!c["error"].get<std::string>().starts_with("unknown argument")) continue;
        SCOPED_TRACE(c["name"].get<std::string>());
        const ToolAnswer a = call(state, c["tool"].get<std::string>(), c["arguments"].get<std::string>());
        EXPECT_TRUE(a.is_error);
        EXPECT_EQ(a.text, c["error"].get<std::string>());
        EXPECT_EQ(call(state, "colony_status", "{}").text, before.text);
        ++refused;
    }
    EXPECT_GE(refused, 5u);
}

TEST(ToolCall, ACreateScenarioRefusalLeavesTheWorldAsItWas) {
    // Parse refusals in the parser's order, then setups the runner refuses; after each, the
    // status is byte for byte what it was (seed, tick, hash, colonies).
    McpState state = test_state();
    ASSERT_FALSE(call(state, "step", R"({"ticks":2})").is_error);
    const ToolAnswer before = call(state, "colony_status", "{}");
    const Json cases = golden_json("create_scenario_refusals.json");
    ASSERT_FALSE(cases.empty());
    for (const Json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const ToolAnswer a = call(state, "create_scenario", c["arguments"].get<std::string>());
        EXPECT_TRUE(a.is_error);
        EXPECT_EQ(a.text, c["error"].get<std::string>());
        EXPECT_EQ(call(state, "colony_status", "{}").text, before.text);
    }
}

TEST(ToolCallDeathTest, AnAnswerWithoutAJsonFormIsABrokenInvariant) {
    Json answer = Json::object();
    answer["payload"] = Json::binary({1});
    EXPECT_EXIT((void)tool_result(answer), ::testing::ExitedWithCode(101), "MCP tool payload must serialize");
}

}  // namespace
}  // namespace zorvane::mcp
