/*
 * Keeps a ledger's oldest records as compressed blocks and reads them back by archive index or by
 * id. Encoded records are scanned, or summarized while they are encoded, into a BlockScan. Each
 * scan is compressed into an ArchivedBlock that carries id bounds, a last tick and a Bloom filter
 * of names, and is appended to ArchivedRecords, which keeps each block's running record count. A
 * read binary-searches those counts or the id bounds to pick one block, inflates it into a
 * BlockCache, skims it again to recover each record's end and slices the record out. The archive's
 * own bytes that fail to compress, inflate or skim stop the program through core::fatal.
 */
#include "causality/archive.hpp"

#include "causality/record_skim.hpp"
#include "core/fatal.hpp"
#include "core/parallel.hpp"
#include "core/zlib_block.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <string>
#include <utility>

namespace zorvane::causality {

namespace {

// Filter bits per distinct key, and probes per key: about one "maybe" in a hundred for a name
// the block does not hold.
constexpr std::size_t kNameBitsPerKey = 10;
constexpr std::size_t kNameProbes = 4;
constexpr std::size_t kMinNameBits = 64;

// Multiplies and xor-shifts an entity's id, its kind and a one-byte tag into one 64-bit key, so
// the same entity and tag always yield the same key. The kind is shifted above the 8-bit tag, so
// the two fields do not overlap before the multiply.
[[nodiscard]] std::uint64_t name_key(const EntityRef& e, std::uint8_t tag) {
    std::uint64_t x = e.id * 0x9E3779B97F4A7C15ull ^
                      ((static_cast<std::uint64_t>(e.kind) << 8 | tag) * 0xC2B2AE3D27D4EB4Full);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// The bit positions of a key in a filter of `bits` bits (a power of two).
template <class F>
void for_each_probe(std::uint64_t key, std::size_t bits, F&& f) {
    const auto h1 = static_cast<std::uint32_t>(key);
    // Double hashing: the low half is the start and the high half the stride. Forcing the stride
    // odd makes it coprime with the power-of-two size, so i * h2 differs modulo bits for every i
    // below bits; with at least 64 bits, the four probes land on four different bits.
    const auto h2 = static_cast<std::uint32_t>(key >> 32) | 1u;
    // Masking with bits - 1 is a modulo only because bits is a power of two.
    for (std::size_t i = 0; i < kNameProbes; ++i) f((h1 + i * h2) & (bits - 1));
}

// Compresses one block at kArchiveCompressionLevel. The input is the archive's own encoding in
// memory, so any failure stops the program, and the message tells an unfinished stream apart from
// rejected input.
std::vector<std::uint8_t> compress_records(std::span<const std::uint8_t> raw) {
    auto block = core::compress_segment_block(raw, kArchiveCompressionLevel);
    if (!block) {
        core::fatal(block.error().kind == core::ZlibBlockError::Kind::Unfinished
                        ? "in-memory causal archive compression must finish"
                        : "in-memory causal archive compression must accept bytes");
    }
    return std::move(*block);
}

std::vector<std::uint8_t> inflate_records(const ArchivedBlock& block) {
    // The block's recorded raw_len is passed as the expected size, so a stream that inflates to
    // any other length is an error rather than a silent mismatch.
    auto raw = core::inflate_block(block.compressed, static_cast<std::size_t>(block.raw_len));
    if (raw) return std::move(*raw);
    // Only a length mismatch carries a byte count worth reporting; every other inflate error
    // shares one message.
    if (raw.error().kind != core::ZlibBlockError::Kind::WrongLength)
        core::fatal("causal archive bytes were compressed in memory");
    // For example, with raw_len raised by one, the message reports N bytes inflated against N + 1
    // recorded.
    core::fatal("causal archive block must decode to its recorded length (inflated " +
                std::to_string(raw.error().produced) + " bytes, recorded " + std::to_string(block.raw_len) +
                ")");
}

// A record starts where the previous one ended, or at 0, and stops at its own end. With ends {10,
// 25, 31}, position 0 gives bytes [0, 10) and position 1 gives [10, 25).
std::span<const std::uint8_t> record_bytes(
    const std::vector<std::uint8_t>& raw, const std::vector<std::uint32_t>& ends, std::size_t position) {
    const std::size_t begin = position == 0 ? 0 : ends[position - 1];
    const std::size_t end = ends[position];
    if (begin > end || end > raw.size()) core::fatal("a causal archive record must lie inside its block");
    return std::span<const std::uint8_t>(raw).subspan(begin, end - begin);
}

}  // namespace

// Reads only the leading u64 and leaves the rest undecoded, so find's binary search can compare
// ids without decoding whole records.
CausalId archived_id(std::span<const std::uint8_t> encoded) {
    core::Reader r(encoded);
    const auto id = r.read_u64();
    if (!id) core::fatal("causal archive bytes were produced from a validated record");
    return CausalId{*id};
}

CausalRecord decode_archived(std::span<const std::uint8_t> encoded) {
    auto record = core::decode<CausalRecord>(encoded);
    if (!record) core::fatal("causal archive bytes were produced from a validated record");
    return std::move(*record);
}

// Each name gets a key tagged with the record's outcome. An observer record adds a second key
// tagged kNoOutcomeFilter, which is the only key an unfiltered query looks up, so a name from a
// non-observer record answers only a query filtered by its outcome.
void BlockNames::Builder::add(const EntityRef& entity, Outcome outcome, bool observer) {
    keys_.push_back(name_key(entity, static_cast<std::uint8_t>(outcome)));
    if (observer) keys_.push_back(name_key(entity, kNoOutcomeFilter));
}

BlockNames BlockNames::Builder::build() && {
    BlockNames names;
    // Sorting and removing duplicates means an entity named by many records with the same outcome
    // costs one key, so the filter is sized by distinct keys.
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    // With no keys, bits_ stays empty, and may_answer reads that as naming nothing.
    if (keys_.empty()) return names;
    // Ten bits per key with a floor of 64, rounded up to a power of two for the probe mask. Seven
    // keys give max(64, 70) = 70, then 128 bits in two words; 200 keys give 2,000, then 2,048.
    const std::size_t bits = std::bit_ceil(std::max(kMinNameBits, keys_.size() * kNameBitsPerKey));
    names.bits_.assign(bits / 64, 0);
    for (const std::uint64_t key : keys_) {
        for_each_probe(
            key, bits, [&](std::uint64_t bit) { names.bits_[bit / 64] |= std::uint64_t{1} << (bit % 64); });
    }
    // The builder is consumed, so its key memory is released here.
    keys_ = {};
    return names;
}

bool BlockNames::may_answer(const EntityRef& subject, std::uint8_t outcome_filter) const {
    if (bits_.empty()) return false;
    // An outcome index past the enumeration can never have been added, so it is answered "no"
    // without hashing.
    if (outcome_filter != kNoOutcomeFilter && outcome_filter >= enum_variant_count(Outcome{})) return false;
    // The answer is "maybe" only when every probed bit is set; one clear bit proves the key was
    // never added.
    bool all = true;
    for_each_probe(name_key(subject, outcome_filter), bits_.size() * 64,
        [&](std::uint64_t bit) { all = all && (bits_[bit / 64] >> (bit % 64) & 1u) != 0; });
    return all;
}

core::DeflateSegment ArchivedBlock::segment() const { return core::segment_of(compressed, raw_len); }

void BlockScanBuilder::add(CausalId id, std::uint64_t tick, const EntityRef& subject, Outcome outcome,
    AuditOrigin origin, RetentionClass retention, std::span<const EntityRef> related) {
    // Records must be added in block order, because first_id, last_id and the ascending flag
    // depend on it. The first record seeds the first, lowest and highest ids.
    if (scan_.records == 0) {
        scan_.first_id = scan_.lowest_id = scan_.highest_id = id;
    } else if (id < scan_.last_id) {
        scan_.ascending = false;
    }
    scan_.lowest_id = std::min(scan_.lowest_id, id);
    scan_.highest_id = std::max(scan_.highest_id, id);
    scan_.last_id = id;
    // Ticks are folded with max because records may arrive with ticks out of order.
    scan_.last_tick = std::max(scan_.last_tick, tick);
    // Stays true only while every record so far is Durable; an empty scan reports true.
    scan_.durable_only = scan_.durable_only && retention == RetentionClass::Durable;
    ++scan_.records;
    const bool observer = observer_record(origin, outcome);
    // The subject and every related entity are filed under the same outcome tag and observer flag.
    names_.add(subject, outcome, observer);
    // One entry per name is kept only when a latest list was asked for.
    if (with_latest_) named_.emplace_back(subject, id);
    for (const EntityRef& e : related) {
        names_.add(e, outcome, observer);
        if (with_latest_) named_.emplace_back(e, id);
    }
}

BlockScan BlockScanBuilder::build() && {
    scan_.names = std::move(names_).build();
    // The last id naming each entity, in the order the records came.
    std::stable_sort(named_.begin(), named_.end(),
        [](const auto& a, const auto& b) { return entity_less(a.first, b.first); });
    // stable_sort keeps arrival order inside each entity's run, so overwriting along a run leaves
    // the last record's id, which need not be the largest. For example, (a,5), (b,4), (a,3)
    // becomes a→3, b→4.
    for (const auto& [entity, id] : named_) {
        if (!scan_.latest.empty() && scan_.latest.back().first == entity)
            scan_.latest.back().second = id;
        else
            scan_.latest.emplace_back(entity, id);
    }
    return std::move(scan_);
}

core::Decoded<BlockScan> scan_records(
    std::span<const std::uint8_t> raw, std::size_t max_records, bool with_latest) {
    BlockScanBuilder scan(with_latest);
    std::vector<EntityRef> related;
    core::Reader r(raw);
    while (!r.at_end()) {
        // The cap is checked before each record and only while bytes remain. Exactly max_records
        // records pass, and one more fails before it is read.
        if (scan.records() == max_records)
            return std::unexpected(core::DecodeError{core::DecodeErrorKind::DecodingFailed});
        // The related vector is reused across records and passed on to add with this record's
        // entities.
        auto record = skim_record(r, related);
        if (!record) return std::unexpected(record.error());
        (void)block_offset(r.position());
        scan.add(record->id, record->tick, record->subject, record->outcome, record->origin,
            record->retention, related);
    }
    return std::move(scan).build();
}

namespace {

// A block of records whose summary was gathered while they were encoded.
ArchivedBlock make_block(std::vector<std::uint8_t>&& raw, BlockScan&& scan) {
    // Uses the scan gathered while encoding; raw is read again only to compress it.
    ArchivedBlock block;
    block.compressed = compress_records(raw);
    block.raw_len = raw.size();
    block.first_id = scan.first_id;
    block.last_id = scan.last_id;
    block.lowest_id = scan.lowest_id;
    block.highest_id = scan.highest_id;
    block.last_tick = scan.last_tick;
    block.names = std::move(scan.names);
    block.records = scan.records;
    // The caller handed over the uncompressed bytes, so they are released as soon as the
    // compressed copy exists.
    raw = {};
    return block;
}

// Used when no summary came with the bytes. It scans them, capped at kArchiveBlockRecords, without
// a latest list.
ArchivedBlock make_block(std::vector<std::uint8_t>&& raw) {
    auto scan = scan_records(raw, kArchiveBlockRecords, false);
    // An empty block or any skim failure is fatal, since these bytes are the ledger's own
    // encoding.
    if (!scan || scan->records == 0)
        core::fatal("causal archive bytes were produced from a validated record");
    return make_block(std::move(raw), std::move(*scan));
}

}  // namespace

// Running totals grow here and in drop_oldest; cumulative stores the total after this block, so
// blocks of 3 and then 2 records get 3 and 5.
void ArchivedRecords::append(ArchivedBlock&& block) {
    archived += block.records;
    compressed += block.compressed.size();
    block.cumulative = archived;
    blocks.push_back(std::move(block));
}

void ArchivedRecords::push_block(std::vector<std::uint8_t>&& raw) {
    // Empty input adds no block, so every block pushed here holds at least one record for block_of
    // to land on.
    if (raw.empty()) return;
    append(make_block(std::move(raw)));
}

void ArchivedRecords::push_blocks(std::vector<std::vector<std::uint8_t>>&& raws) {
    // Empty inputs are dropped before the slots are made, so made has no holes.
    std::erase_if(raws, [](const std::vector<std::uint8_t>& raw) { return raw.empty(); });
    std::vector<ArchivedBlock> made(raws.size());
    // Each index writes only its own slot, so for_each_piece can build blocks concurrently.
    core::for_each_piece(raws.size(), [&](std::size_t i) { made[i] = make_block(std::move(raws[i])); });
    // Appending afterwards, one at a time and in input order, keeps the cumulative counts in
    // order.
    for (ArchivedBlock& block : made) append(std::move(block));
    raws.clear();
}

void ArchivedRecords::push_encoded(std::vector<EncodedBlock>&& encoded) {
    // Blocks with no bytes or no scanned records are skipped, as in push_blocks.
    std::erase_if(encoded, [](const EncodedBlock& b) { return b.raw.empty() || b.scan.records == 0; });
    std::vector<ArchivedBlock> made(encoded.size());
    core::for_each_piece(encoded.size(),
        [&](std::size_t i) { made[i] = make_block(std::move(encoded[i].raw), std::move(encoded[i].scan)); });
    for (ArchivedBlock& block : made) append(std::move(block));
    encoded.clear();
}

// The compressed stream is taken from the save's segment without being inflated; the scan was
// gathered by the caller over the same records.
void ArchivedRecords::push_carried(const core::DeflateSegment& segment, BlockScan&& scan) {
    if (scan.records == 0) return;
    ArchivedBlock block;
    block.compressed = core::segment_block(segment);
    block.raw_len = segment.raw_size;
    block.first_id = scan.first_id;
    block.last_id = scan.last_id;
    block.lowest_id = scan.lowest_id;
    block.highest_id = scan.highest_id;
    block.last_tick = scan.last_tick;
    block.names = std::move(scan.names);
    block.records = scan.records;
    append(std::move(block));
}

void ArchivedRecords::drop_oldest(std::size_t count) {
    // The count is clamped, so dropping more blocks than exist empties the archive.
    count = std::min(count, blocks.size());
    if (count == 0) return;
    blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(count));
    // Totals and cumulative counts are rebuilt so that index 0 becomes the oldest remaining
    // record. Dropping two of three blocks holding 3, 5 and 4 records leaves cumulative 4.
    archived = 0;
    compressed = 0;
    for (ArchivedBlock& block : blocks) {
        archived += block.records;
        compressed += block.compressed.size();
        block.cumulative = archived;
    }
}

std::size_t ArchivedRecords::block_of(std::uint64_t index) const {
    // Finds the first block whose cumulative count exceeds index. With counts 3 and 5, index 2
    // gives 0, index 3 gives 1, and index 5 gives 2 == blocks.size(), which encoded rules out
    // first.
    const auto it = std::upper_bound(blocks.begin(), blocks.end(), index,
        [](std::uint64_t k, const ArchivedBlock& b) { return k < b.cumulative; });
    return static_cast<std::size_t>(it - blocks.begin());
}

void ArchivedRecords::load_block(std::size_t b, BlockCache& cache) const {
    // A cache already holding b returns at once, so consecutive reads inside one block inflate it
    // once.
    if (cache.inflated && cache.block == b) return;
    InflatedBlock inflated{inflate_records(blocks[b]), {}};
    // The records' ends are found again rather than kept beside every block.
    inflated.ends.reserve(blocks[b].records);
    core::Reader r(inflated.bytes);
    std::vector<EntityRef> related;
    // Skims at most `records` records, so a block holding extra bytes cannot grow ends past its
    // summary.
    while (!r.at_end() && inflated.ends.size() < blocks[b].records) {
        if (!skim_record(r, related))
            core::fatal("causal archive bytes were produced from a validated record");
        inflated.ends.push_back(block_offset(r.position()));
    }
    // Leftover bytes or fewer records than recorded both mean the block disagrees with its
    // summary.
    if (!r.at_end() || inflated.ends.size() != blocks[b].records)
        core::fatal("causal archive bytes were produced from a validated record");
    // The block is shared read-only, so copies of this cache keep their block after this one moves
    // on.
    cache.inflated = std::make_shared<const InflatedBlock>(std::move(inflated));
    cache.block = b;
}

std::span<const std::uint8_t> ArchivedRecords::encoded(std::uint64_t index, BlockCache& cache) const {
    if (index >= archived) core::fatal("a causal archive index must lie below the archived count");
    const std::size_t b = block_of(index);
    load_block(b, cache);
    // The position inside the block is index minus the records of earlier blocks. With counts 3
    // and 5, index 4 is in block 1 at position 4 − 3 = 1.
    const std::uint64_t before = b == 0 ? 0 : blocks[b - 1].cumulative;
    const auto position = static_cast<std::size_t>(index - before);
    return record_bytes(cache.inflated->bytes, cache.inflated->ends, position);
}

CausalRecord ArchivedRecords::record(std::uint64_t index, BlockCache& cache) const {
    return decode_archived(encoded(index, cache));
}

std::optional<CausalRecord> ArchivedRecords::find(CausalId id, BlockCache& cache) const {
    // Picks the first block whose last id is not below the target. With blocks of ids 10–14 and
    // 20–24, id 15 picks the second block, and 15 < 20 returns no match without inflating
    // anything.
    const auto it = std::lower_bound(
        blocks.begin(), blocks.end(), id, [](const ArchivedBlock& b, CausalId x) { return b.last_id < x; });
    if (it == blocks.end() || id < it->first_id) return std::nullopt;
    const auto b = static_cast<std::size_t>(it - blocks.begin());
    load_block(b, cache);
    const std::vector<std::uint8_t>& raw = cache.inflated->bytes;
    const std::vector<std::uint32_t>& ends = cache.inflated->ends;
    std::size_t lo = 0;
    std::size_t hi = ends.size();
    // Within the block, searches for the first record whose id is not below `id`, reading only the
    // leading id of each probed record.
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (archived_id(record_bytes(raw, ends, mid)) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo must match exactly before the one full decode; lo == ends.size() means every id was
    // smaller.
    if (lo == ends.size() || archived_id(record_bytes(raw, ends, lo)) != id) return std::nullopt;
    return decode_archived(record_bytes(raw, ends, lo));
}

std::uint32_t block_offset(std::size_t length) {
    // Ends are stored as uint32, so 2^32 − 1 is accepted and 2^32 stops the program.
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        core::fatal("one causal archive block must remain smaller than 4 GiB");
    }
    return static_cast<std::uint32_t>(length);
}

CausalRecord take_oldest_over_capacity(std::deque<CausalRecord>& ring, RetentionClass ring_class) {
    // Only Frame gets the frame message; every other class gets the diagnostic one.
    if (ring.empty()) {
        core::fatal(ring_class == RetentionClass::Frame
                        ? "over-capacity frame ring must have an oldest record"
                        : "over-capacity diagnostic ring must have an oldest record");
    }
    CausalRecord oldest = std::move(ring.front());
    ring.pop_front();
    return oldest;
}

void encode_retained(core::Writer& w, const CausalRecord& record) {
    // Checked first, so core::write never runs on a record that has no compact encoding.
    if (!is_encodable(record)) core::fatal("a validated causal record must encode into its compact archive");
    core::write(w, record);
}

}  // namespace zorvane::causality
