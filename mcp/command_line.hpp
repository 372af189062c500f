#pragma once
// The server's command line: nothing, `--save-dir PATH`, or `--build-info` alone.
//   auto cl = parse_command_line(args);  if (!cl) fail("zorvane-mcp argument error: " + cl.error());
// Arguments are raw bytes compared exactly; there is no other option syntax, so
// `--save-dir=/x` is an unknown argument and `--save-dir --build-info` names a directory.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zorvane::mcp {

enum class RunMode : unsigned char { BuildInfo, Serve };

struct CommandLine {
    RunMode mode = RunMode::Serve;
    std::optional<std::filesystem::path> save_dir;  // none: the default save directory
};

// `args` excludes the program name. The error text names the fault, with invalid
// UTF-8 in an argument shown as U+FFFD.
[[nodiscard]] std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string> args);

}  // namespace zorvane::mcp
