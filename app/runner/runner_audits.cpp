// Audits of commands' subjects, simulation events, food-hint transfers and backend operations.
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_text.hpp"
#include "core/ascii.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>

namespace zorvane::app::runner {
namespace {

using causality::AuditDraft;
using causality::AuditField;
using causality::AuditSeverity;
using causality::AuditStage;
using causality::AuditValue;
using causality::Factor;
using causality::Outcome;
using protocol::EntityKind;
using protocol::EntityRef;
using protocol::TilePos;
using protocol::TransportCommand;

// Food item ids carry class 1 in their top four bits.
constexpr std::uint64_t kFoodItemBase = std::uint64_t{1} << 28;

// Wraps `protocol::tile_ref` so that tile positions become entity references in subject and
// related lists.
[[nodiscard]] EntityRef tile_at(TilePos t) { return protocol::tile_ref(t); }

// The tiles of a rectangle row by row, without the first corner, at most kMaxRelatedRectTiles;
// an inverted rectangle has none.
void append_rect_tiles(std::vector<EntityRef>& out, const protocol::TileRect& rect) {
    const TilePos a = rect.first;
    const TilePos b = rect.second;
    // An inverted rectangle adds nothing. The first corner is left out because
    // `command_audit_subjects` already makes it the subject.
    if (a.x > b.x || a.y > b.y) return;
    std::size_t added = 0;
    // The loop counters are 32-bit, so `y <= b.y` and `x <= b.x` still end when a corner sits at
    // 65535. The casts back to 16 bits are within range because each counter never passes its
    // corner. Example: corners (2,3) and (3,4) add (3,3), (2,4) and (3,4) in that order.
    for (std::uint32_t y = a.y; y <= b.y; ++y) {
        for (std::uint32_t x = a.x; x <= b.x; ++x) {
            if (x == a.x && y == a.y) continue;
            // The cap is checked before each push, so at most `kMaxRelatedRectTiles` tiles are
            // added and larger rectangles are cut off in row order.
            if (added == kMaxRelatedRectTiles) return;
            out.push_back(tile_at({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)}));
            ++added;
        }
    }
}

// Outcome, stage and severity of the audit of each simulation event kind.
struct EventAudit {
    // These defaults are what every event kind not named in `kEventAudits` gets: a colony
    // milestone, observed, at information severity.
    Outcome outcome = Outcome::ColonyMilestone;
    AuditStage stage = AuditStage::Observed;
    AuditSeverity severity = AuditSeverity::Information;
};

// The table is built at compile time and indexed by the numeric value of `EventKind`. It therefore
// has one entry per kind, up to `kEventKindCount`.
constexpr std::array<EventAudit, sim::idle::kEventKindCount> kEventAudits = [] {
    using K = sim::idle::EventKind;
    std::array<EventAudit, sim::idle::kEventKindCount> a{};  // milestones by default
    // `set` writes a single entry. Stage and severity default to Observed and Information, so most
    // calls give only the outcome.
    const auto set = [&a](K k, Outcome o, AuditStage s = AuditStage::Observed,
                         AuditSeverity v = AuditSeverity::Information) {
        a[static_cast<std::size_t>(k)] = {o, s, v};
    };
    set(K::StructuralCollapse, Outcome::Collapse, AuditStage::Observed, AuditSeverity::Warning);
    set(K::QueenLayingPaused, Outcome::QueenLayingPaused);
    set(K::QueenLayingResumed, Outcome::QueenLayingResumed);
    set(K::WorkerEclosed, Outcome::Eclosion);
    set(K::AntDied, Outcome::Death, AuditStage::Observed, AuditSeverity::Warning);
    set(K::PredatorKilledAnt, Outcome::Death, AuditStage::Observed, AuditSeverity::Warning);
    set(K::QueenDied, Outcome::Death, AuditStage::Observed, AuditSeverity::Warning);
    set(K::PredatorArrived, Outcome::PredatorArrival);
    set(K::PredatorDeparted, Outcome::PredatorDeparture);
    set(K::PredatorAttacked, Outcome::PredatorAttack);
    set(K::PredatorKilled, Outcome::PredatorKilled);
    set(K::ColonyExtinct, Outcome::ColonyExtinct, AuditStage::Observed, AuditSeverity::Warning);
    set(K::EcosystemExtinct, Outcome::EcosystemExtinct, AuditStage::Observed, AuditSeverity::Warning);
    set(K::FoodSpoiled, Outcome::FoodSpoiled);
    // This loop and the season loop below fill ranges by enum value. They rely on the weather
    // kinds, and the season kinds, each being declared contiguously in `EventKind`.
    for (std::uint8_t k = static_cast<std::uint8_t>(K::WeatherClear);
         k <= static_cast<std::uint8_t>(K::WeatherColdSnap); ++k) {
        a[k] = {Outcome::WeatherChanged, AuditStage::Observed, AuditSeverity::Information};
    }
    for (std::uint8_t k = static_cast<std::uint8_t>(K::SeasonSpring);
         k <= static_cast<std::uint8_t>(K::SeasonWinter); ++k) {
        a[k] = {Outcome::SeasonChanged, AuditStage::Observed, AuditSeverity::Information};
    }
    set(K::GranaryFull, Outcome::GranaryFull);
    set(K::GranaryEmpty, Outcome::GranaryEmpty);
    set(K::FoodPlaced, Outcome::Action, AuditStage::Started);
    set(K::FoodHarvested, Outcome::Action, AuditStage::Completed);
    set(K::FoodDelivered, Outcome::Action, AuditStage::Completed);
    set(K::AmbientFoodCycle, Outcome::Action, AuditStage::Completed);
    set(K::FoodPlacementRejected, Outcome::Action, AuditStage::Rejected, AuditSeverity::Warning);
    set(K::HoneydewProduced, Outcome::Action, AuditStage::Completed);
    return a;
}();

// "simulation." and the kind's name in lower case, made once per kind.
const std::string& event_code(sim::idle::EventKind kind) {
    // The table is a function-local static, so all codes are built once on the first call. Every
    // later call returns a reference into it that stays valid for the rest of the program.
    static const std::array<std::string, sim::idle::kEventKindCount> codes = [] {
        std::array<std::string, sim::idle::kEventKindCount> out;
        for (std::uint8_t k = 0; k < sim::idle::kEventKindCount; ++k) {
            out[k] = "simulation." +
                     core::ascii_lower(sim::idle::event_kind_name(static_cast<sim::idle::EventKind>(k)));
        }
        return out;
    }();
    // `kind` must be below `kEventKindCount`, as every index into this table and into
    // `kEventAudits` assumes.
    return codes[static_cast<std::size_t>(kind)];
}

[[nodiscard]] bool names_ant(const sim::idle::Event& e) { return e.ant_role != sim::idle::kNoAnt; }
// A `subject_kind` of 1 is what this file treats as a food item, both for subjects and for related
// entities.
[[nodiscard]] bool names_food(const sim::idle::Event& e) { return e.subject_kind == 1; }
[[nodiscard]] bool names_predator(const sim::idle::Event& e) {
    return e.predator_kind != sim::idle::kNoPredator;
}

// An event concerns a colony when it carries one, else its tile.
[[nodiscard]] EntityRef event_subject(const sim::idle::Event& e) {
    // The subject is chosen in this order: the named ant, then the food item, then the colony, and
    // the tile only when none of these is present.
    if (names_ant(e)) return protocol::ant_ref({e.ant.index, e.ant.serial});
    // Food ids are offset into the item space. Example: `subject_id` 5 becomes item 268435461,
    // which is 2^28 + 5.
    if (names_food(e)) return {EntityKind::Item, e.subject_id + kFoodItemBase};
    if (e.colony) return protocol::colony_ref(e.colony->value);
    return tile_at({e.x, e.y});
}

[[nodiscard]] std::vector<EntityRef> event_related(const sim::idle::Event& e) {
    std::vector<EntityRef> related;
    if (names_ant(e)) {
        // For an ant, the ant's own colony is used rather than the event's colony. At most one
        // colony is related.
        related.push_back(protocol::colony_ref(e.ant_colony.value));
    } else if (e.colony) {
        related.push_back(protocol::colony_ref(e.colony->value));
    }
    // The tile is always related, even when it is also the subject, so every event can be found by
    // position.
    related.push_back(tile_at({e.x, e.y}));
    if (names_predator(e)) related.push_back(protocol::predator_ref(e.predator_id));
    if (names_food(e)) related.push_back({EntityKind::Item, e.subject_id + kFoodItemBase});
    return related;
}

[[nodiscard]] std::vector<Factor> event_factors(const sim::idle::Event& e) {
    std::vector<Factor> factors;
    // The authored event is the first factor and has full weight. A cause adds weight 0.95 and a
    // named predator adds 0.9, and neither of these gives a second value.
    factors.push_back({concat("authored event ", sim::idle::event_kind_name(e.kind)), 1.0f, 1.0f, 1.0f});
    if (e.cause != sim::idle::EventCause::None) {
        factors.push_back(
            {concat("cause ", sim::idle::event_cause_name(e.cause)), 1.0f, std::nullopt, 0.95f});
    }
    // A predator factor is added only for kinds below 3, which `predator_kind_name` is called
    // with. Other predators still appear in the related list.
    if (names_predator(e) && e.predator_kind < 3) {
        factors.push_back({concat("predator ",
                               sim::idle::predator_kind_name(static_cast<sim::PredatorKind>(e.predator_kind)),
                               " #", e.predator_id),
            1.0f, std::nullopt, 0.9f});
    }
    return factors;
}

[[nodiscard]] std::vector<AuditField> event_fields(const sim::idle::Event& e) {
    // The six names label `e.values[0]` through `e.values[5]` in order, so an event must carry at
    // least six values.
    constexpr std::array<std::string_view, 6> kCounterNames{"amount", "remaining", "attempts",
        "rejected_no_ground", "rejected_not_clinging", "rejected_occupied"};
    std::vector<AuditField> fields;
    // The reserve covers exactly the four fixed fields plus one per counter, which is ten.
    fields.reserve(4 + kCounterNames.size());
    fields.push_back({"simulation_event_id", AuditValue::u64(e.key)});
    fields.push_back({"x", AuditValue::u64(e.x)});
    fields.push_back({"y", AuditValue::u64(e.y)});
    fields.push_back({"cause", AuditValue::text(std::string(sim::idle::event_cause_name(e.cause)))});
    for (std::size_t i = 0; i < kCounterNames.size(); ++i) {
        fields.push_back({std::string(kCounterNames[i]), AuditValue::u64(e.values[i])});
    }
    return fields;
}

// Events of the shared site that every colony's log receives, whoever is there to meet them.
[[nodiscard]] bool site_wide(sim::idle::EventKind kind) {
    using K = sim::idle::EventKind;
    const auto k = static_cast<std::uint8_t>(kind);
    // Each range comparison depends on the named kinds bounding a contiguous block of `EventKind`
    // values.
    return (k >= static_cast<std::uint8_t>(K::StormBegan) &&
               k <= static_cast<std::uint8_t>(K::ColdSnapOnset)) ||
           (k >= static_cast<std::uint8_t>(K::WeatherClear) &&
               k <= static_cast<std::uint8_t>(K::SeasonWinter)) ||
           kind == K::AmbientFoodCycle || kind == K::HoneydewProduced;
}

// Whether an event says nothing worth keeping: an ambient food cycle that placed nothing, or a
// site-wide event in a colony that has no ant left.
[[nodiscard]] bool passed_over(const sim::idle::Event& e, bool colony_has_ants) {
    // `values[0]` is the "amount" counter, so an ambient cycle that placed no food is skipped even
    // in a colony with ants.
    if (e.kind == sim::idle::EventKind::AmbientFoodCycle && e.values[0] == 0) return true;
    return !colony_has_ants && site_wide(e.kind);
}

std::vector<causality::CausalId> latest_of(const causality::CausalLedger& ledger, const EntityRef& subject) {
    // This gives at most one cause: the ledger's latest entry for the subject. It is empty when
    // the ledger has none, so each new entry chains to the previous one about the same subject.
    if (auto id = ledger.latest(subject)) return {*id};
    return {};
}

}  // namespace

