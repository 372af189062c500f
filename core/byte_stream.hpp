#pragma once
// Where saved forms are written when the writing may fail: a compressor, a size limit, a file.
// A failure carries the stream's own text and ends the writing.
//   core::VectorByteStream out;  if (auto ok = ledger.serialize(out); !ok) return ok.error();
// Not core::ByteSink, which a streaming core::Writer feeds and which cannot fail. Bytes that are
// already deflated go in as a segment: a compressor copies it, any other stream inflates it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zorvane::core {

// Raw deflate blocks (no zlib header or trailer) that refer to nothing before their first byte
// and end on a byte boundary without a final block: copied into a deflate stream where that
// stream refers to nothing before either (a seam), they read back as the bytes they hold.
struct DeflateSegment {
    std::span<const std::uint8_t> deflated;
    std::uint64_t raw_size = 0;
    std::uint32_t adler = 1;  // Adler-32 of the raw bytes
};

class ByteStream {
public:
    virtual ~ByteStream() = default;
    [[nodiscard]] virtual std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
    // The raw bytes of a segment. By default they are inflated and written; a segment that does
    // not inflate to its size fails with "corrupt deflate segment".
    [[nodiscard]] virtual std::expected<void, std::string> write_segment(const DeflateSegment& segment);
};

// Collects everything written, for tests and in-memory copies; never fails.
class VectorByteStream final : public ByteStream {
public:
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace zorvane::core
