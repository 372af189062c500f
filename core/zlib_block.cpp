#include "core/zlib_block.hpp"

#include "core/adler32.hpp"
#include "core/little_endian.hpp"

#include <zlib.h>

#include <algorithm>

namespace zorvane::core {

namespace {

// The header of a stream at the archive's levels, and the empty fixed-code final block that
// ends a stream whose last data ended on a byte boundary.
constexpr std::uint8_t kHeader[2] = {0x78, 0x5E};
constexpr std::uint8_t kEmptyFinalBlock[2] = {0x03, 0x00};
constexpr std::size_t kHeaderBytes = 2;
constexpr std::size_t kTailBytes = 2 + 4;

// Growth step when a stream inflates past its expected length (only a broken block does;
// the excess is kept so the error can say by how much).
constexpr std::size_t kInflateOverrunStep = 64 * 1024;

std::unexpected<ZlibBlockError> failed(ZlibBlockError::Kind kind, std::size_t produced = 0) {
    return std::unexpected(ZlibBlockError{kind, produced});
}

}  // namespace

std::expected<std::vector<std::uint8_t>, ZlibBlockError> compress_block(
    std::span<const std::uint8_t> raw, int level) {
    z_stream s{};
    if (deflateInit(&s, level) != Z_OK) return failed(ZlibBlockError::Kind::Refused);
    std::vector<std::uint8_t> scratch(deflateBound(&s, static_cast<uLong>(raw.size())));
    // zlib's input pointer is not const, yet deflate never writes through it.
    s.next_in = const_cast<Bytef*>(raw.data());
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = scratch.data();
    s.avail_out = static_cast<uInt>(scratch.size());
    const int rc = deflate(&s, Z_FINISH);
    const std::size_t produced = s.total_out;
    deflateEnd(&s);
    if (rc == Z_STREAM_ERROR) return failed(ZlibBlockError::Kind::Refused);
    if (rc != Z_STREAM_END) return failed(ZlibBlockError::Kind::Unfinished);
    // A copy of the exact length: the scratch is sized for the worst case.
    return std::vector<std::uint8_t>(
        scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(produced));
}

std::expected<std::vector<std::uint8_t>, ZlibBlockError> inflate_block(
    std::span<const std::uint8_t> stream, std::size_t length) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK) return failed(ZlibBlockError::Kind::Corrupt);
    std::vector<std::uint8_t> out(length);
    s.next_in = const_cast<Bytef*>(stream.data());
    s.avail_in = static_cast<uInt>(stream.size());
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
    if (rc != Z_STREAM_END) return failed(ZlibBlockError::Kind::Corrupt);
    if (produced != length) return failed(ZlibBlockError::Kind::WrongLength, produced);
    return out;
}

std::expected<std::vector<std::uint8_t>, ZlibBlockError> compress_segment_block(
    std::span<const std::uint8_t> raw, int level) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return failed(ZlibBlockError::Kind::Refused);
    // deflateBound covers a finished stream; a full flush adds at most one empty stored block
    // and the bits before it.
    const std::size_t bound = deflateBound(&s, static_cast<uLong>(raw.size())) + 16;
    std::vector<std::uint8_t> out(kHeaderBytes + bound + kTailBytes);
    std::copy(std::begin(kHeader), std::end(kHeader), out.begin());
    // zlib's input pointer is not const, yet deflate never writes through it.
    s.next_in = const_cast<Bytef*>(raw.data());
    s.avail_in = static_cast<uInt>(raw.size());
    s.next_out = out.data() + kHeaderBytes;
    s.avail_out = static_cast<uInt>(bound);
    const int rc = deflate(&s, Z_FULL_FLUSH);
    const std::size_t produced = s.total_out;
    const bool drained = s.avail_in == 0 && s.avail_out != 0;
    deflateEnd(&s);
    if (rc == Z_STREAM_ERROR) return failed(ZlibBlockError::Kind::Refused);
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || !drained) return failed(ZlibBlockError::Kind::Unfinished);
    out.resize(kHeaderBytes + produced + kTailBytes);
    std::uint8_t* tail = out.data() + kHeaderBytes + produced;
    std::copy(std::begin(kEmptyFinalBlock), std::end(kEmptyFinalBlock), tail);
    const std::uint32_t adler = core::adler32(kAdler32Start, raw);
    store_be(tail + 2, adler);
    // The room was sized for incompressible bytes; a block is kept for as long as its history.
    out.shrink_to_fit();
    return out;
}

std::vector<std::uint8_t> segment_block(const DeflateSegment& segment) {
    std::vector<std::uint8_t> out(kHeaderBytes + segment.deflated.size() + kTailBytes);
    std::copy(std::begin(kHeader), std::end(kHeader), out.begin());
    std::copy(segment.deflated.begin(), segment.deflated.end(), out.begin() + kHeaderBytes);
    std::uint8_t* tail = out.data() + kHeaderBytes + segment.deflated.size();
    std::copy(std::begin(kEmptyFinalBlock), std::end(kEmptyFinalBlock), tail);
    store_be(tail + 2, segment.adler);
    return out;
}

DeflateSegment segment_of(std::span<const std::uint8_t> block, std::uint64_t raw_size) {
    if (block.size() < kHeaderBytes + kTailBytes) return {{}, raw_size, 1};
    return {block.subspan(kHeaderBytes, block.size() - kHeaderBytes - kTailBytes), raw_size,
        load_be<std::uint32_t>(block.data() + block.size() - 4)};
}

}  // namespace zorvane::core
