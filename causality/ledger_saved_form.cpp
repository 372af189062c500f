// The ledger's saved form: its counters, then every retained record in id order. Archive blocks
// travel as the deflated segments they are kept in; rings, blocks and the latest map are
// rebuilt on reading, from the record bytes as they stand wherever the rings do not keep them.
#include "causality/archive.hpp"
#include "causality/ledger.hpp"
#include "causality/record_skim.hpp"
#include "core/byte_stream.hpp"
#include "core/parallel.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::causality {

namespace {

// Records are handed to the sink in batches of about this size.
constexpr std::size_t kSinkBatchBytes = 64 * 1024;
// Archive blocks gathered on reading are compressed this many at a time, on every core.
constexpr std::size_t kBlocksPerBatch = 16;

[[nodiscard]] std::unexpected<core::DecodeError> at_end() {
    return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
}

// The runs of `carried` that follow one another from `at` on, each with raw bytes, at most
// `limit` of them.
std::vector<const core::CarriedSegment*> chain_from(
    std::span<const core::CarriedSegment> carried, std::uint64_t at, std::uint64_t end, std::uint64_t limit) {
    std::vector<const core::CarriedSegment*> chain;
    auto it = std::lower_bound(carried.begin(), carried.end(), at,
        [](const core::CarriedSegment& c, std::uint64_t offset) { return c.raw_offset < offset; });
    while (chain.size() < limit && it != carried.end() && it->raw_offset == at) {
        if (it->segment.raw_size != 0) {
            if (it->segment.raw_size > end - at) break;
            chain.push_back(&*it);
            at += it->segment.raw_size;
        }
        ++it;
    }
    return chain;
}

// What reading has seen of the ids so far: the largest, and whether they never fell.
struct IdWatch {
    std::uint64_t largest = 0;
    CausalId previous{0};
    bool any = false;
    bool ascending = true;

    void see(CausalId first, CausalId last, CausalId highest, bool run_ascending) {
        if (any && first < previous) ascending = false;
        ascending = ascending && run_ascending;
        previous = last;
        largest = std::max(largest, highest.value);
        any = true;
    }
};

}  // namespace

std::vector<std::uint8_t> CausalLedger::saved_head(std::size_t left_out) const {
    left_out = std::min(left_out, archive_.blocks.size());
    const std::uint64_t skipped = left_out == 0 ? 0 : archive_.blocks[left_out - 1].cumulative;
    core::Writer head;
    head.write_u64(diagnostic_capacity_);
    head.write_u64(frame_capacity_);
    head.write_u64(diagnostic_evictions_);
    head.write_u64(frame_evictions_);
    head.write_u64(next_id_.value);
    head.write_count(archive_.archived - skipped + ring_size() + diagnostic_.size() + frame_.size());
    return std::move(head).take();
}

std::expected<void, std::string> CausalLedger::serialize_ring(core::ByteStream& sink) const {
    // Records not read since they were loaded go out as the bytes they came in.
    if (undecoded_)
        return undecoded_->bytes.empty() ? std::expected<void, std::string>{}
                                         : sink.write_all(undecoded_->bytes);
    core::Writer batch;
    for (const CausalRecord& r : durable_) {
        encode_retained(batch, r);
        if (batch.bytes().size() >= kSinkBatchBytes) {
            if (auto written = sink.write_all(batch.bytes()); !written) return written;
            batch = core::Writer{};
        }
    }
    if (batch.bytes().empty()) return {};
    return sink.write_all(batch.bytes());
}

std::expected<void, std::string> CausalLedger::serialize(core::ByteStream& sink, std::size_t left_out) const {
    left_out = std::min(left_out, archive_.blocks.size());
    if (blocks_saved_whole()) {
        // The archive then the durable ring is the id order itself: the blocks go out whole.
        if (auto written = sink.write_all(saved_head(left_out)); !written) return written;
        for (std::size_t b = left_out; b < archive_.blocks.size(); ++b) {
            if (auto written = sink.write_segment(archive_.blocks[b].segment()); !written) return written;
        }
        return serialize_ring(sink);
    }

    core::Writer batch;
    batch.write_raw(saved_head(left_out));
    const auto flush = [&]() -> std::expected<void, std::string> {
        if (batch.bytes().empty()) return {};
        auto written = sink.write_all(batch.bytes());
        batch = core::Writer{};
        return written;
    };
    CausalRecords reader = records();
    reader.archive_front_ = left_out == 0 ? 0 : archive_.blocks[left_out - 1].cumulative;
    while (const CausalRecord* r = reader.next()) {
        encode_retained(batch, *r);
        if (batch.bytes().size() >= kSinkBatchBytes) {
            if (auto written = flush(); !written) return written;
        }
    }
    return flush();
}

