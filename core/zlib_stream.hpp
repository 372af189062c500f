#pragma once
// zlib streams (RFC 1950) for save containers: a compressor that is a byte stream appending to
// an output it owns, and inflaters that never produce more than their caller allows.
//   ZlibCompressor z(3, std::vector<std::uint8_t>(16));  (void)z.write_all(body);  auto out =
//   std::move(z).finish();
// A compressor copies deflated segments in between seams, and lists its seams, at which a
// reader may start afresh: inflate_seams reads the runs between them on every core. A stream
// ended at a seam hands back its runs as segments, which join_segments puts together with others.
// zlib's own state is allocated through operator new, so allocation counters see all of it.
#include "core/byte_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct z_stream_s;

namespace zorvane::core {

// Bytes in one heap block, grown without being zero-filled first.
struct ByteBlock {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    [[nodiscard]] std::span<const std::uint8_t> view() const { return {data.get(), size}; }
};

// A place in a stream where inflating may begin afresh: no deflate block spans it and nothing
// after it refers to the bytes before it. Offsets count from the stream's first byte and from
// the first raw byte.
struct StreamSeam {
    std::uint64_t stream_offset = 0;
    std::uint64_t raw_offset = 0;
    friend constexpr bool operator==(const StreamSeam&, const StreamSeam&) = default;
};

// A stream ended at a seam instead of finished: the two header bytes, then runs between seams,
// each a segment that another stream may copy in. The runs view into `bytes`; moving keeps them.
struct SegmentedStream {
    std::vector<std::uint8_t> bytes;
    std::vector<DeflateSegment> runs;
    std::vector<StreamSeam> seams;  // where each run begins, and one where the last ends
};

class ZlibCompressor final : public ByteStream {
public:
    // The stream is appended to `prefix`, whose bytes stay in front (a header to fill in later).
    // With `seam_every`, the compressor also makes a seam after each such many raw bytes of its
    // own, so that a reader has runs to share out between cores (0: only around segments).
    ZlibCompressor(int level, std::vector<std::uint8_t> prefix, std::uint64_t seam_every = 0);
    ~ZlibCompressor() override;
    ZlibCompressor(const ZlibCompressor&) = delete;
    ZlibCompressor& operator=(const ZlibCompressor&) = delete;

    // Compresses the bytes into the output; a failure is zlib's text, and every later call fails.
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override;
    // Copies the segment between two seams: its bytes are not compressed again.
    [[nodiscard]] std::expected<void, std::string> write_segment(const DeflateSegment& segment) override;
    // Ends the stream (trailer included) and hands back the prefix followed by it.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> finish() &&;
    // Ends the stream at a seam, without its final block or trailer, and hands back its runs
    // (the prefix, if any, in front of the header bytes).
    [[nodiscard]] std::expected<SegmentedStream, std::string> finish_at_seam() &&;

    // Ends the current run at a seam, unless one stands where the stream is; a failure is
    // zlib's text, as for write_all.
    [[nodiscard]] std::expected<void, std::string> seam_here();

    // The seams so far, in order, the first just behind the stream's header; finish adds none.
    [[nodiscard]] const std::vector<StreamSeam>& seams() const { return seams_; }

private:
    // Room for at least `bytes` behind the bytes produced so far.
    void reserve_output(std::size_t bytes);
    // Runs deflate over the pending input with `flush` until it has no more to give.
    [[nodiscard]] bool drive(int flush);
    // Ends the current run at a seam, unless one stands where the stream is.
    [[nodiscard]] bool seam();
    // Closes the run that ends here, of `adler`, at a new seam.
    void close_run(std::uint32_t adler);

