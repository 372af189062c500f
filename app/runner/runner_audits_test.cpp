/*
 * Tests how the native runner turns transport commands, simulation events, food-hint handovers and
 * backend events into causal ledger records. The command tests check which entities a command
 * names as subject and related. The event tests build small logs with log_of and pass them through
 * RunnerProbe::record_event_batch, then check codes, outcomes, fields, cause chains, which events
 * are passed over, and that the returned cursor still moves. The remaining tests cover the bounded
 * backend log, how record_audit_action fills causes, and the separate ledgers kept for parked
 * colonies. Each test builds its own runner or ledger, so no state carries between tests.
 */
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/event_log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
namespace {

using causality::AuditField;
using causality::AuditValue;
using causality::Factor;
using protocol::EntityKind;
using protocol::EntityRef;
using protocol::TransportCommand;

// Wraps tile_ref so that expected subjects and related lists read as plain coordinates.
EntityRef tile(std::uint16_t x, std::uint16_t y) { return protocol::tile_ref({x, y}); }

// A command aimed at an ant names the ant and relates the colony, and one aimed at a tile names
// that tile. A rectangle names its first corner as subject and relates the other tiles row by row,
// x fastest, then the colony. An inverted rectangle (x from 12 down to 10) relates no tiles.
// Colony-wide commands name the colony and relate nothing.
TEST(RunnerAudits, CommandAuditSubjectsByKind) {
    const EntityRef colony = protocol::colony_ref(7);
    const EntityRef ant = protocol::ant_ref({3, 9});
    struct Case {
        std::string_view name;
        TransportCommand command;
        CommandAuditSubjects expected;
    };
    // The colony in every expectation is colony_ref(7), which matches the colony id passed to
    // command_audit_subjects below.
    const Case cases[] = {
        {"inspect", {TransportCommand::Inspect{ant}}, {ant, {colony}}},
        {"follow", {TransportCommand::Follow{ant}}, {ant, {colony}}},
        {"introduce_disease", {TransportCommand::IntroduceDisease{ant}}, {ant, {colony}}},
        {"relocate_ant", {TransportCommand::RelocateAnt{ant, {4, 5}}}, {ant, {tile(4, 5), colony}}},
        {"relocate_entity", {TransportCommand::RelocateEntity{protocol::predator_ref(2), {4, 5}}},
            {protocol::predator_ref(2), {tile(4, 5), colony}}},
        {"place_food", {TransportCommand::PlaceFood{{8, 1}, false}}, {tile(8, 1), {colony}}},
        {"set_tile", {TransportCommand::SetTile{{8, 1}, protocol::TileMaterial::Sand}},
            {tile(8, 1), {colony}}},
        {"introduce_predator",
            {TransportCommand::IntroducePredator{{8, 1}, protocol::PredatorKindView::WolfSpider}},
            {tile(8, 1), {colony}}},
        {"introduce_hazard", {TransportCommand::IntroduceHazard{{8, 1}, 3}}, {tile(8, 1), {colony}}},
        {"place_upgrade", {TransportCommand::PlaceUpgrade{1, {8, 1}}}, {tile(8, 1), {colony}}},
        {"set_tile_rect from (10, 30) to (12, 31)",
            {TransportCommand::SetTileRect{{{10, 30}, {12, 31}}, protocol::TileMaterial::Clay}},
            {tile(10, 30), {tile(11, 30), tile(12, 30), tile(10, 31), tile(11, 31), tile(12, 31), colony}}},
        {"an inverted rectangle names no tiles", {TransportCommand::MarkDig{{{12, 30}, {10, 31}}}},
            {tile(12, 30), {colony}}},
        {"set_time_rate", {TransportCommand::SetTimeRate{2}}, {colony, {}}},
        {"set_weather", {TransportCommand::SetWeather{}}, {colony, {}}},
        {"set_overlay", {TransportCommand::SetOverlay{}}, {colony, {}}},
        {"buy_upgrade", {TransportCommand::BuyUpgrade{1}}, {colony, {}}},
        {"replay_scenario", {TransportCommand::ReplayScenario{}}, {colony, {}}},
        {"observe_weather", {TransportCommand::ObserveWeather{}}, {colony, {}}},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case name, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command_audit_subjects(c.command, 7), c.expected);
    }
}

