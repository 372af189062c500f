#include "causality/archive.hpp"

#include "causality/testing/records.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace zorvane::causality {
namespace {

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

std::vector<CausalRecord> records_from(std::uint64_t first_id, std::size_t count) {
    std::vector<CausalRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        CausalRecord r = test::test_record(first_id + i, RetentionClass::Durable, test::ant(i));
        r.code = std::string(i % 3, 'c');  // records of different lengths
        out.push_back(std::move(r));
    }
    return out;
}

ArchivedRecords archive_of(std::initializer_list<std::vector<CausalRecord>> blocks) {
    ArchivedRecords a;
    for (const auto& records : blocks) {
        BuiltBlock b = block_of_records(records);
        a.push_block(std::move(b.raw), std::move(b.ends));
    }
    return a;
}

TEST(ArchivedRecords, BlockKeepsEachRecordsEndAndTheRunningCount) {
    const std::vector<CausalRecord> records = records_from(1, 3);
    std::vector<std::uint32_t> expected_ends;
    std::uint32_t end = 0;
    for (const CausalRecord& r : records) expected_ends.push_back(end += core::encode_bytes(r).size());
    const ArchivedRecords a = archive_of({records, records_from(4, 2)});
    ASSERT_EQ(a.blocks.size(), 2u);
    EXPECT_EQ(a.blocks[0].ends, expected_ends);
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
    const std::vector<CausalRecord> first = records_from(1, 4'096);
    const std::vector<CausalRecord> second = records_from(4'097, 1);
    const std::vector<CausalRecord> third = records_from(4'098, 10);
    const ArchivedRecords a = archive_of({first, second, third});
    EXPECT_EQ(a.block_of(4'095), 0u);
    EXPECT_EQ(a.block_of(4'096), 1u);  // the first and only record of the second block
    EXPECT_EQ(a.block_of(4'097), 2u);
    BlockCache cache;
    EXPECT_EQ(a.record(4'096, cache), second[0]);
    EXPECT_EQ(a.record(4'097, cache), third[0]);
    EXPECT_EQ(a.record(0, cache), first[0]);
    EXPECT_EQ(a.record(4'095, cache), first[4'095]);
}

TEST(ArchivedRecords, OneCacheInflatesABlockOnceWhileReadsStayInIt) {
    const ArchivedRecords a = archive_of({records_from(1, 3), records_from(4, 3)});
    BlockCache cache;
    (void)a.record(0, cache);
    const auto* inflated = cache.bytes.get();
    (void)a.record(1, cache);
    (void)a.record(2, cache);
    EXPECT_EQ(cache.bytes.get(), inflated);
    EXPECT_EQ(cache.block, 0u);
    (void)a.record(3, cache);
    EXPECT_EQ(cache.block, 1u);
    EXPECT_NE(cache.bytes.get(), inflated);
}

TEST(ArchivedRecords, FindsRecordsByIdAcrossBlocks) {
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

TEST(ArchiveDeathTest, BrokenBlocksStopWithTheirMessages) {
    const ArchivedRecords good = archive_of({records_from(1, 3)});
    {
        ArchivedRecords a = good;
        a.blocks[0].compressed[4] ^= 0xFF;
        a.blocks[0].compressed.resize(a.blocks[0].compressed.size() - 4);
        BlockCache cache;
        EXPECT_EXIT((void)a.record(0, cache), ::testing::ExitedWithCode(101),
            "causal archive bytes were compressed in memory");
    }
    {
        ArchivedRecords a = good;
        a.blocks[0].raw_len += 1;
        BlockCache cache;
        EXPECT_EXIT((void)a.record(0, cache), ::testing::ExitedWithCode(101),
            "causal archive block must decode to its recorded length");
    }
    {
        ArchivedRecords a;
        a.push_block({0x01, 0x02, 0x03}, {3});
        BlockCache cache;
        EXPECT_EXIT((void)a.record(0, cache), ::testing::ExitedWithCode(101),
            "causal archive bytes were produced from a validated record");
    }
}

TEST(ArchiveDeathTest, InvariantStopsOfTheStores) {
    EXPECT_EXIT((void)block_offset(std::size_t{1} << 32), ::testing::ExitedWithCode(101),
        "one causal archive block must remain smaller than 4 GiB");
    EXPECT_EQ(block_offset((std::size_t{1} << 32) - 1), 0xFFFF'FFFFu);
    std::deque<CausalRecord> empty;
    EXPECT_EXIT((void)take_oldest_over_capacity(empty, RetentionClass::Frame), ::testing::ExitedWithCode(101),
        "over-capacity frame ring must have an oldest record");
    EXPECT_EXIT((void)take_oldest_over_capacity(empty, RetentionClass::Diagnostic),
        ::testing::ExitedWithCode(101), "over-capacity diagnostic ring must have an oldest record");
    CausalRecord bad = test::test_record(1, RetentionClass::Durable, test::ant(1));
    bad.code = "\xFF";
    core::Writer w;
    EXPECT_EXIT(encode_retained(w, bad), ::testing::ExitedWithCode(101),
        "a validated causal record must encode into its compact archive");
    const ArchivedRecords a = archive_of({records_from(1, 2)});
    BlockCache cache;
    EXPECT_EXIT((void)a.record(2, cache), ::testing::ExitedWithCode(101),
        "a causal archive index must lie below the archived count");
}

}  // namespace
}  // namespace zorvane::causality
