/*
 * Tests the archive over blocks built from records encoded with encode_retained, where each test
 * record differs in id, subject ant and code length. They cover the stored counts, ends and zlib
 * header, reads by index and by id across block boundaries, cache reuse, segment copies and
 * carried blocks, and dropping old blocks. They also cover the name filter's answers and
 * false-maybe rate, and check that scanning truncated bytes fails exactly as the full decoder
 * does. Death tests check that each fatal stop exits with code 101 and its own message.
 */
#include "causality/archive.hpp"

#include "causality/testing/records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::causality {
namespace {

// Holds the encoded bytes and the writer's offset after each record, which are the ends load_block
// must recover by skimming.
struct BuiltBlock {
    std::vector<std::uint8_t> raw;
    std::vector<std::uint32_t> ends;
};

BuiltBlock block_of_records(const std::vector<CausalRecord>& records) {
    core::Writer w;
    BuiltBlock b;
    for (const CausalRecord& r : records) {
        encode_retained(w, r);
        b.ends.push_back(block_offset(w.bytes().size()));
    }
    b.raw = std::move(w).take();
    return b;
}

// Durable records with consecutive ids from first_id, the i-th naming ant(i).
std::vector<CausalRecord> records_from(std::uint64_t first_id, std::size_t count) {
    std::vector<CausalRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        CausalRecord r = test::test_record(first_id + i, RetentionClass::Durable, test::ant(i));
        r.code = std::string(i % 3, 'c');  // records of different lengths
        out.push_back(std::move(r));
    }
    return out;
}

// One push_block per list, in list order, so block i holds the i-th list.
ArchivedRecords archive_of(std::initializer_list<std::vector<CausalRecord>> blocks) {
    ArchivedRecords a;
    for (const auto& records : blocks) a.push_block(block_of_records(records).raw);
    return a;
}

TEST(ArchivedRecords, BlockKeepsEachRecordsEndAndTheRunningCount) {
    const std::vector<CausalRecord> records = records_from(1, 3);
    std::vector<std::uint32_t> expected_ends;
    std::uint32_t end = 0;
    // Expected ends are running sums of each record's standalone encoding, so the archive's
    // encoding must match core::encode_bytes record for record.
    for (const CausalRecord& r : records) expected_ends.push_back(end += core::encode_bytes(r).size());
    const ArchivedRecords a = archive_of({records, records_from(4, 2)});
    ASSERT_EQ(a.blocks.size(), 2u);
    EXPECT_EQ(a.blocks[0].records, 3u);
    // Kept for as long as the history: no room beyond the stream itself.
    EXPECT_EQ(a.blocks[0].compressed.capacity(), a.blocks[0].compressed.size());
    BlockCache cache;
    a.load_block(0, cache);
    EXPECT_EQ(cache.inflated->ends, expected_ends);
    EXPECT_EQ(a.blocks[0].raw_len, expected_ends.back());
    EXPECT_EQ(a.blocks[0].cumulative, 3u);
    EXPECT_EQ(a.blocks[1].cumulative, 5u);
    EXPECT_EQ(a.archived, 5u);
    // A zlib stream: deflate method, 32 KiB window, header checksum.
    ASSERT_GE(a.blocks[0].compressed.size(), 2u);
    EXPECT_EQ(a.blocks[0].compressed[0], 0x78);
    EXPECT_EQ((a.blocks[0].compressed[0] * 256 + a.blocks[0].compressed[1]) % 31, 0);
}

