/*
 * Forwards writes to the inner stream only while the running total of uncompressed bytes stays
 * within kDecodedLimitBytes, and updates the total only after the inner stream accepts the write.
 */
#include "app/persistence/decoded_limit_writer.hpp"

#include "core/saturating.hpp"

namespace zorvane::app::persistence {

std::expected<void, std::string> DecodedLimitWriter::write_all(std::span<const std::uint8_t> bytes) {
    // sat_add stops at the largest uint64 instead of wrapping, so a huge size cannot wrap below
    // the limit and pass.
    const std::uint64_t after = core::sat_add(count_, static_cast<std::uint64_t>(bytes.size()));
    if (after > kDecodedLimitBytes) return std::unexpected(std::string(kDecodedLimitError));
    if (auto forwarded = inner_.write_all(bytes); !forwarded) return forwarded;
    count_ = after;
    return {};
}

std::expected<void, std::string> DecodedLimitWriter::write_segment(const core::DeflateSegment& segment) {
    const std::uint64_t after = core::sat_add(count_, segment.raw_size);
    if (after > kDecodedLimitBytes) return std::unexpected(std::string(kDecodedLimitError));
    if (auto forwarded = inner_.write_segment(segment); !forwarded) return forwarded;
    count_ = after;
    return {};
}

}  // namespace zorvane::app::persistence
