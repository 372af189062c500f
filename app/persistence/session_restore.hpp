#pragma once
// The load command's work: a slot found (memory first, then the save directory), every part
// decoded and checked, and only then the running session replaced and caught up for the time
// since the save.
//   LoadOutcome out = load_session(runner, {name, bridge.save_dir, pending}, {bridge.notebook,
//   bridge.next_sequence}, env);
// All or nothing: until every part has decoded nothing of the runner or the notebook changes.
// The steps are also callable one by one (benchmarks time them apart).
#include "app/desktop/environment.hpp"
#include "app/persistence/native_save.hpp"
#include "app/runner/runner_clock.hpp"
#include "terminal_ui/notebook.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/offline.hpp"
#include "sim/world/world.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
class NativeRunner;
}

namespace zorvane::app::persistence {

enum class LoadOutcomeKind : std::uint8_t {
    Blocked,      // a world command is still queued; nothing happened
    NoSaves,      // not found, with no save directory to look in
    Unavailable,  // not found in the save directory, whatever else it holds or whether it exists
    Failed,       // found but unreadable, or the directory could not be looked at
    Loaded,
};
constexpr std::uint32_t enum_variant_count(LoadOutcomeKind) { return 5; }

struct LoadOutcome {
    LoadOutcomeKind kind = LoadOutcomeKind::Failed;
    std::string error;                   // Failed: the whole English text, also in the backend log
    sim::idle::OfflineReport offline{};  // Loaded: the catch-up
};

struct LoadRequest {
    std::string_view name;  // as typed; trimmed for the slot
    const std::optional<std::filesystem::path>& save_dir;
    bool submissions_pending = false;  // the terminal still waits on a queued command of its own
};

// What a load replaces beside the runner.
struct LoadTarget {
    terminal_ui::Notebook& notebook;
    std::uint64_t& next_sequence;  // only ever raised
};

[[nodiscard]] LoadOutcome load_session(runner::NativeRunner& runner, const LoadRequest& request,
    const LoadTarget& target, const DesktopEnvironment& environment);

// ---- The steps ----------------------------------------------------------------------------

// Where a slot's bytes came from, or why none were found.
enum class SlotLookup : std::uint8_t { Found, NotFound, Failed };
struct SlotBytes {
    SlotLookup lookup = SlotLookup::Failed;
    std::string file;                                 // Found on disk: the file's bytes
    const std::vector<std::uint8_t>* slot = nullptr;  // Found in memory: the runner's slot itself
    std::string error;                                // Failed
    // Found: the container, as the file or the memory slot holds it. A slot of up to 64 MiB is
    // not copied: the view holds while the runner's slots are unchanged.
    [[nodiscard]] std::span<const std::uint8_t> bytes() const {
        if (slot != nullptr) return *slot;
        return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
    }
};
// The runner's memory by trimmed name, else the slot file; never changes anything. A name the
// slot-name rules refuse fails with their text, unless an earlier save left a file under it. A
// copy of a save also on disk is used only while the slot file is the one it was made from.
[[nodiscard]] SlotBytes find_slot(const runner::NativeRunner& runner, std::string_view name,
    const std::optional<std::filesystem::path>& save_dir);

// Every part of a save decoded and checked, ready to replace a session.
struct DecodedSession {
    NativeSave save;  // its replay log present: the saved one checked, or a fresh one for the seed
    terminal_ui::Notebook notebook;
    sim::World world;
    std::optional<sim::EcosystemSession> session;
    // A shared site's spare world, being built from the site seed on another core from the
    // moment the envelope decoded (none when the machine has one core: the first tick builds
    // it then).
    std::future<sim::World> spare;
};
[[nodiscard]] std::expected<DecodedSession, std::string> decode_session(std::span<const std::uint8_t> bytes);
// The parts of an already decoded container.
[[nodiscard]] std::expected<DecodedSession, std::string> decode_session_parts(NativeSave save);
// The same without the spare world.
[[nodiscard]] std::expected<DecodedSession, std::string> decode_session_parts_without_spare(NativeSave save);

// Installs a decoded session in the runner and the target and catches it up; cannot fail.
sim::idle::OfflineReport apply_session(runner::NativeRunner& runner, DecodedSession decoded,
    const LoadTarget& target, const DesktopEnvironment& environment);

// A wall-calendar clock that continues from the local time of the save: the UTC offset is
// today's, read together with the wall clock in one reading.
[[nodiscard]] sim::Clock real_anchor_at_save(
    const runner::RunnerClock& clock, sim::Clock current, std::uint64_t saved_at_ms, std::uint64_t units);
// Wall-clock milliseconds since the save; 0 when the clock is not later.
[[nodiscard]] double elapsed_since_save_ms(const runner::RunnerClock& clock, std::uint64_t saved_at_ms);

inline constexpr std::string_view kUnsupportedSchemaPrefix = "unsupported native save schema ";
inline constexpr std::string_view kInvalidEnvelopePrefix = "invalid native save envelope:";

}  // namespace zorvane::app::persistence
