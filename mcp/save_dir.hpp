#pragma once
// Where durable saves go when no --save-dir is given: under XDG_DATA_HOME, else under
// HOME, else under the working directory, with a warning for the last two fallbacks.
//   auto [dir, warning] = default_save_dir_with_diagnostic();
// Nothing is created or examined here; a directory that cannot be used shows up when
// the first save or load touches it.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zorvane::mcp {

struct SaveDirChoice {
    std::filesystem::path path;
    std::optional<std::string> diagnostic;
};

// What the choice depends on; a variable that is unset or empty is std::nullopt.
struct SaveDirSources {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    std::expected<std::filesystem::path, std::string> working_dir;  // or the I/O error text
};

[[nodiscard]] SaveDirChoice default_save_dir_from(const SaveDirSources& sources);

// Reads the environment and the working directory of this process.
[[nodiscard]] SaveDirChoice default_save_dir_with_diagnostic();

}  // namespace zorvane::mcp
