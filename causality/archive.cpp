#include "causality/archive.hpp"

#include "core/fatal.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <utility>

namespace zorvane::causality {

namespace {

constexpr int kArchiveCompressionLevel = 1;
// Growth step when a stream inflates past its recorded length (only a broken
// block does; the excess is kept so the message can say by how much).
constexpr std::size_t kInflateOverrunStep = 64 * 1024;

std::vector<std::uint8_t> compress_block(std::span<const std::uint8_t> raw) {
    z_stream s{};
    if (deflateInit(&s, kArchiveCompressionLevel) != Z_OK) {
        core::fatal("in-memory causal archive compression must accept bytes");
    }
    std::vector<std::uint8_t> scratch(deflateBound(&s, static_cast<uLong>(raw.size())));
    s.next_in = const_cast<Bytef*>(raw.data());
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = scratch.data();
    s.avail_out = static_cast<uInt>(scratch.size());
    const int rc = deflate(&s, Z_FINISH);
    const std::size_t produced = s.total_out;
    deflateEnd(&s);
    if (rc == Z_STREAM_ERROR) core::fatal("in-memory causal archive compression must accept bytes");
    if (rc != Z_STREAM_END) core::fatal("in-memory causal archive compression must finish");
    // A copy of the exact length: the scratch is sized for the worst case.
    return {scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(produced)};
}

std::vector<std::uint8_t> inflate_block(const ArchivedBlock& block) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) core::fatal("causal archive bytes were compressed in memory");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(block.raw_len));
    s.next_in = const_cast<Bytef*>(block.compressed.data());
    s.avail_in = static_cast<uInt>(block.compressed.size());
    std::size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (produced == out.size()) out.resize(out.size() + kInflateOverrunStep);
        s.next_out = out.data() + produced;
        s.avail_out = static_cast<uInt>(out.size() - produced);
        rc = inflate(&s, Z_NO_FLUSH);
        produced = out.size() - s.avail_out;
        if (rc == Z_STREAM_END) break;
        // Room left but no progress: the stream ended early.
        const bool stalled = rc == Z_BUF_ERROR && s.avail_out != 0;
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || stalled) break;
    }
    inflateEnd(&s);
    if (rc != Z_STREAM_END) core::fatal("causal archive bytes were compressed in memory");
    if (produced != block.raw_len) {
        core::fatal("causal archive block must decode to its recorded length (inflated " +
                    std::to_string(produced) + " bytes, recorded " + std::to_string(block.raw_len) + ")");
    }
    return out;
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
    block.compressed = compress_block(raw);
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
    cache.bytes = std::make_shared<const std::vector<std::uint8_t>>(inflate_block(blocks[b]));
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
