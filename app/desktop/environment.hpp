#pragma once
// What desktop integration reads from the process: HOME, XDG_CONFIG_HOME and the path of the
// running executable, gathered once so that tests can hand in their own.
//   auto cache = real_weather::load_cache(DesktopEnvironment::from_process());
// Values are the raw bytes of the variables; checking them (empty, not UTF-8, relative) is
// left to each reader, whose rules differ.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zorvane::app {

struct DesktopEnvironment {
    std::optional<std::string> home;             // std::nullopt when unset
    std::optional<std::string> xdg_config_home;  // std::nullopt when unset
    // The absolute path of the running executable, or the system's error text.
    std::expected<std::string, std::string> executable_path = std::unexpected(std::string("not known"));

    [[nodiscard]] static DesktopEnvironment from_process();
};

// The application's data directory, HOME/.local/share/Zorvane. XDG_DATA_HOME is not
// consulted. Errors: "HOME not set" (unset, empty or not UTF-8) and "HOME is not an
// absolute path", so a relative HOME never points us into the working directory.
[[nodiscard]] std::expected<std::filesystem::path, std::string> application_data_dir(
    const DesktopEnvironment& env);

}  // namespace zorvane::app
