#pragma once
// A whole session as one durable save: the envelope (world, notebook, replay log, ledgers,
// parked colonies, setup, chart histories) inside a container of a 16-byte header and a zlib
// stream. Saves are written in the newest envelope schema and read in every one ever written.
//   auto bytes = encode_native_save(runner.record(), parts);  auto save = decode_native_save(*bytes);
// A decoded envelope's byte fields view into the body that its NativeSave owns: keep that
// value alive while they are read. Every failure is a text; nothing is logged or changed. The
// bytes of a save file, and of the world buffer inside it, are described in save_format.md.
#include "app/persistence/native_save_envelope.hpp"
#include "app/runner/chart_history.hpp"
#include "app/runner/dormant_colony.hpp"
#include "app/runner/runner_record.hpp"
#include "replay/replay_log.hpp"
#include "causality/ledger.hpp"
#include "sim/world/setup.hpp"
#include "core/zlib_stream.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zorvane::app::persistence {

// The container's 16-byte header (save_format.md): the magic, the version, then the length of
// the inflated body.
inline constexpr std::array<std::uint8_t, 4> kContainerMagic{'Z', 'V', 'S', 'C'};
inline constexpr std::uint32_t kContainerVersion = 1;
inline constexpr std::size_t kContainerHeaderBytes = 16;
inline constexpr int kContainerCompressionLevel = 3;

// A decoded save: the body (decompressed, or a copy of a bare envelope) and the envelope
// whose byte fields view into it. Moving keeps those views valid; copying is refused.
struct NativeSave {
    core::ByteBlock body;
    NativeSaveEnvelope envelope;

    NativeSave() = default;
    NativeSave(NativeSave&&) = default;
    NativeSave& operator=(NativeSave&&) = default;
    NativeSave(const NativeSave&) = delete;
    NativeSave& operator=(const NativeSave&) = delete;
};

// The oldest archive blocks a save leaves out of each ledger, so that a session whose history
// is too long for its slot keeps the newest that fits.
struct HistoryCut {
    std::size_t active = 0;
    std::map<std::uint32_t, std::size_t> parked;  // by colony; absent: none
    [[nodiscard]] std::size_t parked_blocks(std::uint32_t colony) const {
        const auto it = parked.find(colony);
        return it == parked.end() ? 0 : it->second;
    }
};

// What a save takes from outside the runner: the saved-at time and the three records already
// encoded by their owners (the session record only when the runner holds a session), and the
// history to leave out.
struct NativeSaveParts {
    std::uint64_t saved_at_ms = 0;
    std::span<const std::uint8_t> world_save;
    std::span<const std::uint8_t> notebook;
    std::optional<std::span<const std::uint8_t>> ecosystem_session;
    HistoryCut history_cut;
};

// ---- The runner's saved record ---------------------------------------------------------------

// The envelope fields that the runner's saved record holds, in envelope order: one pairing for
// both ways. The encoder writes the record's side, session restore assigns the envelope's side to
// a fresh record, member by member; a pair whose types do not match stops the build.
template <class Record>  // runner::RunnerRecord, const or not
[[nodiscard]] auto runner_saved_members(Record& r) {
    // Names every member: a new one stops the build here until it is paired with an envelope field
    // below, or derived on load as the event cursor and the colony seeds are.
    auto& [setup, replay, ledger, parked_ledgers, ledger_complete, parked_ledger_complete, event_cursor,
        parked_event_cursors, history, parked_histories, dormant, colony_seeds, active_colony, next_colony,
        founder_lineage, introduced] = r;
    return std::tie(replay, ledger, ledger_complete, parked_ledgers, parked_ledger_complete,
        parked_event_cursors, active_colony, founder_lineage, introduced, next_colony, dormant, setup,
        history, parked_histories);
}
template <class Envelope>  // NativeSaveEnvelope, const or not
[[nodiscard]] auto envelope_runner_fields(Envelope& e) {
    // Names every field: a new one stops the build here until it is paired with a record member
    // above, or taken as a part (NativeSaveParts).
    auto& [schema, saved_at_ms, world_save, notebook, replay_log, causal_ledger, causal_ledger_native,
        parked_causal_ledgers, parked_ledger_native, parked_last_audited_event, active_colony_id,
        founder_lineage, introduced, next_colony_id, dormant_colonies, ecosystem_session, world_setup,
        colony_history, parked_colony_histories] = e;
    return std::tie(replay_log, causal_ledger, causal_ledger_native, parked_causal_ledgers,
        parked_ledger_native, parked_last_audited_event, active_colony_id, founder_lineage, introduced,
        next_colony_id, dormant_colonies, world_setup, colony_history, parked_colony_histories);
}

