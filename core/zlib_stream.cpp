#include "core/zlib_stream.hpp"

#include "core/adler32.hpp"
#include "core/little_endian.hpp"
#include "core/parallel.hpp"
#include "core/saturating.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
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
// The most a run inflates per call: the check is summed over what each call made while it is
// still in the cache.
constexpr std::size_t kCheckedStep = std::size_t{256} << 10;
constexpr std::size_t kOutputStep = std::size_t{64} << 10;
// Deflate packs at most 1,032 bytes into one (a 258-byte match in two bits): no stream of n
// bytes inflates to more than 1,032 n.
constexpr std::uint64_t kDeflateMaxRatio = 1'032;

[[nodiscard]] std::string zlib_text(const z_stream& s, int rc) {
    if (s.msg != nullptr) return s.msg;
    return zError(rc);
}

// The two bytes zlib itself puts in front of a stream of this level (a 32 KiB window, no
// dictionary): the level's class in the flags, and the check that makes both a multiple of 31.
[[nodiscard]] std::array<std::uint8_t, 2> zlib_header(int level) {
    const unsigned level_class = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (level_class << 6);
    header += 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

[[nodiscard]] bool valid_zlib_header(std::span<const std::uint8_t> stream) {
    if (stream.size() < 2) return false;
    const unsigned cmf = stream[0];
    const unsigned flg = stream[1];
    return (cmf & 0x0Fu) == 8 && (cmf >> 4) <= 7 && (flg & 0x20u) == 0 && ((cmf << 8) | flg) % 31 == 0;
}

// What one run between two seams gave when inflated alone.
struct RunResult {
    bool ok = false;
    std::uint32_t adler = 1;
};

// Inflates `in` alone into exactly `out`: every input byte used, every output byte made, and the
// run ending where the whole stream would be at a seam (a block boundary, no bits left over),
// or, for the last run, at the stream's end.
[[nodiscard]] RunResult inflate_run(
    std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool last) {
    z_stream s{};
    use_counted_memory(s);
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return {};
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&s};
    std::span<const std::uint8_t> input = in;
    std::size_t made = 0;
    // Once the run's share is made, one byte of room shows whether the run would give more.
    std::uint8_t spill = 0;
    std::uint32_t adler = kAdler32Start;
    // zlib marks a block boundary only on the call that reaches it (a later call moves on), so
    // each call stops at the next boundary and the loop stops at the first one past the input.
    constexpr int kAtBlockBoundary = 128;
    constexpr int kInLastBlock = 64;
    constexpr int kBitsLeft = 7;
    int rc = Z_OK;
    const auto step = [&]() -> bool {
        if (s.avail_in == 0 && !input.empty()) {
            const std::size_t chunk = std::min(input.size(), kMaxChunk);
            s.next_in = const_cast<Bytef*>(input.data());
            s.avail_in = static_cast<uInt>(chunk);
            input = input.subspan(chunk);
        }
        const bool full = made == out.size();
        const std::size_t room = full ? 1 : std::min(out.size() - made, kCheckedStep);
        s.next_out = full ? &spill : out.data() + made;
        s.avail_out = static_cast<uInt>(room);
        rc = inflate(&s, Z_BLOCK);
        const std::size_t produced = room - s.avail_out;
        if (!full) {
            adler = core::adler32(adler, out.subspan(made, produced));
            made += produced;
        }
        return !(full && produced != 0) && (rc == Z_OK || rc == Z_BUF_ERROR || rc == Z_STREAM_END);
    };
    for (;;) {
        if (!step()) return {};
        if (rc == Z_STREAM_END) break;
        if (s.avail_in != 0 || !input.empty()) continue;
        if ((s.data_type & kAtBlockBoundary) != 0) break;
        if (s.avail_out != 0 || rc == Z_BUF_ERROR) break;  // stuck inside a block
    }
    // The final block's boundary comes before the stream's end, which one more call reads.
    if (last && rc != Z_STREAM_END && (s.data_type & kInLastBlock) != 0 && !step()) return {};
    const bool used_all = s.avail_in == 0 && input.empty();
    if (!used_all || made != out.size()) return {};
    if (last != (rc == Z_STREAM_END)) return {};
    if (!last && ((s.data_type & kAtBlockBoundary) == 0 || (s.data_type & (kBitsLeft | kInLastBlock)) != 0))
        return {};
    return {true, adler};
}

}  // namespace

