#include "causality/archive.hpp"

#include "core/fatal.hpp"
#include "core/zlib_block.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <utility>

namespace zorvane::causality {

namespace {

constexpr int kArchiveCompressionLevel = 1;

std::vector<std::uint8_t> compress_records(std::span<const std::uint8_t> raw) {
    auto block = core::compress_block(raw, kArchiveCompressionLevel);
    if (!block) {
        core::fatal(block.error().kind == core::ZlibBlockError::Kind::Unfinished
                        ? "in-memory causal archive compression must finish"
                        : "in-memory causal archive compression must accept bytes");
    }
    return std::move(*block);
}

std::vector<std::uint8_t> inflate_records(const ArchivedBlock& block) {
    auto raw = core::inflate_block(block.compressed, static_cast<std::size_t>(block.raw_len));
    if (raw) return std::move(*raw);
    if (raw.error().kind != core::ZlibBlockError::Kind::WrongLength)
        core::fatal("causal archive bytes were compressed in memory");
    core::fatal("causal archive block must decode to its recorded length (inflated " +
                std::to_string(raw.error().produced) + " bytes, recorded " + std::to_string(block.raw_len) +
                ")");
}

std::span<const std::uint8_t> record_bytes(
    const std::vector<std::uint8_t>& raw, const std::vector<std::uint32_t>& ends, std::size_t position) {
    const std::size_t begin = position == 0 ? 0 : ends[position - 1];
    const std::size_t end = ends[position];
    if (begin > end || end > raw.size()) core::fatal("a causal archive record must lie inside its block");
    return std::span<const std::uint8_t>(raw).subspan(begin, end - begin);
}

}  // namespace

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

void ArchivedRecords::push_block(std::vector<std::uint8_t>&& raw, std::vector<std::uint32_t>&& ends) {
    if (ends.empty()) return;
    ArchivedBlock block;
    block.first_id = archived_id(record_bytes(raw, ends, 0));
    block.last_id = archived_id(record_bytes(raw, ends, ends.size() - 1));
    block.compressed = compress_records(raw);
    block.raw_len = raw.size();
    archived += ends.size();
    block.cumulative = archived;
    block.ends = std::move(ends);
    blocks.push_back(std::move(block));
    raw = {};
}

std::size_t ArchivedRecords::block_of(std::uint64_t index) const {
    const auto it = std::upper_bound(blocks.begin(), blocks.end(), index,
        [](std::uint64_t k, const ArchivedBlock& b) { return k < b.cumulative; });
    return static_cast<std::size_t>(it - blocks.begin());
}

void ArchivedRecords::load_block(std::size_t b, BlockCache& cache) const {
    if (cache.bytes && cache.block == b) return;
    cache.bytes = std::make_shared<const std::vector<std::uint8_t>>(inflate_records(blocks[b]));
    cache.block = b;
}

std::span<const std::uint8_t> ArchivedRecords::encoded(std::uint64_t index, BlockCache& cache) const {
    if (index >= archived) core::fatal("a causal archive index must lie below the archived count");
    const std::size_t b = block_of(index);
    load_block(b, cache);
    const std::uint64_t before = b == 0 ? 0 : blocks[b - 1].cumulative;
    const auto position = static_cast<std::size_t>(index - before);
    return record_bytes(*cache.bytes, blocks[b].ends, position);
}

CausalRecord ArchivedRecords::record(std::uint64_t index, BlockCache& cache) const {
    return decode_archived(encoded(index, cache));
}

std::optional<CausalRecord> ArchivedRecords::find(CausalId id, BlockCache& cache) const {
    const auto it = std::lower_bound(
        blocks.begin(), blocks.end(), id, [](const ArchivedBlock& b, CausalId x) { return b.last_id < x; });
    if (it == blocks.end() || id < it->first_id) return std::nullopt;
    const auto b = static_cast<std::size_t>(it - blocks.begin());
    load_block(b, cache);
    const std::vector<std::uint8_t>& raw = *cache.bytes;
    const std::vector<std::uint32_t>& ends = it->ends;
    std::size_t lo = 0;
    std::size_t hi = ends.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (archived_id(record_bytes(raw, ends, mid)) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == ends.size() || archived_id(record_bytes(raw, ends, lo)) != id) return std::nullopt;
    return decode_archived(record_bytes(raw, ends, lo));
}

std::uint32_t block_offset(std::size_t length) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        core::fatal("one causal archive block must remain smaller than 4 GiB");
    }
    return static_cast<std::uint32_t>(length);
}

CausalRecord take_oldest_over_capacity(std::deque<CausalRecord>& ring, RetentionClass ring_class) {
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
    if (!is_encodable(record)) core::fatal("a validated causal record must encode into its compact archive");
    core::write(w, record);
}

}  // namespace zorvane::causality
