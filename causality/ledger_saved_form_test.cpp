// Tests of the ledger's saved form: its bytes, reading it back, and refusing
// damaged or hostile input.
#include "causality/ledger.hpp"
#include "causality/testing/records.hpp"
#include "core/byte_stream.hpp"
#include "core/encoding.hpp"
#include "core/zlib_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::causality {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ant;
using test::ids_in_order;
using test::ledger_of;
using test::saved_form;
using test::test_draft;
using test::test_record;

// Passes no carried runs, so deserialize's chain of runs is empty and every record is skimmed one
// at a time.
core::Decoded<CausalLedger> read_ledger(const Bytes& bytes) {
    core::Reader r(bytes);
    return CausalLedger::deserialize(r);
}

// The counters of a saved form followed by records written as they stand.
Bytes handmade_form(std::uint64_t diagnostic_capacity, std::uint64_t frame_capacity, std::uint64_t next_id,
    const std::vector<CausalRecord>& records, std::uint64_t diagnostic_evictions = 0) {
    // Counters go in the order deserialize reads them: diagnostic capacity, frame capacity,
    // diagnostic evictions, frame evictions, next id; then the record count.
    core::Writer w;
    w.write_u64(diagnostic_capacity);
    w.write_u64(frame_capacity);
    w.write_u64(diagnostic_evictions);
    // Frame evictions are always written as zero here; only diagnostic evictions can be set by the
    // caller.
    w.write_u64(0);
    w.write_u64(next_id);
    w.write_count(records.size());
    // Records are written as given, so callers control ids, order and retention class, which is
    // how tests feed unsorted, duplicate or mixed-class input.
    for (const CausalRecord& r : records) core::write(w, r);
    return std::move(w).take();
}

// Fails every write that would take it past `limit` bytes, as the save body's
// size limit does, and counts the writes it is asked for after that.
class LimitedSink final : public core::ByteStream {
public:
    explicit LimitedSink(std::size_t limit) : limit_(limit) {}

    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override {
        // Counts every call made after the first refusal, so a test can check that serialize stops
        // writing at once.
        if (failed_) ++writes_after_failure_;
        // A write that would cross the limit stores none of its bytes, so bytes_ is always a whole
        // prefix of what serialize tried to write.
        if (bytes_.size() + bytes.size() > limit_) {
            failed_ = true;
            return std::unexpected(std::string("save body exceeds the 1 GiB decoded safety limit"));
        }
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return {};
    }

    const Bytes& bytes() const { return bytes_; }
    int writes_after_failure() const { return writes_after_failure_; }

private:
    std::size_t limit_;
    Bytes bytes_;
    bool failed_ = false;
    int writes_after_failure_ = 0;
};

// Subjects cycle over 97 ants (i % 97), so each ant is named by many records and latest() has a
// real answer to compare after a reload.
CausalLedger recorded_ledger(int records) {
    CausalLedger ledger;
    for (int i = 0; i < records; ++i) {
        AuditDraft d = test_draft(ant(static_cast<std::uint64_t>(i % 97)), static_cast<std::uint64_t>(i));
        d.factors = {{"energy", 0.25f, 0.3f, 1.0f}};
        d.fields = {{"count", AuditValue::u64(static_cast<std::uint64_t>(i))}};
        (void)ledger.record_audit(std::move(d));
    }
    return ledger;
}

