#pragma once
// The session record of a durable save as its fields stand once read, and the schemas it was
// ever written in: what the envelope's layouts fill in and the container carries.
//   NativeSaveEnvelope e;  e.schema == static_cast<std::uint16_t>(kWrittenEnvelopeSchema);
// Byte fields only view into a body someone else owns (a NativeSave, native_save.hpp).
#include "app/runner/chart_history.hpp"
#include "app/runner/dormant_colony.hpp"
#include "replay/replay_log.hpp"
#include "causality/ledger.hpp"
#include "sim/world/setup.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>

namespace zorvane::app::persistence {

// Envelope layouts, append only; each names what it brought. Saves are written in the last.
enum class EnvelopeSchema : std::uint16_t {
    Unversioned = 0,           // the world buffer and the notebook, nothing in front
    SavedAt = 1,               // a schema number and the saved-at time in front
    LegacyLedger = 2,          // the active colony's ledger, in the legacy form
    Colonies = 3,              // active and next colony ids, founder lineage, introduced, dormant colonies
    EcosystemSession = 4,      // the shared site's session record
    WorldSetup = 5,            // the setup the world was built from
    ParkedLegacyLedgers = 6,   // parked colonies' legacy ledgers and their last audited events
    SavedFormLedgers = 7,      // every ledger in its saved form of today
    ReplayAndLedgerFlags = 8,  // the replay log and the native-ledger flags
    ChartHistories = 9,        // the chart histories of every colony
};
inline constexpr EnvelopeSchema kWrittenEnvelopeSchema = EnvelopeSchema::ChartHistories;

// A ledger made for a layout that stored none.
inline constexpr std::uint64_t kFreshLedgerCapacity = 2'048;

// The session record of a durable save, fields in encoded order. Reading fills in what an older
// layout lacks: the member values below, except schema 0 for the bare layout and the ledgers
// and flags its migrations derive (see native_save_migrations.cpp).
struct NativeSaveEnvelope {
    std::uint16_t schema = static_cast<std::uint16_t>(kWrittenEnvelopeSchema);
    std::uint64_t saved_at_ms = 0;                // Unix milliseconds
    std::span<const std::uint8_t> world_save;     // the active world's save buffer, unread here
    std::span<const std::uint8_t> notebook;       // the notebook blob, unread here
    std::optional<replay::ReplayLog> replay_log;  // always written
    causality::CausalLedger causal_ledger{kFreshLedgerCapacity};
    bool causal_ledger_native = false;
    std::map<std::uint32_t, causality::CausalLedger> parked_causal_ledgers;
    std::map<std::uint32_t, bool> parked_ledger_native;
    std::map<std::uint32_t, std::uint64_t> parked_last_audited_event;
    std::uint32_t active_colony_id = 1;
    std::optional<std::uint32_t> founder_lineage;
    bool introduced = false;
    std::uint32_t next_colony_id = 2;
    std::map<std::uint32_t, runner::DormantColony> dormant_colonies;
    std::optional<std::span<const std::uint8_t>> ecosystem_session;  // the session record, unread here
    std::optional<sim::WorldSetup> world_setup;
    runner::ColonyHistory colony_history;
    std::map<std::uint32_t, runner::ColonyHistory> parked_colony_histories;
};

}  // namespace zorvane::app::persistence
