/*
 * Keeps one desktop entry in the user's autostart directory in step with the running executable.
 * get_autostart_path picks the location, desktop_exec_path turns the executable into a quoted Exec
 * value and entry_text wraps it in fixed keys. enable writes that text through a temporary renamed
 * over the entry, disable unlinks the entry, and status rebuilds the expected Exec line and looks
 * for it in the file. Each call recomputes the path from the environment it is given, so nothing
 * carries over between calls.
 */
#include "app/desktop/autostart.hpp"

#include "core/atomic_file.hpp"
#include "core/regular_file.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zorvane::app::autostart {
namespace {

// The file name under autostart, and also the base of the temporary's name in enable.
constexpr std::string_view kEntryName = "zorvane.desktop";

[[nodiscard]] std::unexpected<Error> io_error(std::string text) {
    return std::unexpected(Error{ErrorKind::Io, std::move(text)});
}

[[nodiscard]] std::unexpected<Error> path_error(std::string_view text) {
    return std::unexpected(Error{ErrorKind::Path, std::string(text)});
}

// Turns an errno value into the system's message, e.g. EACCES into "Permission denied".
[[nodiscard]] std::string system_text(int error) { return std::generic_category().message(error); }

// Covers the C0 range, DEL and U+0080 to U+009F; tab and line feed are among them, so
// desktop_exec_path refuses both.
[[nodiscard]] bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Inspects the entry, links followed: false when nothing is there (or a component on the
// way is no directory, so nothing can be), the system's text for any other failure.
[[nodiscard]] std::expected<bool, Error> entry_exists(const std::filesystem::path& path) {
    // stat follows a final symbolic link, so a link counts as present only when its target exists.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return true;
    // ENOTDIR covers a plain file standing where a directory of the path should be, as when
    // .config is a file.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return io_error(system_text(errno));
}

// True when the bare path may stand in an Exec key unquoted.
[[nodiscard]] bool is_plain_path(std::string_view path) {
    // Only letters, digits and - . / _ pass; any other byte, blank or non-ASCII, makes the path
    // need quotes.
    return std::ranges::all_of(path, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.' || c == '/' || c == '_';
    });
}

// Whether some line equals one of the expected lines; one carriage return before each
// line feed belongs to the line ending.
[[nodiscard]] bool has_line(std::string_view text, std::string_view quoted_line, std::string_view bare_line) {
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        // Only a carriage return before a line feed is dropped: a last line Exec=x followed by a
        // bare \r keeps it and matches nothing.
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // An empty bare_line means the path needs quoting, so only the quoted form can match.
        if (line == quoted_line || (!bare_line.empty() && line == bare_line)) return true;
        if (feed == std::string_view::npos) break;
        text.remove_prefix(feed + 1);
    }
    return false;
}

}  // namespace

std::string Error::display() const {
    // Indexes the prefix table by the kind's value, so the table's order must follow the
    // enumerators Io, Registry, Path.
    std::string out(kErrorKindPrefixes[static_cast<std::size_t>(kind)]);
    out += text;
    return out;
}

std::filesystem::path get_autostart_path(const DesktopEnvironment& env) {
    std::filesystem::path base;
    // An empty or non-UTF-8 XDG_CONFIG_HOME falls through to HOME. HOME is checked only for UTF-8,
    // so an empty HOME gives the relative .config/autostart/zorvane.desktop.
    if (env.xdg_config_home && !env.xdg_config_home->empty() && core::is_valid_utf8(*env.xdg_config_home)) {
        base = *env.xdg_config_home;
    } else if (env.home && core::is_valid_utf8(*env.home)) {
        base = std::filesystem::path(*env.home) / ".config";
    }
    return base / "autostart" / kEntryName;
}

