#include "mcp/tools/saves.hpp"

#include "mcp/server/answers.hpp"
#include "mcp/server/arguments.hpp"
#include "mcp/server/catalogue.hpp"
#include "mcp/tools/terminal.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace zorvane::mcp {
namespace {

[[nodiscard]] std::expected<std::string, std::string> slot_name(
    const app::Json& arguments, std::string_view tool) {
    const app::Json* name = argument(arguments, "name");
    if (name == nullptr || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().size() > 64) {
        return std::unexpected(std::string(tool) + " requires a name containing 1..64 bytes");
    }
    return name->get<std::string>();
}

[[nodiscard]] app::Json slot_tool(McpState& state, Tool tool, const app::Json& arguments) {
    const std::string_view verb = tool_info(tool).name;
    const auto slot = slot_name(arguments, verb);
    if (!slot) return tool_error(slot.error());
    app::Json answer = run_terminal_command(state, slot_command_line(verb, *slot), 0);
    // The tool's own action is the save or the load: a card that tells anything but its success
    // (a refusal, a failure, a slot that is not there) is a failed call, as it is for the same
    // line typed into run_command.
    return answer_is_failure(answer) ? tool_failure(answer) : tool_result(answer);
}

}  // namespace

std::string slot_command_line(std::string_view verb, std::string_view name) {
    std::string line(verb);
    line += " \"";
    for (const char c : name) {
        if (c == '\\' || c == '"') line += '\\';
        line += c;
    }
    line += '"';
    return line;
}

app::Json save_tool(McpState& state, const app::Json& arguments) {
    return slot_tool(state, Tool::Save, arguments);
}

app::Json load_tool(McpState& state, const app::Json& arguments) {
    return slot_tool(state, Tool::Load, arguments);
}

}  // namespace zorvane::mcp
