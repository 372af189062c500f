/*
 * Exercises NativeRunner's three constructors and RunnerSetupError, reading the runner's records,
 * published frames and, through RunnerProbe, its private spare world. Worlds come from the shared
 * ecosystem setup helpers, and every runner gets fixed_clock(), so wall-clock anchoring and audit
 * stamps can be checked exactly. The tests cover what each constructor files before any command
 * and how from_setup opens the replay log and parks rivals. They also cover the saturation of the
 * next colony id, Real-mode anchoring, the error indices and the audit on a placeholder rebuild.
 */
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "replay/replay_log.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/setup.hpp"
#include "core/encoding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
namespace {

using runner_test::fixed_clock;
using runner_test::kSeed;

// One colony under the given id and mode, with no rivals; a start of 1'234 gives the replay
// prologue a nonzero tick.
sim::WorldSetup lone_setup(std::uint32_t colony_id, sim::WorldMode mode = sim::WorldMode::Sandbox) {
    sim::WorldSetup s = sim::ecosystem_test::shared_setup(77, 1);
    s.colony.id = sim::ColonyId{colony_id};
    s.mode = mode;
    s.start = 1'234;
    return s;
}

TEST(RunnerConstruction, CreateBuildsTheDefaultRunnerAndPublishesItsFirstFrame) {
    NativeRunner r = NativeRunner::create(kSeed, fixed_clock());
    // create seeds its replay log with its own seed, unlike from_world.
    EXPECT_EQ(r.record().replay, replay::ReplayLog::create(kSeed));
    EXPECT_EQ(r.record().active_colony, 1u);
    EXPECT_EQ(r.record().next_colony, 2u);
    EXPECT_EQ(r.rate(), (RateGate{1, 1, 1, 0}));
    EXPECT_EQ(r.overlay(), protocol::OverlayField::None);
    EXPECT_EQ(r.metrics().step_counter, 0u);
    EXPECT_FALSE(r.session().has_value());
    // create parks no spare world and has no setup or session; only from_setup provides those.
    EXPECT_EQ(RunnerProbe::spare(r).state(), SpareWorld::State::Missing);
    EXPECT_FALSE(r.record().setup.has_value());
    EXPECT_FALSE(r.commands().last_sequence.has_value());
    EXPECT_TRUE(r.record().ledger_complete);
    EXPECT_EQ(r.record().ledger.diagnostic_capacity(), 2'048u);
    EXPECT_EQ(r.metrics().timings, StepTimings{});
    const protocol::SharedFrame f = r.publisher().load();
    ASSERT_NE(f, nullptr);
    // The first frame is published during construction, at tick 0 and revision 0.
    EXPECT_EQ(f->tick, 0u);
    EXPECT_EQ(f->revision, 0u);
    // The maps already hold every entity of the first frame.
    EXPECT_EQ(r.observed().activity_by_ant.size(), f->ants.size());
    EXPECT_EQ(r.observed().condition_by_ant.size(), f->ants.size());
    EXPECT_EQ(r.observed().role_by_ant.size(), f->ants.size());
    EXPECT_EQ(r.observed().water_hint_by_ant.size(), f->ants.size());
    EXPECT_EQ(r.observed().brood_stages.size(), f->brood.size());
    EXPECT_EQ(r.observed().item_states.size(), f->items.size());
    // Guards the size checks above, which would match trivially if the frame had no ants.
    EXPECT_GT(f->ants.size(), 0u);
}

// What a world holds from before its first tick is filed as the runner is built, before any
// command: record numbers follow time, in a world that never ticks (a served Real one) as well.
TEST(RunnerConstruction, TheWorldsFirstRecordsAreFiledBeforeAnyCommand) {
    const auto world_records_first = [](NativeRunner& r, std::string_view label) {
        SCOPED_TRACE(label);
        // Everything filed so far comes from the world itself, before any command.
        const std::vector<causality::CausalRecord> built = runner_test::all_records(r.record().ledger);
        ASSERT_FALSE(built.empty());
        // Numbering starts at 1 with the world's own records.
        EXPECT_EQ(built.front().id.value, 1u);
        for (const causality::CausalRecord& record : built)
            EXPECT_TRUE(record.code.starts_with("simulation."));
        // The cursor stops at the last world event, so those events are not filed again.
        EXPECT_EQ(r.record().event_cursor, r.world().events.back().key);
        const protocol::TransportCommand food{protocol::TransportCommand::PlaceFood{{300, 7}, false}};
        ASSERT_EQ(r.enqueue(runner_test::envelope(1, food)).code, protocol::CommandResultCode::Applied);
        // A step without ticking applies the command while adding no simulation events in between.
        r.step_without_ticking();
        const std::vector<causality::CausalRecord> after = runner_test::all_records(r.record().ledger);
        // Exactly two more records follow, requested and then applied, both numbered after the
        // world's.
        ASSERT_EQ(after.size(), built.size() + 2);
        EXPECT_EQ(after[built.size()].code, "command.place_food.requested");
        EXPECT_EQ(after[built.size() + 1].code, "command.place_food.applied");
    };
    NativeRunner lone = NativeRunner::create(kSeed, fixed_clock());
    world_records_first(lone, "the start-up world");
    // A Real world is filed in the same order, without ever needing a tick.
    auto real = NativeRunner::from_setup(lone_setup(1, sim::WorldMode::Real), fixed_clock());
    ASSERT_TRUE(real.has_value());
    world_records_first(*real, "a Real world");
    // A shared site's parked colonies have theirs filed too, each in its own ledger.
    auto shared = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(77, 3), fixed_clock());
    ASSERT_TRUE(shared.has_value());
    // shared_setup(77, 3) yields the player colony plus two parked rivals.
    ASSERT_EQ(shared->session()->parked.size(), 2u);
    for (const sim::Colony& parked : shared->session()->parked) {
        SCOPED_TRACE(parked.colony_id.value);
        ASSERT_FALSE(parked.events.empty());
        EXPECT_EQ(shared->record().parked_event_cursors.at(parked.colony_id.value), parked.events.back().key);
        // A next id above 1 shows that at least one record was filed in that parked colony's own
        // ledger.
        EXPECT_GT(shared->record().parked_ledgers.at(parked.colony_id.value).next_id().value, 1u);
    }
}

TEST(RunnerConstruction, FromWorldKeepsColonyOneAndAnEmptySeedlessReplayLog) {
    sim::World w =
        sim::World::new_populated_for_species_and_colony(9, sim::SpeciesId::LasiusNiger, sim::ColonyId{4});
    const NativeRunner r = NativeRunner::from_world(std::move(w), fixed_clock());
    // from_world reports colony 1 even though the world was built for colony 4.
    EXPECT_EQ(r.record().active_colony, 1u);
    // Seed 0, since from_world has no seed to record.
    EXPECT_EQ(r.record().replay, replay::ReplayLog::create(0));
}

TEST(RunnerConstruction, FromSetupParksTheRivalsAndOpensTheReplayLogWithThePrologue) {
    sim::WorldSetup setup = sim::ecosystem_test::shared_setup(77, 3);
    // A nonzero start lets the prologue's issued_at_tick be told apart from a default.
    setup.start = 500;
    auto r = NativeRunner::from_setup(setup, fixed_clock());
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->session().has_value());
    EXPECT_EQ(r->session()->parked.size(), 2u);
    EXPECT_EQ(RunnerProbe::spare(*r).state(), SpareWorld::State::Parked);
    EXPECT_EQ(r->record().setup, setup);
    EXPECT_EQ(r->record().active_colony, 1u);
    EXPECT_EQ(r->record().next_colony, 2u);
    // One seed per colony id: the player's and each rival's.
    EXPECT_EQ(r->record().colony_seeds, (std::map<std::uint32_t, std::uint64_t>{{1, setup.colony.seed},
                                            {2, setup.rivals[0].seed}, {3, setup.rivals[1].seed}}));
    ASSERT_EQ(r->record().replay.commands.size(), 1u);
    const protocol::CommandEnvelope& prologue = r->record().replay.commands[0];
    EXPECT_EQ(r->record().replay.seed, setup.seed);
    // Sequence 0, so the prologue comes before every player command.
    EXPECT_EQ(prologue.sequence, 0u);
    EXPECT_EQ(prologue.issued_at_tick, 500u);
    EXPECT_EQ(prologue.source, protocol::CommandSource::ReplayPrologue);
    ASSERT_TRUE(prologue.command.is<protocol::TransportCommand::ReplayScenario>());
    EXPECT_EQ(std::get<protocol::TransportCommand::ReplayScenario>(prologue.command.form).setup,
        core::encode_bytes(setup));
    // The first frame is built before the session joins; the first step shows the rivals.
    EXPECT_TRUE(r->publisher().load()->rivals.empty());
    r->step_without_ticking();
    // After one step the published frame lists both parked rivals.
    EXPECT_EQ(r->publisher().load()->rivals.size(), 2u);
}