CommandAuditSubjects command_audit_subjects(const TransportCommand& command, std::uint32_t active_colony) {
    // The active colony is related to every command. For commands with no entity or tile of their
    // own, it becomes the subject.
    const EntityRef colony = protocol::colony_ref(active_colony);
    return std::visit(
        [&](const auto& c) -> CommandAuditSubjects {
            using C = std::decay_t<decltype(c)>;
            // Each alternative of the command variant is mapped at compile time. Any alternative
            // not listed falls to the last branch.
            if constexpr (std::is_same_v<C, TransportCommand::Inspect> ||
                          std::is_same_v<C, TransportCommand::Follow> ||
                          std::is_same_v<C, TransportCommand::IntroduceDisease>) {
                return {c.entity, {colony}};
            } else if constexpr (std::is_same_v<C, TransportCommand::RelocateAnt> ||
                                 std::is_same_v<C, TransportCommand::RelocateEntity>) {
                // For relocations, the moved entity is the subject and the destination tile comes
                // before the colony in the related list.
                return {c.entity, {tile_at(c.tile), colony}};
            } else if constexpr (std::is_same_v<C, TransportCommand::PlaceFood> ||
                                 std::is_same_v<C, TransportCommand::SetTile> ||
                                 std::is_same_v<C, TransportCommand::IntroducePredator> ||
                                 std::is_same_v<C, TransportCommand::IntroduceHazard> ||
                                 std::is_same_v<C, TransportCommand::PlaceUpgrade>) {
                return {tile_at(c.tile), {colony}};
            } else if constexpr (std::is_same_v<C, TransportCommand::MarkDig> ||
                                 std::is_same_v<C, TransportCommand::ClearDig> ||
                                 std::is_same_v<C, TransportCommand::SetTileRect>) {
                // For rectangle commands, related holds the other tiles in row order, then the
                // colony last. Example: corners (2,3)-(3,4) give subject (2,3), then related
                // (3,3), (2,4), (3,4) and the colony.
                CommandAuditSubjects s{tile_at(c.rect.first), {}};
                append_rect_tiles(s.related, c.rect);
                s.related.push_back(colony);
                return s;
            } else {
                return {colony, {}};
            }
        },
        command.form);
}

