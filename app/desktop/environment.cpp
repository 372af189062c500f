/*
 * Fills a DesktopEnvironment from the live process and derives the data directory from it.
 * from_process copies HOME and XDG_CONFIG_HOME as found and reads the /proc/self/exe link;
 * application_data_dir accepts only a set, non-empty, UTF-8, absolute HOME.
 */
#include "app/desktop/environment.hpp"

#include "core/utf8.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace zorvane::app {
namespace {

[[nodiscard]] std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    // Unset gives nullopt; a set but empty variable gives an empty string.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

[[nodiscard]] std::expected<std::string, std::string> running_executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    // Any failure reading the link becomes executable_path's error text.
    if (error) return std::unexpected(error.message());
    return path.string();
}

}  // namespace

DesktopEnvironment DesktopEnvironment::from_process() {
    return DesktopEnvironment{variable("HOME"), variable("XDG_CONFIG_HOME"), running_executable()};
}

std::expected<std::filesystem::path, std::string> application_data_dir(const DesktopEnvironment& env) {
    if (!env.home || env.home->empty() || !core::is_valid_utf8(*env.home)) {
        return std::unexpected(std::string("HOME not set"));
    }
    const std::filesystem::path home(*env.home);
    if (!home.is_absolute()) return std::unexpected(std::string("HOME is not an absolute path"));
    return home / ".local" / "share" / "Zorvane";
}

}  // namespace zorvane::app