ZlibCompressor::ZlibCompressor(int level, std::vector<std::uint8_t> prefix, std::uint64_t seam_every)
    : stream_(std::make_unique<z_stream>()),
      out_(std::move(prefix)),
      used_(out_.size()),
      stream_start_(out_.size()),
      seam_every_(seam_every) {
    use_counted_memory(*stream_);
    // Raw deflate under a header and a trailer of our own: the checksum must also cover the
    // segments copied in, which zlib never sees.
    if (const int rc = deflateInit2(stream_.get(), level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        rc != Z_OK) {
        error_ = zlib_text(*stream_, rc);
        return;
    }
    const std::array<std::uint8_t, 2> header = zlib_header(level);
    reserve_output(header.size());
    std::copy(header.begin(), header.end(), out_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += header.size();
    seams_.push_back({header.size(), 0});
}

// Also after a failed deflateInit: deflateEnd refuses a stream without state.
ZlibCompressor::~ZlibCompressor() { deflateEnd(stream_.get()); }

void ZlibCompressor::reserve_output(std::size_t bytes) {
    const std::size_t want = std::max(bytes, kOutputStep / 4);
    if (out_.size() - used_ >= want) return;
    out_.resize(std::max(out_.size() + out_.size() / 2, used_ + std::max(bytes, kOutputStep)));
}

bool ZlibCompressor::drive(int flush) {
    z_stream& s = *stream_;
    for (;;) {
        reserve_output(0);
        const std::size_t room = std::min(out_.size() - used_, kMaxChunk);
        s.next_out = out_.data() + used_;
        s.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&s, flush);
        used_ += room - s.avail_out;
        if (rc == Z_STREAM_END) return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            error_ = zlib_text(s, rc);
            return false;
        }
        // Room left over: deflate has given all it had for this input and flush.
        if (s.avail_in == 0 && s.avail_out != 0) return true;
    }
}

bool ZlibCompressor::seam() {
    if (seams_.back().raw_offset == raw_ && seams_.back().stream_offset == used_ - stream_start_) return true;
    if (!drive(Z_FULL_FLUSH)) return false;
    close_run(run_adler_);
    return true;
}

void ZlibCompressor::close_run(std::uint32_t adler) {
    const std::uint64_t run_raw = raw_ - seams_.back().raw_offset;
    adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, adler, static_cast<z_off_t>(run_raw)));
    run_adlers_.push_back(adler);
    run_adler_ = 1;
    seams_.push_back({used_ - stream_start_, raw_});
}

std::expected<void, std::string> ZlibCompressor::seam_here() {
    if (!error_.empty() || !seam()) return std::unexpected(error_);
    return {};
}

std::expected<void, std::string> ZlibCompressor::write_all(std::span<const std::uint8_t> bytes) {
    if (!error_.empty()) return std::unexpected(error_);
    z_stream& s = *stream_;
    while (!bytes.empty()) {
        std::size_t chunk = std::min(bytes.size(), kMaxChunk);
        if (seam_every_ != 0) {
            const std::uint64_t since = raw_ - seams_.back().raw_offset;
            const std::uint64_t left = since >= seam_every_ ? 0 : seam_every_ - since;
            if (left == 0) {
                if (!seam()) return std::unexpected(error_);
                continue;
            }
            chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, left));
        }
        run_adler_ = core::adler32(run_adler_, bytes.first(chunk));
        raw_ += chunk;
        // zlib's input pointer is not const, yet deflate never writes through it.
        s.next_in = const_cast<Bytef*>(bytes.data());
        s.avail_in = static_cast<uInt>(chunk);
        if (!drive(Z_NO_FLUSH)) return std::unexpected(error_);
        bytes = bytes.subspan(chunk);
    }
    return {};
}

