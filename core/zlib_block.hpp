#pragma once
// Whole buffers as single zlib streams (RFC 1950), compressed in one call and inflated back to
// a length known beforehand: the blocks of the ledger's archive.
//   auto block = core::compress_segment_block(raw, 3);  auto back = core::inflate_block(*block, raw.size());
// A segment block's deflate data is one DeflateSegment, which a save copies as it stands
// (segment_of). For bytes this program made itself; a save container's stream, which anyone can
// hand in, goes through core/zlib_stream.hpp instead.
#include "core/byte_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace zorvane::core {

struct ZlibBlockError {
    enum class Kind : std::uint8_t {
        Refused,      // zlib would not start (a bad level, no memory for its state) or take the input
        Unfinished,   // the stream did not end in the room zlib's own bound promised
        Corrupt,      // not one whole, valid zlib stream
        WrongLength,  // a valid stream of another length than the one expected
    };
    Kind kind = Kind::Corrupt;
    std::size_t produced = 0;  // WrongLength: the bytes the stream held
};

[[nodiscard]] std::expected<std::vector<std::uint8_t>, ZlibBlockError> compress_block(
    std::span<const std::uint8_t> raw, int level);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, ZlibBlockError> inflate_block(
    std::span<const std::uint8_t> stream, std::size_t length);

// A zlib stream of `raw` laid out around one segment: the two header bytes, the segment, an
// empty final block (two bytes) and the Adler-32 trailer.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ZlibBlockError> compress_segment_block(
    std::span<const std::uint8_t> raw, int level);
// The same layout around a segment deflated elsewhere (read from a save).
[[nodiscard]] std::vector<std::uint8_t> segment_block(const DeflateSegment& segment);
// The segment inside a block of that layout, whose raw bytes number `raw_size`.
[[nodiscard]] DeflateSegment segment_of(std::span<const std::uint8_t> block, std::uint64_t raw_size);

}  // namespace zorvane::core
