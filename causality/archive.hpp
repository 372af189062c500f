#pragma once
// The compressed store of a ledger's oldest durable records: blocks of at most 4,096 encoded
// records, each a zlib stream around one deflate segment, read back one block at a time.
//   BlockCache cache;  CausalRecord r = archive.record(k, cache);   // inflates k's block once
// Callers normally reach it through CausalLedger (causality/ledger.hpp). The bytes are the
// ledger's own, so any failure to compress or read them back is fatal. A save copies each
// block's segment as it stands (segment()), and a load takes it back the same way.
#include "causality/causal_record.hpp"
#include "core/byte_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::causality {

inline constexpr std::size_t kArchiveBlockRecords = 4'096;
// The save container's level: a save copies the blocks into its stream without compressing
// them again, so they are compressed as well as the rest of it.
inline constexpr int kArchiveCompressionLevel = 3;

// What a block's records name, as a Bloom filter over (entity, outcome) and (entity, what an
// unfiltered why may answer with): a why passes over a block that cannot hold its answer
// without inflating it. A "maybe" costs one inflated block; a "no" is always right.
class BlockNames {
public:
    // Keys gather while a block is read, then the filter is sized for them.
    class Builder {
    public:
        void add(const EntityRef& entity, Outcome outcome, bool observer);
        [[nodiscard]] BlockNames build() &&;

    private:
        std::vector<std::uint64_t> keys_;
    };

    // Whether some record may name `subject` with the outcome the filter asks for (an Outcome
    // index, or kNoOutcomeFilter for what an unfiltered why answers with).
    [[nodiscard]] bool may_answer(const EntityRef& subject, std::uint8_t outcome_filter) const;
    [[nodiscard]] std::size_t bytes() const { return bits_.size() * sizeof(std::uint64_t); }

    friend bool operator==(const BlockNames&, const BlockNames&) = default;

private:
    std::vector<std::uint64_t> bits_;  // a power of two of words; empty: names nothing
};

struct ArchivedBlock {
    std::vector<std::uint8_t> compressed;  // zlib stream around one deflate segment
    std::uint32_t records = 0;             // where each ends is found again when it is inflated
    std::uint64_t raw_len = 0;             // length of the inflated bytes
    std::uint64_t cumulative = 0;          // archived records up to and including this block
    // Ids of the first and last record, kept beside the block so that a lookup by id inflates
    // only the block that can hold it.
    CausalId first_id;
    CausalId last_id;
    CausalId lowest_id;  // the smallest and largest ids among its records
    CausalId highest_id;
    std::uint64_t last_tick = 0;  // the latest tick among its records: history leaves oldest first
    BlockNames names;

    // The deflate data of the block, which a save stream copies as it stands.
    [[nodiscard]] core::DeflateSegment segment() const;
};

// A run of encoded records read in place: where each one ends, and what a block keeps beside
// its bytes and the ledger beside its blocks.
struct BlockScan {
    std::uint32_t records = 0;
    CausalId first_id;
    CausalId last_id;
    CausalId lowest_id;
    CausalId highest_id;
    std::uint64_t last_tick = 0;
    BlockNames names;
    bool durable_only = true;
    bool ascending = true;  // no id is smaller than the one before it
    // Each entity the records name, once, with the last id that names it; by entity.
    std::vector<std::pair<EntityRef, CausalId>> latest;
};
// A BlockScan gathered one record at a time, from records being encoded or read in place. The
// latest-by-entity list is kept only when asked for (a load needs it, an archiving ledger not).
class BlockScanBuilder {
public:
    explicit BlockScanBuilder(bool with_latest) : with_latest_(with_latest) {}
    void add(CausalId id, std::uint64_t tick, const EntityRef& subject, Outcome outcome, AuditOrigin origin,
        RetentionClass retention, std::span<const EntityRef> related);
    [[nodiscard]] std::uint32_t records() const { return scan_.records; }
    [[nodiscard]] BlockScan build() &&;

private:
    BlockScan scan_;
    BlockNames::Builder names_;
    std::vector<std::pair<EntityRef, CausalId>> named_;
    bool with_latest_ = false;
};