std::expected<void, std::string> ZlibCompressor::write_segment(const DeflateSegment& segment) {
    if (!error_.empty()) return std::unexpected(error_);
    if (!seam()) return std::unexpected(error_);
    reserve_output(segment.deflated.size());
    std::copy(
        segment.deflated.begin(), segment.deflated.end(), out_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += segment.deflated.size();
    raw_ += segment.raw_size;
    close_run(segment.adler);
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> ZlibCompressor::finish() && {
    if (!error_.empty()) return std::unexpected(error_);
    z_stream& s = *stream_;
    s.next_in = Z_NULL;
    s.avail_in = 0;
    if (!drive(Z_FINISH)) return std::unexpected(error_);
    const std::uint64_t run_raw = raw_ - seams_.back().raw_offset;
    const auto adler =
        static_cast<std::uint32_t>(adler32_combine(adler_, run_adler_, static_cast<z_off_t>(run_raw)));
    reserve_output(4);
    store_be(out_.data() + used_, adler);
    used_ += 4;
    out_.resize(used_);
    // The room grew in steps ahead of the output; what is handed back may be kept a long time.
    out_.shrink_to_fit();
    return std::move(out_);
}

std::expected<SegmentedStream, std::string> ZlibCompressor::finish_at_seam() && {
    if (!error_.empty() || !seam()) return std::unexpected(error_);
    out_.resize(used_);
    SegmentedStream out;
    out.bytes = std::move(out_);
    out.seams = std::move(seams_);
    const std::uint8_t* stream = out.bytes.data() + stream_start_;
    out.runs.reserve(out.seams.size() - 1);
    for (std::size_t i = 0; i + 1 < out.seams.size(); ++i) {
        const StreamSeam& from = out.seams[i];
        const StreamSeam& to = out.seams[i + 1];
        out.runs.push_back({std::span(stream + from.stream_offset, to.stream_offset - from.stream_offset),
            to.raw_offset - from.raw_offset, run_adlers_[i]});
    }
    return out;
}

StoredSegment stored_segment(std::span<const std::uint8_t> raw) {
    constexpr std::size_t kMaxStored = 65'535;
    StoredSegment out;
    out.raw_size = raw.size();
    out.adler = core::adler32(kAdler32Start, raw);
    out.deflated.reserve(raw.size() + 5 * (raw.size() / kMaxStored + 1));
    // A block that is not the last, of the stored kind: three bits of header padded to a byte,
    // then its length and that length's complement.
    do {
        const std::size_t n = std::min(raw.size(), kMaxStored);
        const auto length = static_cast<std::uint16_t>(n);
        const auto complement = static_cast<std::uint16_t>(~length);
        const std::uint8_t head[5] = {0x00, static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(complement),
            static_cast<std::uint8_t>(complement >> 8)};
        out.deflated.insert(out.deflated.end(), std::begin(head), std::end(head));
        out.deflated.insert(out.deflated.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(n));
        raw = raw.subspan(n);
    } while (!raw.empty());
    return out;
}

JoinedStream join_segments(
    std::size_t prefix_bytes, int level, std::span<const JoinedSegment> segments, std::size_t spare) {
    // A final block of the fixed kind that holds nothing but its end: ten bits.
    constexpr std::array<std::uint8_t, 2> kEmptyFinalBlock{0x03, 0x00};
    constexpr std::size_t kTrailerBytes = 4;
    const std::array<std::uint8_t, 2> header = zlib_header(level);
    std::size_t total = prefix_bytes + header.size() + kEmptyFinalBlock.size() + kTrailerBytes;
    for (const JoinedSegment& s : segments) total += s.segment.deflated.size();
    JoinedStream out;
    out.bytes.reserve(total + spare);
    out.bytes.resize(prefix_bytes);
    out.bytes.insert(out.bytes.end(), header.begin(), header.end());
    out.seams.push_back({header.size(), 0});
    std::uint32_t adler = 1;
    for (const JoinedSegment& s : segments) {
        out.bytes.insert(out.bytes.end(), s.segment.deflated.begin(), s.segment.deflated.end());
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, s.segment.adler, static_cast<z_off_t>(s.segment.raw_size)));
        out.raw_size += s.segment.raw_size;
        const std::uint64_t at = out.bytes.size() - prefix_bytes;
        if (s.seam_after && at != out.seams.back().stream_offset) out.seams.push_back({at, out.raw_size});
    }
    out.bytes.insert(out.bytes.end(), kEmptyFinalBlock.begin(), kEmptyFinalBlock.end());
    std::array<std::uint8_t, kTrailerBytes> trailer{};
    store_be(trailer.data(), adler);
    out.bytes.insert(out.bytes.end(), trailer.begin(), trailer.end());
    return out;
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

std::optional<SeamedInflate> inflate_seams(
    std::span<const std::uint8_t> stream, std::span<const StreamSeam> seams, std::uint64_t length) {
    constexpr std::size_t kTrailerBytes = 4;
    if (!valid_zlib_header(stream) || stream.size() < 2 + kTrailerBytes || seams.empty()) return std::nullopt;
    if (seams.size() > max_seams(stream.size())) return std::nullopt;
    const std::uint64_t deflate_end = stream.size() - kTrailerBytes;
    if (seams.front() != StreamSeam{2, 0}) return std::nullopt;
    for (std::size_t i = 1; i < seams.size(); ++i) {
        if (seams[i].stream_offset <= seams[i - 1].stream_offset ||
            seams[i].raw_offset < seams[i - 1].raw_offset)
            return std::nullopt;
    }
    // The last run holds at least the final block.
    if (seams.back().stream_offset >= deflate_end || seams.back().raw_offset > length) return std::nullopt;
    // No room is taken for more than the stream could hold.
    if (length > sat_mul(static_cast<std::uint64_t>(stream.size()), kDeflateMaxRatio)) return std::nullopt;
    if (length > std::numeric_limits<std::size_t>::max()) return std::nullopt;

    SeamedInflate result;
    result.bytes.data = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(length, 1));
    result.bytes.size = static_cast<std::size_t>(length);
    result.runs.resize(seams.size());
    for (std::size_t i = 0; i < seams.size(); ++i) {
        const bool last = i + 1 == seams.size();
        const std::uint64_t in_end = last ? deflate_end : seams[i + 1].stream_offset;
        const std::uint64_t raw_end = last ? length : seams[i + 1].raw_offset;
        result.runs[i] = {
            seams[i].raw_offset, {stream.subspan(seams[i].stream_offset, in_end - seams[i].stream_offset),
                                     raw_end - seams[i].raw_offset, 1}};
    }
    std::vector<RunResult> done(seams.size());
    // One run that fails condemns the listing: the runs not yet begun are not worth their time.
    std::atomic<bool> failed{false};
    for_each_piece(seams.size(), [&](std::size_t i) {
        if (failed.load(std::memory_order_relaxed)) return;
        const CarriedSegment& run = result.runs[i];
        const std::span<std::uint8_t> out(
            result.bytes.data.get() + run.raw_offset, static_cast<std::size_t>(run.segment.raw_size));
        done[i] = inflate_run(run.segment.deflated, out, i + 1 == seams.size());
        if (!done[i].ok) failed.store(true, std::memory_order_relaxed);
    });
    if (failed.load()) return std::nullopt;
    std::uint32_t adler = 1;
    for (std::size_t i = 0; i < seams.size(); ++i) {
        if (!done[i].ok) return std::nullopt;
        result.runs[i].segment.adler = done[i].adler;
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, done[i].adler, static_cast<z_off_t>(result.runs[i].segment.raw_size)));
    }
    if (adler != load_be<std::uint32_t>(stream.data() + deflate_end)) return std::nullopt;
    return result;
}

}  // namespace zorvane::core
