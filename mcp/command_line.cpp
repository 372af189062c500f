/*
 * Maps the arguments after the program name to a run mode and an optional save directory by trying
 * each accepted shape in turn. Anything else, such as three arguments or --build-info followed by
 * more, names its first argument as unknown.
 */
#include "mcp/command_line.hpp"

#include "core/utf8.hpp"

namespace zorvane::mcp {

std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string> args) {
    if (args.size() == 1 && args[0] == "--build-info") return CommandLine{RunMode::BuildInfo, std::nullopt};
    if (args.empty()) return CommandLine{RunMode::Serve, std::nullopt};
    if (args[0] == "--save-dir" && args.size() == 2)
        return CommandLine{RunMode::Serve, std::filesystem::path(args[1])};
    if (args[0] == "--save-dir" && args.size() == 1)
        return std::unexpected(std::string("--save-dir requires a path"));
    return std::unexpected("unknown argument: " + core::to_utf8_lossy(args[0]));
}

}  // namespace zorvane::mcp
