#pragma once
// Where saved forms are written when the writing may fail: a compressor, a size limit, a file.
// A failure carries the stream's own text and ends the writing.
//   core::VectorByteStream out;  if (auto ok = ledger.serialize(out); !ok) return ok.error();
// Not core::ByteSink, which a streaming core::Writer feeds and which cannot fail.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zorvane::core {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    [[nodiscard]] virtual std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) = 0;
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
