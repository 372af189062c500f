/*
 * Tests for NativeRunner::enqueue. They cover the strictly increasing sequence rule, the refusal
 * of ReplayScenario, queue order, and the audit record each envelope files in the active ledger.
 * Each test starts from default_runner and reads the newest ledger record back through
 * runner_support helpers. It checks the record's code, stage, outcome, severity, fields, subject,
 * cause and origin.
 */
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace zorvane::app::runner {
namespace {

using protocol::CommandResultCode;
using protocol::CommandSource;
using protocol::TransportCommand;
using runner_test::envelope;

// A PlaceFood at tile 300,20; its audits take that tile as their subject.
const TransportCommand kPlaceFood{TransportCommand::PlaceFood{{300, 20}, true}};

TEST(CommandAdmission, SequencesMustIncreaseAndARefusalLeavesTheLastOneAlone) {
    NativeRunner r = runner_test::default_runner();
    struct Step {
        std::uint64_t sequence;
        CommandResultCode code;
    };
    // After 7 is admitted, 7, 3, 5 and 6 are each refused because none exceeds 7. Then 8 is
    // admitted, since refusals never move the last sequence.
    const Step steps[] = {
        {7, CommandResultCode::Applied},
        {7, CommandResultCode::RejectedSequence},
        {3, CommandResultCode::RejectedSequence},
        {5, CommandResultCode::RejectedSequence},
        {6, CommandResultCode::RejectedSequence},
        {8, CommandResultCode::Applied},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sequence);
        const protocol::CommandResult result = r.enqueue(envelope(s.sequence, kPlaceFood));
        EXPECT_EQ(result.sequence, s.sequence);
        EXPECT_EQ(result.code, s.code);
        EXPECT_EQ(result.message, s.code == CommandResultCode::Applied
                                      ? "queued for next simulation tick"
                                      : "command sequence must strictly increase");
        const causality::CausalRecord audit = runner_test::newest_record(r.record().ledger);
        if (s.code == CommandResultCode::Applied) {
            EXPECT_EQ(audit.code, "command.place_food.requested");
            EXPECT_EQ(audit.stage, causality::AuditStage::Requested);
            EXPECT_EQ(audit.outcome, causality::Outcome::CommandApplied);
            EXPECT_EQ(audit.severity, causality::AuditSeverity::Information);
        } else {
            EXPECT_EQ(audit.code, "command.place_food.rejected_sequence");
            EXPECT_EQ(audit.stage, causality::AuditStage::Rejected);
            EXPECT_EQ(audit.outcome, causality::Outcome::CommandRejected);
            EXPECT_EQ(audit.severity, causality::AuditSeverity::Warning);
            EXPECT_EQ(audit.fields,
                (std::vector<causality::AuditField>{
                    {"reason", causality::AuditValue::text("command sequence must strictly increase")}}));
        }
    }
    // Only the two admitted envelopes are queued and keep requested audits. Refused ones are
    // audited but not kept.
    EXPECT_EQ(r.commands().last_sequence, 8u);
    ASSERT_EQ(r.commands().queue.size(), 2u);
    EXPECT_EQ(r.commands().queue[0].sequence, 7u);
    EXPECT_EQ(r.commands().queue[1].sequence, 8u);
    EXPECT_EQ(r.commands().requested_audits.size(), 2u);
}

TEST(CommandAdmission, TheFirstEnvelopeIsAdmittedWhateverItsSequence) {
    NativeRunner r = runner_test::default_runner();
    EXPECT_EQ(r.enqueue(envelope(0, kPlaceFood)).code, CommandResultCode::Applied);
    EXPECT_EQ(r.commands().last_sequence, 0u);
}

TEST(CommandAdmission, ReplayScenarioIsRefusedUnauditedEvenFirst) {
    NativeRunner r = runner_test::default_runner();
    const std::uint64_t before = r.record().ledger.next_id().value;
    const protocol::CommandResult result =
        r.enqueue(envelope(1, TransportCommand{TransportCommand::ReplayScenario{{1, 2, 3}}}));
    EXPECT_EQ(result, (protocol::CommandResult{1, CommandResultCode::Unsupported,
                          "replay scenario context is internal metadata"}));
    // The ledger's next id is unchanged, so no audit was filed, and no sequence was recorded
    // either.
    EXPECT_EQ(r.record().ledger.next_id().value, before);
    EXPECT_FALSE(r.commands().last_sequence.has_value());
    EXPECT_TRUE(r.commands().queue.empty());
}

TEST(CommandAdmission, TenThousandEnvelopesStayQueuedInOrder) {
    NativeRunner r = runner_test::default_runner();
    for (std::uint64_t s = 1; s <= 10'000; ++s)
        ASSERT_EQ(r.enqueue(envelope(s, kPlaceFood)).code, CommandResultCode::Applied);
    ASSERT_EQ(r.commands().queue.size(), 10'000u);
    for (std::uint64_t s = 1; s <= 10'000; ++s) ASSERT_EQ(r.commands().queue[s - 1].sequence, s);
}

TEST(CommandAdmission, TheRequestedAuditCarriesTheWorldTickAndTheIssuedTick) {
    NativeRunner r = runner_test::default_runner();
    // Nine steps put the world at tick 9, different from the issued tick 5, so the audit shows
    // that it carries both.
    for (int t = 0; t < 9; ++t) r.step_run(1, false);
    ASSERT_EQ(r.tick(), 9u);
    (void)r.enqueue(envelope(1, kPlaceFood, CommandSource::Terminal, 5));
    const causality::CausalRecord audit = runner_test::newest_record(r.record().ledger);
    EXPECT_EQ(audit.tick, 9u);
    EXPECT_EQ(audit.fields,
        (std::vector<causality::AuditField>{{"issued_at_tick", causality::AuditValue::u64(5)}}));
    EXPECT_EQ(audit.subject, protocol::tile_ref({300, 20}));
    // The active colony, 1 in the default runner, is the audit's related entity.
    EXPECT_EQ(audit.related, (std::vector<protocol::EntityRef>{protocol::colony_ref(1)}));
    ASSERT_EQ(audit.components.size(), 1u);
    EXPECT_EQ(causality::debug_text(audit.components[0]), "Command(1)");
    // recorded_at comes from the fixed test clock, so it is the same on every run.
    EXPECT_EQ(audit.recorded_at, 1'721'044'800'250u);
    // The requested audit's id is stored under its sequence.
    EXPECT_EQ(r.commands().requested_audits.at(1), audit.id);
}

TEST(CommandAdmission, SourcesMapToAuditOrigins) {
    struct Case {
        CommandSource source;
        causality::AuditOrigin origin;
    };
    // Terminal, Interface and Remote map to Operator; a replay prologue maps to Backend.
    const Case cases[] = {
        {CommandSource::Terminal, causality::AuditOrigin::Operator},
        {CommandSource::Interface, causality::AuditOrigin::Operator},
        {CommandSource::Remote, causality::AuditOrigin::Operator},
        {CommandSource::ReplayPrologue, causality::AuditOrigin::Backend},
        {CommandSource::Automation, causality::AuditOrigin::Automation},
        {CommandSource::Backend, causality::AuditOrigin::Backend},
    };
    NativeRunner r = runner_test::default_runner();
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(protocol::name(c.source));
        EXPECT_EQ(audit_origin(c.source), c.origin);
        (void)r.enqueue(envelope(++sequence, kPlaceFood, c.source));
        EXPECT_EQ(runner_test::newest_record(r.record().ledger).origin, c.origin);
    }
}

TEST(CommandAdmission, TheRequestedAuditNamesTheSubjectsLatestRecordAsCause) {
    NativeRunner r = runner_test::default_runner();
    (void)r.enqueue(envelope(1, kPlaceFood));
    const causality::CausalId first = runner_test::newest_record(r.record().ledger).id;
    (void)r.enqueue(envelope(2, kPlaceFood));
    // The second audit's causes hold the first audit's id, since both have the same tile as
    // subject.
    EXPECT_EQ(
        runner_test::newest_record(r.record().ledger).causes, (std::vector<causality::CausalId>{first}));
}

}  // namespace
}  // namespace zorvane::app::runner
