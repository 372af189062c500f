#include "mcp/dispatch.hpp"

#include "mcp/answers.hpp"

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
    struct Case {
        const char* name;
        std::string tool;
        std::string arguments;
        std::string expected_error;
    };
    const std::string name_64(64, 'n');
    const std::string command_4096(4096, 'c');
    std::string wide_4096;
    for (int i = 0; i < 2048; ++i) wide_4096 += "\xC3\xA9";
    const Case kCases[] = {
        {"step without ticks", "step", "{}", "ticks must be at least 1"},
        {"step ticks 0", "step", R"({"ticks":0})", "ticks must be at least 1"},
        {"step ticks -1", "step", R"({"ticks":-1})", "ticks must be a non-negative integer"},
        {"step ticks 2.0", "step", R"({"ticks":2.0})", "ticks must be a non-negative integer"},
        {"step ticks 1e3", "step", R"({"ticks":1e3})", "ticks must be a non-negative integer"},
        {"step ticks as a string", "step", R"({"ticks":"5"})", "ticks must be a non-negative integer"},
        {"step ticks null", "step", R"({"ticks":null})", "ticks must be a non-negative integer"},
        {"step ticks 10001", "step", R"({"ticks":10001})", "ticks must not exceed 10000"},
        {"step ticks beyond u64", "step", R"({"ticks":18446744073709551616})",
            "ticks must be a non-negative integer"},
        {"step ticks 10000", "step", R"({"ticks":10000})", "step is not available in this build yet"},
        {"profile without ticks", "performance_profile", "{}", "ticks must be at least 1"},
        {"profile ticks 10001", "performance_profile", R"({"ticks":10001})", "ticks must not exceed 10000"},
        {"profile ticks 1", "performance_profile", R"({"ticks":1})",
            "performance_profile is not available in this build yet"},
        {"snapshot defaults", "snapshot", "{}", "snapshot is not available in this build yet"},
        {"snapshot past the view's 512", "snapshot", R"({"max_ants":600})",
            "snapshot is not available in this build yet"},
        {"snapshot 10001", "snapshot", R"({"max_ants":10001})", "max_ants must not exceed 10000"},
        {"snapshot negative", "snapshot", R"({"max_ants":-1})", "max_ants must be a non-negative integer"},
        {"inspect_tile with only x", "inspect_tile", R"({"x":1})",
            "inspect_tile requires non-negative integer x and y"},
        {"inspect_tile negative y", "inspect_tile", R"({"x":1,"y":-2})",
            "inspect_tile requires non-negative integer x and y"},
        {"inspect_tile fractional x", "inspect_tile", R"({"x":1.0,"y":2})",
            "inspect_tile requires non-negative integer x and y"},
        {"inspect_tile has no upper bound", "inspect_tile", R"({"x":99999,"y":2})",
            "inspect_tile is not available in this build yet"},
        {"run_command without command", "run_command", "{}", "run_command requires a command string"},
        {"run_command number", "run_command", R"({"command":5})", "run_command requires a command string"},
        {"run_command empty", "run_command", R"({"command":""})", "command must contain 1..4096 bytes"},
        {"run_command 4097 bytes", "run_command", R"({"command":")" + command_4096 + R"(c"})",
            "command must contain 1..4096 bytes"},
        {"run_command 4096 bytes", "run_command", R"({"command":")" + command_4096 + R"("})",
            "run_command is not available in this build yet"},
        {"run_command counts bytes not characters", "run_command", R"({"command":")" + wide_4096 + R"(x"})",
            "command must contain 1..4096 bytes"},
        {"run_command ticks too many", "run_command", R"({"command":"help","ticks":10001})",
            "ticks must not exceed 10000"},
        {"run_command ticks as a string", "run_command", R"({"command":"help","ticks":"1"})",
            "ticks must be a non-negative integer"},
        {"run_command ticks 0", "run_command", R"({"command":"help","ticks":0})",
            "run_command is not available in this build yet"},
        {"reset without seed", "reset", "{}", "reset requires a non-negative integer seed"},
        {"reset seed -1", "reset", R"({"seed":-1})", "reset requires a non-negative integer seed"},
        {"reset seed as a string", "reset", R"({"seed":"7"})", "reset requires a non-negative integer seed"},
        {"reset largest seed", "reset", R"({"seed":18446744073709551615})",
            "reset is not available in this build yet"},
        {"save without name", "save", "{}", "save requires a name containing 1..64 bytes"},
        {"save empty name", "save", R"({"name":""})", "save requires a name containing 1..64 bytes"},
        {"save 65 bytes", "save", R"({"name":")" + name_64 + R"(n"})",
            "save requires a name containing 1..64 bytes"},
        {"save 64 bytes", "save", R"({"name":")" + name_64 + R"("})",
            "save is not available in this build yet"},
        {"save quote and backslash", "save", R"({"name":"a\"b\\c"})",
            "save is not available in this build yet"},
        {"load names itself", "load", R"({"name":7})", "load requires a name containing 1..64 bytes"},
        {"extra arguments are ignored", "colony_status", R"({"verbose":true})",
            "colony_status is not available in this build yet"},
        {"create_scenario", "create_scenario", R"({"world_seed":7})",
            "create_scenario is not available in this build yet"},
        {"colonies", "colonies", "{}", "colonies is not available in this build yet"},
        {"performance_metrics", "performance_metrics", "{}",
            "performance_metrics is not available in this build yet"},
        {"unknown tool", "Step", "{}", "unknown Zorvane MCP tool: Step"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Answer a = call(c.tool, c.arguments);
        EXPECT_TRUE(a.is_error);
        EXPECT_EQ(a.text, c.expected_error);
    }
}