// A 100 by 100 rectangle holds 10,000 tiles, and the whole 16-bit range holds far more, yet
// related is capped at 4,095 tiles after the subject plus the colony, giving 4,096 entries. The
// subject is (0, 0), so related starts at (1, 0).
TEST(RunnerAudits, LargeRectanglesNameAtMost4095TilesAndTheColony) {
    for (const protocol::TileRect rect :
        {protocol::TileRect{{0, 0}, {99, 99}}, protocol::TileRect{{0, 0}, {65'535, 65'535}}}) {
        const CommandAuditSubjects s =
            command_audit_subjects(TransportCommand{TransportCommand::ClearDig{rect}}, 1);
        ASSERT_EQ(s.related.size(), 4'096u);
        EXPECT_EQ(s.related.front(), tile(1, 0));
        EXPECT_EQ(s.related.back(), protocol::colony_ref(1));
        // Index 4,094 is the 4,096th tile counted from the subject, which is row-major index
        // 4,095. With width 100 that is 4,095 = 40 × 100 + 95, so (95, 40). With width 65,536 the
        // index stays in row 0, so (4,095, 0).
        EXPECT_EQ(s.related[4'094], rect.second.x == 99 ? tile(95, 40) : tile(4'095, 0));
    }
    // The refused mark is audited with all of them.
    NativeRunner r = runner_test::default_runner();
    (void)r.enqueue(
        runner_test::envelope(1, TransportCommand{TransportCommand::MarkDig{{{0, 100}, {99, 199}}}}));
    // Handles the queued command without advancing the simulation, so the newest "command." record
    // is the one filed for this mark.
    r.step_without_ticking();
    const causality::CausalRecord audit = runner_test::newest_with_prefix(r.record().ledger, "command.");
    EXPECT_EQ(audit.code, "command.mark_dig.rejected");
    // The rejection record carries the same capped list of 4,096 related entities as the subject
    // computation.
    EXPECT_EQ(audit.related.size(), 4'096u);
}

// An event log with one event per tick from tick 1, each with the payload given.
sim::idle::EventLog log_of(
    const std::vector<std::pair<sim::idle::EventKind, sim::idle::EventPayload>>& events) {
    // Every event sits at (20, 30), which is why later expectations use tile(20, 30) and a field x
    // of 20.
    sim::idle::EventLog log;
    std::uint64_t tick = 0;
    // The pre-increment puts the first event at tick 1, the second at tick 2, and so on.
    for (const auto& [kind, payload] : events) sim::idle::queue_event(log, ++tick, kind, 20, 30, payload);
    return log;
}

// The cursor is the key of the newest event already filed. Starting from log[2].key, only the
// fourth event (FirstDig) is new.
TEST(RunnerAudits, AnEventBatchFilesOnlyTheEventsPastTheCursor) {
    using K = sim::idle::EventKind;
    const sim::idle::EventLog log =
        log_of({{K::FirstEgg, {}}, {K::FirstWorker, {}}, {K::FirstTrail, {}}, {K::FirstDig, {}}});
    causality::CausalLedger ledger(kRunnerLedgerCapacity);
    const std::uint64_t cursor = RunnerProbe::record_event_batch(ledger, log, log[2].key);
    EXPECT_EQ(cursor, log[3].key);
    // An empty ledger has next_id 1 (see the quiet log below), so 2 means exactly one record was
    // filed.
    ASSERT_EQ(ledger.next_id().value, 2u);
    EXPECT_EQ(runner_test::newest_record(ledger).code, "simulation.firstdig");
    // Feeding the returned cursor back in finds nothing past it: it returns the same cursor and
    // files nothing.
    EXPECT_EQ(RunnerProbe::record_event_batch(ledger, log, cursor), cursor);
    EXPECT_EQ(ledger.next_id().value, 2u);
}

// Each case files a single event into a fresh ledger and checks the record's classification, the
// entities it names, its factor keys and its fixed ten-field layout.
TEST(RunnerAudits, EventAuditsByKind) {
    using K = sim::idle::EventKind;
    using causality::AuditSeverity;
    using causality::AuditStage;
    using causality::Outcome;
    sim::idle::EventPayload eclosed;
    eclosed.ant = {3, 9};
    eclosed.ant_colony = sim::ColonyId{2};
    eclosed.ant_role = 0;
    eclosed.cause = sim::idle::EventCause::Eclosion;
    sim::idle::EventPayload rejected_food;
    rejected_food.subject_kind = 1;
    rejected_food.subject_id = 4;
    rejected_food.values = {1, 2, 3, 4, 5, 6};
    sim::idle::EventPayload killed;
    killed.ant = {5, 1};
    killed.ant_colony = sim::ColonyId{1};
    killed.ant_role = 2;
    killed.predator_kind = 1;
    killed.predator_id = 12;
    killed.cause = sim::idle::EventCause::PredatorAttack;
    sim::idle::EventPayload weather;
    weather.colony = sim::ColonyId{3};
    // The expected food reference is the item whose id is 4 + 2^28 = 268,435,460.
    const EntityRef food{EntityKind::Item, 4 + (1u << 28)};

    struct Case {
        std::string_view name;
        K kind;
        sim::idle::EventPayload payload;
        std::string_view code;
        Outcome outcome;
        AuditStage stage;
        AuditSeverity severity;
        EntityRef subject;
        std::vector<EntityRef> related;
        std::vector<std::string_view> factor_keys;
    };
    const Case cases[] = {
        {"an eclosed worker", K::WorkerEclosed, eclosed, "simulation.workereclosed", Outcome::Eclosion,
            AuditStage::Observed, AuditSeverity::Information, protocol::ant_ref({3, 9}),
            {tile(20, 30), protocol::colony_ref(2)}, {"authored event WorkerEclosed", "cause Eclosion"}},
        {"a refused food placement", K::FoodPlacementRejected, rejected_food,
            "simulation.foodplacementrejected", Outcome::Action, AuditStage::Rejected, AuditSeverity::Warning,
            food, {tile(20, 30)}, {"authored event FoodPlacementRejected"}},
        {"a predator kill", K::PredatorKilledAnt, killed, "simulation.predatorkilledant", Outcome::Death,
            AuditStage::Observed, AuditSeverity::Warning, protocol::ant_ref({5, 1}),
            {tile(20, 30), protocol::colony_ref(1), protocol::predator_ref(12)},
            {"authored event PredatorKilledAnt", "cause PredatorAttack", "predator WolfSpider #12"}},
        {"a colony's weather", K::WeatherRain, weather, "simulation.weatherrain", Outcome::WeatherChanged,
            AuditStage::Observed, AuditSeverity::Information, protocol::colony_ref(3), {tile(20, 30)},
            {"authored event WeatherRain"}},
        {"a tile's milestone", K::FirstChamber, {}, "simulation.firstchamber", Outcome::ColonyMilestone,
            AuditStage::Observed, AuditSeverity::Information, tile(20, 30), {},
            {"authored event FirstChamber"}},
        {"a collapse", K::StructuralCollapse, {}, "simulation.structuralcollapse", Outcome::Collapse,
            AuditStage::Observed, AuditSeverity::Warning, tile(20, 30), {},
            {"authored event StructuralCollapse"}},
        {"a placed food", K::FoodPlaced, rejected_food, "simulation.foodplaced", Outcome::Action,
            AuditStage::Started, AuditSeverity::Information, food, {tile(20, 30)},
            {"authored event FoodPlaced"}},
        {"a season", K::SeasonWinter, weather, "simulation.seasonwinter", Outcome::SeasonChanged,
            AuditStage::Observed, AuditSeverity::Information, protocol::colony_ref(3), {tile(20, 30)},
            {"authored event SeasonWinter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        causality::CausalLedger ledger(kRunnerLedgerCapacity);
        const sim::idle::EventLog log = log_of({{c.kind, c.payload}});
        (void)RunnerProbe::record_event_batch(ledger, log, 0);
        const causality::CausalRecord r = runner_test::newest_record(ledger);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.stage, c.stage);
        EXPECT_EQ(r.severity, c.severity);
        EXPECT_EQ(r.subject, c.subject);
        EXPECT_EQ(r.related, c.related);
        // The tick is 1 because log_of numbers events from tick 1. Simulation records carry no
        // recorded_at time.
        EXPECT_EQ(r.tick, 1u);
        EXPECT_EQ(r.origin, causality::AuditOrigin::Simulation);
        EXPECT_FALSE(r.recorded_at.has_value());
        std::vector<std::string_view> keys;
        for (const Factor& f : r.factors) keys.push_back(f.key);
        EXPECT_EQ(keys, c.factor_keys);
        // Fields come in a fixed order. Only the positions that the checks below index are checked
        // by name.
        ASSERT_EQ(r.fields.size(), 10u);
        EXPECT_EQ(r.fields[0], (AuditField{"simulation_event_id", AuditValue::u64(log[0].key)}));
        EXPECT_EQ(r.fields[1], (AuditField{"x", AuditValue::u64(20)}));
        EXPECT_EQ(r.fields[3].name, "cause");
        EXPECT_EQ(r.fields[4].name, "amount");
        EXPECT_EQ(r.fields[9].name, "rejected_occupied");
        // The last field mirrors payload.values[5]. For the refused food that is 6, which shows
        // the value is copied through.
        EXPECT_EQ(r.fields[9].value, AuditValue::u64(c.payload.values[5]));
    }
}

// Both events name ant (1, 1). The second record lists the first as its only cause, while the
// first has none.
TEST(RunnerAudits, EventsOfOneSubjectChainTheirCauses) {
    using K = sim::idle::EventKind;
    sim::idle::EventPayload p;
    p.ant = {1, 1};
    p.ant_role = 1;
    causality::CausalLedger ledger(kRunnerLedgerCapacity);
    (void)RunnerProbe::record_event_batch(ledger, log_of({{K::WorkerEclosed, p}, {K::AntDied, p}}), 0);
    const auto records = runner_test::all_records(ledger);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].causes.empty());
    EXPECT_EQ(records[1].causes, (std::vector<causality::CausalId>{records[0].id}));
}

// Three filing modes run over one eight-event log. In the first mode the ambient cycle whose
// values are all zero is passed over. In the second, with no ant left, only the ant's death and
// the extinction are filed. With folding off, all eight are filed.
TEST(RunnerAudits, EventsThatSayNothingArePassedOverButMoveTheCursor) {
    using K = sim::idle::EventKind;
    sim::idle::EventPayload colony;
    colony.colony = sim::ColonyId{1};
    sim::idle::EventPayload placed = colony;
    // Unlike the first ambient cycle's payload, this copy carries nonzero values, which is what
    // makes its cycle worth filing when folding.
    placed.values = {3, 40, 6, 0, 0, 0};
    sim::idle::EventPayload ant;
    ant.ant = {1, 1};
    ant.ant_role = 1;
    const sim::idle::EventLog log = log_of({{K::AmbientFoodCycle, colony}, {K::AmbientFoodCycle, placed},
        {K::WeatherRain, colony}, {K::SeasonSummer, colony}, {K::StormBegan, colony},
        {K::HoneydewProduced, colony}, {K::AntDied, ant}, {K::ColonyExtinct, colony}});
    struct Case {
        const char* name;
        bool fold;
        bool has_ants;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"a living colony files all but the cycle that placed nothing", true, true,
            {"simulation.ambientfoodcycle", "simulation.weatherrain", "simulation.seasonsummer",
                "simulation.stormbegan", "simulation.honeydewproduced", "simulation.antdied",
                "simulation.colonyextinct"}},
        {"a colony with no ant left files only what is its own", true, false,
            {"simulation.antdied", "simulation.colonyextinct"}},
        {"filing every change files every event", false, false,
            {"simulation.ambientfoodcycle", "simulation.ambientfoodcycle", "simulation.weatherrain",
                "simulation.seasonsummer", "simulation.stormbegan", "simulation.honeydewproduced",
                "simulation.antdied", "simulation.colonyextinct"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        causality::CausalLedger ledger(kRunnerLedgerCapacity);
        // In every mode the returned cursor is the last event's key, including in the mode where
        // most events are passed over.
        EXPECT_EQ(RunnerProbe::record_event_batch(ledger, log, 0, c.fold, c.has_ants), log.back().key);
        std::vector<std::string> codes;
        for (const causality::CausalRecord& r : runner_test::all_records(ledger)) codes.push_back(r.code);
        EXPECT_EQ(codes, c.codes);
    }
    // Passed over at the end of the log, the cursor still moves past them.
    causality::CausalLedger ledger(kRunnerLedgerCapacity);
    const sim::idle::EventLog quiet = log_of({{K::AmbientFoodCycle, colony}});
    // Called with the default filing options, a lone empty ambient cycle files nothing (next_id
    // stays 1) but still moves the cursor to its key.
    EXPECT_EQ(RunnerProbe::record_event_batch(ledger, quiet, 0), quiet.back().key);
    EXPECT_EQ(ledger.next_id().value, 1u);
}

TEST(RunnerAudits, AFoodMemoryHandOverIsFiledOnlyWhenItTellsTheReceiverSomethingNew) {
    // Runs the same six handovers with folding on and off. In folded mode a handover is filed only
    // if it changes what the receiver is known to remember.
    for (const bool every_change : {false, true}) {
        SCOPED_TRACE(every_change ? "every change filed" : "folded");
        NativeRunner r = runner_test::default_runner();
        r.file_every_change(every_change);
        const std::uint32_t colony = r.world().colony_id.value;
        // Receiver 3:1 last seen remembering (40, 7); receiver 4:1 remembering nothing.
        (void)RunnerProbe::observed(r).food_hint_by_ant.put(
            {colony, {3, 1}}, protocol::TilePos{40, 7}, ++RunnerProbe::observed(r).pass);
        (void)RunnerProbe::observed(r).food_hint_by_ant.put(
            {colony, {4, 1}}, std::nullopt, r.observed().pass);
        // The transfers are processed in order, so the fourth is routine only because the third
        // has already recorded (40, 7) for receiver 4:1.
        RunnerProbe::world(r).food_hint_transfers = {
            {{1, 1}, {3, 1}, {40, 7}, 500},  // knew it already: routine
            {{1, 1}, {3, 1}, {41, 7}, 500},  // another tile: new
            {{1, 1}, {4, 1}, {40, 7}, 500},  // knew nothing: new
            {{2, 1}, {4, 1}, {40, 7}, 480},  // told the same a moment ago: routine
            {{2, 1}, {5, 1}, {40, 7}, 480},  // never observed: new
        };
        // Receiver 6:1 was told of (40, 7) earlier in its routine and has forgotten it since.
        bool fresh = false;
        AntRoutine& routine =
            RunnerProbe::observed(r).routine_by_ant.touch({colony, {6, 1}}, r.observed().pass, fresh);
        routine.renew(r.world().site.tick, protocol::AntRole::Nurse);
        // learn must report success so that the routine already holds (40, 7) before the handover
        // from 2:1 arrives.
        ASSERT_TRUE(routine.food.learn({40, 7}));
        RunnerProbe::world(r).food_hint_transfers.push_back({{2, 1}, {6, 1}, {40, 7}, 480});
        // Only records with ids from this point on come from the call below. Setting up the runner
        // may already have filed records with the same code.
        const std::uint64_t first = r.record().ledger.next_id().value;
        RunnerProbe::audit_food_hint_transfers(r);
        std::vector<std::uint64_t> receivers;
        for (const causality::CausalRecord& rec :
            runner_test::records_with_code(r.record().ledger, "simulation.ant.food_hint_transferred")) {
            if (rec.id.value >= first) receivers.push_back(rec.subject.id);
        }
        const std::uint64_t three = protocol::ant_ref({3, 1}).id;
        const std::uint64_t four = protocol::ant_ref({4, 1}).id;
        const std::uint64_t five = protocol::ant_ref({5, 1}).id;
        const std::uint64_t six = protocol::ant_ref({6, 1}).id;
        if (every_change) {
            // Unfolded, all six handovers are filed, in transfer order, so receivers 3:1 and 4:1
            // each appear twice.
            EXPECT_EQ(receivers, (std::vector<std::uint64_t>{three, three, four, four, five, six}));
        } else {
            // Folded, the routine handovers drop out: 3:1 already knew (40, 7), 4:1 had just been
            // told it, and 6:1's routine already held it.
            EXPECT_EQ(receivers, (std::vector<std::uint64_t>{three, four, five}));
        }
    }
}

TEST(RunnerAudits, TheBackendLogKeepsTheNewest2048) {
    NativeRunner r = runner_test::default_runner();
    // Files one more event than the backend log holds.
    for (int k = 0; k < 2'049; ++k) {
        (void)r.record_backend_event("backend.save.completed", causality::AuditStage::Completed,
            causality::AuditSeverity::Information, {{"k", AuditValue::u64(static_cast<std::uint64_t>(k))}});
    }
    EXPECT_EQ(r.backend().backend_log.size(), 2'048u);
    EXPECT_EQ(r.backend().backend_log_dropped, 1u);
    // The oldest event (k = 0) was dropped from the bounded log, so it now starts at k = 1.
    EXPECT_EQ(r.backend().backend_log.front().fields[0].value, AuditValue::u64(1));
    const auto records = runner_test::records_with_code(r.record().ledger, "backend.save.completed");
    // The ledger itself keeps all 2,049, so the dropped event is still found there at k = 0.
    ASSERT_EQ(records.size(), 2'049u);
    EXPECT_EQ(records[0].fields[0].value, AuditValue::u64(0));
    // Each backend record follows the colony's previous one.
    EXPECT_EQ(records[1].causes, (std::vector<causality::CausalId>{records[0].id}));
    EXPECT_EQ(records[0].components.size(), 1u);
    // Every backend record carries a single Subsystem("backend") component.
    EXPECT_EQ(causality::debug_text(records[0].components[0]), "Subsystem(\"backend\")");
}

// A draft with no causes gets the previous record for its subject as its cause. A draft that names
// causes keeps exactly those, and nothing is added.
TEST(RunnerAudits, RecordAuditActionKeepsGivenCausesAndFillsMissingOnes) {
    NativeRunner r = runner_test::default_runner();
    causality::AuditDraft d;
    d.subject = protocol::colony_ref(1);
    const causality::CausalId first = RunnerProbe::record_audit_action(r, d);
    const causality::CausalId second = RunnerProbe::record_audit_action(r, d);
    // The same draft filed twice chains the second record to the first.
    EXPECT_EQ(r.record().ledger.find(second)->causes, (std::vector<causality::CausalId>{first}));
    d.causes = {causality::CausalId{99}};
    const causality::CausalId third = RunnerProbe::record_audit_action(r, d);
    EXPECT_EQ(
        r.record().ledger.find(third)->causes, (std::vector<causality::CausalId>{causality::CausalId{99}}));
}

TEST(RunnerAudits, ParkedColoniesAreAuditedIntoTheirOwnLedgers) {
    // This setup leaves two parked colonies, ids 2 and 3, besides the running one.
    auto r = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(5, 3), runner_test::fixed_clock());
    ASSERT_TRUE(r.has_value());
    // Picks a weather different from the current one so the command really changes it and emits a
    // weather event.
    const auto target = r->world().site.current_weather() == sim::WeatherKind::Rain
                            ? protocol::WeatherView::Wind
                            : protocol::WeatherView::Rain;
    (void)r->enqueue(runner_test::envelope(1, TransportCommand{TransportCommand::SetWeather{target}}));
    r->step_without_ticking();
    ASSERT_EQ(r->record().parked_ledgers.size(), 2u);
    for (const std::uint32_t id : {2u, 3u}) {
        SCOPED_TRACE(id);
        const causality::CausalLedger& ledger = r->record().parked_ledgers.at(id);
        // Each parked colony gets its own ledger with a diagnostic capacity of 2,048.
        EXPECT_EQ(ledger.diagnostic_capacity(), 2'048u);
        // Its brood, seen for the first time, is filed there too; the weather event names the colony.
        const causality::CausalRecord last = runner_test::newest_with_prefix(ledger, "simulation.weather");
        EXPECT_EQ(last.subject, protocol::colony_ref(id));
        // The parked cursor has reached the key of that colony's last event, and parked[id - 2]
        // maps ids 2 and 3 to slots 0 and 1.
        EXPECT_EQ(r->record().parked_event_cursors.at(id), r->session()->parked[id - 2].events.back().key);
    }
    // A second step files nothing new for them.
    const std::uint64_t next = r->record().parked_ledgers.at(2).next_id().value;
    // The cursors are already at the end of each parked log, so this step finds no new events and
    // next_id stays unchanged.
    r->step_without_ticking();
    EXPECT_EQ(r->record().parked_ledgers.at(2).next_id().value, next);
}

}  // namespace
}  // namespace zorvane::app::runner