TEST(ArchivedRecords, ReadsEveryRecordBackAsFiled) {
    // The first block holds exactly kArchiveBlockRecords records, so indices 4,095 and 4,096 fall
    // on either side of a block boundary.
    const std::vector<CausalRecord> first = records_from(1, 4'096);
    const std::vector<CausalRecord> second = records_from(4'097, 1);
    const std::vector<CausalRecord> third = records_from(4'098, 10);
    const ArchivedRecords a = archive_of({first, second, third});
    EXPECT_EQ(a.block_of(4'095), 0u);
    EXPECT_EQ(a.block_of(4'096), 1u);  // the first and only record of the second block
    EXPECT_EQ(a.block_of(4'097), 2u);
    BlockCache cache;
    // Reading out of order moves the cache through blocks 1, 2, 0 and then stays in 0.
    EXPECT_EQ(a.record(4'096, cache), second[0]);
    EXPECT_EQ(a.record(4'097, cache), third[0]);
    EXPECT_EQ(a.record(0, cache), first[0]);
    EXPECT_EQ(a.record(4'095, cache), first[4'095]);
}

TEST(ArchivedRecords, OneCacheInflatesABlockOnceWhileReadsStayInIt) {
    const ArchivedRecords a = archive_of({records_from(1, 3), records_from(4, 3)});
    BlockCache cache;
    (void)a.record(0, cache);
    // Pointer identity shows that the inflated block was not rebuilt for indices 1 and 2.
    const auto* inflated = cache.inflated.get();
    (void)a.record(1, cache);
    (void)a.record(2, cache);
    EXPECT_EQ(cache.inflated.get(), inflated);
    EXPECT_EQ(cache.block, 0u);
    (void)a.record(3, cache);
    // Index 3 is the first record of the second block, so the cache moves there and inflates anew.
    EXPECT_EQ(cache.block, 1u);
    EXPECT_NE(cache.inflated.get(), inflated);
}

TEST(ArchivedRecords, FindsRecordsByIdAcrossBlocks) {
    // Ids 10–14 and 20–24 leave gaps: 0 and 9 come before the first block, 15 and 19 fall between
    // the blocks, and 25 lies past the last.
    const ArchivedRecords a = archive_of({records_from(10, 5), records_from(20, 5)});
    BlockCache cache;
    for (std::uint64_t id : {10u, 14u, 20u, 24u}) {
        SCOPED_TRACE(id);
        const auto found = a.find(CausalId{id}, cache);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id.value, id);
    }
    for (std::uint64_t id : {0u, 9u, 15u, 19u, 25u}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(a.find(CausalId{id}, cache));
    }
}

TEST(ArchivedRecords, DoesNotLoopOrCrashOnIdsOutOfOrder) {
    std::vector<CausalRecord> shuffled;
    // Duplicate and descending ids: a miss is allowed, but a hit must carry the asked id, and
    // every search must end.
    for (std::uint64_t id : {9u, 3u, 3u, 12u, 1u}) {
        shuffled.push_back(test::test_record(id, RetentionClass::Durable, test::ant(1)));
    }
    const ArchivedRecords a = archive_of({shuffled});
    BlockCache cache;
    for (std::uint64_t id = 0; id < 14; ++id) {
        const auto found = a.find(CausalId{id}, cache);
        if (found) {
            EXPECT_EQ(found->id.value, id);
        }
    }
}

TEST(ArchivedRecords, ABlockIsOneSegmentThatReadsBackWhereverItIsCopied) {
    const std::vector<CausalRecord> records = records_from(7, 300);
    const BuiltBlock built = block_of_records(records);
    const ArchivedRecords a = archive_of({records});
    const core::DeflateSegment segment = a.blocks[0].segment();
    // raw_size is the uncompressed length, and writing the segment into a byte stream must give
    // back the original encoded bytes.
    EXPECT_EQ(segment.raw_size, built.raw.size());
    core::VectorByteStream copied;
    ASSERT_TRUE(copied.write_segment(segment));
    EXPECT_EQ(copied.bytes(), built.raw);

    // A block taken back from a save's segment holds the same records, ends and ids.
    ArchivedRecords back;
    // Scanning the uncompressed bytes plays the part of a save's load, which has them at hand; the
    // default cap and latest list apply.
    auto scan = scan_records(built.raw);
    ASSERT_TRUE(scan.has_value());
    back.push_carried(segment, std::move(*scan));
    ASSERT_EQ(back.blocks.size(), 1u);
    EXPECT_EQ(back.blocks[0].records, 300u);
    EXPECT_EQ(back.blocks[0].first_id, CausalId{7});
    // 300 ids from 7 end at 306, and the test expects the last tick to be 306 as well.
    EXPECT_EQ(back.blocks[0].last_id, CausalId{306});
    EXPECT_EQ(back.blocks[0].last_tick, 306u);
    BlockCache cache;
    // Reads through the carried block come back equal to the originals at both ends and in the
    // middle.
    for (std::uint64_t k : {0u, 150u, 299u}) EXPECT_EQ(back.record(k, cache), records[k]);
}

TEST(ArchivedRecords, DroppingTheOldestBlocksRenumbersTheRest) {
    const std::vector<CausalRecord> third = records_from(9, 4);
    ArchivedRecords a = archive_of({records_from(1, 3), records_from(4, 5), third});
    const std::uint64_t third_bytes = a.blocks[2].compressed.size();
    a.drop_oldest(2);
    ASSERT_EQ(a.blocks.size(), 1u);
    EXPECT_EQ(a.archived, 4u);
    EXPECT_EQ(a.blocks[0].cumulative, 4u);
    EXPECT_EQ(a.compressed, third_bytes);
    BlockCache cache;
    EXPECT_EQ(a.record(0, cache), third[0]);
    // Id 2 lived in the dropped first block.
    EXPECT_FALSE(a.find(CausalId{2}, cache));
    // Asking to drop more blocks than remain empties the archive.
    a.drop_oldest(5);
    EXPECT_TRUE(a.blocks.empty());
    EXPECT_EQ(a.archived, 0u);
}

TEST(BlockNames, AnswerMaybeForEveryNameHeldAndNoForOthers) {
    std::vector<CausalRecord> records = records_from(1, 200);  // ants 0..199, TaskChanged, simulation
    // Record 5 also names tile 77. Record 6 comes from the backend about ant 5,000, so ant 6 is
    // named nowhere. Record 7 becomes a Death.
    records[5].related = {test::tile(77)};
    records[6].origin = AuditOrigin::Backend;
    records[6].subject = test::ant(5'000);
    records[7].outcome = Outcome::Death;
    const ArchivedRecords a = archive_of({records});
    const BlockNames& names = a.blocks[0].names;
    const auto task = static_cast<std::uint8_t>(Outcome::TaskChanged);
    for (std::uint64_t ant = 0; ant < 200; ++ant) {
        // Ant 6 is skipped because record 6's subject was replaced.
        if (ant == 6) continue;
        EXPECT_TRUE(names.may_answer(test::ant(ant), kNoOutcomeFilter)) << ant;
    }
    EXPECT_TRUE(names.may_answer(test::ant(3), task));
    EXPECT_TRUE(names.may_answer(test::tile(77), kNoOutcomeFilter));
    EXPECT_TRUE(names.may_answer(test::ant(7), static_cast<std::uint8_t>(Outcome::Death)));
    // A backend record answers a filtered why only.
    EXPECT_TRUE(names.may_answer(test::ant(5'000), task));
    EXPECT_FALSE(names.may_answer(test::ant(5'000), kNoOutcomeFilter));
    // Ant 3 appears only with TaskChanged, so a Death filter must say no.
    EXPECT_FALSE(names.may_answer(test::ant(3), static_cast<std::uint8_t>(Outcome::Death)));
    // Names the block does not hold: "maybe" about one time in a hundred.
    int maybes = 0;
    // 20,000 queries for names the block lacks; fewer than 400 maybes keeps the false-maybe rate
    // under 2%.
    for (std::uint64_t id = 0; id < 10'000; ++id) {
        maybes += names.may_answer(test::tile(id), kNoOutcomeFilter) ? 1 : 0;
        maybes += names.may_answer(test::ant(1'000 + id), kNoOutcomeFilter) ? 1 : 0;
    }
    EXPECT_LT(maybes, 400);
    EXPECT_FALSE(names.may_answer(test::ant(3), 54));  // no such outcome
    // A default-constructed filter has no bits and names nothing.
    EXPECT_FALSE(BlockNames{}.may_answer(test::ant(3), kNoOutcomeFilter));
}

TEST(ArchivedRecords, ScanningUntrustedBytesFailsAsTheDecoderDoes) {
    const BuiltBlock built = block_of_records(records_from(1, 20));
    // Cutting at every seventh byte ends most prefixes inside a record, and the scan's error must
    // match the decoder's for each one.
    for (std::size_t cut = 1; cut < built.raw.size(); cut += 7) {
        const std::span<const std::uint8_t> prefix(built.raw.data(), cut);
        const auto scan = scan_records(prefix);
        // The decoder, record after record, over the same bytes.
        core::Reader r(prefix);
        std::optional<core::DecodeError> expected;
        while (!r.at_end() && !expected) {
            auto record = core::read_as<CausalRecord>(r);
            if (!record) expected = record.error();
        }
        SCOPED_TRACE(cut);
        ASSERT_EQ(scan.has_value(), !expected.has_value());
        if (expected) {
            EXPECT_EQ(scan.error(), *expected);
        }
    }
    // Twenty records fail under a cap of 19 and pass under a cap of exactly 20.
    EXPECT_FALSE(scan_records(built.raw, 19).has_value());
    EXPECT_EQ(scan_records(built.raw, 20)->records, 20u);
}

TEST(ArchiveDeathTest, BrokenBlocksStopWithTheirMessages) {
    const ArchivedRecords good = archive_of({records_from(1, 3)});
    {
        ArchivedRecords a = good;
        // Flipping a byte and cutting four from the end makes inflate fail in a way other than
        // length, which takes the generic message.
        a.blocks[0].compressed[4] ^= 0xFF;
        a.blocks[0].compressed.resize(a.blocks[0].compressed.size() - 4);
        BlockCache cache;
        EXPECT_EXIT((void)a.record(0, cache), ::testing::ExitedWithCode(101),
            "causal archive bytes were compressed in memory");
    }
    {
        ArchivedRecords a = good;
        // A recorded length one too large takes the length-mismatch message.
        a.blocks[0].raw_len += 1;
        BlockCache cache;
        EXPECT_EXIT((void)a.record(0, cache), ::testing::ExitedWithCode(101),
            "causal archive block must decode to its recorded length");
    }
    {
        ArchivedRecords a;
        // Three bytes that do not skim as a record make make_block's scan fail.
        EXPECT_EXIT(a.push_block({0x01, 0x02, 0x03}), ::testing::ExitedWithCode(101),
            "causal archive bytes were produced from a validated record");
    }
}

TEST(ArchiveDeathTest, InvariantStopsOfTheStores) {
    // The 4 GiB boundary: 2^32 stops the program, while one less is returned unchanged.
    EXPECT_EXIT((void)block_offset(std::size_t{1} << 32), ::testing::ExitedWithCode(101),
        "one causal archive block must remain smaller than 4 GiB");
    EXPECT_EQ(block_offset((std::size_t{1} << 32) - 1), 0xFFFF'FFFFu);
    std::deque<CausalRecord> empty;
    EXPECT_EXIT((void)take_oldest_over_capacity(empty, RetentionClass::Frame), ::testing::ExitedWithCode(101),
        "over-capacity frame ring must have an oldest record");
    EXPECT_EXIT((void)take_oldest_over_capacity(empty, RetentionClass::Diagnostic),
        ::testing::ExitedWithCode(101), "over-capacity diagnostic ring must have an oldest record");
    CausalRecord bad = test::test_record(1, RetentionClass::Durable, test::ant(1));
    // A code that is not valid UTF-8 has no compact encoding.
    bad.code = "\xFF";
    core::Writer w;
    EXPECT_EXIT(encode_retained(w, bad), ::testing::ExitedWithCode(101),
        "a validated causal record must encode into its compact archive");
    const ArchivedRecords a = archive_of({records_from(1, 2)});
    BlockCache cache;
    // Index 2 equals the archived count of two records, so it is the first index out of range.
    EXPECT_EXIT((void)a.record(2, cache), ::testing::ExitedWithCode(101),
        "a causal archive index must lie below the archived count");
}

}  // namespace
}  // namespace zorvane::causality
