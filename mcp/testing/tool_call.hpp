#pragma once
// One tool call as the tests read it: whether it failed, its text, and that text read as JSON.
//   const ToolAnswer a = call(state, "step", R"({"ticks": 5})");  // a.value["tick"]
// `call` takes the arguments as the JSON text a client sends, `call_with` as a value; a text
// that is not JSON is a broken test. `value` is null when the answer's text is not JSON.
#include "mcp/dispatch.hpp"
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace zorvane::mcp {

struct ToolAnswer {
    bool is_error = false;
    std::string text;
    app::Json value;
};

[[nodiscard]] inline ToolAnswer call_with(
    McpState& state, std::string_view tool, const app::Json& arguments) {
    const app::Json result = tool_call(state, tool, arguments);
    ToolAnswer a{result.value("isError", false), result["content"][0]["text"].get<std::string>(), nullptr};
    if (auto parsed = app::parse_json(a.text)) a.value = std::move(*parsed);
    return a;
}

[[nodiscard]] inline ToolAnswer call(McpState& state, std::string_view tool, std::string_view arguments) {
    return call_with(state, tool, app::parse_json(arguments).value());
}

}  // namespace zorvane::mcp
