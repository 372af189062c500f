/*
 * Gives ByteStream its default for segments: the raw deflate data is inflated into a buffer of
 * exactly the declared size and checked against its Adler-32. Only then does it go to write_all.
 */
#include "core/byte_stream.hpp"

#include "core/adler32.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace zorvane::core {

std::expected<void, std::string> ByteStream::write_segment(const DeflateSegment& segment) {
    const std::string corrupt = "corrupt deflate segment";
    // uInt is zlib's count type, so a larger size cannot be handed to a single inflate call.
    if (segment.raw_size > std::numeric_limits<uInt>::max() ||
        segment.deflated.size() > std::numeric_limits<uInt>::max()) {
        return std::unexpected(corrupt);
    }
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return std::unexpected(std::string("out of memory"));
    // At least one byte is allocated, so an empty segment still has a buffer to point at.
    auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(
        std::max<std::size_t>(static_cast<std::size_t>(segment.raw_size), 1));
    s.next_in = const_cast<Bytef*>(segment.deflated.data());
    s.avail_in = static_cast<uInt>(segment.deflated.size());
    s.next_out = raw.get();
    s.avail_out = static_cast<uInt>(segment.raw_size);
    const int rc = inflate(&s, Z_SYNC_FLUSH);
    // A segment has no final block, so Z_STREAM_END is not expected. The result counts as whole
    // only when every input byte was used and the output was filled exactly.
    const bool whole = (rc == Z_OK || rc == Z_BUF_ERROR) && s.avail_in == 0 && s.avail_out == 0;
    inflateEnd(&s);
    const std::span<const std::uint8_t> bytes(raw.get(), static_cast<std::size_t>(segment.raw_size));
    if (!whole || core::adler32(kAdler32Start, bytes) != segment.adler) return std::unexpected(corrupt);
    return write_all(bytes);
}

}  // namespace zorvane::core
