// The ledger's saved form: its counters, then every retained record in id order,
// archived ones decoded. Rings, archive blocks and the latest map are rebuilt on reading.
#include "causality/ledger.hpp"
#include "core/byte_stream.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::causality {

namespace {

// Records are handed to the sink in batches of about this size.
constexpr std::size_t kSinkBatchBytes = 64 * 1024;

}  // namespace

std::expected<void, std::string> CausalLedger::serialize(core::ByteStream& sink) const {
    core::Writer batch;
    batch.write_u64(diagnostic_capacity_);
    batch.write_u64(frame_capacity_);
    batch.write_u64(diagnostic_evictions_);
    batch.write_u64(frame_evictions_);
    batch.write_u64(next_id_.value);
    batch.write_count(archive_.archived + durable_.size() + diagnostic_.size() + frame_.size());
    CausalRecords reader = records();
    while (const CausalRecord* r = reader.next()) {
        encode_retained(batch, *r);
        if (batch.bytes().size() >= kSinkBatchBytes) {
            if (auto written = sink.write_all(batch.bytes()); !written) return written;
            batch = core::Writer{};
        }
    }
    if (batch.bytes().empty()) return {};
    return sink.write_all(batch.bytes());
}

core::Decoded<CausalLedger> CausalLedger::deserialize(core::Reader& r) {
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
    if (*count > r.remaining() / kMinEncodedRecordBytes) {
        return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
    }

    CausalLedger ledger(diagnostic_capacity);
    ledger.frame_capacity_ = frame_capacity == 0 ? 1 : frame_capacity;
    ledger.diagnostic_evictions_ = diagnostic_evictions;
    ledger.frame_evictions_ = frame_evictions;
    std::uint64_t largest = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto record = core::read_as<CausalRecord>(r);
        if (!record) return std::unexpected(record.error());
        largest = std::max(largest, record->id.value);
        ledger.durable_.push_back(std::move(*record));
    }
    // Ids are not checked against each other, but a new record must never reuse one.
    const std::uint64_t above_saved = *count == 0 ? 1 : core::sat_add(largest, std::uint64_t{1});
    ledger.next_id_ = CausalId{std::max(saved_next_id, above_saved)};
    ledger.restore_runtime_rings();
    return ledger;
}

}  // namespace zorvane::causality
