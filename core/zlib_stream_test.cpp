#include "core/zlib_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::core {
namespace {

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

    // The whole body, and no more than a smaller limit.
    const auto whole = inflate_at_most(stream, body.size() + 1);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(whole->bytes.view().begin(), whole->bytes.view().end()), body);
    EXPECT_TRUE(whole->ended);
    const auto capped = inflate_at_most(stream, 1'000);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->bytes.size, 1'000u);
    const auto cut = inflate_at_most(stream.first(stream.size() / 2), body.size() + 1);
    ASSERT_TRUE(cut.has_value());
    EXPECT_LT(cut->bytes.size, body.size());
    EXPECT_FALSE(cut->ended);
    // Short of its trailer alone, a stream has given every byte but has not ended.
    const auto torn = inflate_at_most(stream.first(stream.size() - 1), body.size() + 1);
    ASSERT_TRUE(torn.has_value());
    EXPECT_EQ(torn->bytes.size, body.size());
    EXPECT_FALSE(torn->ended);
    EXPECT_EQ(
        inflate_at_most(std::vector<std::uint8_t>{0x00, 0x01, 0x02}, 10).error(), "corrupt deflate stream");
}

}  // namespace
}  // namespace zorvane::core
