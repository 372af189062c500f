#pragma once
// The causal ledger of one colony: files audited outcomes into a durable store
// (archived in compressed blocks) and two bounded rings, answers why and explain,
// and writes and reads its saved form.
//   CausalId id = ledger.record_audit(std::move(draft));  CausalTree t = ledger.explain(id, 6);
// Queries hand out copies; nothing may be filed while a CausalRecords reader is alive.
#include "causality/archive.hpp"
#include "causality/causal_record.hpp"
#include "core/byte_stream.hpp"
#include "core/encoding.hpp"
#include "core/zlib_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace zorvane::causality {

inline constexpr std::uint64_t kDefaultDiagnosticCapacity = 2'048;
inline constexpr std::uint64_t kDefaultFrameCapacity = 43'200;
// Past this many durable records the oldest are archived, keeping the newest kDurableRingKeep.
inline constexpr std::size_t kDurableRingLimit = 8'192;
inline constexpr std::size_t kDurableRingKeep = 4'096;
// Records looked up by one explanation at most: shared causes are expanded in
// every branch, so a crafted ledger could otherwise ask for b^depth of them.
inline constexpr std::size_t kExplainNodeBudget = 4'096;

struct WhyNotFound {
    EntityRef subject;
    std::uint64_t tick = 0;
    friend bool operator==(const WhyNotFound&, const WhyNotFound&) = default;
};
using WhyAnswer = std::expected<CausalRecord, WhyNotFound>;

class CausalRecords;

class CausalLedger {
public:
    // An empty ledger; a diagnostic capacity of 0 is taken as 1.
    explicit CausalLedger(std::uint64_t diagnostic_capacity = kDefaultDiagnosticCapacity);

    // A ledger of records converted from an older layout, in ascending id order.
    // next_id ends above every given id. Records are kept as they are.
    [[nodiscard]] static CausalLedger from_migrated_records(
        std::uint64_t diagnostic_capacity, CausalId next_id, std::vector<CausalRecord> records);

    // Reads a saved form from the cursor, which then stands just behind it. The input is
    // untrusted: a failure leaves no ledger, whatever the input holds. `carried` are the runs of
    // the stream the reader's input was inflated from, by offset in that input: a run that holds
    // a whole archive block of records becomes one as it stands, neither decoded nor compressed
    // again; every other record is checked in place, and only the diagnostic and frame rings are
    // decoded: the durable ring's records are decoded when it is first read or archived.
    [[nodiscard]] static core::Decoded<CausalLedger> deserialize(
        core::Reader& r, std::span<const core::CarriedSegment> carried = {});

    // Writes the saved form: counters, then every retained record in id order, except the
    // records of the `left_out` oldest archive blocks. Archive blocks go to the sink as the
    // deflated segments they are. Stops at the sink's first failure and returns it.
    [[nodiscard]] std::expected<void, std::string> serialize(
        core::ByteStream& sink, std::size_t left_out = 0) const;

    // The saved form in the parts serialize writes one after another while the rings hold
    // durable records alone (blocks_saved_whole): the head (counters and record count), the
    // archive blocks from the `left_out`-th on, then the durable ring. A writer that chooses how
    // much history to leave out after compressing the rest writes the ring once, and the head
    // and the blocks for its choice. Otherwise the archive interleaves with the other rings.
    [[nodiscard]] bool blocks_saved_whole() const { return diagnostic_.empty() && frame_.empty(); }
    [[nodiscard]] std::vector<std::uint8_t> saved_head(std::size_t left_out) const;
    [[nodiscard]] std::expected<void, std::string> serialize_ring(core::ByteStream& sink) const;

    // Numbers, normalises and files one record; returns its id. Texts that are
    // not UTF-8 are repaired; an enumeration out of range is fatal.
    CausalId record_audit(AuditDraft draft);

    // The newest retained record that names the entity as subject or related.
    [[nodiscard]] std::optional<CausalId> latest(const EntityRef& entity) const;

    // Every retained record, in ascending id order from either end.
    [[nodiscard]] CausalRecords records() const;

    // A copy of the newest matching record, or the query's subject and tick.
    [[nodiscard]] WhyAnswer why(const WhyQuery& query) const;

    // The record with its causes expanded to `depth` levels; an empty path to start.
    // The path is as given when the call returns.
    [[nodiscard]] CausalTree explain_inner(
        CausalId id, std::uint32_t depth, std::vector<CausalId>& path) const;
    [[nodiscard]] CausalTree explain(CausalId id, std::uint32_t depth) const;

    // A copy of the first retained record with this id in id order.
    [[nodiscard]] std::optional<CausalRecord> find(CausalId id) const;

    // Archives the oldest durable records once the durable ring passes kDurableRingLimit.
    void compact_durable();

    // Brings rings, archive and latest map back to what recording would have
    // produced, for records placed in the durable ring in ascending id order.
    void restore_runtime_rings();