TEST(ToolCall, SpeciesRegistryIsItsConstant) {
    const Answer a = call("species_registry", R"({"ignored":1})");
    EXPECT_FALSE(a.is_error);
    EXPECT_EQ(a.text, R"({
  "note": "Candidate species remain unavailable until their complete profile passes the admission gate (see docs/research).",
  "species": [
    {
      "availability": "admitted",
      "brood_reference_temperature_c": 25.0,
      "code": "lasius-niger",
      "display_name": "Black garden ant",
      "egg_development_days": 16.700000762939453,
      "evidence_id": "species-profile-evidence:lasius-niger:v5",
      "id": "lasius_niger",
      "larva_development_days": 10.199999809265137,
      "profile_version": 5,
      "pupa_development_days": 14.5,
      "rejection_reason": null,
      "scientific_name": "Lasius niger"
    }
  ]
})");
}

TEST(ToolCall, ScenarioSchemaIsItsConstant) {
    const Answer a = call("scenario_schema", "{}");
    EXPECT_FALSE(a.is_error);
    EXPECT_EQ(a.text, R"({
  "primary": {
    "foundingModes": [
      "claustral",
      "established"
    ],
    "nestPlacement": "automatic starter chamber only",
    "species": [
      "lasius_niger"
    ]
  },
  "rivals": {
    "allowed": true,
    "automaticIntroduction": false,
    "placement": "explicit nest_site {x,y}; y must equal the starter depth and nests must not overlap or cross surface water"
  },
  "site": {
    "mode": [
      "real",
      "sandbox"
    ],
    "modeDefault": "real",
    "startTick": "sandbox-only u64",
    "worldSeed": "u64"
  }
})");
}

TEST(ToolCallDeathTest, AnAnswerWithoutAJsonFormIsABrokenInvariant) {
    Json answer = Json::object();
    answer["payload"] = Json::binary({1});
    EXPECT_EXIT((void)tool_result(answer), ::testing::ExitedWithCode(101), "MCP tool payload must serialize");
}

}  // namespace
}  // namespace zorvane::mcp
