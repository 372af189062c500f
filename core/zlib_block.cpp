#include "core/zlib_block.hpp"

#include <zlib.h>

namespace zorvane::core {

namespace {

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

}  // namespace zorvane::core
