#pragma once
// The save command's work: the whole session (runner and notebook) encoded into one container
// and stored under a slot name, on disk when there is a save directory and always in memory.
//   SaveResult out = save_session(runner, {name, bridge.save_dir, bridge.notebook, &std::cerr});
// Every step is recorded in the runner's backend log; the caller turns the outcome into a card.
// A failure leaves every existing slot, file and memory, as it was. A history too long for the
// slot never fails a save: its oldest records are left out, and the result says how many.
#include "app/persistence/save_slots.hpp"
#include "terminal_ui/notebook.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::app::persistence {

enum class SaveOutcome : std::uint8_t {
    StoredOnDisk,     // written to the slot file (and, room permitting, kept in memory)
    StoredInSession,  // no save directory: kept in memory only
    EncodeFailed,     // the session could not be encoded; nothing was stored
    DiskFailed,       // the slot file was not written
    SessionFailed,    // no save directory, and memory refused a new slot
    NameRefused,      // the name breaks the slot-name rules; nothing was stored
};
constexpr std::uint32_t enum_variant_count(SaveOutcome) { return 6; }

struct SaveRequest {
    std::string_view name;  // as typed; trimmed for the slot
    const std::optional<std::filesystem::path>& save_dir;
    const terminal_ui::Notebook& notebook;
    // Where a save stored without its directory flushed is also told; none: nowhere.
    std::ostream* diagnostics = nullptr;
    // The largest container a slot holds, on disk or in memory.
    std::uint64_t slot_bytes = kSlotFileLimitBytes;
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::EncodeFailed;
    std::uint64_t history_left_out = 0;  // the oldest causal records the slot had no room for
};

// Applies queued commands first (one step that does not tick), then encodes and stores.
[[nodiscard]] SaveResult save_session(runner::NativeRunner& runner, const SaveRequest& request);

// A container and the causal records it leaves out.
struct EncodedSession {
    std::vector<std::uint8_t> bytes;
    std::uint64_t history_left_out = 0;
};

// The container of the runner's session with the given notebook, saved at `saved_at_ms`, or the
// error text of the part that failed. It fits the slot (`slot_bytes`) and the 1 GiB body as long
// as the session without its archived causal history does: the oldest archive blocks of every
// ledger are left out, oldest history first across the colonies (runner::history_oldest_first),
// and no more of them than that takes: with the newest of them kept, it would not fit.
[[nodiscard]] std::expected<EncodedSession, std::string> encode_session(const runner::NativeRunner& runner,
    const terminal_ui::Notebook& notebook, std::uint64_t saved_at_ms,
    std::uint64_t slot_bytes = kSlotFileLimitBytes);

// The same container with exactly the `oldest_blocks` oldest archive blocks left out, whatever
// its size.
[[nodiscard]] std::expected<EncodedSession, std::string> encode_session_without_oldest(
    const runner::NativeRunner& runner, const terminal_ui::Notebook& notebook, std::uint64_t saved_at_ms,
    std::size_t oldest_blocks);

inline constexpr std::string_view kDurablePayloadTooLarge =
    "save payload exceeds the 64 MiB durable slot limit";
inline constexpr std::string_view kNotPortableFileName = "save path does not have a portable file name";
inline constexpr std::string_view kSaveWarningPrefix = "zorvane-mcp save warning: ";

}  // namespace zorvane::app::persistence
