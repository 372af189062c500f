#pragma once
// The stage between the envelope encoder and the compressor: it counts the uncompressed bytes
// of a save body and refuses any write that would take the body past 1 GiB.
//   DecodedLimitWriter limit(compressor);  (void)ledger.serialize(limit);  header_length = limit.count();
// A refused write forwards nothing, so the compressor never sees a byte beyond the limit.
#include "core/byte_stream.hpp"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::app::persistence {

inline constexpr std::uint64_t kDecodedLimitBytes = std::uint64_t{1} << 30;  // the limit itself is allowed
inline constexpr std::string_view kDecodedLimitError = "save body exceeds the 1 GiB decoded safety limit";

class DecodedLimitWriter final : public core::ByteStream {
public:
    explicit DecodedLimitWriter(core::ByteStream& inner) : inner_(inner) {}

    // The whole call is checked before any of it is forwarded; the inner sink's own failure
    // comes back as it is. A segment counts its raw bytes.
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] std::expected<void, std::string> write_segment(
        const core::DeflateSegment& segment) override;

    // Bytes forwarded so far: the exact length of a body once it is complete.
    [[nodiscard]] std::uint64_t count() const { return count_; }

private:
    core::ByteStream& inner_;
    std::uint64_t count_ = 0;
};

}  // namespace zorvane::app::persistence
