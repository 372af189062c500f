#include "app/persistence/save_slots.hpp"

#include "core/atomic_file.hpp"
#include "core/regular_file.hpp"
#include "core/unicode_text.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/stat.h>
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

[[nodiscard]] bool has_format_or_unassigned(std::string_view text) {
    return std::ranges::any_of(core::decode_utf8(text), core::is_format_or_unassigned);
}

[[nodiscard]] bool has_any_of(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

[[nodiscard]] std::filesystem::path slot_file(
    const std::filesystem::path& save_dir, std::string_view trimmed) {
    std::string file_name(trimmed);
    file_name += kSaveFileExtension;
    return save_dir / file_name;
}

[[nodiscard]] std::string with_cleanup(std::string text, const std::optional<std::string>& cleanup_error) {
    if (cleanup_error) text += "; remove incomplete temporary save: " + *cleanup_error;
    return text;
}

// The process id in a name that is exactly the temporary of a slot file, else none. Any
// other name, even one only a digit or a blank away, is not ours to judge.
[[nodiscard]] std::optional<pid_t> temporary_writer(std::string_view name) {
    constexpr std::string_view kMarker = ".tmp-";
    const std::size_t marker = name.rfind(kMarker);
    if (!name.starts_with('.') || marker == std::string_view::npos || marker < 1) return std::nullopt;
    const std::string_view target = name.substr(1, marker - 1);
    const std::string_view digits = name.substr(marker + kMarker.size());
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (pid == 0 || pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
    if (!target.ends_with(kSaveFileExtension)) return std::nullopt;
    const std::string_view slot = target.substr(0, target.size() - kSaveFileExtension.size());
    // Earlier writers left temporaries under names the rule now refuses: theirs to clear too.
    const auto valid = validate_existing_save_name(slot);
    if (!valid || *valid != slot) return std::nullopt;
    // Leading zeros and the like: only the one spelling the writer itself would use.
    if (temporary_file_name(target, pid) != name) return std::nullopt;
    return static_cast<pid_t>(pid);
}

// Only a definite "no such process" counts: a process we may not signal exists all the same.
[[nodiscard]] bool process_is_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

[[nodiscard]] std::chrono::system_clock::time_point modified_at(const struct stat& info) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

}  // namespace

std::expected<std::string_view, std::string> validate_save_name(std::string_view name) {
    auto trimmed = validate_existing_save_name(name);
    if (trimmed && has_format_or_unassigned(*trimmed)) return std::unexpected(std::string(kSaveNameError));
    return trimmed;
}

std::expected<std::string_view, std::string> validate_existing_save_name(std::string_view name) {
    const auto refused = [] { return std::unexpected(std::string(kSaveNameError)); };
    if (!core::is_valid_utf8(name)) return refused();
    const std::string_view trimmed = core::trim_white_space(name);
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
    return slot_file(save_dir, *trimmed);
}

std::expected<std::string, SlotReadError> read_durable_save(
    const std::filesystem::path& save_dir, std::string_view name) {
    const auto trimmed = validate_existing_save_name(name);
    if (!trimmed) return std::unexpected(SlotReadError{SlotReadErrorKind::InvalidName, trimmed.error()});
    auto bytes = core::read_regular_file(slot_file(save_dir, *trimmed), kSlotFileLimitBytes);
    if (bytes) return std::move(*bytes);
    core::FileReadError& error = bytes.error();
    // A name no save may take now names nothing unless an earlier save left its file.
    if (error.kind == core::FileReadErrorKind::Io && error.system_error == ENOENT &&
        !validate_save_name(name))
        return std::unexpected(SlotReadError{SlotReadErrorKind::InvalidName, std::string(kSaveNameError)});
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

std::vector<std::string> remove_stale_temporaries(
    const std::filesystem::path& dir, std::chrono::system_clock::time_point now) {
    const std::filesystem::path listed = dir.empty() ? std::filesystem::path(".") : dir;
    std::vector<std::string> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(listed, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().native();
        const std::optional<pid_t> writer = temporary_writer(name);
        if (!writer || *writer == ::getpid()) continue;
        // lstat: a link at the name is never followed, let alone its target removed.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid()) continue;
        if (now - modified_at(info) < kStaleTemporaryAge) continue;
        if (!process_is_gone(*writer)) continue;
        if (::unlink(path.c_str()) == 0) removed.push_back(name);
    }
    return removed;
}

std::expected<AtomicWriteCommitted, std::string> write_atomic_file(
    const std::filesystem::path& dir, std::string_view file_name, std::string_view bytes) {
    if (file_name.empty() || has_any_of(file_name, "/\\") || has_control_or_invalid(file_name)) {
        return std::unexpected(std::string(kLeafNameError));
    }
    std::error_code created;
    if (!dir.empty()) std::filesystem::create_directories(dir, created);
    if (created) return std::unexpected("create save directory: " + created.message());
    // Before the new temporary: on a full disk, what killed saves left may be the room it needs.
    remove_stale_temporaries(dir, std::chrono::system_clock::now());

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
