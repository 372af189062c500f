#include "app/runner/history_window.hpp"

#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace zorvane::app::runner {
namespace {

// A ledger with an archive of about seven blocks, its records at ticks from `first_tick` on.
causality::CausalLedger ledger_from(std::uint64_t first_tick) {
    causality::CausalLedger ledger(kRunnerLedgerCapacity);
    for (std::uint64_t i = 0; i < 30'000; ++i) {
        causality::AuditDraft d;
        d.tick = first_tick + i;
        d.subject = {protocol::EntityKind::Ant, i % 50};
        d.outcome = causality::Outcome::TaskChanged;
        d.origin = causality::AuditOrigin::Simulation;
        d.code = "simulation.transition.task";
        d.fields = {{"step", causality::AuditValue::u64(i * 7'919)}};
        (void)ledger.record_audit(std::move(d));
    }
    return ledger;
}

TEST(HistoryWindow, TheOldestHistoryLeavesFirstWhicheverColonyHoldsIt) {
    NativeRunner r = runner_test::default_runner();
    RunnerProbe::record(r).ledger = ledger_from(20'000);  // newer than the parked colony's, overlapping it
    RunnerProbe::record(r).parked_ledgers.insert_or_assign(3, ledger_from(0));
    const std::uint64_t active_bytes = r.record().ledger.archive().compressed;
    const std::uint64_t parked_bytes = r.record().parked_ledgers.at(3).archive().compressed;
    EXPECT_EQ(archived_history_bytes(r.record()), active_bytes + parked_bytes);

    // Ordered by the latest tick each block reached, each ledger's blocks in their own order.
    const std::vector<HistoryBlock> order = history_oldest_first(r.record());
    ASSERT_EQ(order.size(),
        r.record().ledger.archive().blocks.size() + r.record().parked_ledgers.at(3).archive().blocks.size());
    EXPECT_FALSE(order.front().active);
    EXPECT_EQ(order.front().colony, 3u);
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LE(order[i - 1].reached, order[i].reached) << i;

    // A window without room for half the parked history: only parked blocks leave.
    keep_history_window(RunnerProbe::record(r), active_bytes + parked_bytes / 2);
    EXPECT_LE(archived_history_bytes(r.record()), active_bytes + parked_bytes / 2);
    EXPECT_EQ(r.record().ledger.archive().compressed, active_bytes);
    EXPECT_GT(r.record().parked_ledgers.at(3).history_dropped(), 0u);
    EXPECT_EQ(r.record().ledger.history_dropped(), 0u);

    // A window the history fits changes nothing; none at all empties every archive.
    const std::uint64_t kept = archived_history_bytes(r.record());
    keep_history_window(RunnerProbe::record(r), kept);
    EXPECT_EQ(archived_history_bytes(r.record()), kept);
    keep_history_window(RunnerProbe::record(r), 0);
    EXPECT_EQ(archived_history_bytes(r.record()), 0u);
    EXPECT_TRUE(r.record().ledger.archive().blocks.empty());
    // The rings keep what they held: only archived records left.
    EXPECT_EQ(r.record().ledger.durable_record_count() + r.record().ledger.history_dropped(),
        r.record().ledger.next_id().value - 1);
}

}  // namespace
}  // namespace zorvane::app::runner
