#include "core/zlib_stream.hpp"

#include "core/saturating.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace zorvane::core {
namespace {

// zlib hands sizes as two factors; a product past size_t is no request at all.
voidpf allocate(voidpf, uInt items, uInt size) {
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(items), static_cast<std::size_t>(size), &bytes)) {
        return Z_NULL;
    }
    return ::operator new(bytes, std::nothrow);
}

void release(voidpf, voidpf address) { ::operator delete(address); }

void use_counted_memory(z_stream& s) {
    s.zalloc = allocate;
    s.zfree = release;
    s.opaque = Z_NULL;
}

// zlib takes at most 4 GiB per call.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
constexpr std::size_t kOutputStep = std::size_t{64} << 10;
// Deflate packs at most 1,032 bytes into one (a 258-byte match in two bits): no stream of n
// bytes inflates to more than 1,032 n.
constexpr std::uint64_t kDeflateMaxRatio = 1'032;

[[nodiscard]] std::string zlib_text(const z_stream& s, int rc) {
    if (s.msg != nullptr) return s.msg;
    return zError(rc);
}

}  // namespace

ZlibCompressor::ZlibCompressor(int level, std::vector<std::uint8_t> prefix)
    : stream_(std::make_unique<z_stream>()), out_(std::move(prefix)), used_(out_.size()) {
    use_counted_memory(*stream_);
    if (const int rc = deflateInit(stream_.get(), level); rc != Z_OK) error_ = zlib_text(*stream_, rc);
}

// Also after a failed deflateInit: deflateEnd refuses a stream without state.
ZlibCompressor::~ZlibCompressor() { deflateEnd(stream_.get()); }

void ZlibCompressor::reserve_output() {
    if (out_.size() - used_ >= kOutputStep / 4) return;
    out_.resize(std::max(out_.size() + out_.size() / 2, used_ + kOutputStep));
}

std::expected<void, std::string> ZlibCompressor::write_all(std::span<const std::uint8_t> bytes) {
    if (!error_.empty()) return std::unexpected(error_);
    z_stream& s = *stream_;
    while (!bytes.empty()) {
        const std::size_t chunk = std::min(bytes.size(), kMaxChunk);
        // zlib's input pointer is not const, yet deflate never writes through it.
        s.next_in = const_cast<Bytef*>(bytes.data());
        s.avail_in = static_cast<uInt>(chunk);
        while (s.avail_in > 0) {
            reserve_output();
            const std::size_t room = std::min(out_.size() - used_, kMaxChunk);
            s.next_out = out_.data() + used_;
            s.avail_out = static_cast<uInt>(room);
            const int rc = deflate(&s, Z_NO_FLUSH);
            used_ += room - s.avail_out;
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                error_ = zlib_text(s, rc);
                return std::unexpected(error_);
            }
        }
        bytes = bytes.subspan(chunk);
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> ZlibCompressor::finish() && {
    if (!error_.empty()) return std::unexpected(error_);
    z_stream& s = *stream_;
    s.next_in = Z_NULL;
    s.avail_in = 0;
    for (;;) {
        reserve_output();
        const std::size_t room = std::min(out_.size() - used_, kMaxChunk);
        s.next_out = out_.data() + used_;
        s.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&s, Z_FINISH);
        used_ += room - s.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            error_ = zlib_text(s, rc);
            return std::unexpected(error_);
        }
    }
    out_.resize(used_);
    return std::move(out_);
}

std::expected<Inflated, std::string> inflate_at_most(
    std::span<const std::uint8_t> stream, std::uint64_t limit) {
    z_stream s{};
    use_counted_memory(s);
    if (inflateInit(&s) != Z_OK) return std::unexpected(std::string("out of memory"));
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&s};

    // Taken once: growing by copies would hold an old and a new block at once, twice the body.
    const std::uint64_t could_give = sat_mul(static_cast<std::uint64_t>(stream.size()), kDeflateMaxRatio);
    const auto capacity = static_cast<std::size_t>(
        std::min({limit, could_give, std::uint64_t{std::numeric_limits<std::size_t>::max()}}));
    ByteBlock out;
    out.data = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(capacity, 1));
    // Full: the limit reached, or the room the stream's bytes could fill (which no deflate stream
    // overruns), and either way the caller sees the count.
    while (out.size < capacity) {
        if (s.avail_in == 0 && !stream.empty()) {
            const std::size_t chunk = std::min(stream.size(), kMaxChunk);
            s.next_in = const_cast<Bytef*>(stream.data());
            s.avail_in = static_cast<uInt>(chunk);
            stream = stream.subspan(chunk);
        }
        const std::size_t room = std::min(capacity - out.size, kMaxChunk);
        s.next_out = out.data.get() + out.size;
        s.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&s, Z_NO_FLUSH);
        out.size += room - s.avail_out;
        switch (rc) {
            case Z_STREAM_END:
                return Inflated{std::move(out), true};
            case Z_OK:
                continue;
            case Z_BUF_ERROR:
                // No progress: either the output is full (the loop ends) or the input ran out
                // before the stream's end, which the caller sees as a short result.
                if (s.avail_in == 0 && stream.empty() && s.avail_out > 0)
                    return Inflated{std::move(out), false};
                continue;
            case Z_MEM_ERROR:
                return std::unexpected(std::string("out of memory"));
            default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
                return std::unexpected(std::string("corrupt deflate stream"));
        }
    }
    return Inflated{std::move(out), false};
}

}  // namespace zorvane::core