TEST(RunnerConstruction, NextColonyFollowsThePlayerIdAndSaturates) {
    struct Case {
        std::string_view name;
        std::uint32_t id;
        std::uint32_t next;
    };
    // Id 0 is lifted to 2, id 5 gives 6, and the largest id cannot grow, so it stays.
    const Case cases[] = {
        {"id 0", 0, 2},
        {"id 5", 5, 6},
        {"the largest id", std::numeric_limits<std::uint32_t>::max(),
            std::numeric_limits<std::uint32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = NativeRunner::from_setup(lone_setup(c.id), fixed_clock());
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->record().active_colony, c.id);
        EXPECT_EQ(r->record().next_colony, c.next);
        // lone_setup has no rivals, so nothing is parked.
        EXPECT_TRUE(r->session()->parked.empty());
    }
}

TEST(RunnerConstruction, ARealSetupIsAnchoredToTheWallClockBeforeItsFirstFrame) {
    // 2024-07-15 12:00:00 UTC, seen from UTC+02:00: 14:00 local on day index 196.
    auto r = NativeRunner::from_setup(lone_setup(1, sim::WorldMode::Real), fixed_clock(120));
    ASSERT_TRUE(r.has_value());
    const sim::Clock& clock = r->world().site.clock;
    EXPECT_EQ(clock.mode, sim::kClockWallFixed);
    EXPECT_EQ(clock.utc_offset_minutes, 120);
    // The base is the fixed reading plus the 120-minute offset of 7'200 seconds, counted as if
    // local time were UTC.
    EXPECT_EQ(clock.base_seconds, 1'721'044'800 + 7'200);
    // The anchor pairs the wall time with the unit count the world had when it was built.
    EXPECT_EQ(clock.base_units, clock.units);
    EXPECT_FALSE(clock.southern_hemisphere);
    const protocol::SharedFrame f = r->publisher().load();
    // The first frame already shows the local hour, since anchoring happens before that frame is
    // built.
    EXPECT_EQ(f->hour_of_day, 14);
    EXPECT_EQ(f->day_of_year, 196);

    auto sandbox = NativeRunner::from_setup(lone_setup(1, sim::WorldMode::Sandbox), fixed_clock(120));
    ASSERT_TRUE(sandbox.has_value());
    // Sandbox setups skip anchoring and keep the invented clock with offset 0.
    EXPECT_EQ(sandbox->world().site.clock.mode, sim::kClockInvented);
    EXPECT_EQ(sandbox->world().site.clock.utc_offset_minutes, 0);
}

