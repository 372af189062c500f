#include "app/persistence/save_slots.hpp"

#include "app/json/json.hpp"
#include "app/localisation/unicode_text.hpp"
#include "core/atomic_file.hpp"
#include "core/regular_file.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zorvane::app::persistence {
namespace {

[[nodiscard]] bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Text that is not UTF-8 is refused along with control characters: it has no printable form.
[[nodiscard]] bool has_control_or_invalid(std::string_view text) {
    if (!core::is_valid_utf8(text)) return true;
    return std::ranges::any_of(core::decode_utf8(text), is_control);
}

[[nodiscard]] bool has_any_of(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

[[nodiscard]] std::string with_cleanup(std::string text, const std::optional<std::string>& cleanup_error) {
    if (cleanup_error) text += "; remove incomplete temporary save: " + *cleanup_error;
    return text;
}

}  // namespace

std::expected<std::string_view, std::string> validate_save_name(std::string_view name) {
    const auto refused = [] { return std::unexpected(std::string(kSaveNameError)); };
    if (!core::is_valid_utf8(name)) return refused();
    const std::string_view trimmed = localisation::trim_white_space(name);
    if (trimmed.empty() || trimmed.size() > kSaveNameMaxBytes) return refused();
    if (trimmed == "." || trimmed == "..") return refused();
    if (has_any_of(trimmed, "/:\\")) return refused();
    if (has_control_or_invalid(trimmed)) return refused();
    return trimmed;
}

std::expected<std::filesystem::path, std::string> durable_save_path(
    const std::filesystem::path& save_dir, std::string_view name) {
    auto trimmed = validate_save_name(name);
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    std::string file_name(*trimmed);
    file_name += kSaveFileExtension;
    return save_dir / file_name;
}

std::expected<std::string, SlotReadError> read_durable_save(
    const std::filesystem::path& save_dir, std::string_view name) {
    auto path = durable_save_path(save_dir, name);
    if (!path) return std::unexpected(SlotReadError{SlotReadErrorKind::InvalidName, std::move(path.error())});
    auto bytes = core::read_regular_file(*path, kSlotFileLimitBytes);
    if (bytes) return std::move(*bytes);
    core::FileReadError& error = bytes.error();
    switch (error.kind) {
        case core::FileReadErrorKind::NotRegularFile:
            return std::unexpected(
                SlotReadError{SlotReadErrorKind::NotAFile, std::string(kSlotNotAFileError)});
        case core::FileReadErrorKind::TooLarge:
            return std::unexpected(
                SlotReadError{SlotReadErrorKind::TooLarge, std::string(kSlotTooLargeError)});
        case core::FileReadErrorKind::Io:
            break;
    }
    // Failures to resolve the path are what a metadata query would have met; the rest came
    // from opening or reading the file that is there.
    switch (error.system_error) {
        case ENOENT:
            return std::unexpected(
                SlotReadError{SlotReadErrorKind::NotFound, "read save metadata: " + error.text});
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return std::unexpected(SlotReadError{SlotReadErrorKind::Io, "read save metadata: " + error.text});
        default:
            return std::unexpected(SlotReadError{SlotReadErrorKind::Io, "read save: " + error.text});
    }
}

std::string temporary_file_name(std::string_view file_name, std::uint64_t pid) {
    std::string name = ".";
    name += file_name;
    name += ".tmp-";
    name += std::to_string(pid);
    return name;
}

std::expected<AtomicWriteCommitted, std::string> write_atomic_file(
    const std::filesystem::path& dir, std::string_view file_name, std::string_view bytes) {
    if (file_name.empty() || has_any_of(file_name, "/\\") || has_control_or_invalid(file_name)) {
        return std::unexpected(std::string(kLeafNameError));
    }
    std::error_code created;
    if (!dir.empty()) std::filesystem::create_directories(dir, created);
    if (created) return std::unexpected("create save directory: " + created.message());

    const auto pid = static_cast<std::uint64_t>(::getpid());
    auto done = core::replace_file_atomically(dir, temporary_file_name(file_name, pid), file_name, bytes);
    if (!done) {
        const core::AtomicReplaceError& error = done.error();
        const std::string_view step = error.stage == core::AtomicReplaceStage::Commit
                                          ? "commit save atomically: "
                                          : "write and flush temporary save: ";
        return std::unexpected(with_cleanup(std::string(step) + error.text, error.cleanup_error));
    }
    AtomicWriteCommitted committed;
    if (done->directory_flush_error) {
        committed.directory_flush_error = "flush committed save directory: " + *done->directory_flush_error;
    }
    return committed;
}

}  // namespace zorvane::app::persistence
