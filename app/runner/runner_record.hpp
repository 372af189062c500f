#pragma once
// The runner's saved record: what a durable save keeps of the runner beside its world and
// session, namely the causal ledgers with their flags and event cursors, the chart histories,
// the dormant colonies, the colony ids, the setup and the replay log.
//   auto bytes = persistence::encode_native_save(runner.record(), parts);
// The active colony's ledger, flag, cursor and history stand apart from the parked colonies'
// maps; a colony switch trades them. event_cursor and colony_seeds are not stored: a load
// derives them from the world and the setup.
#include "app/runner/chart_history.hpp"
#include "app/runner/dormant_colony.hpp"
#include "replay/replay_log.hpp"
#include "causality/ledger.hpp"
#include "sim/world/setup.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace zorvane::app::runner {

// Diagnostic capacity of every ledger the runner makes.
inline constexpr std::uint64_t kRunnerLedgerCapacity = 2'048;

// Written by admission, the step's audits and recorders and the colony operations; read whole
// by the save encoder and given back whole by session restore.
struct RunnerRecord {
    std::optional<sim::WorldSetup> setup;
    replay::ReplayLog replay;
    causality::CausalLedger ledger{kRunnerLedgerCapacity};
    std::map<std::uint32_t, causality::CausalLedger> parked_ledgers;
    bool ledger_complete = true;
    std::map<std::uint32_t, bool> parked_ledger_complete;
    std::uint64_t event_cursor = 0;
    std::map<std::uint32_t, std::uint64_t> parked_event_cursors;
    ColonyHistory history;
    std::map<std::uint32_t, ColonyHistory> parked_histories;
    std::map<std::uint32_t, DormantColony> dormant;  // carried through save and load only
    std::map<std::uint32_t, std::uint64_t> colony_seeds;
    std::uint32_t active_colony = 1;
    std::uint32_t next_colony = 2;
    std::optional<std::uint32_t> founder_lineage;
    bool introduced = false;
};

}  // namespace zorvane::app::runner
