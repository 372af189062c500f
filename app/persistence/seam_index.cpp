/*
 * Appends an index of stream seams after a container's stream and finds it again from the end. The
 * container holds a 16-byte header and the stream, then the payload (version, stream length, seam
 * count, and per seam its stream and raw offsets as steps from the seam before), then the payload
 * size in four little-endian bytes and the mark "ZVSI". find_seam_index reads the tail first,
 * locates the payload by its stored size, and requires the stream to fill exactly the bytes
 * between header and payload before it rebuilds absolute offsets.
 */
#include "app/persistence/seam_index.hpp"

#include "core/encoding.hpp"
#include "core/little_endian.hpp"

#include <algorithm>
#include <array>

namespace zorvane::app::persistence {

namespace {

// The container's own header comes first; the index ends with its length and this mark.
constexpr std::size_t kHeaderBytes = 16;
constexpr std::array<std::uint8_t, 4> kIndexMark{'Z', 'V', 'S', 'I'};
// Eight bytes: the 32-bit payload size, then the four-byte mark.
constexpr std::size_t kTailBytes = 4 + kIndexMark.size();
constexpr std::uint64_t kIndexVersion = 1;

}  // namespace

void append_seam_index(std::vector<std::uint8_t>& container, std::span<const core::StreamSeam> seams,
    std::uint64_t stream_length) {
    core::Writer w;
    w.write_u64(kIndexVersion);
    w.write_u64(stream_length);
    w.write_count(seams.size());
    core::StreamSeam previous{};
    for (const core::StreamSeam& seam : seams) {
        // Steps from the previous seam, the first measured from zero.
        w.write_u64(seam.stream_offset - previous.stream_offset);
        w.write_u64(seam.raw_offset - previous.raw_offset);
        previous = seam;
    }
    const std::vector<std::uint8_t>& payload = w.bytes();
    container.insert(container.end(), payload.begin(), payload.end());
    std::array<std::uint8_t, kTailBytes> tail{};
    core::store_le(tail.data(), static_cast<std::uint32_t>(payload.size()));
    std::copy(kIndexMark.begin(), kIndexMark.end(), tail.begin() + 4);
    container.insert(container.end(), tail.begin(), tail.end());
}

std::optional<SeamIndex> find_seam_index(std::span<const std::uint8_t> container) {
    if (container.size() < kHeaderBytes + kTailBytes) return std::nullopt;
    const std::size_t tail = container.size() - kTailBytes;
    if (!std::equal(
            kIndexMark.begin(), kIndexMark.end(), container.begin() + static_cast<std::ptrdiff_t>(tail) + 4))
        return std::nullopt;
    const std::uint32_t payload_size = core::load_le<std::uint32_t>(container.data() + tail);
    // The payload must fit between header and tail, which also keeps the subtraction below from
    // wrapping.
    if (payload_size > tail - kHeaderBytes) return std::nullopt;
    const std::size_t payload_at = tail - payload_size;
    core::Reader r(container.subspan(payload_at, payload_size));
    const auto version = r.read_u64();
    const auto stream_length = r.read_u64();
    const auto count = r.read_count();
    if (!version || *version != kIndexVersion || !stream_length || !count) return std::nullopt;
    // Each seam takes at least a byte of payload, so a count above the remaining bytes is refused
    // before anything is reserved.
    if (*stream_length != payload_at - kHeaderBytes || *count > r.remaining()) return std::nullopt;
    // Checked before anything is taken for the seams: a listing denser than any writer leaves
    // is not read, however it goes on.
    if (*count == 0 || *count > core::max_seams(*stream_length)) return std::nullopt;
    SeamIndex index;
    index.stream = container.subspan(kHeaderBytes, payload_at - kHeaderBytes);
    index.seams.reserve(static_cast<std::size_t>(*count));
    core::StreamSeam at{};
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto stream_step = r.read_u64();
        const auto raw_step = r.read_u64();
        if (!stream_step || !raw_step) return std::nullopt;
        // In order and inside the stream: every seam after the first stands past the one before.
        if (i != 0 && *stream_step == 0) return std::nullopt;
        // Keeps each seam strictly inside the stream: with length 100 and a seam at 40, the next
        // step must be below 60.
        if (*stream_step >= *stream_length - at.stream_offset) return std::nullopt;
        // Raw offsets may grow no further than 2^62.
        if (*raw_step > (std::uint64_t{1} << 62) - at.raw_offset) return std::nullopt;
        at.stream_offset += *stream_step;
        at.raw_offset += *raw_step;
        index.seams.push_back(at);
    }
    // Bytes left after the last seam mean the payload is not one index.
    if (!r.at_end()) return std::nullopt;
    return index;
}

}  // namespace zorvane::app::persistence