std::expected<std::string, Error> desktop_exec_path(std::string_view path) {
    // The UTF-8 test comes first, so decode_utf8 only sees valid input.
    if (!core::is_valid_utf8(path) || path.find('=') != std::string_view::npos ||
        std::ranges::any_of(core::decode_utf8(path), is_control)) {
        return path_error(kUnrepresentablePath);
    }
    // Wraps the path in double quotes and escapes byte by byte; every other byte, multibyte UTF-8
    // included, is copied unchanged.
    std::string quoted = "\"";
    for (const char c : path) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '`':
                quoted += "\\`";
                break;
            case '$':
                // A dollar takes two backslashes and a backslash four, while a double quote or
                // backquote takes one: /opt/a\b is written as /opt/a\\\\b inside the quotes.
                quoted += "\\\\$";
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            case '%':
                // Doubled so it is not read as a field code: /opt/100% becomes "/opt/100%%".
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string entry_text(std::string_view quoted_exec) {
    // The Exec value is inserted as given, so it must already come from desktop_exec_path.
    std::string text = "[Desktop Entry]\nType=Application\nName=Zorvane\nExec=";
    text += quoted_exec;
    text += "\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

std::expected<void, Error> enable(const DesktopEnvironment& env) {
    const std::filesystem::path path = get_autostart_path(env);
    const std::filesystem::path dir = path.parent_path();
    if (!dir.empty()) {
        std::error_code created;
        // The directory is made before the executable is checked, so a Path error still leaves it
        // behind.
        std::filesystem::create_directories(dir, created);
        if (created) return io_error(created.message());
    }
    if (!env.executable_path) return path_error(env.executable_path.error());
    const std::string& executable = *env.executable_path;
    // Checked ahead of desktop_exec_path's own UTF-8 test, so this case reports kPathNotUtf8, not
    // kUnrepresentablePath.
    if (!core::is_valid_utf8(executable)) return path_error(kPathNotUtf8);
    auto quoted = desktop_exec_path(executable);
    if (!quoted) return std::unexpected(std::move(quoted.error()));

    // A temporary beside the entry, renamed over it: a login that reads the entry meanwhile
    // finds the old one or the new one, never part of one.
    std::string temporary = ".";
    temporary += kEntryName;
    // The process id keeps concurrent processes apart: pid 1234 writes .zorvane.desktop.tmp-1234.
    temporary += ".tmp-" + std::to_string(::getpid());
    auto written = core::replace_file_atomically(dir, temporary, kEntryName, entry_text(*quoted));
    if (!written) {
        std::string text = std::move(written.error().text);
        // When the temporary also could not be removed, that failure is appended so both are
        // reported.
        if (written.error().cleanup_error)
            text += "; remove incomplete temporary entry: " + *written.error().cleanup_error;
        return io_error(std::move(text));
    }
    // A failed directory sync leaves the new entry in place and readable, so enable stands.
    return {};
}

std::expected<void, Error> disable(const DesktopEnvironment& env) {
    const std::filesystem::path path = get_autostart_path(env);
    auto exists = entry_exists(path);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) return {};
    // unlink, not a general remove: an empty directory standing there is refused, not removed.
    if (::unlink(path.c_str()) != 0) return io_error(system_text(errno));
    return {};
}

std::expected<bool, Error> status(const DesktopEnvironment& env) {
    const std::filesystem::path path = get_autostart_path(env);
    // Existence is settled first, so an unknown executable still yields false while no entry
    // exists.
    auto exists = entry_exists(path);
    if (!exists) return std::unexpected(std::move(exists.error()));
    if (!*exists) return false;
    if (!env.executable_path) return path_error(env.executable_path.error());

    // Read before the executable is quoted, so a size or file-type fault wins over a Path error.
    auto entry = core::read_regular_file(path, kEntryReadLimitBytes);
    if (!entry) return io_error(std::move(entry.error().text));
    if (!core::is_valid_utf8(*entry)) return io_error(std::string(kEntryNotUtf8));

    const std::string& executable = *env.executable_path;
    if (!core::is_valid_utf8(executable)) return path_error(kExecutableNotUtf8);
    auto quoted = desktop_exec_path(executable);
    if (!quoted) return std::unexpected(std::move(quoted.error()));
    const std::string quoted_line = "Exec=" + *quoted;
    const std::string bare_line = is_plain_path(executable) ? "Exec=" + executable : std::string();
    return has_line(*entry, quoted_line, bare_line);
}

}  // namespace zorvane::app::autostart
