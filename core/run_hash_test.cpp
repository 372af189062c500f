/*
 * Checks that RunFnv1a64 yields the same digest as plain FNV-1a for streams built to hit its
 * folded and unfolded paths, whether fed whole, cut into random pieces, or given as one repeated
 * word. Each stream comes from a shared seeded SimRng, so every kind is fixed from run to run but
 * differs from the others. A last test checks that a Writer bound to a ByteSink passes on the same
 * bytes, in the same order, as a Writer that buffers everything.
 */
#include "core/run_hash.hpp"

#include "core/encoding.hpp"
#include "core/hash.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends w low byte first, `times` times, matching the little-endian load RunFnv1a64::write uses
// to spot a run.
void append_word(Bytes& b, std::uint32_t w, std::size_t times) {
    for (std::size_t t = 0; t < times; ++t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
}

// Only the low byte of each draw is kept.
void append_random(Bytes& b, SimRng& rng, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(rng.draw_u64()));
}

// Streams built to land on every path: runs of zero and of other words, long
// enough to fold and just too short, at every offset, cut by stray bytes, and
// runs of one byte (a period of 4 as well).
Bytes stream(int kind, SimRng& rng) {
    Bytes b;
    switch (kind) {
        case 0:
            append_random(b, rng, 5'000);
            break;
        case 1:
            append_word(b, 0, 100'000);
            break;
        case 2:
            append_random(b, rng, 3);
            append_word(b, 0x3F000000u, 77'777);  // 0.5f
            append_random(b, rng, 1);
            break;
        default:
            // Kinds 3 to 7 all land here. Each piece is 0 to 8 random bytes and then a run, so
            // runs start at every offset mod 4. Counts 23 and 24 sit on either side of the fold
            // threshold, 1 never folds, and 300 and 4'097 go through the 32-byte scan. The word is
            // zero, a random one, or one byte copied four times by 0x01010101u, which is a run of
            // a single byte.
            for (int piece = 0; piece < 60; ++piece) {
                append_random(b, rng, rng.draw_u64() % 9);
                const std::uint64_t pick = rng.draw_u64() % 4;
                const std::uint32_t word = pick == 0 ? 0u
                                           : pick == 1
                                               ? 0x01010101u * static_cast<std::uint8_t>(rng.draw_u64())
                                               : static_cast<std::uint32_t>(rng.draw_u64());
                const std::size_t runs[] = {1, 23, 24, 25, 300, 4'097};
                append_word(b, word, runs[rng.draw_u64() % 6]);
            }
            break;
    }
    return b;
}

TEST(RunFnv1a64, GivesThePlainDigestHoweverTheStreamIsCut) {
    SimRng rng = SimRng::from_seed(41);
    // Kinds 0 to 2 are fixed shapes and 3 to 7 are random mixes from the default case.
    for (int kind = 0; kind < 8; ++kind) {
        SCOPED_TRACE(kind);
        const Bytes b = stream(kind, rng);
        const std::uint64_t want = fnv1a64(b);

        RunFnv1a64 whole;
        whole.write(b);
        EXPECT_EQ(whole.value, want);

        // Cut at random places: runs then fold only within a piece.
        RunFnv1a64 cut;
        std::size_t at = 0;
        while (at < b.size()) {
            // A piece is 0 to 2'999 bytes, and empty pieces must leave the digest as it is. The
            // min keeps the last piece inside the stream.
            const std::size_t n = std::min<std::size_t>(b.size() - at, rng.draw_u64() % 3'000);
            cut.write(std::span<const std::uint8_t>(b).subspan(at, n));
            at += n;
        }
        EXPECT_EQ(cut.value, want);
    }
}

TEST(RunFnv1a64, RepeatsAWordAsOftenAsFeedingIt) {
    // Word 0 takes the multiply-only path; the others go through fold_repeats, starting from a
    // value other than the usual offset.
    for (const std::uint32_t word : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x3DCCCCCDu}) {
        // 255, 256 and 257 sit around the 256 values the low byte can take. 1'000'003 spans many
        // periods and also leaves a remainder.
        for (const std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256},
                 std::size_t{257}, std::size_t{1'000'003}}) {
            SCOPED_TRACE(testing::Message() << word << " x " << k);
            Bytes b;
            append_word(b, word, k);
            Fnv1a64 plain{0x1234};
            plain.write(b);
            RunFnv1a64 folded{0x1234};
            folded.repeat_word(word, k);
            EXPECT_EQ(folded.value, plain.value);
        }
    }
}

// A streaming Writer hands on the very bytes a buffering one holds.
TEST(WriterStreaming, HandsTheSinkTheBufferedBytesInOrder) {
    struct Collect final : ByteSink {
        Bytes got;
        int takes = 0;
        void take(std::span<const std::uint8_t> b) override {
            got.insert(got.end(), b.begin(), b.end());
            ++takes;
        }
    };
    SimRng rng = SimRng::from_seed(7);
    Bytes bulk;
    append_random(bulk, rng, 5'000);
    // Small typed writes are mixed with two 5'000-byte raw writes, so both buffered and handed-on
    // paths are taken.
    const auto fill = [&bulk](Writer& w) {
        w.write_u64(300);
        w.write_raw(std::span<const std::uint8_t>(bulk).first(10));
        w.write_text("scent");
        w.write_raw(bulk);
        w.write_f32(0.25f);
        w.write_raw(bulk);
        w.write_u8(9);
    };
    Writer buffered;
    fill(buffered);
    Collect sink;
    Writer streaming(sink);
    fill(streaming);
    EXPECT_EQ(streaming.size(), buffered.bytes().size());
    EXPECT_LT(streaming.bytes().size(), bulk.size());  // the bulk went on its own, unbuffered
    // Flush hands the sink whatever is still buffered, after which the Writer holds nothing.
    streaming.flush();
    EXPECT_EQ(sink.got, buffered.bytes());
    EXPECT_TRUE(streaming.bytes().empty());
}

}  // namespace
}  // namespace zorvane::core