core::Decoded<CausalLedger> CausalLedger::deserialize(
    core::Reader& r, std::span<const core::CarriedSegment> carried) {
    std::uint64_t counters[5] = {};
    for (std::uint64_t& c : counters) {
        const auto value = r.read_u64();
        if (!value) return std::unexpected(value.error());
        c = *value;
    }
    const auto [diagnostic_capacity, frame_capacity, diagnostic_evictions, frame_evictions, saved_next_id] =
        counters;
    const auto count = r.read_count();
    if (!count) return std::unexpected(count.error());
    // Every record takes at least kMinEncodedRecordBytes: a larger count cannot
    // be honoured by the bytes that are left.
    if (*count > r.remaining() / kMinEncodedRecordBytes) return at_end();

    CausalLedger ledger(diagnostic_capacity);
    ledger.frame_capacity_ = frame_capacity == 0 ? 1 : frame_capacity;
    ledger.diagnostic_evictions_ = diagnostic_evictions;
    ledger.frame_evictions_ = frame_evictions;
    std::uint64_t left = *count;
    IdWatch ids;
    const std::span<const std::uint8_t> input = r.input();

    // Whole blocks that came deflated, read on every core and kept as they came.
    const std::vector<const core::CarriedSegment*> chain =
        chain_from(carried, r.position(), input.size(), left);
    std::vector<std::optional<BlockScan>> scans(chain.size());
    core::for_each_piece(chain.size(), [&](std::size_t i) {
        auto scan = scan_records(input.subspan(chain[i]->raw_offset, chain[i]->segment.raw_size));
        if (scan) scans[i] = std::move(*scan);
    });
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::optional<BlockScan>& scan = scans[i];
        if (!scan || !scan->durable_only || scan->records == 0 || scan->records > left) break;
        ids.see(scan->first_id, scan->last_id, scan->highest_id, scan->ascending);
        for (const auto& [entity, id] : scan->latest) ledger.latest_[entity] = id;
        left -= scan->records;
        ledger.archive_.push_carried(chain[i]->segment, std::move(*scan));
        (void)r.read_raw(static_cast<std::size_t>(chain[i]->segment.raw_size));
    }

    // The rest one by one: durable records as their bytes until the ring's share is known, the
    // other classes decoded into their rings.
    std::deque<std::span<const std::uint8_t>> pending;
    std::uint64_t durable_seen = 0;
    core::Writer block;
    std::size_t in_block = 0;
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<EntityRef> related;
    for (; left > 0; --left) {
        auto skimmed = skim_record(r, related);
        if (!skimmed) return std::unexpected(skimmed.error());
        ids.see(skimmed->id, skimmed->id, skimmed->id, true);
        if (skimmed->retention != RetentionClass::Durable) {
            auto record = core::decode<CausalRecord>(skimmed->bytes);
            if (!record) return std::unexpected(record.error());
            const bool diagnostic = skimmed->retention == RetentionClass::Diagnostic;
            std::deque<CausalRecord>& ring = diagnostic ? ledger.diagnostic_ : ledger.frame_;
            std::uint64_t& evictions = diagnostic ? ledger.diagnostic_evictions_ : ledger.frame_evictions_;
            ring.push_back(std::move(*record));
            if (ring.size() > (diagnostic ? ledger.diagnostic_capacity_ : ledger.frame_capacity_)) {
                ring.pop_front();
                evictions = core::sat_add(evictions, std::uint64_t{1});
            }
            continue;
        }
        ledger.latest_[skimmed->subject] = skimmed->id;
        for (const EntityRef& e : related) ledger.latest_[e] = skimmed->id;
        pending.push_back(skimmed->bytes);
        // Past the ring's limit all but the newest records it keeps are archived, oldest first.
        if (++durable_seen <= kDurableRingLimit) continue;
        while (pending.size() > kDurableRingKeep) {
            block.write_raw(pending.front());
            pending.pop_front();
            if (++in_block < kArchiveBlockRecords) continue;
            blocks.push_back(std::move(block).take());
            block = core::Writer{};
            in_block = 0;
            if (blocks.size() == kBlocksPerBatch) ledger.archive_.push_blocks(std::move(blocks));
        }
    }
    if (in_block != 0) blocks.push_back(std::move(block).take());
    ledger.archive_.push_blocks(std::move(blocks));
    // The ring's records stay the bytes they are until the ring is first read: a load that
    // nothing reads after it (another load, a save) never decodes them.
    if (!pending.empty()) {
        std::size_t total = 0;
        for (const std::span<const std::uint8_t> bytes : pending) total += bytes.size();
        UndecodedRing ring;
        ring.bytes.reserve(total);
        ring.ends.reserve(pending.size());
        for (const std::span<const std::uint8_t> bytes : pending) {
            ring.bytes.insert(ring.bytes.end(), bytes.begin(), bytes.end());
            ring.ends.push_back(ring.bytes.size());
        }
        ledger.undecoded_ = std::move(ring);
    }

    // Ids that never fall make the merged order the saved one: later records name entities
    // last. Otherwise the map is made in the merged order itself.
    if (ids.ascending) {
        const auto name = [&](const EntityRef& e, CausalId id) {
            CausalId& entry = ledger.latest_[e];
            entry = std::max(entry, id);
        };
        for (const auto* ring : {&ledger.diagnostic_, &ledger.frame_}) {
            for (const CausalRecord& rec : *ring) {
                name(rec.subject, rec.id);
                for (const EntityRef& e : rec.related) name(e, rec.id);
            }
        }
    } else {
        ledger.rebuild_latest();
    }

    // Ids are not checked against each other, but a new record must never reuse one.
    const std::uint64_t above_saved = *count == 0 ? 1 : core::sat_add(ids.largest, std::uint64_t{1});
    ledger.next_id_ = CausalId{std::max(saved_next_id, above_saved)};
    return ledger;
}

}  // namespace zorvane::causality
