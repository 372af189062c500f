#include "mcp/dispatch.hpp"

#include "mcp/answers.hpp"
#include "mcp/golden_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zorvane::mcp {
namespace {

using app::Json;

struct Answer {
    bool is_error = false;
    std::string text;
};

[[nodiscard]] Answer call(std::string_view tool, std::string_view arguments) {
    McpState state;
    const Json result = tool_call(state, tool, app::parse_json(arguments).value());
    return {result.value("isError", false), result["content"][0]["text"].get<std::string>()};
}

TEST(ToolCall, ChecksArgumentsInOrderWithExactTexts) {
    // Each case: a tool, its arguments as the exact JSON text a client sends, and
    // the tool error it answers.
    const Json cases = golden_json("tool_errors.json");
    ASSERT_FALSE(cases.empty());
    for (const Json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const Answer a = call(c["tool"].get<std::string>(), c["arguments"].get<std::string>());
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
        const Answer a = call(c.tool, R"({"ignored":1})");
        EXPECT_FALSE(a.is_error);
        EXPECT_EQ(a.text, golden_text(c.golden));
    }
}

TEST(ToolCallDeathTest, AnAnswerWithoutAJsonFormIsABrokenInvariant) {
    Json answer = Json::object();
    answer["payload"] = Json::binary({1});
    EXPECT_EXIT((void)tool_result(answer), ::testing::ExitedWithCode(101), "MCP tool payload must serialize");
}

}  // namespace
}  // namespace zorvane::mcp
