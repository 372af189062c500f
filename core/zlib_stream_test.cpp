#include "core/zlib_stream.hpp"

#include "core/zlib_block.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(std::size_t n, std::uint32_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(((i + seed) * 7) ^ ((i + seed) >> 9));
    return out;
}

// A stream of compressed runs and copied segments, and the raw bytes it holds.
struct Seamed {
    Bytes raw;
    Bytes stream;
    std::vector<StreamSeam> seams;
    Bytes first_segment_block;  // the block whose segment was copied in first
};

Seamed seamed_stream(std::uint64_t seam_every) {
    Seamed out;
    ZlibCompressor z(3, {}, seam_every);
    const auto write = [&](const Bytes& b) {
        EXPECT_TRUE(z.write_all(b));
        out.raw.insert(out.raw.end(), b.begin(), b.end());
    };
    const auto copy = [&](const Bytes& b) {
        auto block = compress_segment_block(b, 3);
        EXPECT_TRUE(block.has_value());
        if (out.first_segment_block.empty()) out.first_segment_block = *block;
        EXPECT_TRUE(z.write_segment(segment_of(*block, b.size())));
        out.raw.insert(out.raw.end(), b.begin(), b.end());
    };
    write(pattern(70'000, 1));
    copy(pattern(50'000, 2));
    copy(pattern(1, 3));
    write(pattern(10, 4));
    copy(pattern(90'000, 5));
    write(pattern(30'000, 6));
    out.seams = z.seams();
    out.stream = std::move(z).finish().value();
    return out;
}

TEST(ZlibStream, CopiedSegmentsReadBackWholeAndRunByRunBetweenSeams) {
    for (const std::uint64_t every : {std::uint64_t{0}, std::uint64_t{16'384}}) {
        SCOPED_TRACE(every);
        const Seamed s = seamed_stream(every);
        // An ordinary zlib stream: one inflater reads it all, checksum included.
        const auto whole = inflate_at_most(s.stream, s.raw.size() + 1);
        ASSERT_TRUE(whole.has_value());
        EXPECT_TRUE(whole->ended);
        EXPECT_EQ(Bytes(whole->bytes.view().begin(), whole->bytes.view().end()), s.raw);

        // A seam behind the header, one on each side of every copied segment, and with an
        // interval one after each such many bytes of compressed runs. Leaving one out joins two
        // runs into one, which reads as well.
        ASSERT_GE(s.seams.size(), 6u);
        EXPECT_EQ(s.seams.front(), (StreamSeam{2, 0}));
        EXPECT_EQ(s.seams[1].raw_offset, every == 0 ? 70'000u : 16'384u);
        const auto runs = inflate_seams(s.stream, s.seams, s.raw.size());
        ASSERT_TRUE(runs.has_value());
        EXPECT_EQ(Bytes(runs->bytes.view().begin(), runs->bytes.view().end()), s.raw);
        ASSERT_EQ(runs->runs.size(), s.seams.size());
        // The first copied segment comes back as it went in, checksum and all.
        const DeflateSegment copied = segment_of(s.first_segment_block, 50'000);
        const auto found = std::find_if(runs->runs.begin(), runs->runs.end(),
            [](const CarriedSegment& r) { return r.raw_offset == 70'000; });
        ASSERT_NE(found, runs->runs.end());
        EXPECT_EQ(found->segment.raw_size, 50'000u);
        EXPECT_EQ(found->segment.adler, copied.adler);
        EXPECT_TRUE(std::equal(found->segment.deflated.begin(), found->segment.deflated.end(),
            copied.deflated.begin(), copied.deflated.end()));
        const auto again = inflate_block(segment_block(found->segment), 50'000);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, pattern(50'000, 2));
        std::vector<StreamSeam> fewer = s.seams;
        fewer.erase(fewer.begin() + 2);
        EXPECT_TRUE(inflate_seams(s.stream, fewer, s.raw.size()).has_value());
    }
}

TEST(ZlibStream, SeamsThatDoNotDescribeTheStreamGiveNoRuns) {
    const Seamed s = seamed_stream(16'384);
    const std::size_t mid = s.seams.size() / 2;
    struct Case {
        const char* name;
        std::function<void(std::vector<StreamSeam>&, Bytes&, std::uint64_t&)> change;
    };
    const Case cases[] = {
        {"no seams", [](auto& seams, auto&, auto&) { seams.clear(); }},
        {"the first seam not behind the header",
            [](auto& seams, auto&, auto&) { seams.front().stream_offset = 3; }},
        {"a seam inside a run, where a block is under way and the bytes after it refer back",
            [&](auto& seams, auto&, auto&) {
                const StreamSeam a = seams[mid];
                const StreamSeam b = seams[mid + 1];
                seams.insert(seams.begin() + static_cast<std::ptrdiff_t>(mid) + 1,
                    {(a.stream_offset + b.stream_offset) / 2, (a.raw_offset + b.raw_offset) / 2});
            }},
        {"a seam a byte late", [&](auto& seams, auto&, auto&) { ++seams[mid].stream_offset; }},
        {"a seam's raw offset a byte early", [&](auto& seams, auto&, auto&) { --seams[mid].raw_offset; }},
        {"seams out of order", [&](auto& seams, auto&, auto&) { std::swap(seams[mid], seams[mid + 1]); }},
        {"one raw byte more than the stream holds", [](auto&, auto&, auto& length) { ++length; }},
        {"one raw byte less", [](auto&, auto&, auto& length) { --length; }},
        {"a wrong checksum", [](auto&, auto& stream, auto&) { stream.back() ^= 1; }},
        {"the stream cut by its trailer",
            [](auto&, auto& stream, auto&) { stream.resize(stream.size() - 4); }},
        {"a byte flipped inside a run",
            [&](auto& seams, auto& stream, auto&) {
                stream[static_cast<std::size_t>(seams[mid].stream_offset) + 3] ^= 0x40;
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StreamSeam> seams = s.seams;
        Bytes stream = s.stream;
        std::uint64_t length = s.raw.size();
        c.change(seams, stream, length);
        EXPECT_FALSE(inflate_seams(stream, seams, length).has_value());
    }
}

// Seams, every one true, are read run by run only as far apart on average as writers leave
// them: up to max_seams for the stream's length, never one more.
TEST(ZlibStream, SeamsDenserThanAnyWriterLeavesGiveNoRunsThoughTheyAreTrue) {
    const Bytes raw = pattern(400'000, 11);
    ZlibCompressor z(3, {}, 256);
    ASSERT_TRUE(z.write_all(raw));
    const std::vector<StreamSeam> dense = z.seams();
    const Bytes stream = std::move(z).finish().value();
    const std::uint64_t most = max_seams(stream.size());
    ASSERT_GT(dense.size(), most + 1);
    // Leaving seams out joins runs, which read as well; the first one stays.
    const auto first = [&](std::uint64_t n) {
        return std::vector<StreamSeam>(dense.begin(), dense.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const auto allowed = inflate_seams(stream, first(most), raw.size());
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(Bytes(allowed->bytes.view().begin(), allowed->bytes.view().end()), raw);
    EXPECT_EQ(allowed->runs.size(), most);
    EXPECT_FALSE(inflate_seams(stream, first(most + 1), raw.size()).has_value());
    EXPECT_FALSE(inflate_seams(stream, dense, raw.size()).has_value());
}

// A stream ended at a seam gives its runs as segments; joined again in another order, with
// stored bytes and copied blocks between them, they make a stream that reads back whole, and
// run by run between the seams asked for (and only those).
TEST(ZlibStream, RunsOfAStreamEndedAtASeamJoinWithOtherSegmentsIntoOneStream) {
    const Seamed s = seamed_stream(16'384);
    ZlibCompressor z(3, {}, 16'384);
    const Bytes first = pattern(40'000, 21);
    const Bytes second = pattern(9'000, 22);
    ASSERT_TRUE(z.write_all(first));
    ASSERT_TRUE(z.seam_here());
    ASSERT_TRUE(z.seam_here());  // a seam where one stands adds none
    ASSERT_TRUE(z.write_all(second));
    auto open = std::move(z).finish_at_seam();
    ASSERT_TRUE(open.has_value());
    ASSERT_EQ(open->runs.size() + 1, open->seams.size());
    ASSERT_EQ(open->runs.size(), 4u);  // 16,384 + 16,384 + 7,232, then the second write
    EXPECT_EQ(open->seams[3].raw_offset, first.size());

    // Stored: larger than one stored block holds, and nothing at all.
    const Bytes big = pattern(70'000, 23);
    const StoredSegment stored_big = stored_segment(big);
    const StoredSegment stored_none = stored_segment({});
    EXPECT_EQ(stored_big.deflated.size(), big.size() + 10);
    EXPECT_EQ(stored_none.deflated.size(), 5u);
    const auto block = compress_segment_block(second, 3);
    ASSERT_TRUE(block.has_value());

    std::vector<JoinedSegment> pieces;
    Bytes raw;
    const auto put = [&](const DeflateSegment& segment, const Bytes& bytes, bool seam_after) {
        pieces.push_back({segment, seam_after});
        raw.insert(raw.end(), bytes.begin(), bytes.end());
    };
    put(open->runs[3], second, false);
    put(stored_big.segment(), big, true);
    put(open->runs[0], Bytes(first.begin(), first.begin() + 16'384), false);
    put(stored_none.segment(), {}, true);
    put(segment_of(*block, second.size()), second, true);
    put(open->runs[1], Bytes(first.begin() + 16'384, first.begin() + 32'768), false);
    const JoinedStream joined = join_segments(3, 3, pieces, 100);
    EXPECT_EQ(joined.raw_size, raw.size());
    EXPECT_GE(joined.bytes.capacity(), joined.bytes.size() + 100);
    const std::span<const std::uint8_t> stream = std::span(joined.bytes).subspan(3);
    // The header bytes a compressor of the same level writes.
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 2, s.stream.begin()));

    const auto whole = inflate_at_most(stream, raw.size() + 1);
    ASSERT_TRUE(whole.has_value());
    EXPECT_TRUE(whole->ended);
    EXPECT_EQ(Bytes(whole->bytes.view().begin(), whole->bytes.view().end()), raw);
    ASSERT_EQ(joined.seams.size(), 4u);
    EXPECT_EQ(joined.seams[1].raw_offset, second.size() + big.size());
    EXPECT_EQ(joined.seams[2].raw_offset, joined.seams[1].raw_offset + 16'384);  // once behind two
    const auto runs = inflate_seams(stream, joined.seams, raw.size());
    ASSERT_TRUE(runs.has_value());
    EXPECT_EQ(Bytes(runs->bytes.view().begin(), runs->bytes.view().end()), raw);
}

TEST(ZlibStream, AnyOtherStreamInflatesASegmentItIsGiven) {
    const Bytes raw = pattern(40'000, 9);
    const auto block = compress_segment_block(raw, 3);
    ASSERT_TRUE(block.has_value());
    VectorByteStream out;
    ASSERT_TRUE(out.write_segment(segment_of(*block, raw.size())));
    EXPECT_EQ(out.bytes(), raw);
    DeflateSegment wrong = segment_of(*block, raw.size());
    wrong.adler ^= 1;
    EXPECT_EQ(out.write_segment(wrong).error(), "corrupt deflate segment");
    EXPECT_EQ(out.write_segment(segment_of(*block, raw.size() + 1)).error(), "corrupt deflate segment");
}

}  // namespace
}  // namespace zorvane::core
