#pragma once
// zlib streams (RFC 1950) for save containers: a compressor that is a byte stream appending to
// an output it owns, and an inflater that never produces more than its caller allows.
//   ZlibCompressor z(3, std::vector<std::uint8_t>(16));  (void)z.write_all(body);  auto out =
//   std::move(z).finish();
// zlib's own state is allocated through operator new, so allocation counters see all of it.
#include "core/byte_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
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

class ZlibCompressor final : public ByteStream {
public:
    // The stream is appended to `prefix`, whose bytes stay in front (a header to fill in later).
    ZlibCompressor(int level, std::vector<std::uint8_t> prefix);
    ~ZlibCompressor() override;
    ZlibCompressor(const ZlibCompressor&) = delete;
    ZlibCompressor& operator=(const ZlibCompressor&) = delete;

    // Compresses the bytes into the output; a failure is zlib's text, and every later call fails.
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override;
    // Ends the stream (trailer included) and hands back the prefix followed by it.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> finish() &&;

private:
    // Room for at least a few kilobytes behind the bytes produced so far.
    void reserve_output();

    std::unique_ptr<z_stream_s> stream_;
    std::vector<std::uint8_t> out_;  // [0, used_) produced, the rest room for the next call
    std::size_t used_ = 0;
    std::string error_;  // set once the stream failed
};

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

}  // namespace zorvane::core
