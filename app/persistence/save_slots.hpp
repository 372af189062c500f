#pragma once
// Durable save slots on disk: which names are allowed, where a slot's file is, how it is
// read with a size bound, and how it is replaced so that a crash never leaves half a save.
//   auto bytes = persistence::read_durable_save(save_dir, "  spring colony ");
// Names are checked before any path is formed, so no name can reach outside the save
// directory; every failure is a text meant for the backend log, never a crash.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::persistence {

inline constexpr std::size_t kSaveNameMaxBytes = 64;
inline constexpr std::uint64_t kSlotFileLimitBytes = 64ull * 1024 * 1024;  // the limit itself is allowed
inline constexpr std::string_view kSaveFileExtension = ".zorvane-save";

inline constexpr std::string_view kSaveNameError =
    "save name must be 1..64 printable characters without path separators";
inline constexpr std::string_view kSlotNotAFileError = "save slot path is not a file";
inline constexpr std::string_view kSlotTooLargeError = "durable save exceeds the 64 MiB slot limit";
inline constexpr std::string_view kLeafNameError = "output file name must be a portable leaf name";

// The name without leading and trailing Unicode White_Space, when it has 1 to 64 bytes,
// is neither "." nor "..", holds no "/", ":" or "\", no control character (C0, DEL, C1) and
// no format or unassigned one (general category Cf or Cn: zero-width and bidirectional
// controls, which would let a name read as another); else kSaveNameError. The result views
// the given text. Every new slot, on disk or in memory, has such a name.
[[nodiscard]] std::expected<std::string_view, std::string> validate_save_name(std::string_view name);

// The rule names had before format and unassigned characters were refused: validate_save_name
// without that last check. Slot files of such names, written then, are still found by them.
[[nodiscard]] std::expected<std::string_view, std::string> validate_existing_save_name(std::string_view name);

// The slot file of a name that validate_save_name accepts: the trimmed name with
// kSaveFileExtension, in `save_dir`.
[[nodiscard]] std::expected<std::filesystem::path, std::string> durable_save_path(
    const std::filesystem::path& save_dir, std::string_view name);

enum class SlotReadErrorKind : std::uint8_t {
    InvalidName,  // kSaveNameError
    NotFound,     // nothing at the path, or no save directory: "read save metadata: …"
    NotAFile,     // a directory, FIFO, socket or device: kSlotNotAFileError
    TooLarge,     // kSlotTooLargeError
    Io,           // "read save metadata: …" when the path cannot be resolved, else "read save: …"
};
constexpr std::uint32_t enum_variant_count(SlotReadErrorKind) { return 5; }

struct SlotReadError {
    SlotReadErrorKind kind = SlotReadErrorKind::Io;
    std::string text;
};

// The slot file's bytes, unchanged. The file is opened once, links followed, and only a
// regular file of at most kSlotFileLimitBytes is read, so a FIFO at the path cannot block
// and a file swapped or grown meanwhile cannot slip past the limit. A name that only
// validate_existing_save_name accepts reads the file an earlier save left under it; where
// there is none, the name is refused (InvalidName) as a new slot's would be.
[[nodiscard]] std::expected<std::string, SlotReadError> read_durable_save(
    const std::filesystem::path& save_dir, std::string_view name);

// The temporary file's name for `file_name` in process `pid`. Names starting with a dot and
// holding ".tmp-" are never read as slots.
[[nodiscard]] std::string temporary_file_name(std::string_view file_name, std::uint64_t pid);

// A temporary left by a writer that cannot be seen any more is removed only after this long
// untouched: a writer in another process-id namespace sharing the directory (a container) looks
// dead from here, and no live save leaves its temporary alone for minutes.
inline constexpr std::chrono::minutes kStaleTemporaryAge{10};

// Removes from `dir` what saves killed mid-write left behind, and nothing else: a regular file
// of ours with one link, named exactly temporary_file_name(<slot file of a valid trimmed name>,
// pid), last written at least kStaleTemporaryAge before `now`, whose process no longer exists.
// A process that exists keeps its file, even one that took over a dead writer's id. Answers
// the names removed; an entry that cannot be examined or removed stays, silently.
std::vector<std::string> remove_stale_temporaries(
    const std::filesystem::path& dir, std::chrono::system_clock::time_point now);

// The new bytes are in place under `file_name`. When the directory could not be synced
// afterwards, the text "flush committed save directory: …" says so: the save is stored, yet
// a crash soon after could still bring back the previous file.
struct AtomicWriteCommitted {
    std::optional<std::string> directory_flush_error;
};

// Creates `dir` with its missing parents, removes its stale temporaries (above), writes
// `bytes` to a temporary file beside the target, syncs it and renames it over
// `dir`/`file_name`. An error leaves any previous file unchanged and no temporary file of its
// own behind. Error texts: kLeafNameError, "create save directory: …", "write and flush
// temporary save: …", "commit save atomically: …"; either of the last two gains "; remove
// incomplete temporary save: …" when the clean-up failed.
[[nodiscard]] std::expected<AtomicWriteCommitted, std::string> write_atomic_file(
    const std::filesystem::path& dir, std::string_view file_name, std::string_view bytes);

}  // namespace zorvane::app::persistence
