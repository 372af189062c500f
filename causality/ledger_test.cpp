/*
 * Tests CausalLedger end to end: recording audit drafts into numbered records, normalising their
 * factors, related entities, components, confidence and text, and keeping records in diagnostic,
 * frame and durable rings, with durable overflow filed into archive blocks. Most tests either
 * record drafts through record_audit or build a ledger from a ready record list with ledger_of,
 * whose restore path archives and evicts like live recording. They then read back through
 * durable(), diagnostic(), records(), archive(), latest, why and explain. Reference answers walk
 * records() newest first, so the ledger's indexed search is checked against a plain scan. Death
 * tests check that bad drafts and unencodable records end the process.
 */
#include "causality/ledger.hpp"

#include "causality/testing/records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::causality {
namespace {

using test::ant;
using test::ids_in_order;
using test::ledger_of;
using test::test_draft;
using test::test_record;
using test::tile;

// Largest id value; the tests use it both as a record id at the saturation edge and as an
// unbounded query tick.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Keys of a record's factors in stored order, so a test can compare the ledger's factor ordering
// with an expected key list.
std::vector<std::string> factor_keys(const CausalRecord& r) {
    std::vector<std::string> keys;
    for (const Factor& f : r.factors) keys.push_back(f.key);
    return keys;
}

// Newest durable record: test_draft drafts land in the durable ring unless their retention is
// changed, and back() is the last one appended. Call it only after recording, since the ring must
// not be empty.
const CausalRecord& only_durable(const CausalLedger& l) { return l.durable().back(); }

// ---------------------------------------------------------------------------
// Recording and normalisation

TEST(CausalLedgerRecording, NumbersFromOneAndClampsCapacity) {
    CausalLedger ledger;
    // Default capacities pinned here: 2,048 diagnostic records and 43,200 frame records.
    EXPECT_EQ(ledger.diagnostic_capacity(), 2'048u);
    EXPECT_EQ(ledger.frame_capacity(), 43'200u);
    EXPECT_EQ(ledger.next_id(), CausalId{1});
    EXPECT_EQ(ledger.record_audit(test_draft(ant(1))), CausalId{1});
    EXPECT_EQ(ledger.record_audit(test_draft(ant(1))), CausalId{2});
    EXPECT_EQ(ledger.next_id(), CausalId{3});
    // A requested diagnostic capacity of zero is raised to one, so the ring can still hold the
    // newest record.
    EXPECT_EQ(CausalLedger(0).diagnostic_capacity(), 1u);
}

TEST(CausalLedgerRecording, OrdersFactorsByWeightInTotalOrderThenKey) {
    // Built from bit patterns so each NaN's sign is fixed, which the positive and negative NaN
    // case depends on.
    const float pos_nan = std::bit_cast<float>(0x7FC00000u);
    const float neg_nan = std::bit_cast<float>(0xFFC00000u);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Factor> factors;
        std::vector<std::string> keys;
    };
    // Weights 0 through 19 in ascending order. The ledger keeps at most sixteen factors, so f100
    // to f103 are dropped and the rest come out heaviest first, f119 down to f104.
    std::vector<Factor> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back({"f" + std::to_string(100 + i), 0.0f, std::nullopt, float(i)});
    std::vector<std::string> heaviest16;
    for (int i = 19; i >= 4; --i) heaviest16.push_back("f" + std::to_string(100 + i));
    // Weights compare in a total order: +0 ranks above -0, positive NaN above +inf, and negative
    // NaN below -inf. Ties fall back to key order, where a prefix sorts before its extensions.
    const Case cases[] = {
        {"twenty keep the sixteen heaviest", twenty, heaviest16},
        {"equal weights by key, a prefix first",
            {{"b", 0, {}, 1.0f}, {"ab", 0, {}, 1.0f}, {"a", 0, {}, 1.0f}}, {"a", "ab", "b"}},
        {"+0 before -0", {{"neg", 0, {}, -0.0f}, {"pos", 0, {}, 0.0f}}, {"pos", "neg"}},
        {"positive NaN heaviest, negative NaN last",
            {{"n", 0, {}, neg_nan}, {"one", 0, {}, 1.0f}, {"p", 0, {}, pos_nan}, {"inf", 0, {}, inf},
                {"ninf", 0, {}, -inf}},
            {"p", "inf", "one", "ninf", "n"}},
        {"sixteen kept, reordered", {{"x", 0, {}, 0.1f}, {"y", 0, {}, 0.3f}, {"z", 0, {}, 0.2f}},
            {"y", "z", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CausalLedger ledger;
        AuditDraft d = test_draft(ant(1));
        d.factors = c.factors;
        (void)ledger.record_audit(std::move(d));
        EXPECT_EQ(factor_keys(only_durable(ledger)), c.keys);
    }
}

TEST(CausalLedgerRecording, FactorSortIsStableForIdenticalKeysAndWeights) {
    CausalLedger ledger;
    AuditDraft d = test_draft(ant(1));
    // Forty factors share key and weight and differ only in value. A stable sort keeps insertion
    // order, so the sixteen kept hold values 0 to 15.
    for (int i = 0; i < 40; ++i) d.factors.push_back({"same", float(i), std::nullopt, 1.0f});
    (void)ledger.record_audit(std::move(d));
    const CausalRecord& r = only_durable(ledger);
    ASSERT_EQ(r.factors.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.factors[i].value, float(i));
}

TEST(CausalLedgerRecording, NormalisesRelatedComponentsAndConfidence) {
    CausalLedger ledger;
    AuditDraft d = test_draft(ant(5));
    // The subject ant 5 is removed from related, the repeated ant 4 collapses to one, and the rest
    // sort with ants before tiles, leaving ant 2, ant 4, tile 9.
    d.related = {tile(9), ant(4), ant(5), ant(4), ant(2)};
    // Components are deduplicated (the second ui control "b" disappears) and sorted by debug text,
    // as the comment below details.
    d.components = {ui_control_component("b"), command_component(7), ui_control_component("b"),
        command_component(12), surface_component("a\""), surface_component("a["), subsystem_component("z")};
    // Confidence is clamped into [0, 1]: 1.5 becomes 1 and -0.2 becomes 0, while NaN passes
    // through unchanged.
    d.confidence = 1.5f;
    (void)ledger.record_audit(std::move(d));
    const CausalRecord& r = only_durable(ledger);
    EXPECT_EQ(r.related, (std::vector<EntityRef>{ant(2), ant(4), tile(9)}));
    // By debug text: Command(12) before Command(7); Subsystem < Surface < UiControl;
    // a quote is compared as its escape, so "a[" comes before "a\"".
    EXPECT_EQ(r.components,
        (std::vector<AuditComponent>{command_component(12), command_component(7), subsystem_component("z"),
            surface_component("a["), surface_component("a\""), ui_control_component("b")}));
    EXPECT_EQ(r.confidence, 1.0f);

    AuditDraft low = test_draft(ant(5));
    low.confidence = -0.2f;
    (void)ledger.record_audit(std::move(low));
    EXPECT_EQ(only_durable(ledger).confidence, 0.0f);
    AuditDraft nan = test_draft(ant(5));
    nan.confidence = std::nanf("");
    (void)ledger.record_audit(std::move(nan));
    EXPECT_TRUE(std::isnan(only_durable(ledger).confidence));
}

TEST(CausalLedgerRecording, RepairsTextsThatAreNotUtf8) {
    CausalLedger ledger;
    AuditDraft d = test_draft(ant(5));
    // Both the code and a text field carry a byte that is not valid UTF-8. The ledger replaces it
    // so the record can still be encoded, and is_encodable checks the whole record, fields
    // included.
    d.code = "command.\xFF";
    d.fields = {{"slot", AuditValue::text("a\x80")}};
    (void)ledger.record_audit(std::move(d));
    EXPECT_EQ(only_durable(ledger).code, "command.\xEF\xBF\xBD");
    EXPECT_TRUE(is_encodable(only_durable(ledger)));
}

TEST(CausalLedgerRecording, LatestNamesTheNewestRecordOfEveryEntity) {
    CausalLedger ledger;
    AuditDraft first = test_draft(ant(1));
    // latest tracks every entity a record names, subject or related. Tile 3 first points at record
    // a through related, then at b, the newer record naming it as subject. An entity never named
    // has no entry.
    first.related = {tile(3)};
    const CausalId a = ledger.record_audit(std::move(first));
    const CausalId b = ledger.record_audit(test_draft(tile(3)));
    EXPECT_EQ(ledger.latest(ant(1)), a);
    EXPECT_EQ(ledger.latest(tile(3)), b);
    EXPECT_EQ(ledger.latest(ant(2)), std::nullopt);
}

TEST(CausalLedgerRecording, NextIdSaturatesAtTheLargestValue) {
    // A ledger holding id max-1 sets next_id to max. From there recording neither wraps to zero
    // nor advances: each new record takes the largest id, so ids repeat at the ceiling instead of
    // overflowing.
    CausalLedger ledger = ledger_of({test_record(kMaxU64 - 1, RetentionClass::Durable, ant(1))});
    EXPECT_EQ(ledger.next_id(), CausalId{kMaxU64});
    EXPECT_EQ(ledger.record_audit(test_draft(ant(1))), CausalId{kMaxU64});
    EXPECT_EQ(ledger.record_audit(test_draft(ant(1))), CausalId{kMaxU64});
    EXPECT_EQ(ledger.next_id(), CausalId{kMaxU64});
}

// ---------------------------------------------------------------------------
// Rings and eviction

TEST(CausalLedgerRings, CapacityOneKeepsOnlyTheNewestDiagnosticRecord) {
    // Capacity 0 is raised to 1, so each diagnostic draft evicts the one before. Ids 1 and 2 go
    // (two evictions), only id 3 remains, and ant 0, named only by evicted id 1, loses its latest
    // entry.
    CausalLedger ledger(0);
    for (int i = 0; i < 3; ++i) {
        AuditDraft d = test_draft(ant(i));
        d.retention = RetentionClass::Diagnostic;
        (void)ledger.record_audit(std::move(d));
    }
    ASSERT_EQ(ledger.diagnostic().size(), 1u);
    EXPECT_EQ(ledger.diagnostic().front().id, CausalId{3});
    EXPECT_EQ(ledger.diagnostic_evictions(), 2u);
    EXPECT_EQ(ledger.latest(ant(0)), std::nullopt);
    EXPECT_EQ(ledger.latest(ant(2)), CausalId{3});
}

TEST(CausalLedgerRings, EvictionRepairsLatestToTheNewestRecordStillNamingTheEntity) {
    // A restored ledger with a frame ring of capacity 43,200 is too large for a
    // test; a ledger read back with a small frame capacity shows the same rule.
    std::vector<CausalRecord> records = {
        test_record(1, RetentionClass::Durable, ant(7)),  // still names ant 7 after the eviction
        test_record(2, RetentionClass::Frame, ant(7)),
        test_record(3, RetentionClass::Frame, ant(8)),
    };
    records[2].related = {tile(1)};
    // Hand-built serialized ledger in the field order deserialize reads: two capacities, two zero
    // values, then 4 (the next draft's id shows it becomes the next id), then the record count and
    // records.
    core::Writer w;
    w.write_u64(1);  // diagnostic capacity
    w.write_u64(2);  // frame capacity
    w.write_u64(0);
    w.write_u64(0);
    w.write_u64(4);
    w.write_count(records.size());
    for (const CausalRecord& r : records) core::write(w, r);
    core::Reader reader(w.bytes());
    auto restored = CausalLedger::deserialize(reader);
    ASSERT_TRUE(restored);
    CausalLedger& ledger = *restored;
    // Before any eviction, ant 7's newest record is frame id 2, ahead of durable id 1.
    EXPECT_EQ(ledger.latest(ant(7)), CausalId{2});

    AuditDraft d = test_draft(ant(9));
    d.retention = RetentionClass::Frame;
    // The frame ring holds two, so adding id 4 evicts id 2. latest for ant 7 must then fall back
    // to durable id 1, the newest remaining record naming it, rather than be dropped.
    EXPECT_EQ(ledger.record_audit(std::move(d)), CausalId{4});  // evicts 2
    EXPECT_EQ(ledger.frame_evictions(), 1u);
    EXPECT_EQ(ledger.latest(ant(7)), CausalId{1});

    AuditDraft e = test_draft(ant(10));
    e.retention = RetentionClass::Frame;
    (void)ledger.record_audit(std::move(e));  // evicts 3, the only record of ant 8 and tile 1
    // An entity loses its entry once every naming record is gone, whether it was named as subject
    // (ant 8) or as related (tile 1).
    EXPECT_EQ(ledger.latest(ant(8)), std::nullopt);
    EXPECT_EQ(ledger.latest(tile(1)), std::nullopt);
    EXPECT_EQ(ledger.latest(ant(10)), CausalId{5});
}

TEST(CausalLedgerRings, DurableRingArchivesPastItsLimitInBlocksOf4096) {
    CausalLedger ledger;
    // 8,192 durable records fill the ring exactly; reaching the limit does not archive anything.
    for (int i = 0; i < 8'192; ++i) (void)ledger.record_audit(test_draft(ant(i % 50)));
    EXPECT_EQ(ledger.durable().size(), 8'192u);
    EXPECT_EQ(ledger.archived_count(), 0u);
    (void)ledger.record_audit(test_draft(ant(1)));
    EXPECT_EQ(ledger.durable().size(), 4'096u);
    ASSERT_EQ(ledger.archive().blocks.size(), 2u);
    EXPECT_EQ(ledger.archive().blocks[0].cumulative, 4'096u);
    EXPECT_EQ(ledger.archive().blocks[1].cumulative, 4'097u);
    // 4,097 more bring the ring back to 8,193 and archive another 4,096 plus 1, giving totals
    // 8,193 and 8,194. 8,194 archived plus 4,096 in the ring makes 12,290 records, and the ring
    // now starts at id 8,195.
    for (int i = 0; i < 4'097; ++i) (void)ledger.record_audit(test_draft(ant(i % 50)));
    std::vector<std::uint64_t> cumulative;
    for (const ArchivedBlock& b : ledger.archive().blocks) cumulative.push_back(b.cumulative);
    EXPECT_EQ(cumulative, (std::vector<std::uint64_t>{4'096, 4'097, 8'193, 8'194}));
    EXPECT_EQ(ledger.durable_record_count(), 12'290u);
    EXPECT_EQ(ledger.durable().front().id, CausalId{8'195});
}

TEST(CausalLedgerRings, ABlockSummarisedWhileEncodedEqualsOneReadBackFromItsBytes) {
    CausalLedger ledger;
    for (int i = 0; i < 8'193; ++i) {
        // Varied subjects, related entities, outcomes and origins, with ticks out of order, give
        // every field of the block summary something to get wrong.
        AuditDraft d = test_draft(ant(static_cast<std::uint64_t>(i % 70)));
        d.tick = static_cast<std::uint64_t>(i * 7 % 1'000);  // ticks out of order: the block keeps the latest
        d.related = {tile(static_cast<std::uint64_t>(i % 13)), ant(static_cast<std::uint64_t>((i + 1) % 70))};
        d.outcome = static_cast<Outcome>(i % enum_variant_count(Outcome{}));
        d.origin = i % 5 == 0 ? AuditOrigin::Backend : AuditOrigin::Simulation;
        (void)ledger.record_audit(std::move(d));
    }
    ASSERT_EQ(ledger.archive().blocks.size(), 2u);
    for (std::size_t b = 0; b < ledger.archive().blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const ArchivedBlock& block = ledger.archive().blocks[b];
        // Each block's bytes are loaded into a fresh cache and scanned. Every summary field
        // computed while the block was written must equal the one rebuilt from the stored bytes,
        // and the names set must not be empty.
        BlockCache cache;
        ledger.archive().load_block(b, cache);
        const auto scan = scan_records(cache.inflated->bytes);
        ASSERT_TRUE(scan.has_value());
        EXPECT_EQ(block.records, scan->records);
        EXPECT_EQ(block.first_id, scan->first_id);
        EXPECT_EQ(block.last_id, scan->last_id);
        EXPECT_EQ(block.lowest_id, scan->lowest_id);
        EXPECT_EQ(block.highest_id, scan->highest_id);
        EXPECT_EQ(block.last_tick, scan->last_tick);
        EXPECT_TRUE(block.names == scan->names);
        EXPECT_GT(block.names.bytes(), 0u);
    }
}

// ---------------------------------------------------------------------------
// Reading from both ends

TEST(CausalRecordsReader, EmptyLedgerYieldsNothing) {
    // With no records, both ends of the reader return null at once. why reports the queried
    // subject and tick in its error, and explain of an unknown id gives a Missing tree.
    const CausalLedger ledger;
    CausalRecords reader = ledger.records();
    EXPECT_EQ(reader.next(), nullptr);
    EXPECT_EQ(reader.next_back(), nullptr);
    const WhyAnswer answer = ledger.why({ant(1), 50, kNoOutcomeFilter});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), (WhyNotFound{ant(1), 50}));
    EXPECT_EQ(ledger.explain(CausalId{1}, 1).kind, CausalTree::Kind::Missing);
}

// Archive of 4,097 records, a durable ring of the 4,096 later durable records
// and three frame records whose ids fall among them.
CausalLedger interleaved_ledger() {
    // Durable ids are the even numbers 2 to 16,386 (8,193 records) and frame ids are odd, so no id
    // repeats. ledger_of archives durable ids 2 to 8,194 and keeps 4,096 in the ring, so frame ids
    // 3 and 8,001 fall in the archive's id range and 12,001 in the ring's.
    std::vector<CausalRecord> records;
    const std::vector<std::uint64_t> frame_ids = {3, 8'001, 12'001};
    for (std::uint64_t n = 1; n <= 8'193; ++n) {
        records.push_back(test_record(2 * n, RetentionClass::Durable, ant(n % 7)));
    }
    for (std::uint64_t id : frame_ids) records.push_back(test_record(id, RetentionClass::Frame, ant(1)));
    // Sorted into id order, the order recording would have produced.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return ledger_of(std::move(records));
}

TEST(CausalRecordsReader, MergesEveryStoreInIdOrderFromBothEnds) {
    const CausalLedger ledger = interleaved_ledger();
    ASSERT_EQ(ledger.archived_count(), 4'097u);
    ASSERT_EQ(ledger.durable().size(), 4'096u);
    ASSERT_EQ(ledger.frame().size(), 3u);
    const std::vector<std::uint64_t> forward = ids_in_order(ledger);
    // 8,193 durable plus 3 frame records. Sorted with no adjacent duplicates shows the stores are
    // merged by id without repeats.
    ASSERT_EQ(forward.size(), 8'196u);
    EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end()));
    EXPECT_EQ(std::adjacent_find(forward.begin(), forward.end()), forward.end());
    std::vector<std::uint64_t> backward;
    CausalRecords reader = ledger.records();
    while (const CausalRecord* r = reader.next_back()) backward.push_back(r->id.value);
    // Reading only from the back and reversing must give the same sequence as reading forward.
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
}

TEST(CausalRecordsReader, AlternatingEndsMeetWithoutRepeating) {
    const CausalLedger ledger = interleaved_ledger();
    const std::vector<std::uint64_t> all = ids_in_order(ledger);
    struct Lead {
        std::size_t front;
        std::size_t back;
    };
    // Leads that put the meeting point inside one archive block, at the edge of
    // the archive, and inside the durable ring.
    for (const Lead lead :
        {Lead{0, 0}, Lead{1, 0}, Lead{4'000, 0}, Lead{8'150, 0}, Lead{0, 6'000}, Lead{0, 8'100}}) {
        SCOPED_TRACE(
            testing::Message() << lead.front << " from the front, " << lead.back << " from the back");
        CausalRecords reader = ledger.records();
        std::vector<std::uint64_t> front;
        std::vector<std::uint64_t> back;
        // Take the leads first, then alternate ends until one returns null. After that both ends
        // must stay exhausted, and the front half joined with the reversed back half must rebuild
        // the full order with nothing skipped or doubled.
        for (std::size_t i = 0; i < lead.front; ++i) front.push_back(reader.next()->id.value);
        for (std::size_t i = 0; i < lead.back; ++i) back.push_back(reader.next_back()->id.value);
        for (bool from_front = true;; from_front = !from_front) {
            const CausalRecord* r = from_front ? reader.next() : reader.next_back();
            if (r == nullptr) break;
            (from_front ? front : back).push_back(r->id.value);
        }
        EXPECT_EQ(reader.next(), nullptr);
        EXPECT_EQ(reader.next_back(), nullptr);
        front.insert(front.end(), back.rbegin(), back.rend());
        EXPECT_EQ(front, all);
    }
}

// With the same id in two stores, the front takes the durable record first and the back takes the
// frame record first, so a backward read is the exact reverse of a forward one.
TEST(CausalRecordsReader, EqualIdsGoToDurableFromTheFrontAndFrameFromTheBack) {
    const CausalLedger ledger = ledger_of(
        {test_record(5, RetentionClass::Durable, ant(1)), test_record(5, RetentionClass::Frame, ant(2))});
    {
        CausalRecords reader = ledger.records();
        EXPECT_EQ(reader.next()->retention, RetentionClass::Durable);
        EXPECT_EQ(reader.next()->retention, RetentionClass::Frame);
    }
    {
        CausalRecords reader = ledger.records();
        EXPECT_EQ(reader.next_back()->retention, RetentionClass::Frame);
        EXPECT_EQ(reader.next_back()->retention, RetentionClass::Durable);
        EXPECT_EQ(reader.next_back(), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Why

TEST(CausalLedgerWhy, AnswersTheNewestMatchingRecordAsOfTheTick) {
    CausalLedger ledger;
    // Ids 1 to 5 in order: ant 1 at ticks 10, 11, 12 and 20, with backend origins on ids 2 and 3,
    // and id 4 naming ant 3 only as related.
    AuditDraft applied = test_draft(ant(1), 10, Outcome::CommandApplied);
    applied.origin = AuditOrigin::Operator;
    const CausalId applied_id = ledger.record_audit(std::move(applied));
    AuditDraft backend = test_draft(ant(1), 11, Outcome::BackendOperation);
    backend.origin = AuditOrigin::Backend;
    const CausalId backend_id = ledger.record_audit(std::move(backend));
    AuditDraft death_by_backend = test_draft(ant(1), 12, Outcome::Death);
    death_by_backend.origin = AuditOrigin::Backend;
    (void)ledger.record_audit(std::move(death_by_backend));
    AuditDraft related_only = test_draft(ant(2), 13, Outcome::Recruitment);
    related_only.related = {ant(3)};
    const CausalId related_id = ledger.record_audit(std::move(related_only));
    (void)ledger.record_audit(test_draft(ant(1), 20, Outcome::Injury));

    struct Case {
        const char* name;
        WhyQuery query;
        std::optional<CausalId> answer;
    };
    // Unfiltered at tick 19: id 5 is too late and ids 3 and 2 are passed over for their origin, so
    // id 1 answers. Filter 2 takes the newest record with outcome index 2 regardless of origin,
    // here id 2. When nothing matches, the error carries the query's subject and tick.
    const Case cases[] = {
        {"passes over backend outcomes and origins", {ant(1), 19, kNoOutcomeFilter}, applied_id},
        {"never a later tick", {ant(1), 19, static_cast<std::uint8_t>(Outcome::Injury)}, std::nullopt},
        {"filter ignores the origin rule", {ant(1), 19, 2}, backend_id},
        {"filter matches the outcome index", {ant(1), 100, static_cast<std::uint8_t>(Outcome::Injury)},
            CausalId{5}},
        {"filter past the last outcome matches nothing", {ant(1), 100, 54}, std::nullopt},
        {"filter 254 matches nothing", {ant(1), 100, 254}, std::nullopt},
        {"named only as related", {ant(3), 100, kNoOutcomeFilter}, related_id},
        {"tick before every record", {ant(1), 9, kNoOutcomeFilter}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WhyAnswer answer = ledger.why(c.query);
        if (c.answer) {
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->id, *c.answer);
        } else {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), (WhyNotFound{c.query.subject, c.query.tick}));
        }
    }
}

TEST(CausalLedgerWhy, FindsArchivedRecords) {
    CausalLedger ledger;
    // Id 1 is the only record of ant 999. The 9,000 later records push it into the archive, where
    // why must still find it.
    const CausalId old = ledger.record_audit(test_draft(ant(999), 1));
    for (int i = 0; i < 9'000; ++i) (void)ledger.record_audit(test_draft(ant(i % 10), 2));
    ASSERT_GT(ledger.archived_count(), 0u);
    const WhyAnswer answer = ledger.why({ant(999), 5, kNoOutcomeFilter});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->id, old);
}

// The why rules read straight off the records, newest first, for comparison with
// the ledger's own answer (which passes over archived records still encoded).
std::optional<CausalId> why_by_hand(const CausalLedger& ledger, const WhyQuery& q) {
    // Newest first, the first record that names the subject at or before the tick and passes the
    // rule wins. With a filter, only an exact outcome index match counts; without one, origins 2
    // to 5 and outcomes 1 to 4 are passed over.
    CausalRecords reader = ledger.records();
    while (const CausalRecord* r = reader.next_back()) {
        const bool named = r->subject == q.subject ||
                           std::find(r->related.begin(), r->related.end(), q.subject) != r->related.end();
        if (!named || r->tick > q.tick) continue;
        const auto outcome = static_cast<std::uint8_t>(r->outcome);
        const auto origin = static_cast<std::uint8_t>(r->origin);
        if (q.outcome_filter != kNoOutcomeFilter) {
            if (outcome == q.outcome_filter) return r->id;
            continue;
        }
        if (origin >= 2 && origin <= 5) continue;
        if (outcome >= 1 && outcome <= 4) continue;
        return r->id;
    }
    return std::nullopt;
}

TEST(CausalLedgerWhy, ArchivedAndRingRecordsAnswerAlike) {
    CausalLedger ledger;
    // Fixed-seed linear congruential generator, so every run builds the same records. draw(n)
    // returns a value in [0, n) taken from the high bits of the state.
    std::uint64_t state = 12345;
    const auto draw = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    for (int i = 0; i < 9'500; ++i) {
        // Each draft gets a random subject among eight ants, tick, outcome and origin, plus zero
        // to two related ants, factors, an optional command component and a cause. Archived blocks
        // therefore hold a mix the why search must filter correctly.
        AuditDraft d = test_draft(ant(draw(8)), draw(1'000), static_cast<Outcome>(draw(54)));
        d.origin = static_cast<AuditOrigin>(draw(7));
        for (std::uint64_t k = draw(3); k > 0; --k) d.related.push_back(ant(draw(12)));
        for (std::uint64_t k = draw(3); k > 0; --k) {
            d.factors.push_back({std::string(draw(4), 'k'), 0.5f,
                draw(2) == 0 ? std::nullopt : std::optional{0.3f}, float(draw(5))});
        }
        if (draw(2) == 0) d.components.push_back(command_component(draw(1'000)));
        d.causes = {CausalId{draw(100)}};
        (void)ledger.record_audit(std::move(d));
    }
    ASSERT_GT(ledger.archived_count(), 4'000u);
    int answered = 0;
    // Ants 8 to 11 appear only as related and ants 12 and 13 never appear, so both found and
    // not-found answers are checked.
    for (std::uint64_t subject = 0; subject < 14; ++subject) {
        for (std::uint64_t tick : {0u, 3u, 500u, 999u}) {
            for (std::uint8_t filter :
                {kNoOutcomeFilter, std::uint8_t{2}, std::uint8_t{26}, std::uint8_t{53}}) {
                const WhyQuery q{ant(subject), tick, filter};
                SCOPED_TRACE(
                    testing::Message() << "ant " << subject << " tick " << tick << " filter " << int(filter));
                const WhyAnswer answer = ledger.why(q);
                const std::optional<CausalId> expected = why_by_hand(ledger, q);
                ASSERT_EQ(answer.has_value(), expected.has_value());
                if (expected) {
                    EXPECT_EQ(answer->id, *expected);
                    ++answered;
                }
            }
        }
    }
    // Guards against the test passing only because nearly every query finds nothing.
    EXPECT_GT(answered, 50);
}

TEST(CausalLedgerWhy, BlocksPassedOverUnreadNeverHideTheAnswer) {
    // Subjects drift with time, so most blocks hold only some of them; a few ring records
    // share ids with durable ones.
    std::uint64_t state = 777;
    const auto draw = [&state](std::uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 30'000; ++id) {
        // Subjects drift with id/1,500, so each block names only a band of ants, and tick id/3
        // rises with id.
        CausalRecord r = test_record(id, RetentionClass::Durable, ant(id / 1'500 + draw(3)));
        r.tick = id / 3;
        r.outcome = static_cast<Outcome>(draw(54));
        r.origin = static_cast<AuditOrigin>(draw(7));
        if (draw(4) == 0) r.related = {tile(draw(40))};
        records.push_back(std::move(r));
        // Every 7,001st id also gets a diagnostic or frame record with the same id, so ring and
        // archive records with equal ids are compared.
        if (id % 7'001 == 0) {
            records.push_back(test_record(
                id, draw(2) == 0 ? RetentionClass::Diagnostic : RetentionClass::Frame, ant(id / 1'500)));
        }
    }
    const CausalLedger ledger = ledger_of(std::move(records), CausalId{30'001});
    ASSERT_GT(ledger.archive().blocks.size(), 5u);
    std::vector<WhyQuery> queries;
    for (std::uint64_t subject = 0; subject < 24; ++subject) {
        // Tiles are named only as related, and tile(subject * 2) reaches 46, beyond the 40 tiles
        // drawn, so some queries must find nothing.
        for (const EntityRef e : {ant(subject), tile(subject * 2)}) {
            // Besides the unbounded tick, tick 4,000 cuts off every record past id 12,002, since
            // tick is id/3.
            for (const std::uint64_t tick : {kMaxU64, std::uint64_t{4'000}}) {
                for (const std::uint8_t filter : {kNoOutcomeFilter, std::uint8_t{7}, std::uint8_t{26}})
                    queries.push_back({e, tick, filter});
            }
        }
    }
    // One pass newest first answers every query by the rules themselves.
    std::vector<std::optional<CausalId>> expected(queries.size());
    CausalRecords reader = ledger.records();
    // The reference answers all queries in one backward pass: each query keeps the first match it
    // sees, which is its newest.
    while (const CausalRecord* r = reader.next_back()) {
        for (std::size_t q = 0; q < queries.size(); ++q) {
            if (expected[q]) continue;
            const WhyQuery& w = queries[q];
            const bool named = r->subject == w.subject ||
                               std::find(r->related.begin(), r->related.end(), w.subject) != r->related.end();
            const auto outcome = static_cast<std::uint8_t>(r->outcome);
            const auto origin = static_cast<std::uint8_t>(r->origin);
            const bool wanted = w.outcome_filter != kNoOutcomeFilter
                                    ? outcome == w.outcome_filter
                                    : !(origin >= 2 && origin <= 5) && !(outcome >= 1 && outcome <= 4);
            if (named && r->tick <= w.tick && wanted) expected[q] = r->id;
        }
    }
    int answered = 0;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        SCOPED_TRACE(testing::Message() << "query " << q);
        const WhyAnswer answer = ledger.why(queries[q]);
        ASSERT_EQ(answer.has_value(), expected[q].has_value());
        if (expected[q]) {
            EXPECT_EQ(answer->id, *expected[q]);
            ++answered;
        }
    }
    EXPECT_GT(answered, 100);
}

// ---------------------------------------------------------------------------
// A bounded history

TEST(CausalLedgerHistory, DroppedBlocksLeaveAsIfNeverFiled) {
    CausalLedger ledger;
    // The colony record is id 1. It is named later only as the cause of the draft at i = 9,000,
    // which gets id 9,002.
    const CausalId lone = ledger.record_audit(test_draft(EntityRef{EntityKind::Colony, 99}));
    for (int i = 0; i < 20'000; ++i) {
        AuditDraft d = test_draft(ant(static_cast<std::uint64_t>(i % 97)), static_cast<std::uint64_t>(i));
        if (i == 9'000) d.causes = {lone};
        (void)ledger.record_audit(std::move(d));
    }
    // The remaining checks: dropping ids 1 to 4,097 removes the colony's latest and why answers,
    // leaves ant 5's latest (in the ring) unchanged, and turns id 9,002's cause into a Missing
    // child.
    const std::optional<CausalId> ant5 = ledger.latest(ant(5));
    const std::uint64_t count = ledger.durable_record_count();
    ledger.drop_oldest_history(2);  // 4,096 and 1 records
    EXPECT_EQ(ledger.history_dropped(), 4'097u);
    EXPECT_EQ(ledger.durable_record_count(), count - 4'097);
    EXPECT_EQ(ids_in_order(ledger).front(), 4'098u);
    EXPECT_FALSE(ledger.latest(EntityRef{EntityKind::Colony, 99}));
    EXPECT_FALSE(ledger.why({EntityRef{EntityKind::Colony, 99}, kMaxU64, kNoOutcomeFilter}));
    EXPECT_EQ(ledger.latest(ant(5)), ant5);
    const CausalTree tree = ledger.explain(CausalId{9'002}, 6);
    ASSERT_EQ(tree.kind, CausalTree::Kind::Node);
    ASSERT_EQ(tree.children.size(), 1u);
    EXPECT_EQ(tree.children[0].kind, CausalTree::Kind::Missing);
    // Recording goes on where it was.
    EXPECT_EQ(ledger.record_audit(test_draft(ant(1))), CausalId{20'002});
    // Asking for more blocks than exist drops them all. Every record ever made, 20,002 of them, is
    // then either dropped or still in the durable ring.
    ledger.drop_oldest_history(100);
    EXPECT_TRUE(ledger.archive().blocks.empty());
    EXPECT_EQ(ledger.history_dropped(), 20'002u - ledger.durable().size());
}

TEST(CausalLedgerHistory, AnOlderRingRecordStillNamesWhatDroppedBlocksNamed) {
    std::vector<CausalRecord> records;
    // Diagnostic id 1 and durable id 2 both name tile 5. Of the 8,999 durable records, 4,903 are
    // archived, and the first block, ids 2 to 4,097, holds id 2.
    records.push_back(test_record(1, RetentionClass::Diagnostic, tile(5)));
    for (std::uint64_t id = 2; id <= 9'000; ++id)
        records.push_back(test_record(id, RetentionClass::Durable, id == 2 ? tile(5) : ant(id % 50)));
    CausalLedger ledger = ledger_of(std::move(records), CausalId{9'001});
    ASSERT_EQ(ledger.latest(tile(5)), CausalId{2});
    // Once that block is dropped, latest and why fall back to the older diagnostic record instead
    // of losing tile 5.
    ledger.drop_oldest_history(1);
    EXPECT_EQ(ledger.latest(tile(5)), CausalId{1});
    ASSERT_TRUE(ledger.why({tile(5), kMaxU64, kNoOutcomeFilter}));
    EXPECT_EQ(ledger.why({tile(5), kMaxU64, kNoOutcomeFilter})->id, CausalId{1});
}

// ---------------------------------------------------------------------------
// Explain

std::size_t count_nodes(const CausalTree& t) {
    // Counts only Node trees; Missing and Truncated leaves add nothing.
    std::size_t n = t.kind == CausalTree::Kind::Node ? 1 : 0;
    for (const CausalTree& c : t.children) n += count_nodes(c);
    return n;
}

std::size_t node_levels(const CausalTree& t) {
    // Depth counted in nodes along the deepest branch; a non-Node tree counts 0.
    if (t.kind != CausalTree::Kind::Node) return 0;
    std::size_t deepest = 0;
    for (const CausalTree& c : t.children) deepest = std::max(deepest, node_levels(c));
    return 1 + deepest;
}

TEST(CausalLedgerExplain, DepthCyclesAndMissingCauses) {
    // Ids 1..8 each caused by the one before; 9 causes itself; 10 names a
    // record that left a ring, and an archived one.
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 8; ++id) {
        records.push_back(test_record(id, RetentionClass::Durable, ant(1),
            id == 1 ? std::vector<CausalId>{} : std::vector{CausalId{id - 1}}));
    }
    records.push_back(test_record(9, RetentionClass::Durable, ant(2), {CausalId{9}}));
    records.push_back(test_record(10, RetentionClass::Durable, ant(3), {CausalId{42}, CausalId{1}}));
    const CausalLedger ledger = ledger_of(std::move(records));

    // Depth 0 expands nothing. Even an unknown id comes back Truncated, not Missing, carrying the
    // requested id.
    const CausalTree zero = ledger.explain(CausalId{777}, 0);
    EXPECT_EQ(zero.kind, CausalTree::Kind::Truncated);
    EXPECT_EQ(zero.id, CausalId{777});

    // From id 8 at depth 6, the nodes are ids 8 down to 3, and id 2 is left as a Truncated leaf.
    const CausalTree chain = ledger.explain(CausalId{8}, 6);
    EXPECT_EQ(node_levels(chain), 6u);
    const CausalTree* t = &chain;
    for (int level = 0; level < 6; ++level) {
        ASSERT_EQ(t->kind, CausalTree::Kind::Node);
        ASSERT_EQ(t->children.size(), 1u);
        t = &t->children[0];
    }
    EXPECT_EQ(t->kind, CausalTree::Kind::Truncated);
    EXPECT_EQ(t->id, CausalId{2});

    // Id 9 names itself. The repeat on the current path is cut off as Truncated instead of
    // recursing.
    const CausalTree self = ledger.explain(CausalId{9}, 6);
    ASSERT_EQ(self.kind, CausalTree::Kind::Node);
    ASSERT_EQ(self.children.size(), 1u);
    EXPECT_EQ(self.children[0].kind, CausalTree::Kind::Truncated);
    EXPECT_EQ(self.children[0].id, CausalId{9});

    // At depth 2, id 42 was never stored and shows as Missing, while id 1 expands as a Node;
    // children keep the order of the causes.
    const CausalTree gone = ledger.explain(CausalId{10}, 2);
    ASSERT_EQ(gone.children.size(), 2u);
    EXPECT_EQ(gone.children[0].kind, CausalTree::Kind::Missing);
    EXPECT_EQ(gone.children[0].id, CausalId{42});
    EXPECT_EQ(gone.children[1].kind, CausalTree::Kind::Node);
    EXPECT_EQ(gone.children[1].record->id, CausalId{1});

    // explain_inner extends the caller's path while recursing and must leave it as given. The
    // extra id 100 checks that the path is neither cleared nor left longer.
    std::vector<CausalId> path{CausalId{100}};
    (void)ledger.explain_inner(CausalId{8}, 3, path);
    EXPECT_EQ(path, std::vector<CausalId>{CausalId{100}});
}

TEST(CausalLedgerExplain, SharedCausesExpandInEveryBranchWithinTheBudget) {
    // Thirty records, each naming all the others as causes.
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 30; ++id) {
        std::vector<CausalId> causes;
        for (std::uint64_t other = 1; other <= 30; ++other) {
            if (other != id) causes.push_back(CausalId{other});
        }
        records.push_back(test_record(id, RetentionClass::Durable, ant(id), std::move(causes)));
    }
    const CausalLedger ledger = ledger_of(std::move(records));
    // Each branch would otherwise fan out 29 ways per level, because a cause already expanded in
    // another branch is expanded again. The node budget stops expansion at exactly
    // kExplainNodeBudget nodes, and the root's last child is cut off as Truncated.
    const CausalTree tree = ledger.explain(CausalId{1}, 6);
    EXPECT_EQ(count_nodes(tree), kExplainNodeBudget);
    EXPECT_EQ(tree.children.size(), 29u);
    EXPECT_EQ(tree.children.back().kind, CausalTree::Kind::Truncated);

    // Two causes each, as the runner writes them: the budget is never reached.
    std::vector<CausalRecord> pairs;
    for (std::uint64_t id = 1; id <= 20; ++id) {
        std::vector<CausalId> causes;
        // Ids from 3 up name the two ids before them. Every id within six levels of 20 is at least
        // 10, so each node has two causes and the tree is full: 1 + 2 + 4 + 8 + 16 + 32 = 63
        // nodes.
        if (id > 2) causes = {CausalId{id - 1}, CausalId{id - 2}};
        pairs.push_back(test_record(id, RetentionClass::Durable, ant(id), std::move(causes)));
    }
    const CausalTree binary = ledger_of(std::move(pairs)).explain(CausalId{20}, 6);
    EXPECT_EQ(count_nodes(binary), 63u);
}

TEST(CausalLedgerExplain, LooksUpRecordsInEveryStore) {
    CausalLedger ledger;
    const CausalId first = ledger.record_audit(test_draft(ant(1)));
    for (int i = 0; i < 8'200; ++i) (void)ledger.record_audit(test_draft(ant(2)));
    AuditDraft last = test_draft(ant(1));
    // Causes reach into three stores: id 4,097 is the one-record second archive block, 8,000 is
    // still in the durable ring, and first is in the first archive block.
    last.causes = {first, CausalId{8'000}, CausalId{4'097}};
    const CausalId newest = ledger.record_audit(std::move(last));
    ASSERT_EQ(ledger.archive().blocks.size(), 2u);
    const CausalTree tree = ledger.explain(newest, 2);
    ASSERT_EQ(tree.children.size(), 3u);
    for (const CausalTree& child : tree.children) {
        ASSERT_EQ(child.kind, CausalTree::Kind::Node);
        // Each child found in any store carries its record, whose id must equal the id looked up.
        EXPECT_EQ(child.record->id, child.id);
    }
}

// ---------------------------------------------------------------------------
// Restoring

TEST(CausalLedgerRestore, MigratedNextIdStaysAboveEveryRecord) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ids;
        std::uint64_t given;
        std::uint64_t next;
    };
    // The next id is the larger of the given value and one past the largest record id, at least 1.
    // It saturates instead of wrapping when a record holds the largest value.
    const Case cases[] = {
        {"empty keeps at least one", {}, 0, 1},
        {"empty keeps the given", {}, 7, 7},
        {"above the largest id", {5, 9, 12}, 3, 13},
        {"given stays when larger", {5, 9, 12}, 20, 20},
        {"saturates at the largest u64", {1, kMaxU64}, 0, kMaxU64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CausalRecord> records;
        for (std::uint64_t id : c.ids) records.push_back(test_record(id, RetentionClass::Durable, ant(1)));
        const CausalLedger ledger = ledger_of(std::move(records), CausalId{c.given});
        EXPECT_EQ(ledger.next_id(), CausalId{c.next});
        EXPECT_EQ(ledger.frame_capacity(), kDefaultFrameCapacity);
    }
}

TEST(CausalLedgerRestore, TwentyThousandDurableRecordsArchiveInFourBlocks) {
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 20'000; ++id)
        records.push_back(test_record(id, RetentionClass::Durable, ant(id)));
    const CausalLedger ledger = ledger_of(std::move(records));
    // 20,000 records leave 4,096 in the ring and 15,904 archived, filed as three full blocks of
    // 4,096 and a remainder of 3,616.
    EXPECT_EQ(ledger.durable().size(), 4'096u);
    EXPECT_EQ(ledger.archived_count(), 15'904u);
    std::vector<std::size_t> sizes;
    for (const ArchivedBlock& b : ledger.archive().blocks) sizes.push_back(b.records);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4'096, 4'096, 4'096, 3'616}));
    EXPECT_EQ(ledger.latest(ant(1)), CausalId{1});  // rebuilt through the archive
    EXPECT_EQ(ledger.latest(ant(20'000)), CausalId{20'000});
}

TEST(CausalLedgerRestore, OverfullDiagnosticRingDropsItsOldest) {
    std::vector<CausalRecord> records;
    for (std::uint64_t id = 1; id <= 3'000; ++id) {
        records.push_back(test_record(id, RetentionClass::Diagnostic, ant(id)));
    }
    // 3,000 diagnostic records into capacity 2,048: the oldest 952 are evicted and counted, the
    // ring starts at id 953, and ant 952 loses its latest entry.
    const CausalLedger ledger = ledger_of(std::move(records), CausalId{1}, 2'048);
    EXPECT_EQ(ledger.diagnostic().size(), 2'048u);
    EXPECT_EQ(ledger.diagnostic().front().id, CausalId{953});
    EXPECT_EQ(ledger.diagnostic_evictions(), 952u);
    EXPECT_EQ(ledger.latest(ant(952)), std::nullopt);
    EXPECT_EQ(ledger.latest(ant(953)), CausalId{953});
}

TEST(CausalLedgerRestore, LatestMapTakesTheNewestNamingRecord) {
    // Frame id 11 names ant 1 as related and is newer than durable id 7, whose subject is ant 1,
    // so it wins for ant 1 across stores.
    CausalRecord later = test_record(11, RetentionClass::Frame, ant(2));
    later.related = {ant(1)};
    const CausalLedger ledger =
        ledger_of({test_record(7, RetentionClass::Durable, ant(1)), std::move(later)});
    EXPECT_EQ(ledger.latest(ant(1)), CausalId{11});
    EXPECT_EQ(ledger.latest(ant(2)), CausalId{11});
}

// ---------------------------------------------------------------------------
// Broken invariants

TEST(CausalLedgerDeathTest, RefusesDraftsAndRecordsThatCannotBeKept) {
    CausalLedger ledger;
    AuditDraft d = test_draft(ant(1));
    // Outcome 200 is out of range, and record_audit ends the process with exit code 101 and the
    // quoted message.
    d.outcome = static_cast<Outcome>(200);
    EXPECT_EXIT((void)ledger.record_audit(std::move(d)), ::testing::ExitedWithCode(101),
        "an audit draft must hold valid enumeration values");
    CausalRecord bad = test_record(1, RetentionClass::Diagnostic, ant(1));
    // Unlike a draft's text, a record's invalid text is not repaired when the ledger is built from
    // it; ledger_of ends the process instead.
    bad.code = "\xC0";
    EXPECT_EXIT((void)ledger_of({bad}), ::testing::ExitedWithCode(101),
        "a validated causal record must encode into its compact archive");
}

}  // namespace
}  // namespace zorvane::causality