TEST(RunnerConstruction, RefusedSetupsCarryTheSetupErrorUnderItsIndex) {
    sim::WorldSetup duplicate = sim::ecosystem_test::shared_setup(77, 2);
    // Giving a rival the player's id makes Ecosystem::from_setup refuse the setup.
    duplicate.rivals[0].id = duplicate.colony.id;
    const auto r = NativeRunner::from_setup(duplicate, fixed_clock());
    ASSERT_FALSE(r.has_value());
    // The refusal is a sim::SetupError, so it keeps that type's own index, here 1.
    EXPECT_EQ(r.error().index(), 1u);
    EXPECT_EQ(r.error().catalogue_key(), "terminal.setup.error.duplicate_colony_id");
}

TEST(RunnerConstruction, RunnerSetupErrorIndicesAndCatalogueKeys) {
    struct Case {
        std::string_view name;
        RunnerSetupError error;
        std::size_t index;
        std::string_view key;
    };
    const Case cases[] = {
        {"setup error", {sim::SetupError{sim::SetupError::TooManyRivals{5, 4}}}, 3,
            "terminal.setup.error.too_many_rivals"},
        {"shared scheduler", {RunnerSetupError::SharedSchedulerRequired{}}, 8,
            "terminal.setup.error.shared_scheduler_required"},
        {"nest placement", {RunnerSetupError::NestPlacementUnresolved{3, 4}}, 9,
            "terminal.setup.error.nest_placement_unresolved"},
        {"primary colony", {RunnerSetupError::PrimaryColonyMissing{}}, 10,
            "terminal.setup.error.primary_colony_missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.index(), c.index);
        EXPECT_EQ(c.error.catalogue_key(), c.key);
    }
}

TEST(RunnerConstruction, AMissingPlaceholderIsRebuiltAndAuditedOnce) {
    auto r = NativeRunner::from_setup(lone_setup(1), fixed_clock());
    ASSERT_TRUE(r.has_value());
    // The first take finds the parked spare, so nothing is audited and the spare is left Missing.
    const sim::World kept = RunnerProbe::take_or_rebuild_ecosystem_placeholder(*r, "create_colony");
    EXPECT_TRUE(
        runner_test::records_with_code(r->record().ledger, "backend.ecosystem.placeholder_rebuilt").empty());
    EXPECT_EQ(RunnerProbe::spare(*r).state(), SpareWorld::State::Missing);

    // The second take finds nothing parked and rebuilds from the world's seed.
    const sim::World rebuilt = RunnerProbe::take_or_rebuild_ecosystem_placeholder(*r, "switch_colony");
    // Equal hashes show that the rebuild reproduces the world that had been parked.
    EXPECT_EQ(rebuilt.state_hash(), kept.state_hash());  // the same spare world of the same seed
    const auto audits =
        runner_test::records_with_code(r->record().ledger, "backend.ecosystem.placeholder_rebuilt");
    // Exactly one audit, from the second take only.
    ASSERT_EQ(audits.size(), 1u);
    const causality::CausalRecord& a = audits[0];
    EXPECT_EQ(a.outcome, causality::Outcome::BackendOperation);
    EXPECT_EQ(a.stage, causality::AuditStage::Completed);
    EXPECT_EQ(a.severity, causality::AuditSeverity::Warning);
    EXPECT_EQ(a.origin, causality::AuditOrigin::Backend);
    // The subject is the active colony, 1.
    EXPECT_EQ(a.subject, protocol::colony_ref(1));
    EXPECT_EQ(a.fields,
        (std::vector<causality::AuditField>{{"operation", causality::AuditValue::text("switch_colony")},
            {"seed", causality::AuditValue::u64(r->world().site.seed)}}));
    // An exact stamp can be expected because the runner reads fixed_clock(), not the system clock.
    EXPECT_EQ(a.recorded_at, 1'721'044'800'250u);
    ASSERT_EQ(r->backend().backend_log.size(), 1u);
    // The same audit is also entered in the backend log.
    EXPECT_EQ(r->backend().backend_log.front().code, "backend.ecosystem.placeholder_rebuilt");
}

}  // namespace
}  // namespace zorvane::app::runner
