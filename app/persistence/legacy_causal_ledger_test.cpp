/*
 * Checks migration of legacy ledgers: the capacity floor, the next id, records kept as stored with
 * migrated metadata, the lower-case codes, and archiving of a large ledger whose records all stay
 * findable. It also checks that reading round-trips and refuses both out-of-range enumerations and
 * truncated input.
 */
#include "app/persistence/legacy_causal_ledger.hpp"

#include "app/testing/runner_support.hpp"
#include "causality/causal_record.hpp"
#include "causality/ledger.hpp"
#include "protocol/entity_ref.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::app::persistence {
namespace {

using causality::CausalId;
using causality::Outcome;

// Tick is always id * 10 and the single cause is id - 1, or 0 for ids 0 and 1, so later checks can
// derive expected values from the id alone.
LegacyCausalRecordV6 record(std::uint64_t id, Outcome outcome = Outcome::Death) {
    return {CausalId{id}, id * 10, protocol::colony_ref(1), outcome, {{"hunger", 0.5f, std::nullopt, 1.0f}},
        {CausalId{id > 1 ? id - 1 : 0}}, 0.75f};
}

LegacyCausalLedgerV6 ledger_of(
    std::uint64_t capacity, std::uint64_t next_id, std::vector<std::uint64_t> ids) {
    // Records keep the order of `ids`, so unsorted or repeated ids reach migration as given.
    LegacyCausalLedgerV6 l{capacity, next_id, {}};
    for (const std::uint64_t id : ids) l.records.push_back(record(id));
    return l;
}

// Expected next ids follow the stored one and the records: stored 5 with ids {3, 4, 9} gives 10,
// stored 20 stays 20, and an empty ledger with 0 gives 1. The id UINT64_MAX is expected to stay
// UINT64_MAX rather than wrap to 0.
TEST(LegacyCausalLedger, CapacityAndNextIdFollowTheStoredOnesAndTheRecords) {
    struct Case {
        const char* name;
        LegacyCausalLedgerV6 legacy;
        std::uint64_t capacity;
        std::uint64_t next_id;
    };
    const Case cases[] = {
        {"a small capacity is raised", ledger_of(100, 0, {}), 2'048, 1},
        {"a large capacity stays", ledger_of(5'000, 0, {}), 5'000, 1},
        {"no records and next id 0", ledger_of(0, 0, {}), 2'048, 1},
        {"next id below the records", ledger_of(2'048, 5, {3, 4, 9}), 2'048, 10},
        {"next id above the records", ledger_of(2'048, 20, {3, 4, 9}), 2'048, 20},
        {"the largest id saturates", ledger_of(2'048, 0, {UINT64_MAX}), 2'048, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes its ledger by value, so each const case is copied in.
        const causality::CausalLedger l = migrate_legacy_causal_ledger(c.legacy);
        EXPECT_EQ(l.diagnostic_capacity(), c.capacity);
        EXPECT_EQ(l.next_id().value, c.next_id);
        EXPECT_EQ(l.frame_capacity(), 43'200u);
        EXPECT_EQ(l.diagnostic_evictions(), 0u);
    }
}

TEST(LegacyCausalLedger, RecordsAreKeptAsStoredWithMigratedMetadata) {
    LegacyCausalLedgerV6 legacy = ledger_of(2'048, 0, {});
    // The record carries values migration must keep untouched: confidence 1.5, a repeated cause 3
    // and an unknown cause 99, and twenty factors in rising order of their last value.
    LegacyCausalRecordV6 eclosion = record(7, Outcome::Eclosion);
    eclosion.confidence = 1.5f;
    eclosion.causes = {CausalId{3}, CausalId{3}, CausalId{99}};
    eclosion.factors.clear();
    for (int i = 0; i < 20; ++i)
        eclosion.factors.push_back({"f" + std::to_string(i), 1.0f, std::nullopt, float(i)});
    legacy.records.push_back(eclosion);

    const auto records = runner::runner_test::all_records(migrate_legacy_causal_ledger(legacy));
    ASSERT_EQ(records.size(), 1u);
    const causality::CausalRecord& r = records[0];
    EXPECT_EQ(r.id, CausalId{7});
    EXPECT_EQ(r.tick, 70u);
    EXPECT_EQ(r.subject, protocol::colony_ref(1));
    EXPECT_EQ(r.outcome, Outcome::Eclosion);
    EXPECT_EQ(r.factors, eclosion.factors);  // twenty, lightest first, as stored
    EXPECT_EQ(r.causes, eclosion.causes);
    EXPECT_EQ(r.confidence, 1.5f);
    EXPECT_EQ(r.code, "legacy.eclosion");
    EXPECT_EQ(r.origin, causality::AuditOrigin::Migrated);
    EXPECT_EQ(r.stage, causality::AuditStage::Observed);
    EXPECT_EQ(r.severity, causality::AuditSeverity::Information);
    EXPECT_EQ(r.retention, causality::RetentionClass::Durable);
    // Fields with no legacy counterpart stay empty or unset.
    EXPECT_TRUE(r.related.empty());
    EXPECT_TRUE(r.components.empty());
    EXPECT_TRUE(r.fields.empty());
    EXPECT_FALSE(r.recorded_at.has_value());
}

TEST(LegacyCausalLedger, CodesAreTheOutcomeNamesInLowerCase) {
    EXPECT_EQ(legacy_record_code(Outcome::Action), "legacy.action");
    EXPECT_EQ(legacy_record_code(Outcome::CommandApplied), "legacy.commandapplied");
    EXPECT_EQ(legacy_record_code(Outcome::Death), "legacy.death");
    EXPECT_EQ(legacy_record_code(Outcome::ItemClaimChanged), "legacy.itemclaimchanged");
}

// Ten thousand records exceed the durable ring, so some are archived. Ids probed from both ends
// and the middle must each still be found with their own tick.
TEST(LegacyCausalLedger, TenThousandRecordsArchiveTheOldestAndAllAreStillFound) {
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = 1; id <= 10'000; ++id) ids.push_back(id);
    const causality::CausalLedger l = migrate_legacy_causal_ledger(ledger_of(2'048, 0, ids));
    EXPECT_GT(l.archived_count(), 0u);
    EXPECT_EQ(l.durable_record_count(), 10'000u);
    for (const std::uint64_t id : {1ull, 2ull, 4'096ull, 5'904ull, 5'905ull, 10'000ull}) {
        SCOPED_TRACE(id);
        const auto found = l.find(CausalId{id});
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->tick, id * 10);
    }
    // With a stored next id of 0, the next id is one past the highest record id.
    EXPECT_EQ(l.next_id().value, 10'001u);
}

TEST(LegacyCausalLedger, ReadingRefusesOutOfRangeEnumerationsAndReadsBackWhatWasWritten) {
    const LegacyCausalLedgerV6 legacy = ledger_of(100, 12, {3, 9, 4});
    const std::vector<std::uint8_t> bytes = core::encode_bytes(legacy);
    EXPECT_EQ(core::decode<LegacyCausalLedgerV6>(bytes).value(), legacy);
    // Reading stops at the ledger's end.
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0x42);
    core::Reader r(longer);
    ASSERT_TRUE(core::read_as<LegacyCausalLedgerV6>(r).has_value());
    EXPECT_EQ(r.remaining(), 1u);

    // Ledger header 100, 12, one record: id 3, tick 30, then the subject's kind and id.
    const std::vector<std::uint8_t> one = core::encode_bytes(ledger_of(100, 12, {3}));
    // These assertions pin the byte positions the edits below rely on: a change in the encoding
    // fails here instead of letting the edits hit other bytes.
    ASSERT_EQ(one[3], 0x03);
    ASSERT_EQ(one[4], 30);
    std::vector<std::uint8_t> kind6 = one;
    // The subject's kind sits at index 5 and is set to 6.
    kind6[5] = 6;
    std::vector<std::uint8_t> outcome54 = one;
    // Index 7 holds the outcome, as the next assertion confirms, and 54 is expected to be refused
    // as out of range.
    outcome54[7] = 54;
    ASSERT_EQ(one[7], static_cast<std::uint8_t>(Outcome::Death));
    for (const auto& bad : {kind6, outcome54}) {
        const auto read = core::decode<LegacyCausalLedgerV6>(bad);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, core::DecodeErrorKind::DecodingFailed);
    }
    // Every strict prefix, the empty one included, must fail to decode.
    for (std::size_t n = 0; n < one.size(); ++n)
        EXPECT_FALSE(core::decode<LegacyCausalLedgerV6>(std::span(one).first(n)));
}

}  // namespace
}  // namespace zorvane::app::persistence
