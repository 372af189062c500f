#include "app/persistence/decoded_limit_writer.hpp"

#include "app/persistence/zlib_stream.hpp"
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
    std::uint64_t total = 0;
    std::uint64_t calls = 0;
};

class RefusingSink final : public core::ByteStream {
public:
    [[nodiscard]] std::expected<void, std::string> write_all(std::span<const std::uint8_t>) override {
        return std::unexpected(std::string("device full"));
    }
};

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
    EXPECT_TRUE(limit.write_all({}).has_value());  // nothing more is still within the limit
}

TEST(DecodedLimitWriter, ACallThatWouldCrossTheLimitForwardsNothing) {
    CountingSink sink;
    DecodedLimitWriter limit(sink);
    for (int i = 0; i < 1023; ++i) ASSERT_TRUE(limit.write_all(kMebibyte).has_value());
    const std::span<const std::uint8_t> most = std::span(kMebibyte).first(kMebibyte.size() - 10);
    ASSERT_TRUE(limit.write_all(most).has_value());
    const std::uint64_t calls = sink.calls;

    EXPECT_FALSE(limit.write_all(std::span(kMebibyte).first(11)).has_value());
    EXPECT_EQ(sink.calls, calls);
    EXPECT_EQ(limit.count(), kDecodedLimitBytes - 10);
    EXPECT_TRUE(limit.write_all(std::span(kMebibyte).first(10)).has_value());
    EXPECT_EQ(sink.total, kDecodedLimitBytes);
}

TEST(DecodedLimitWriter, TheInnerSinksFailureComesBackAndCountsNothing) {
    RefusingSink sink;
    DecodedLimitWriter limit(sink);
    const auto r = limit.write_all(std::span(kMebibyte).first(4));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "device full");
    EXPECT_EQ(limit.count(), 0u);
}

TEST(ZlibStream, CompressedBytesInflateBackWithinTheirLimit) {
    std::vector<std::uint8_t> body;
    for (std::uint32_t i = 0; i < 300'000; ++i) body.push_back(static_cast<std::uint8_t>((i * 7) ^ (i >> 9)));
    ZlibCompressor z(3, std::vector<std::uint8_t>{0xAA, 0xBB});
    for (std::size_t at = 0; at < body.size(); at += 4'099) {
        ASSERT_TRUE(z.write_all(std::span(body).subspan(at, std::min<std::size_t>(4'099, body.size() - at))));
    }
    const auto out = std::move(z).finish();
    ASSERT_TRUE(out.has_value());
    ASSERT_GT(out->size(), 2u);
    EXPECT_EQ((*out)[0], 0xAA);
    EXPECT_EQ((*out)[1], 0xBB);
    const auto stream = std::span(*out).subspan(2);

    // Room starting at one byte grows to the whole body; a smaller limit stops at the limit.
    const auto whole = inflate_at_most(stream, body.size() + 1, 1);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(whole->view().begin(), whole->view().end()), body);
    const auto capped = inflate_at_most(stream, 1'000, 64);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->size, 1'000u);
    const auto cut = inflate_at_most(stream.first(stream.size() / 2), body.size() + 1, body.size() + 1);
    ASSERT_TRUE(cut.has_value());
    EXPECT_LT(cut->size, body.size());
    EXPECT_EQ(inflate_at_most(std::vector<std::uint8_t>{0x00, 0x01, 0x02}, 10, 10).error(),
        "corrupt deflate stream");
}

}  // namespace
}  // namespace zorvane::app::persistence