// Back-to-back encoded records with what was gathered while encoding them.
struct EncodedBlock {
    std::vector<std::uint8_t> raw;
    BlockScan scan;
};

// Every record of `raw`, one after another to its last byte, each checked as the full decoder
// checks it; the first failure is the decoder's error. More than `max_records` records fail as
// a decoding failure, before the rest is read. Without `with_latest` the scan's latest list is
// left empty (a block archived for good has no use for it).
[[nodiscard]] core::Decoded<BlockScan> scan_records(std::span<const std::uint8_t> raw,
    std::size_t max_records = kArchiveBlockRecords, bool with_latest = true);

// One inflated block and the offset just past each of its records.
struct InflatedBlock {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> ends;
};

// One inflated block, shared read-only between the caches that hold it.
struct BlockCache {
    std::shared_ptr<const InflatedBlock> inflated;
    std::size_t block = 0;  // position in ArchivedRecords::blocks when inflated is set
};

struct ArchivedRecords {
    std::vector<ArchivedBlock> blocks;  // oldest first
    std::uint64_t archived = 0;         // records in all blocks
    std::uint64_t compressed = 0;       // bytes of all blocks' streams

    // Compresses one block of back-to-back encoded records and appends it.
    void push_block(std::vector<std::uint8_t>&& raw);
    // The same for several blocks at once, compressed on every core, appended in order.
    void push_blocks(std::vector<std::vector<std::uint8_t>>&& raws);
    // The same for blocks whose summaries were gathered while their records were encoded, so
    // that their bytes need not be read again.
    void push_encoded(std::vector<EncodedBlock>&& encoded);
    // Appends a block whose records came deflated from a save and were scanned there.
    void push_carried(const core::DeflateSegment& segment, BlockScan&& scan);
    // Forgets the `count` oldest blocks and their records.
    void drop_oldest(std::size_t count);

    // The block holding archive index k (the oldest archived record is 0).
    [[nodiscard]] std::size_t block_of(std::uint64_t index) const;

    // The record at archive index k (below `archived`), decoded through the
    // cache, which afterwards holds k's block.
    [[nodiscard]] CausalRecord record(std::uint64_t index, BlockCache& cache) const;

    // The encoded bytes of archive index k, inside the block the cache then
    // holds; valid while the cache keeps that block.
    [[nodiscard]] std::span<const std::uint8_t> encoded(std::uint64_t index, BlockCache& cache) const;

    // The first archived record with this id, found by binary search over the
    // ids; in a store whose ids are out of order it may miss, never loops.
    [[nodiscard]] std::optional<CausalRecord> find(CausalId id, BlockCache& cache) const;

    // Makes the cache hold block b, inflating it unless it already does.
    void load_block(std::size_t b, BlockCache& cache) const;

private:
    void append(ArchivedBlock&& block);
};

// The id an archived record's bytes begin with, and the record they hold.
[[nodiscard]] CausalId archived_id(std::span<const std::uint8_t> encoded);
[[nodiscard]] CausalRecord decode_archived(std::span<const std::uint8_t> encoded);

// The offset after a record in a block being built, stopping the program when
// the block would reach 4 GiB.
[[nodiscard]] std::uint32_t block_offset(std::size_t length);

// Removes the oldest record of a ring that has just grown past its capacity.
[[nodiscard]] CausalRecord take_oldest_over_capacity(
    std::deque<CausalRecord>& ring, RetentionClass ring_class);

// The encoding of a record the ledger holds, stopping the program when it has
// none (an enumeration out of range or a text that is not UTF-8).
void encode_retained(core::Writer& w, const CausalRecord& record);

}  // namespace zorvane::causality