    // Forgets the `count` oldest archive blocks as if their records had never been filed: the
    // latest map no longer names what only they named. Keeps the archive of a long life bounded.
    void drop_oldest_history(std::size_t count);
    // Records forgotten that way so far (not saved).
    [[nodiscard]] std::uint64_t history_dropped() const { return history_dropped_; }
    [[nodiscard]] std::uint64_t diagnostic_capacity() const { return diagnostic_capacity_; }
    [[nodiscard]] std::uint64_t frame_capacity() const { return frame_capacity_; }
    [[nodiscard]] std::uint64_t diagnostic_evictions() const { return diagnostic_evictions_; }
    [[nodiscard]] std::uint64_t frame_evictions() const { return frame_evictions_; }
    [[nodiscard]] CausalId next_id() const { return next_id_; }
    [[nodiscard]] std::uint64_t archived_count() const { return archive_.archived; }
    [[nodiscard]] const ArchivedRecords& archive() const { return archive_; }
    [[nodiscard]] const std::deque<CausalRecord>& durable() const { return durable_ring(); }
    [[nodiscard]] const std::deque<CausalRecord>& diagnostic() const { return diagnostic_; }
    [[nodiscard]] const std::deque<CausalRecord>& frame() const { return frame_; }
    // Archived plus durable: what the step timings report as the causal record count.
    [[nodiscard]] std::uint64_t durable_record_count() const { return archive_.archived + ring_size(); }

private:
    struct ExplainBudget;

    // The durable ring as a load found it: the records' bytes as they came, checked as the
    // decoder checks them, and where each ends; records filed since are appended as their
    // encoding. They are decoded when the ring is first read, and archived and saved as they
    // stand until then.
    struct UndecodedRing {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> ends;
    };

    // The durable ring, decoded first if a load left it undecoded.
    [[nodiscard]] const std::deque<CausalRecord>& durable_ring() const;
    // compact_durable of a ring still in bytes: archived and kept as bytes, never decoded.
    void archive_undecoded();
    [[nodiscard]] std::size_t ring_size() const {
        return undecoded_ ? undecoded_->ends.size() : durable_.size();
    }

    void repair_latest_after_eviction(const CausalRecord& evicted);
    // The latest map made anew from every retained record in id order.
    void rebuild_latest();
    void file_in_ring(std::deque<CausalRecord>& ring, CausalRecord&& record, std::uint64_t capacity,
        std::uint64_t& evictions, RetentionClass ring_class);
    [[nodiscard]] std::optional<CausalRecord> find_with(CausalId id, BlockCache& cache) const;
    [[nodiscard]] CausalTree explain_step(
        CausalId id, std::uint32_t depth, std::vector<CausalId>& path, ExplainBudget& budget) const;

    ArchivedRecords archive_;
    // Decoded from undecoded_ by durable_ring(), which const readers call too: a ledger is read
    // and changed on one thread (see CausalRecords).
    mutable std::deque<CausalRecord> durable_;
    mutable std::optional<UndecodedRing> undecoded_;
    std::deque<CausalRecord> diagnostic_;
    std::deque<CausalRecord> frame_;
    // Lookup only: nothing may depend on its iteration order.
    std::unordered_map<EntityRef, CausalId> latest_;
    std::uint64_t diagnostic_capacity_ = kDefaultDiagnosticCapacity;
    std::uint64_t frame_capacity_ = kDefaultFrameCapacity;
    std::uint64_t diagnostic_evictions_ = 0;
    std::uint64_t frame_evictions_ = 0;
    CausalId next_id_{1};
    std::uint64_t history_dropped_ = 0;

    friend class CausalRecords;
};

// The merged reader: the archive followed by the durable ring, the diagnostic
// ring and the frame ring as one sequence in id order, from both ends; no record
// is handed out twice. Equal ids go to the durable side from the front and to the
// frame side from the back. A ring record stays valid while the ledger is
// unchanged; an archived one until the next call at the same end.
class CausalRecords {
public:
    explicit CausalRecords(const CausalLedger& ledger);

    [[nodiscard]] const CausalRecord* next();
    [[nodiscard]] const CausalRecord* next_back() { return next_back_skimming({}); }

private:
    friend class CausalLedger;

    // Whether an archived record, still encoded, may be one the caller wants; and whether any
    // record of an archive block may be.
    using Skim = bool (*)(std::span<const std::uint8_t> encoded, const void* context);
    using SkimBlock = bool (*)(const ArchivedBlock& block, const void* context);
    struct Skimmer {
        Skim record = nullptr;
        SkimBlock block = nullptr;
        const void* context = nullptr;
    };

    struct ArchiveEnd {
        BlockCache cache;
        bool held = false;  // a record looked at but not yet handed out
        CausalId held_id;
        std::span<const std::uint8_t> held_bytes;  // inside `cache`
        CausalRecord out;                          // the last one handed out at this end
    };
    struct Range {
        std::size_t front = 0;
        std::size_t back = 0;
        [[nodiscard]] bool empty() const { return front == back; }
    };

    // next_back, passing over without decoding them the archived records, and without
    // inflating them the archive blocks, that the skimmer refuses (none when it is empty).
    [[nodiscard]] const CausalRecord* next_back_skimming(const Skimmer& skimmer);
    [[nodiscard]] CausalId archive_candidate(ArchiveEnd& end, const ArchiveEnd& other, std::uint64_t index);
    [[nodiscard]] static const CausalRecord* hand_out_archived(ArchiveEnd& end);

    const CausalLedger* ledger_;
    std::uint64_t archive_front_ = 0;
    std::uint64_t archive_back_ = 0;
    std::size_t back_block_kept_ = ~std::size_t{0};  // the block the back skimmer let through
    ArchiveEnd front_;
    ArchiveEnd back_;
    Range durable_;
    Range diagnostic_;
    Range frame_;
};

}  // namespace zorvane::causality