causality::AuditOrigin audit_origin(protocol::CommandSource source) {
    switch (source) {
        case protocol::CommandSource::ReplayPrologue:
        case protocol::CommandSource::Backend:
            return causality::AuditOrigin::Backend;
        case protocol::CommandSource::Automation:
            return causality::AuditOrigin::Automation;
        case protocol::CommandSource::Terminal:
        case protocol::CommandSource::Interface:
        case protocol::CommandSource::Remote:
            break;
    }
    // Terminal, interface and remote sources, and any value the switch does not list, are filed as
    // operator actions.
    return causality::AuditOrigin::Operator;
}

causality::CausalId NativeRunner::record_audit_action(AuditDraft draft) {
    // A draft without causes is linked to the latest entry about the same subject, as the
    // simulation audits are.
    if (draft.causes.empty()) draft.causes = latest_of(record_.ledger, draft.subject);
    return record_.ledger.record_audit(std::move(draft));
}

causality::CausalId NativeRunner::record_backend_event(
    std::string_view code, AuditStage stage, AuditSeverity severity, std::vector<AuditField> fields) {
    // `fields` is copied into the backend log here, before it is moved into the draft below.
    // Reordering these steps would leave the log entry without fields.
    backend_.backend_log.push_back({std::string(code), fields, world_.site.tick, severity, stage});
    // The log is trimmed from the oldest end after each push. The saturating count of dropped
    // entries never wraps.
    while (backend_.backend_log.size() > kBackendLogCapacity) {
        backend_.backend_log.pop_front();
        backend_.backend_log_dropped = core::sat_add(backend_.backend_log_dropped, std::uint64_t{1});
    }
    AuditDraft draft;
    draft.tick = world_.site.tick;
    // Backend operations are filed against the colony active when they are recorded.
    draft.subject = protocol::colony_ref(record_.active_colony);
    draft.outcome = Outcome::BackendOperation;
    draft.components = {causality::subsystem_component("backend")};
    draft.origin = causality::AuditOrigin::Backend;
    draft.stage = stage;
    draft.severity = severity;
    draft.retention = causality::RetentionClass::Durable;
    draft.code = std::string(code);
    draft.fields = std::move(fields);
    // The wall-clock time is taken from the runner's injected clock, while `tick` records
    // simulation time.
    draft.recorded_at = unix_millis_now(*clock_);
    return record_audit_action(std::move(draft));
}

