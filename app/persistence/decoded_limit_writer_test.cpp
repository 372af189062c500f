/*
 * Drives DecodedLimitWriter against a sink that counts what reaches it and one that refuses
 * writes. The tests check that the limit itself is accepted, that a call crossing it forwards
 * nothing, that segments count their raw size, and that an inner failure leaves the count at zero.
 */
#include "app/persistence/decoded_limit_writer.hpp"

#include "core/byte_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvane::app::persistence {
namespace {

// Counts what reaches it and keeps nothing.
class CountingSink final : public core::ByteStream {
public:
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
        total += bytes.size();
        ++calls;
        return {};
    }
    [[nodiscard]] std::expected<void, std::string> write_segment(
        const core::DeflateSegment& segment) override {
        total += segment.raw_size;
        ++calls;
        return {};
    }
    std::uint64_t total = 0;
    std::uint64_t calls = 0;
};

class RefusingSink final : public core::ByteStream {
public:
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t>) override {
        return std::unexpected(std::string("device full"));
    }
};

// One mebibyte of a single repeated byte; 1024 writes of it fill the limit exactly, since 2^20
// times 2^10 is 2^30.
const std::vector<std::uint8_t> kMebibyte(std::size_t{1} << 20, 0x5A);

TEST(DecodedLimitWriter, TakesExactlyOneGibibyteAndNotOneByteMore) {
    CountingSink sink;
    DecodedLimitWriter limit(sink);
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(limit.write_all(kMebibyte).has_value()) << i;
    EXPECT_EQ(limit.count(), kDecodedLimitBytes);
    EXPECT_EQ(sink.total, kDecodedLimitBytes);

    const auto refused = limit.write_all(std::span(kMebibyte).first(1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "save body exceeds the 1 GiB decoded safety limit");
    EXPECT_EQ(limit.count(), kDecodedLimitBytes);
    EXPECT_EQ(sink.total, kDecodedLimitBytes);
    // An empty write adds nothing, so it passes even with the count already at the limit.
    EXPECT_TRUE(limit.write_all({}).has_value());  // nothing more is still within the limit
}

TEST(DecodedLimitWriter, ACallThatWouldCrossTheLimitForwardsNothing) {
    CountingSink sink;
    DecodedLimitWriter limit(sink);
    for (int i = 0; i < 1023; ++i) ASSERT_TRUE(limit.write_all(kMebibyte).has_value());
    // After 1023 MiB and this write of 1 MiB less 10 bytes, exactly 10 bytes of room remain, so 11
    // bytes are refused and 10 then fit.
    const std::span<const std::uint8_t> most = std::span(kMebibyte).first(kMebibyte.size() - 10);
    ASSERT_TRUE(limit.write_all(most).has_value());
    const std::uint64_t calls = sink.calls;

    EXPECT_FALSE(limit.write_all(std::span(kMebibyte).first(11)).has_value());
    EXPECT_EQ(sink.calls, calls);
    EXPECT_EQ(limit.count(), kDecodedLimitBytes - 10);
    EXPECT_TRUE(limit.write_all(std::span(kMebibyte).first(10)).has_value());
    EXPECT_EQ(sink.total, kDecodedLimitBytes);
}

TEST(DecodedLimitWriter, ASegmentCountsTheBytesItHolds) {
    CountingSink sink;
    DecodedLimitWriter limit(sink);
    ASSERT_TRUE(limit.write_all(std::span(kMebibyte).first(100)).has_value());
    // The 100 bytes already written plus kDecodedLimitBytes - 110 here leave the count 10 short of
    // the limit; the second field is the raw size that gets counted.
    const core::DeflateSegment most{{}, kDecodedLimitBytes - 110, 1};
    ASSERT_TRUE(limit.write_segment(most).has_value());
    EXPECT_EQ(limit.count(), kDecodedLimitBytes - 10);
    const auto refused = limit.write_segment({{}, 11, 1});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "save body exceeds the 1 GiB decoded safety limit");
    // Only two calls reached the sink, the first write_all and the accepted segment; the refused
    // segment forwarded nothing.
    EXPECT_EQ(sink.calls, 2u);
    EXPECT_TRUE(limit.write_segment({{}, 10, 1}).has_value());
    EXPECT_EQ(sink.total, kDecodedLimitBytes);
}

TEST(DecodedLimitWriter, TheInnerSinksFailureComesBackAndCountsNothing) {
    RefusingSink sink;
    DecodedLimitWriter limit(sink);
    const auto r = limit.write_all(std::span(kMebibyte).first(4));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "device full");
    // The count moves only after the inner sink accepts, so the sink's refusal leaves it at 0.
    EXPECT_EQ(limit.count(), 0u);
}

}  // namespace
}  // namespace zorvane::app::persistence