// The envelope's fields that are not the runner's (the schema aside: the newest is written).
[[nodiscard]] NativeSaveParts parts_of(const NativeSaveEnvelope& envelope);

// The container of the runner's session: its saved record is read in place and streamed through
// a small scratch buffer into the compressor; no uncompressed envelope is built, and archive
// blocks are copied in as they are kept. Behind the stream, where older readers never look,
// stands the index of its seams. Errors: "save could not be encoded: The serialize buffer is
// full" (a body past 1 GiB), "save compression failed: {}".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_native_save(
    const runner::RunnerRecord& record, const NativeSaveParts& parts);

// The container of an envelope, written in the newest schema whatever `schema` holds.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_native_save(
    const NativeSaveEnvelope& envelope);

// A session compressed once with its archived history set aside: each ledger's head (which
// counts its records) and archive blocks wait for the cut, so that the container of any cut is
// put together by copying, as encode_native_save would write it. A save too long for its slot
// tries several cuts for the price of one compression. It views the record or envelope it was
// made from (and the parts), which must stay unchanged while it is used.
class CompressedSession {
public:
    // The parts' history cut is not read. Errors as encode_native_save's.
    [[nodiscard]] static std::expected<CompressedSession, std::string> compress(
        const runner::RunnerRecord& record, const NativeSaveParts& parts);
    [[nodiscard]] static std::expected<CompressedSession, std::string> compress(
        const NativeSaveEnvelope& envelope);

    // The uncompressed length of the body with `cut` left out.
    [[nodiscard]] std::uint64_t body_bytes(const HistoryCut& cut) const;
    // The container with `cut` left out. Errors as encode_native_save's.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> container(
        const HistoryCut& cut) const;

private:
    struct LedgerSlot {
        const causality::CausalLedger* ledger = nullptr;
        std::optional<std::uint32_t> colony;  // none: the active colony's
        std::size_t runs_before = 0;          // runs of the stream in front of it
    };
    template <class Saved>
    [[nodiscard]] static std::expected<CompressedSession, std::string> compress_source(
        const NativeSaveParts& parts, const Saved& saved);

    core::SegmentedStream stream_;
    std::vector<LedgerSlot> ledgers_;
    std::uint64_t stream_raw_ = 0;  // the body's bytes compressed in the stream
};

// The uncompressed body a container declares (a bare envelope: its own length), unchecked.
[[nodiscard]] std::uint64_t declared_body_bytes(std::span<const std::uint8_t> bytes);

// A save or load whose body reaches this gives the heap's free pages back to the system when it
// ends. Giving back costs about as much as inflating ten mebibytes, and the next calls touch
// fresh pages again: below this a session's own churn is not worth it.
inline constexpr std::uint64_t kGiveBackAfterBodyBytes = std::uint64_t{64} << 20;

// The save in `bytes`: a container, or a bare envelope when the magic is missing. Bytes after
// the zlib stream, and after the envelope's last field, are ignored; a seam index there lets
// the stream be inflated on every core and the ledgers take their blocks as they came. Errors,
// each a whole text:
// "native save container is truncated: got {} bytes, need at least 16", "unsupported native
// save container version {}", "native save declares {} decoded bytes, exceeding the 1 GiB safety
// limit", "native save decompression failed: {}", "native save decoded length mismatch:
// declared {}, got {}", "unsupported native save schema {}", "invalid native save envelope: {}".
[[nodiscard]] std::expected<NativeSave, std::string> decode_native_save(std::span<const std::uint8_t> bytes);

}  // namespace zorvane::app::persistence