void NativeRunner::record_simulation_events() {
    // Folding, which skips events judged not worth keeping, applies only when not every change is
    // to be filed.
    const bool fold = !observed_.file_every_change;
    record_.event_cursor = record_event_batch(
        record_.ledger, world_.events, record_.event_cursor, fold, world_.ants.size() != 0);
    if (!session_) return;
    // Parked colonies in session order; the session itself is only read.
    for (const sim::Colony& parked : session_->parked) {
        const std::uint32_t id = parked.colony_id.value;
        // Each parked colony gets its own cursor starting at 0, and its own ledger, on first
        // sight. `try_emplace` leaves existing ones untouched, so later calls resume where the
        // previous batch ended.
        auto cursor = record_.parked_event_cursors.try_emplace(id, 0).first;
        auto parked_ledger = record_.parked_ledgers.try_emplace(id, kRunnerLedgerCapacity).first;
        cursor->second = record_event_batch(
            parked_ledger->second, parked.events, cursor->second, fold, parked.ants.size() != 0);
    }
}

std::uint64_t NativeRunner::record_event_batch(causality::CausalLedger& ledger,
    const sim::idle::EventLog& events, std::uint64_t cursor, bool fold, bool colony_has_ants) {
    // Keys increase along the log: the new events are a tail of it.
    std::size_t first = events.size();
    while (first > 0 && events[first - 1].key > cursor) --first;
    // The backward scan stops at the first key not above the cursor. Example: keys 4, 5, 6, 7 with
    // cursor 5 start the loop at key 6.
    std::uint64_t newest = cursor;
    for (std::size_t i = first; i < events.size(); ++i) {
        const sim::idle::Event& e = events[i];
        newest = std::max(newest, e.key);
        // `newest` advances before the fold check, so skipped events are not looked at again on
        // the next call.
        if (fold && passed_over(e, colony_has_ants)) continue;
        const EventAudit& kind = kEventAudits[static_cast<std::size_t>(e.kind)];
        AuditDraft draft;
        draft.tick = e.tick;
        draft.subject = event_subject(e);
        draft.outcome = kind.outcome;
        draft.factors = event_factors(e);
        // Causes are read before this event is recorded. Successive events about one subject
        // therefore form a chain within this ledger.
        draft.causes = latest_of(ledger, draft.subject);
        draft.related = event_related(e);
        draft.components = {causality::subsystem_component("simulation")};
        draft.origin = causality::AuditOrigin::Simulation;
        draft.stage = kind.stage;
        draft.severity = kind.severity;
        draft.retention = causality::RetentionClass::Durable;
        draft.code = event_code(e.kind);
        draft.fields = event_fields(e);
        ledger.record_audit(std::move(draft));
    }
    // With no new events, the cursor comes back unchanged.
    return newest;
}

