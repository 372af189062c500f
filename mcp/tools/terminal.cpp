#include "mcp/tools/terminal.hpp"

#include "mcp/answers.hpp"
#include "mcp/catalogue.hpp"
#include "mcp/tools/arguments.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace zorvane::mcp {
namespace {

struct TerminalLine {
    std::string command;
    std::uint64_t ticks = 0;
};

[[nodiscard]] std::expected<TerminalLine, std::string> run_command_arguments(const app::Json& arguments) {
    const app::Json* command = argument(arguments, "command");
    if (command == nullptr || !command->is_string()) {
        return std::unexpected(std::string("run_command requires a command string"));
    }
    const auto& text = command->get_ref<const std::string&>();
    if (text.empty() || text.size() > 4096)
        return std::unexpected(std::string("command must contain 1..4096 bytes"));
    auto ticks = bounded_u64(arguments, "ticks", 1);
    if (!ticks) return std::unexpected(std::move(ticks.error()));
    return TerminalLine{text, *ticks};
}

}  // namespace

app::Json run_command_tool(const app::Json& arguments) {
    const auto line = run_command_arguments(arguments);
    if (!line) return tool_error(line.error());
    return tool_not_available(tool_info(Tool::RunCommand).name);
}

}  // namespace zorvane::mcp
