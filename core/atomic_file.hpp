#pragma once
// Replaces a file so that readers see either the old bytes or all of the new ones: the
// bytes go to a temporary file in the same directory, reach the device, then a rename
// swaps them in.
//   auto done = core::replace_file_atomically(dir, ".entry.tmp-42", "entry", bytes);
// An error means the target was not touched; success can still carry a failed directory
// flush, after which the new file is in place but its name may not survive a crash.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::core {

enum class AtomicReplaceStage : std::uint8_t {
    WriteTemporary,  // opening, writing, syncing or closing the temporary file
    Commit,          // renaming the temporary file over the target
};
constexpr std::uint32_t enum_variant_count(AtomicReplaceStage) { return 2; }

struct AtomicReplaceError {
    AtomicReplaceStage stage = AtomicReplaceStage::WriteTemporary;
    std::string text;  // the system's error text, or why the temporary name was unusable
    // Removing the temporary file afterwards failed for another reason than its absence.
    std::optional<std::string> cleanup_error;
};

struct AtomicReplaceDone {
    // The rename happened, but syncing the directory failed: the text says why.
    std::optional<std::string> directory_flush_error;
};

// The directory must exist. Whatever stands at the temporary name is never followed: a
// symbolic link there fails, and so does anything but a regular file with one link, so
// neither a planted link's target nor a FIFO's reader is ever written to.
[[nodiscard]] std::expected<AtomicReplaceDone, AtomicReplaceError> replace_file_atomically(
    const std::filesystem::path& directory, const std::filesystem::path& temporary_name,
    const std::filesystem::path& target_name, std::string_view bytes);

}  // namespace zorvane::core