// A round trip must consume the input exactly and save again to identical bytes.
TEST(CausalLedgerSavedForm, NewLedgerIsNineBytesAndReadsBackEqual) {
    const Bytes bytes = saved_form(CausalLedger());
    EXPECT_EQ(bytes, (Bytes{0x80, 0x10, 0xC0, 0xD1, 0x02, 0x00, 0x00, 0x01, 0x00}));
    core::Reader r(bytes);
    const auto back = CausalLedger::deserialize(r);
    ASSERT_TRUE(back);
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(saved_form(*back), bytes);
    EXPECT_EQ(back->diagnostic_capacity(), 2'048u);
    EXPECT_EQ(back->frame_capacity(), 43'200u);
    EXPECT_EQ(back->next_id(), CausalId{1});
}

TEST(CausalLedgerSavedForm, ZeroCapacitiesAndIdReadAsOne) {
    const auto diag_zero = read_ledger({0x00, 0xC0, 0xD1, 0x02, 0x00, 0x00, 0x01, 0x00});
    ASSERT_TRUE(diag_zero);
    EXPECT_EQ(saved_form(*diag_zero), saved_form(CausalLedger(1)));
    // deserialize turns a frame capacity of zero into 1, and with a count of zero above_saved is
    // 1, so max(saved next id, 1) gives 1.
    const auto all_zero = read_ledger({0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_TRUE(all_zero);
    EXPECT_EQ(all_zero->frame_capacity(), 1u);
    EXPECT_EQ(all_zero->next_id(), CausalId{1});  // 0 is never handed out
}

// 20,000 records are enough to make the ledger archive, so both the archive and the ring are
// exercised.
TEST(CausalLedgerSavedForm, TwentyThousandRecordsRoundTrip) {
    const CausalLedger ledger = recorded_ledger(20'000);
    const Bytes bytes = saved_form(ledger);
    core::Reader r(bytes);
    const auto back = CausalLedger::deserialize(r);
    ASSERT_TRUE(back);
    EXPECT_TRUE(r.at_end());
    // On reading, every durable record beyond the newest the ring keeps is archived: 20,000 -
    // 4,096 = 15,904.
    EXPECT_EQ(back->durable().size(), 4'096u);
    EXPECT_EQ(back->archived_count(), 15'904u);
    EXPECT_EQ(ids_in_order(*back), ids_in_order(ledger));
    EXPECT_EQ(saved_form(*back), bytes);
    EXPECT_EQ(back->next_id(), ledger.next_id());
    // latest_ is rebuilt from the skimmed subjects and related entities, not saved, so it must
    // still match the recorded ledger.
    EXPECT_EQ(back->latest(ant(5)), ledger.latest(ant(5)));
}

TEST(CausalLedgerSavedForm, BytesDoNotDependOnHowRecordsAreSplitBetweenStores) {
    // Recorded: 4,097 archived and 4,903 in the ring. Read back: 4,904 archived
    // and 4,096 in the ring. Migrated from the same records: the same again.
    const CausalLedger recorded = recorded_ledger(9'000);
    const Bytes bytes = saved_form(recorded);
    const auto restored = read_ledger(bytes);
    ASSERT_TRUE(restored);
    // Confirms the split really differs before checking the bytes, otherwise the equality below
    // would prove nothing.
    ASSERT_NE(restored->archived_count(), recorded.archived_count());
    EXPECT_EQ(saved_form(*restored), bytes);
    std::vector<CausalRecord> copies;
    CausalRecords reader = recorded.records();
    while (const CausalRecord* r = reader.next()) copies.push_back(*r);
    // A third route to the same records, built from plain copies with the same next id, must also
    // save to the same bytes.
    EXPECT_EQ(saved_form(ledger_of(std::move(copies), recorded.next_id())), bytes);
}

TEST(CausalLedgerSavedForm, RingsKeepTheirClassAndDropTheirOldestOnReading) {
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 5; ++id)
        records.push_back(test_record(id, RetentionClass::Diagnostic, ant(id)));
    records.push_back(test_record(6, RetentionClass::Frame, ant(6)));
    records.push_back(test_record(7, RetentionClass::Durable, ant(7)));
    // Diagnostic capacity 3 with ten evictions already saved: five diagnostic records overflow the
    // ring twice.
    const auto ledger = read_ledger(handmade_form(3, 100, 8, records, 10));
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->diagnostic().size(), 3u);
    EXPECT_EQ(ledger->diagnostic().front().id, CausalId{3});
    // Each pop_front on reading adds one eviction: 10 + 2 = 12.
    EXPECT_EQ(ledger->diagnostic_evictions(), 12u);
    EXPECT_EQ(ledger->frame().size(), 1u);
    EXPECT_EQ(ledger->durable().size(), 1u);
    // Ids ascend, so latest_ for rings is named from the records still held after eviction; ant
    // 1's only record, id 1, was dropped.
    EXPECT_EQ(ledger->latest(ant(1)), std::nullopt);
    EXPECT_EQ(ids_in_order(*ledger), (std::vector<std::uint64_t>{3, 4, 5, 6, 7}));
}

TEST(CausalLedgerSavedForm, DamagedInputFailsWithoutALedger) {
    const Bytes good = handmade_form(2'048, 43'200, 3,
        {test_record(1, RetentionClass::Durable, ant(1)), test_record(2, RetentionClass::Durable, ant(2))});
    ASSERT_TRUE(read_ledger(good));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes origin_seven = good;
    // The last record ends with origin, stage, severity, retention, the code "t"
    // (2 bytes), the field count and the recorded_at tag.
    const std::size_t origin_at = good.size() - 8;
    ASSERT_EQ(origin_seven[origin_at], static_cast<std::uint8_t>(AuditOrigin::Simulation));
    origin_seven[origin_at] = 7;
    Bytes count_too_large =
        handmade_form(2'048, 43'200, 3, {test_record(1, RetentionClass::Durable, ant(1))});
    // A count of 2 with one record behind it passes the size check but runs out of bytes on the
    // second record.
    count_too_large[8] = 0x02;  // the count, after counters of 2, 3, 1, 1 and 1 bytes
    core::Writer huge;
    for (int i = 0; i < 5; ++i) huge.write_u64(1);
    // 2^62 records cannot fit in the bytes left at kMinEncodedRecordBytes each, so the count check
    // refuses it.
    huge.write_count(std::uint64_t{1} << 62);
    const Case cases[] = {
        {"origin 7", origin_seven},
        {"count larger than the records that follow", count_too_large},
        {"count of 2^62", std::move(huge).take()},
        {"malformed varint counter", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read_ledger(c.bytes));
    }
}

// Every strict prefix, from empty to one byte short, must give an error rather than a partial
// ledger.
TEST(CausalLedgerSavedForm, EveryCutFailsAsAValue) {
    CausalLedger ledger;
    AuditDraft d = test_draft(ant(1), 600, Outcome::CommandApplied);
    // The first record carries an absent factor value, a related tile, a component and fields of
    // three kinds, so cuts fall inside each encoded part.
    d.factors = {{"result", 1.0f, 1.0f, 1.0f}, {"energy", 0.5f, std::nullopt, 0.5f}};
    d.related = {test::tile(10)};
    d.components = {command_component(4)};
    d.fields = {
        {"ok", AuditValue::boolean(true)}, {"delta", AuditValue::i64(-3)}, {"why", AuditValue::text("x")}};
    d.recorded_at = 1'000;
    (void)ledger.record_audit(std::move(d));
    (void)ledger.record_audit(test_draft(ant(2)));
    const Bytes bytes = saved_form(ledger);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(read_ledger(prefix));
    }
}

TEST(CausalLedgerSavedForm, CountOf2To62FailsAtOnce) {
    core::Writer w;
    for (int i = 0; i < 5; ++i) w.write_u64(1);
    w.write_count(std::uint64_t{1} << 62);
    // Enough bytes for a few records: a decoder that trusted the count would start.
    for (int i = 0; i < 200; ++i) w.write_u8(0);
    // The count check runs before any record is skimmed, so this fails with UnexpectedEnd although
    // 200 bytes follow.
    const auto result = read_ledger(std::move(w).take());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, core::DecodeErrorKind::UnexpectedEnd);
}

TEST(CausalLedgerSavedForm, NextIdAtOrBelowTheLargestIdMovesAboveIt) {
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 5; ++id)
        records.push_back(test_record(id, RetentionClass::Durable, ant(1)));
    // With largest id 5, above_saved is 6, and max(saved, 6) is 6 for saved values 0, 2 and 5
    // alike.
    for (std::uint64_t saved_next : {0u, 2u, 5u}) {
        SCOPED_TRACE(saved_next);
        auto ledger = read_ledger(handmade_form(2'048, 43'200, saved_next, records));
        ASSERT_TRUE(ledger);
        EXPECT_EQ(ledger->next_id(), CausalId{6});
        AuditDraft d = test_draft(ant(1));
        // Citing id 5 checks that the reloaded record 5 is still found as a cause of the new one.
        d.causes = {CausalId{5}};
        const CausalId id = ledger->record_audit(std::move(d));
        EXPECT_EQ(id, CausalId{6});
        const CausalTree tree = ledger->explain(id, 6);
        ASSERT_EQ(tree.kind, CausalTree::Kind::Node);
        EXPECT_EQ(tree.record->id, id);
        ASSERT_EQ(tree.children.size(), 1u);
        EXPECT_EQ(tree.children[0].kind, CausalTree::Kind::Node);
    }
}

TEST(CausalLedgerSavedForm, UnsortedAndDuplicateIdsNeitherLoopNorCrash) {
    std::vector<CausalRecord> records;
    // Ids fall (9 then 3), so IdWatch marks them not ascending and deserialize rebuilds latest_ in
    // merged order instead.
    for (std::uint64_t id : {9u, 3u, 3u, 12u, 1u, 12u}) {
        records.push_back(test_record(id, RetentionClass::Durable, ant(id), {CausalId{3}, CausalId{12}}));
    }
    auto ledger = read_ledger(handmade_form(2'048, 43'200, 4, records));
    ASSERT_TRUE(ledger);
    // The largest id is 12, so next id is max(4, 13) = 13 even though 4 was saved.
    EXPECT_EQ(ledger->next_id(), CausalId{13});
    // Explains ids 0 to 13, including ids that are absent or repeated and records 3 and 12, which
    // cite themselves among their causes.
    for (std::uint64_t id = 0; id < 14; ++id) (void)ledger->explain(CausalId{id}, 6);
    (void)ledger->why({ant(3), 100, kNoOutcomeFilter});
    const CausalId fresh = ledger->record_audit(test_draft(ant(50)));
    EXPECT_EQ(fresh, CausalId{13});
    EXPECT_EQ(ledger->explain(fresh, 1).kind, CausalTree::Kind::Node);
}

TEST(CausalLedgerSavedForm, CraftedFullyConnectedLedgerExplainsPromptly) {
    std::vector<CausalRecord> records;
    // Every record cites all 29 others, so expanding causes to depth 6 without limits would reach
    // 29^6 paths.
    for (std::uint64_t id = 1; id <= 30; ++id) {
        std::vector<CausalId> causes;
        for (std::uint64_t other = 1; other <= 30; ++other) {
            if (other != id) causes.push_back(CausalId{other});
        }
        records.push_back(test_record(id, RetentionClass::Durable, ant(id), std::move(causes)));
    }
    auto ledger = read_ledger(handmade_form(2'048, 43'200, 31, records));
    ASSERT_TRUE(ledger);
    const CausalTree tree = ledger->explain(CausalId{30}, 6);
    ASSERT_EQ(tree.kind, CausalTree::Kind::Node);
    // The root still lists each of its 29 causes as a child.
    EXPECT_EQ(tree.children.size(), 29u);
}

TEST(CausalLedgerSavedForm, WritingStopsAtTheFirstFailedWrite) {
    const CausalLedger ledger = recorded_ledger(20'000);
    const Bytes full = saved_form(ledger);
    ASSERT_GT(full.size(), 200'000u);
    // Limits cover failing on the first write (0 and 5 bytes), in the middle, and on the very last
    // byte.
    for (std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{100'000}, full.size() - 1}) {
        SCOPED_TRACE(limit);
        LimitedSink sink(limit);
        const auto written = ledger.serialize(sink);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "save body exceeds the 1 GiB decoded safety limit");
        // serialize returns each failed write's result at once, so no write may follow the
        // refusal.
        EXPECT_EQ(sink.writes_after_failure(), 0);
        EXPECT_LE(sink.bytes().size(), limit);
        // Whatever was stored before the failure must match the start of the full saved form.
        EXPECT_TRUE(std::equal(sink.bytes().begin(), sink.bytes().end(), full.begin()));
    }
    LimitedSink roomy(full.size());
    EXPECT_TRUE(ledger.serialize(roomy));
    EXPECT_EQ(roomy.bytes(), full);
}

// A saved form written through a seamed stream, as a save writes it, and inflated run by run,
// as a load reads it: the body and the runs a reader may take as they are.
struct CarriedForm {
    Bytes stream;  // the runs view into it; moving keeps its bytes where they are
    core::SeamedInflate inflated;
    // The inflated body, the bytes deserialize reads; the runs index into it by raw_offset.
    [[nodiscard]] std::span<const std::uint8_t> body() const { return inflated.bytes.view(); }
};

CarriedForm carried_form(const CausalLedger& ledger, std::size_t left_out = 0) {
    // Parameters of the compressor are fixed for all carried-form tests; only the seams it records
    // matter below.
    core::ZlibCompressor z(3, {}, std::uint64_t{1} << 20);
    EXPECT_TRUE(ledger.serialize(z, left_out));
    // Seams are taken before finish, which consumes the compressor.
    const std::vector<core::StreamSeam> seams = z.seams();
    CarriedForm form;
    form.stream = std::move(z).finish().value();
    // Inflating the whole stream first gives the body size that inflate_seams needs, capped at 1
    // GiB.
    const auto whole = core::inflate_at_most(form.stream, std::uint64_t{1} << 30);
    // Each run pairs a segment with its raw_offset in the body, the input chain_from looks for.
    auto inflated = core::inflate_seams(form.stream, seams, whole->bytes.size);
    EXPECT_TRUE(inflated.has_value());
    form.inflated = std::move(*inflated);
    return form;
}

// Everything a reader of the ledger can see, for ledgers that must answer alike.
void expect_same_answers(const CausalLedger& a, const CausalLedger& b, std::uint64_t entities) {
    EXPECT_EQ(ids_in_order(a), ids_in_order(b));
    EXPECT_EQ(a.next_id(), b.next_id());
    EXPECT_EQ(a.durable_record_count(), b.durable_record_count());
    for (std::uint64_t e = 0; e < entities; ++e) {
        EXPECT_EQ(a.latest(ant(e)), b.latest(ant(e))) << e;
        EXPECT_EQ(a.why({ant(e), ~std::uint64_t{0}, kNoOutcomeFilter}),
            b.why({ant(e), ~std::uint64_t{0}, kNoOutcomeFilter}))
            << e;
    }
}

TEST(CausalLedgerSavedForm, BlocksCarriedDeflatedComeBackAsTheyWereKept) {
    const CausalLedger ledger = recorded_ledger(20'000);
    ASSERT_EQ(ledger.archive().blocks.size(), 6u);  // three compactions of 4,096 and 1
    const CarriedForm form = carried_form(ledger);
    core::Reader r(form.body());
    // Passing the runs lets chain_from pick the blocks that start right after the counters and
    // keep them as they came.
    const auto back = CausalLedger::deserialize(r, form.inflated.runs);
    ASSERT_TRUE(back);
    EXPECT_TRUE(r.at_end());
    // The archive as recording made it, bytes and all; the ring as it was.
    ASSERT_EQ(back->archive().blocks.size(), ledger.archive().blocks.size());
    for (std::size_t b = 0; b < ledger.archive().blocks.size(); ++b) {
        // push_carried keeps the carried segment, so each block's compressed bytes are the
        // recorded ones, not recompressed.
        EXPECT_EQ(back->archive().blocks[b].compressed, ledger.archive().blocks[b].compressed) << b;
        EXPECT_EQ(back->archive().blocks[b].records, ledger.archive().blocks[b].records) << b;
        EXPECT_EQ(back->archive().blocks[b].cumulative, ledger.archive().blocks[b].cumulative) << b;
    }
    EXPECT_EQ(back->durable(), ledger.durable());
    expect_same_answers(*back, ledger, 97);
    // Carried blocks still save to the same bytes as the recorded ledger.
    EXPECT_EQ(saved_form(*back), saved_form(ledger));
}

TEST(CausalLedgerSavedForm, RunsThatAreNotWholeBlocksAreReadRecordByRecord) {
    const CausalLedger ledger = recorded_ledger(20'000);
    const CarriedForm form = carried_form(ledger);
    // Reading without runs gives the baseline every changed set of runs must save back to.
    const auto plain = read_ledger(Bytes(form.body().begin(), form.body().end()));
    ASSERT_TRUE(plain);
    using Runs = std::vector<core::CarriedSegment>;
    const Runs runs = form.inflated.runs;
    // The run of the first block: the counters stand before it.
    ASSERT_GE(runs.size(), 4u);
    // Block sizes: carried blocks keep recording's split (4,096 and 1 a compaction); records
    // read one by one are archived as a load always did, in blocks of 4,096 from the first.
    using Sizes = std::vector<std::size_t>;
    // Read one by one, 15,904 archived records fall into blocks of 4,096: 3 × 4,096 + 3,616.
    const Sizes read_alone{4'096, 4'096, 4'096, 3'616};
    struct Case {
        const char* name;
        std::function<void(Runs&)> change;
        Sizes blocks;
    };
    // Run 0 holds the counters, run 1 the first block.
    const Case cases[] = {
        {"none", [](Runs& r) { r.clear(); }, read_alone},
        {"all", [](Runs&) {}, {4'096, 1, 4'096, 1, 4'096, 1}},
        {"a byte late",
            [](Runs& r) {
                // After the shift no run starts at the position after the counters, so lower_bound
                // finds no match and the chain is empty.
                for (auto& run : r) ++run.raw_offset;
            },
            read_alone},
        {"the second and third block as one run (4,097 records)",
            [](Runs& r) {
                // Run 2 now spans both blocks' bytes, and the block after is dropped from the
                // list; the expected sizes equal the read-alone split.
                r[2].segment.raw_size += r[3].segment.raw_size;
                r.erase(r.begin() + 3);
            },
            {4'096, 4'096, 4'096, 3'616}},
        {"a run past the end of the body", [&](Runs& r) { r[1].segment.raw_size = form.body().size(); },
            read_alone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so cases do not see one another's changes.
        Runs changed = runs;
        c.change(changed);
        core::Reader r(form.body());
        const auto back = CausalLedger::deserialize(r, changed);
        ASSERT_TRUE(back);
        EXPECT_TRUE(r.at_end());
        expect_same_answers(*back, ledger, 97);
        // However the runs are changed, the result must save like the plain read.
        EXPECT_EQ(saved_form(*back), saved_form(*plain));
        Sizes sizes;
        // Block sizes show which records came carried and which were archived on reading.
        for (const ArchivedBlock& b : back->archive().blocks) sizes.push_back(b.records);
        EXPECT_EQ(sizes, c.blocks);
    }
}

TEST(CausalLedgerSavedForm, LeftOutBlocksAreMissingFromTheReadLedger) {
    CausalLedger ledger;
    AuditDraft lone = test_draft(EntityRef{EntityKind::Colony, 99});
    // The lone colony record is id 1; the loop then makes ids 2 to 20,001, so i = 9,000 is id
    // 9,002.
    const CausalId lone_id = ledger.record_audit(std::move(lone));
    for (int i = 0; i < 20'000; ++i) {
        AuditDraft d = test_draft(ant(static_cast<std::uint64_t>(i % 97)), static_cast<std::uint64_t>(i));
        if (i == 9'000) d.causes = {lone_id};
        (void)ledger.record_audit(std::move(d));
    }
    // The first two blocks hold 4,096 and 1 records, so 4,097 records are left out.
    const std::uint64_t left_out = ledger.archive().blocks[1].cumulative;  // 4,096 and 1
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried);
        // saved_head subtracts the left-out records from the count, and serialize starts its
        // reader after them.
        const CarriedForm form = carried_form(ledger, 2);
        core::Reader r(form.body());
        const auto back =
            CausalLedger::deserialize(r, carried ? form.inflated.runs : std::vector<core::CarriedSegment>{});
        ASSERT_TRUE(back);
        EXPECT_EQ(back->durable_record_count(), ledger.durable_record_count() - left_out);
        // Reading starts at the first record kept: 4,097 + 1.
        EXPECT_EQ(ids_in_order(*back).front(), left_out + 1);
        // next_id is saved in the head, not taken from the records, so leaving some out does not
        // change it.
        EXPECT_EQ(back->next_id(), ledger.next_id());
        // Colony 99 is named only by record 1, which was left out, so no latest entry exists.
        EXPECT_FALSE(back->latest(EntityRef{EntityKind::Colony, 99}));
        EXPECT_FALSE(back->why({EntityRef{EntityKind::Colony, 99}, ~std::uint64_t{0}, kNoOutcomeFilter}));
        // The record caused by the lone one still names it, now missing from retained history.
        const CausalTree tree = back->explain(CausalId{9'002}, 6);
        ASSERT_EQ(tree.kind, CausalTree::Kind::Node);
        ASSERT_EQ(tree.children.size(), 1u);
        // Record 9,002 still cites id 1, which explain reports as Missing rather than dropping.
        EXPECT_EQ(tree.children[0].kind, CausalTree::Kind::Missing);
        EXPECT_EQ(tree.children[0].id, lone_id);
    }
}

// A load leaves the durable ring as the bytes it came in until something reads or changes it.
// Each use, the first after a load, must meet the ring as if it had been decoded at once: every
// answer the same, and a saved form unchanged by being read. Uses that do not depend on how the
// records are split between the archive and the ring answer as the recorded ledger does too.
TEST(CausalLedgerSavedForm, TheFirstUseOfALoadedRingMeetsItAsDecoded) {
    // 9,500 records, so reading archives some and leaves the rest as an undecoded ring.
    const CausalLedger recorded = recorded_ledger(9'500);
    const Bytes bytes = saved_form(recorded);
    // Each use returns text, so answers from different ledgers compare as plain strings.
    const auto text = [](const auto& v) { return ::testing::PrintToString(v); };
    const auto record_text = [](const std::optional<CausalRecord>& r) {
        return r ? ::testing::PrintToString(core::encode_bytes(*r)) : std::string("none");
    };
    struct Case {
        const char* name;
        bool as_recorded;
        std::function<std::string(CausalLedger&)> use;
    };
    const Case cases[] = {
        {"saved again", true, [&](CausalLedger& l) { return text(saved_form(l)); }},
        {"counted", true, [&](CausalLedger& l) { return text(l.durable_record_count()); }},
        {"the ring itself", false,
            [&](CausalLedger& l) { return text(l.durable().size()) + record_text(l.durable().back()); }},
        {"read in id order", true, [&](CausalLedger& l) { return text(ids_in_order(l)); }},
        {"read from the newest", true,
            [&](CausalLedger& l) {
                CausalRecords reader = l.records();
                std::string out;
                // 5,000 steps from the newest go past the 4,096 records a loaded ring holds in the
                // tests above, so the walk crosses into the archive.
                for (int i = 0; i < 5'000; ++i) out += record_text(*reader.next_back());
                return out;
            }},
        {"asked why", true,
            [&](CausalLedger& l) {
                const WhyAnswer a = l.why({ant(5), ~std::uint64_t{0}, kNoOutcomeFilter});
                return a ? record_text(*a) : std::string("none");
            }},
        {"asked for one record", true,
            [&](CausalLedger& l) {
                // Ids run 1 to 9,500: 9,400 sits in the ring, 5,000 in the archive, and 9,501 does
                // not exist.
                return record_text(l.find(CausalId{9'400})) + record_text(l.find(CausalId{5'000})) +
                       record_text(l.find(CausalId{9'501}));
            }},
        {"explained", true, [&](CausalLedger& l) { return text(l.explain(CausalId{9'450}, 3).id); }},
        {"given a record, then saved", true,
            [&](CausalLedger& l) {
                (void)l.record_audit(test_draft(ant(3), 20'000));
                return text(saved_form(l)) + text(l.latest(ant(3))) + text(l.latest(ant(4)));
            }},
        {"given enough records to archive more, then saved", true,
            [&](CausalLedger& l) {
                // 3,000 more records push the ring past its limit so archiving runs again on the
                // loaded records.
                for (std::uint64_t i = 0; i < 3'000; ++i)
                    (void)l.record_audit(test_draft(ant(i % 7), 20'000 + i));
                return text(saved_form(l)) + text(ids_in_order(l));
            }},
        {"given enough records to archive twice more, then asked why and saved", true,
            [&](CausalLedger& l) {
                for (std::uint64_t i = 0; i < 9'000; ++i)
                    (void)l.record_audit(test_draft(ant(i % 11), 30'000 + i));
                const WhyAnswer a = l.why({ant(10), ~std::uint64_t{0}, kNoOutcomeFilter});
                return text(l.archive().blocks.size()) + text(l.durable_record_count()) +
                       text(saved_form(l)) + (a ? record_text(*a) : std::string("none")) +
                       text(ids_in_order(l));
            }},
        {"given enough records to archive more, the rings", false,
            [&](CausalLedger& l) {
                for (std::uint64_t i = 0; i < 3'000; ++i)
                    (void)l.record_audit(test_draft(ant(i % 7), 20'000 + i));
                return text(l.archive().blocks.size()) + text(l.durable().size());
            }},
        {"its oldest history dropped", false,
            [&](CausalLedger& l) {
                l.drop_oldest_history(1);
                return text(ids_in_order(l)) + text(l.latest(ant(5)));
            }},
        {"copied, then read", true,
            [&](CausalLedger& l) {
                // The copy is made before anything reads the ring, so it must read like its
                // source.
                const CausalLedger copy = l;
                return text(ids_in_order(copy)) + text(saved_form(l));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two fresh loads per case, so each use is the first on its ledger.
        auto decoded = read_ledger(bytes);
        auto loaded = read_ledger(bytes);
        ASSERT_TRUE(decoded.has_value() && loaded.has_value());
        // Every record is durable, so the ring holds whatever reading did not archive.
        EXPECT_EQ(decoded->durable().size(), 9'500u - decoded->archived_count());
        const std::string answer = c.use(*loaded);
        // The same first use on another fresh load must give the same answer.
        EXPECT_EQ(answer, c.use(*decoded));
        if (c.as_recorded) {
            // Only uses that do not depend on the split are compared with a copy of the recorded
            // ledger.
            CausalLedger original = recorded;
            EXPECT_EQ(answer, c.use(original));
        }
    }
}

}  // namespace
}  // namespace zorvane::causality