void NativeRunner::audit_food_hint_transfers() {
    // The colony here is the world's own colony, not the active colony used for backend events.
    const EntityRef colony = protocol::colony_ref(world_.colony_id.value);
    // Nestmates pass a memory back and forth on every meeting: only a hand-over that tells the
    // receiver a tile it did not know, as last observed or in its routine (or, for an ant not yet
    // observed, earlier in this tick), is filed.
    std::vector<std::pair<sim::AntId, TilePos>> told;
    for (const sim::FoodHintTransfer& t : world_.food_hint_transfers) {
        std::vector<AuditField> fields_of_routine;
        // When every change is filed, none of the checks below run, each transfer is recorded, and
        // no routine fields are added.
        if (!observed_.file_every_change) {
            const TilePos tile{t.tile.x, t.tile.y};
            const AntKey receiver{world_.colony_id.value, {t.receiver.index, t.receiver.serial}};
            const std::optional<TilePos>* known = observed_.food_hint_by_ant.find(receiver);
            // A receiver whose last observed hint is already this tile learns nothing new.
            if (known != nullptr && *known == tile) continue;
            if (AntRoutine* routine = observed_.routine_by_ant.find(receiver)) {
                const protocol::AntRole* role = observed_.role_by_ant.find(receiver);
                // The routine is renewed at the current tick, with the observed role when there is
                // one and its own role otherwise, before the tile is offered to it.
                routine->renew(world_.site.tick, role != nullptr ? *role : routine->role);
                // When `learn` reports the tile as not new, the transfer is only counted in the
                // routine's `folded_memories` and no audit is filed.
                if (!routine->food.learn(tile)) {
                    routine->folded_memories = core::sat_add(routine->folded_memories, std::uint32_t{1});
                    continue;
                }
                fields_of_routine = folded_memories_field(*routine);
            } else {
                const auto same = [&](const auto& r) { return r.first == t.receiver && r.second == tile; };
                // Receivers without a routine are deduplicated by (receiver, tile) within this
                // call only, through a linear scan of `told`.
                if (std::any_of(told.begin(), told.end(), same)) continue;
                told.emplace_back(t.receiver, tile);
            }
        }
        const EntityRef giver = protocol::ant_ref({t.giver.index, t.giver.serial});
        AuditDraft draft;
        draft.tick = world_.site.tick;
        draft.subject = protocol::ant_ref({t.receiver.index, t.receiver.serial});
        draft.outcome = Outcome::Recruitment;
        // The memory factor's value is the hint's remaining ticks. Its label gives the giver as
        // serial then index. The target coordinates are weak factors, at 0.2.
        draft.factors = {
            {concat("food memory from ", t.giver.serial, ":", t.giver.index), static_cast<float>(t.ticks),
                1.0f, 1.0f},
            {"food target x", static_cast<float>(t.tile.x), std::nullopt, 0.2f},
            {"food target y", static_cast<float>(t.tile.y), std::nullopt, 0.2f},
        };
        // The receiver's entry is caused by the giver's latest entry, which links a recruitment to
        // what the giver was last seen doing.
        draft.causes = latest_of(record_.ledger, giver);
        draft.related = {giver, tile_at({t.tile.x, t.tile.y}), colony};
        draft.components = {causality::subsystem_component("simulation")};
        draft.origin = causality::AuditOrigin::Simulation;
        draft.stage = AuditStage::Completed;
        draft.severity = AuditSeverity::Information;
        draft.retention = causality::RetentionClass::Durable;
        draft.code = "simulation.ant.food_hint_transferred";
        draft.fields = {{"remaining_ticks", AuditValue::u64(t.ticks)}};
        // Routine fields, when any were produced above, follow `remaining_ticks`.
        for (AuditField& f : fields_of_routine) draft.fields.push_back(std::move(f));
        record_.ledger.record_audit(std::move(draft));
    }
}

}  // namespace zorvane::app::runner
