#pragma once
// The autostart entry: a desktop entry in the user's autostart directory that starts this
// executable at login. Enable writes it, disable removes it, status says whether it is there.
//   if (auto on = autostart::status(env); on && *on) show_enabled();
// No state is kept: every call reads or changes the file system. Enable replaces the entry
// whole through a temporary file, so the desktop never finds half an entry.
#include "app/desktop/environment.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvane::app::autostart {

enum class ErrorKind : std::uint8_t {
    Io,        // creating the directory, writing, reading, inspecting or removing the entry
    Registry,  // kept for the error's stable shape; nothing on this platform raises it
    Path,      // the executable's path could not be found or written into the entry
};
constexpr std::uint32_t enum_variant_count(ErrorKind) { return 3; }
inline constexpr std::array<std::string_view, 3> kErrorKindPrefixes{
    "IO error: ", "Registry error: ", "Path error: "};

struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::string text;  // the system's error text or one of the texts below

    // The kind's prefix and the text, e.g. "IO error: Permission denied".
    [[nodiscard]] std::string display() const;
    friend bool operator==(const Error&, const Error&) = default;
};

inline constexpr std::string_view kUnrepresentablePath =
    "Executable path cannot be represented in a Desktop Entry Exec key";
inline constexpr std::string_view kPathNotUtf8 = "Cannot convert path to string";
inline constexpr std::string_view kExecutableNotUtf8 = "Cannot convert executable path to text";
inline constexpr std::string_view kEntryNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::uint64_t kEntryReadLimitBytes = 64 * 1024;

// XDG_CONFIG_HOME (set, not empty, UTF-8), else HOME (set, UTF-8) with ".config", else
// nothing; then "autostart/zorvane.desktop". With neither usable the path is relative.
[[nodiscard]] std::filesystem::path get_autostart_path(const DesktopEnvironment& env);

// The path quoted for an Exec key; a path holding "=" or a control character (or bytes that
// are not UTF-8) is refused with a Path error of kUnrepresentablePath.
[[nodiscard]] std::expected<std::string, Error> desktop_exec_path(std::string_view path);

// The whole entry for an already quoted Exec value.
[[nodiscard]] std::string entry_text(std::string_view quoted_exec);

[[nodiscard]] std::expected<void, Error> enable(const DesktopEnvironment& env);
// Succeeds when there is no entry; a directory in its place is an I/O error.
[[nodiscard]] std::expected<void, Error> disable(const DesktopEnvironment& env);
// Whether an entry is in place and its Exec line names this executable. Only a regular
// file of at most kEntryReadLimitBytes is read: anything else is an I/O error.
[[nodiscard]] std::expected<bool, Error> status(const DesktopEnvironment& env);

}  // namespace zorvane::app::autostart
