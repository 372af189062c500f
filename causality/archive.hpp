#pragma once
// The compressed store of a ledger's oldest durable records: blocks of at most
// 4,096 encoded records, each a zlib stream, read back one block at a time.
//   BlockCache cache;  CausalRecord r = archive.record(k, cache);   // inflates k's block once
// Callers normally reach it through CausalLedger (causality/ledger.hpp). The bytes
// are the ledger's own, so any failure to compress or read them back is fatal.
#include "causality/causal_record.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::causality {

inline constexpr std::size_t kArchiveBlockRecords = 4'096;

struct ArchivedBlock {
    std::vector<std::uint8_t> compressed;  // zlib stream (RFC 1950), level 1
    std::vector<std::uint32_t> ends;       // per record, the offset just past its bytes
    std::uint64_t raw_len = 0;             // length of the inflated bytes
    std::uint64_t cumulative = 0;          // archived records up to and including this block
    // Ids of the first and last record, kept beside the block so that a lookup by
    // id inflates only the block that can hold it.
    CausalId first_id;
    CausalId last_id;
};

// One inflated block, shared read-only between the caches that hold it.
struct BlockCache {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::size_t block = 0;  // position in ArchivedRecords::blocks when bytes is set
};

struct ArchivedRecords {
    std::vector<ArchivedBlock> blocks;  // oldest first
    std::uint64_t archived = 0;         // records in all blocks

    // Compresses one block of back-to-back encoded records and appends it.
    void push_block(std::vector<std::uint8_t>&& raw, std::vector<std::uint32_t>&& ends);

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