    std::unique_ptr<z_stream_s> stream_;
    std::vector<std::uint8_t> out_;  // [0, used_) produced, the rest room for the next call
    std::size_t used_ = 0;
    std::size_t stream_start_ = 0;  // where the stream begins in out_, behind the prefix
    std::uint64_t raw_ = 0;         // raw bytes taken so far
    std::uint32_t adler_ = 1;       // Adler-32 of those before the last seam
    std::uint32_t run_adler_ = 1;   // and of those since
    std::uint64_t seam_every_ = 0;
    std::vector<StreamSeam> seams_;
    std::vector<std::uint32_t> run_adlers_;  // of the run that ends at each seam after the first
    std::string error_;                      // set once the stream failed
};

// Raw bytes as stored deflate blocks, compressed not at all: a segment for a few bytes that
// differ between streams that are otherwise copied (at most 65,535 bytes to a block).
struct StoredSegment {
    std::vector<std::uint8_t> deflated;
    std::uint64_t raw_size = 0;
    std::uint32_t adler = 1;
    [[nodiscard]] DeflateSegment segment() const { return {deflated, raw_size, adler}; }
};
[[nodiscard]] StoredSegment stored_segment(std::span<const std::uint8_t> raw);

// One segment of a joined stream, and whether a seam is listed behind it.
struct JoinedSegment {
    DeflateSegment segment;
    bool seam_after = true;
};
struct JoinedStream {
    std::vector<std::uint8_t> bytes;  // the prefix, then the stream
    std::vector<StreamSeam> seams;    // the first behind the header, then those asked for
    std::uint64_t raw_size = 0;
};

// A zlib stream of the segments alone, one after another, behind `prefix_bytes` zero bytes for
// the caller: the header bytes a compressor of `level` writes, the segments, an empty final block
// and the trailer. The bytes are taken once, with room for `spare` more behind them.
[[nodiscard]] JoinedStream join_segments(
    std::size_t prefix_bytes, int level, std::span<const JoinedSegment> segments, std::size_t spare);

// What a stream gave: its bytes, and whether its end, the Adler-32 trailer checked, was read.
struct Inflated {
    ByteBlock bytes;
    bool ended = false;
};

// The bytes of the zlib stream at the front of `stream` up to its end, but never more than
// `limit`: a longer stream gives exactly `limit` bytes, a stream cut short the bytes it held
// (and `ended` false, even when every byte came before the cut). Bytes after the stream's end
// are not looked at. The room is taken once: `limit` bytes, or what the stream's length could
// inflate to when that is less; pages the stream never writes cost nothing. Failures: "corrupt
// deflate stream" for a bad header, bad data or a wrong checksum, "out of memory" when zlib
// could not get its state.
[[nodiscard]] std::expected<Inflated, std::string> inflate_at_most(
    std::span<const std::uint8_t> stream, std::uint64_t limit);

// A run between two seams of an inflated stream, as the segment it is, and where its bytes begin.
struct CarriedSegment {
    std::uint64_t raw_offset = 0;
    DeflateSegment segment;  // views into the stream
};
struct SeamedInflate {
    ByteBlock bytes;
    std::vector<CarriedSegment> runs;  // in stream order
};

// Each run costs an inflater of its own, so seams are believed only about as densely as the save
// writer leaves them: one every 4 MiB of its own bytes, which no deflate stream packs into less
// than 4 KiB, and one on each side of every archive block it copies. Those blocks alternate
// between 4,096 records and one, so two seams stand behind each full block (about 74 KB of stream
// for a site's records, 27 KB for the likeliest records a test makes). A listing denser than this
// on average is not read.
inline constexpr std::uint64_t kStreamBytesPerSeam = 2'048;

// The most seams inflate_seams reads a stream of `stream_bytes` by: the first behind the header,
// and one for each kStreamBytesPerSeam of it.
[[nodiscard]] constexpr std::uint64_t max_seams(std::uint64_t stream_bytes) {
    return 1 + stream_bytes / kStreamBytesPerSeam;
}

// The `length` bytes of the zlib stream that is exactly `stream`, its runs between `seams`
// inflated on every core, each from its seam alone. None unless the seams describe the stream
// exactly: at most max_seams of them, in order, inside the stream; every run then inflates alone
// to its share, ends on a block boundary, the last one ends the stream and the trailer checks.
// A value is what inflate_at_most gives the same stream (every byte, and its end); none says
// nothing about the stream, which inflate_at_most then reads. Seams that are checked and
// refused before any run is read cost nothing; a run that fails stops the runs not yet begun.
[[nodiscard]] std::optional<SeamedInflate> inflate_seams(
    std::span<const std::uint8_t> stream, std::span<const StreamSeam> seams, std::uint64_t length);

}  // namespace zorvane::core
