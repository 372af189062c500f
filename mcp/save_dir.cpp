/*
 * Picks the default save directory in two stages: default_save_dir_with_diagnostic reads the
 * environment and the working directory into a SaveDirSources, and default_save_dir_from turns
 * those sources into a path by fixed precedence. Because the choice is kept apart from the reads,
 * the precedence can be exercised with made-up sources. A diagnostic is attached only when neither
 * XDG_DATA_HOME nor HOME was usable.
 */
#include "mcp/save_dir.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

namespace zorvane::mcp {
namespace {

[[nodiscard]] std::optional<std::string> non_empty_variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so XDG_DATA_HOME="" falls through to HOME instead of
    // yielding the relative path Zorvane/saves.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

[[nodiscard]] std::string fallback_warning(const std::string& detail) {
    return "XDG_DATA_HOME and HOME were unavailable; " + detail;
}

}  // namespace

SaveDirChoice default_save_dir_from(const SaveDirSources& sources) {
    if (sources.xdg_data_home) {
        return {std::filesystem::path(*sources.xdg_data_home) / "Zorvane" / "saves", std::nullopt};
    }
    if (sources.home) {
        return {
            std::filesystem::path(*sources.home) / ".local" / "share" / "Zorvane" / "saves", std::nullopt};
    }
    if (sources.working_dir) {
        return {*sources.working_dir / "Zorvane" / "saves",
            fallback_warning("using the process working directory as the final fallback")};
    }
    // Reached only when working_dir holds an error, so error() is valid here. The relative path
    // resolves against whatever directory the process has when a save is first made.
    return {std::filesystem::path(".") / "Zorvane" / "saves",
        fallback_warning("the process working directory could not be resolved (" +
                         sources.working_dir.error() + "); using a relative directory")};
}

SaveDirChoice default_save_dir_with_diagnostic() {
    SaveDirSources sources{non_empty_variable("XDG_DATA_HOME"), non_empty_variable("HOME"), {}};
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, so an unresolvable
    // working directory becomes text for the diagnostic.
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) {
        sources.working_dir = std::unexpected(ec.message());
    } else {
        sources.working_dir = std::move(cwd);
    }
    return default_save_dir_from(sources);
}

}  // namespace zorvane::mcp
