/*
 * Checks the runner's step cycle through RunnerProbe, which sets private state such as the rate
 * gate, the last command results, the world, the record and the spare world before stepping. The
 * tests follow step_inner and step_run into the tick count, the gate's accumulator, the published
 * frames, the chart samples, the ledger records and the phase timings, and they check that
 * apply_offline publishes only after a whole hour. Every runner uses a clock whose readings move 1
 * µs apart, so the timing tests can count readings. count_code, hour_ticks and runner_at keep the
 * assertions short.
 */
#include "app/frames/frame_builder.hpp"
#include "app/runner/native_runner.hpp"
#include "app/testing/frame_scene.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/testing/shared_scene.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

using protocol::TransportCommand;
using runner_test::envelope;

// Counts the ledger records that carry the given code.
std::size_t count_code(const NativeRunner& r, std::string_view code) {
    return runner_test::records_with_code(r.record().ledger, code).size();
}

// Ticks of the chart samples, in the order they were taken.
std::vector<std::uint64_t> hour_ticks(const ColonyHistory& h) {
    std::vector<std::uint64_t> out;
    for (const ColonySample& s : h.hours) out.push_back(s.tick);
    return out;
}

// Stale results are seeded so the test can show that even a step that does not tick clears
// last_results. The new frame's revision of 1 follows the step counter. The gate is left as it was
// because a step that does not advance never consults it.
TEST(StepCycle, AStepThatDoesNotAdvanceStillPublishes) {
    NativeRunner r = runner_test::default_runner();
    RunnerProbe::commands(r).last_results = {{1, protocol::CommandResultCode::Applied, "stale"}};
    const protocol::SharedFrame before = r.publisher().load();
    r.step_without_ticking();
    EXPECT_TRUE(r.commands().last_results.empty());
    EXPECT_EQ(r.tick(), 0u);
    EXPECT_EQ(r.metrics().step_counter, 1u);
    const protocol::SharedFrame after = r.publisher().load();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->revision, 1u);
    EXPECT_EQ(after->tick, 0u);
    EXPECT_EQ(r.rate(), RateGate{});
    // Standing on tick 0, it takes the first chart sample.
    EXPECT_EQ(hour_ticks(r.record().history), (std::vector<std::uint64_t>{0}));
}

// Traces the gate step by step. At half speed the accumulator goes 0+1=1, which is below 2, so
// there is no tick. Then 1+1=2 ticks and leaves 2%2=0, which gives ticks 0,1,1,2 and accumulators
// 1,0,1,0. At 8x, 8 is at least 1, so the step ticks and the remainder is 0: one tick per step,
// never more.
TEST(StepCycle, TheRateGateDecidesWhichStepsTick) {
    struct Flags {
        bool bypass_gate;
        bool advance;
    };
    struct Case {
        std::string_view name;
        RateGate gate;
        std::vector<Flags> steps;
        std::vector<std::uint64_t> ticks_after;
        std::vector<std::uint8_t> accumulator_after;
    };
    const Flags gated{false, true};
    const Case cases[] = {
        {"half speed ticks every second step", {0, 1, 2, 0}, {gated, gated, gated, gated}, {0, 1, 1, 2},
            {1, 0, 1, 0}},
        {"8x ticks once a step", {8, 8, 1, 0}, {gated, gated, gated}, {1, 2, 3}, {0, 0, 0}},
        {"1x ticks once a step", {1, 1, 1, 0}, {gated, gated}, {1, 2}, {0, 0}},
        {"paused never ticks through the gate", {0, 0, 1, 0}, {gated, gated}, {0, 0}, {0, 0}},
        {"bypassing ticks even when paused", {0, 0, 1, 0}, {{true, true}, {true, true}}, {1, 2}, {0, 0}},
        {"not advancing leaves the gate alone", {0, 1, 2, 1}, {{false, false}, {true, false}}, {0, 0},
            {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeRunner r = runner_test::default_runner();
        RunnerProbe::rate(r) = c.gate;
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            SCOPED_TRACE(k);
            // Every step is built fresh here. bypass_gate ticks without touching the accumulator,
            // and advance=false skips both the gate and the tick.
            RunnerProbe::step_inner(r, true, c.steps[k].bypass_gate, c.steps[k].advance);
            EXPECT_EQ(r.tick(), c.ticks_after[k]);
            EXPECT_EQ(r.rate().accumulator, c.accumulator_after[k]);
        }
    }
}

// The rate command is applied at the start of the first step, before the gate decides. That step
// accumulates without ticking, and the second one ticks.
TEST(StepCycle, HalfSpeedSetByCommandTicksOnceInTwoSteps) {
    NativeRunner r = runner_test::default_runner();
    (void)r.enqueue(envelope(1, TransportCommand{TransportCommand::SetTimeRate{255}}));
    r.step_run(1, false);
    EXPECT_EQ(r.tick(), 0u);
    r.step_run(1, false);
    EXPECT_EQ(r.tick(), 1u);
}

// A step that does not tick reads the clock 12 times: start, and then the start and end of
// commands, events, the frame, transitions and publication, plus the final reading. Total is
// therefore 11 µs, and simulation is 0. A ticking step adds the two tick readings, which makes
// simulation 1 µs and total 13 µs.
TEST(StepCycle, TimingsCountEntitiesRecordsAndPhases) {
    NativeRunner r = runner_test::default_runner();  // every monotonic reading 1 µs after the last
    r.step_without_ticking();
    const protocol::SharedFrame f = r.publisher().load();
    EXPECT_EQ(r.metrics().timings.snapshot_entities, f->ants.size() + f->brood.size() + f->items.size());
    EXPECT_EQ(r.metrics().timings.causal_records, r.record().ledger.durable_record_count());
    EXPECT_GT(r.metrics().timings.causal_records, 0u);
    const std::chrono::nanoseconds us{1'000};
    EXPECT_EQ(r.metrics().timings.command_apply, us);
    EXPECT_EQ(r.metrics().timings.simulation, std::chrono::nanoseconds{0});
    EXPECT_EQ(r.metrics().timings.event_record, us);
    EXPECT_EQ(r.metrics().timings.snapshot_build, us);
    EXPECT_EQ(r.metrics().timings.activity_record, us);
    EXPECT_EQ(r.metrics().timings.publication, us);
    EXPECT_EQ(r.metrics().timings.total, 11 * us);
    r.step_run(1, false);
    EXPECT_EQ(r.metrics().timings.simulation, us);
    EXPECT_EQ(r.metrics().timings.total, 13 * us);
}

// Passing fresh=false hands the previous frame in as carry-over. The second frame then shares the
// moisture and tile buffers of the first, while its tick still moves on by one.
TEST(StepCycle, AFrameNotBuiltAfreshCarriesThePreviousPlanes) {
    NativeRunner r = runner_test::default_runner();
    r.step_run(1, false);
    const protocol::SharedFrame first = r.publisher().load();
    RunnerProbe::step_inner(r, false, true, true);
    const protocol::SharedFrame second = r.publisher().load();
    EXPECT_TRUE(second->fields.moisture.same_buffer(first->fields.moisture));
    EXPECT_TRUE(second->world.tiles.same_buffer(first->world.tiles));
    EXPECT_EQ(second->tick, first->tick + 1);
}

// A run of three publishes only its last step, built with no carry-over. Its revision is 4, the
// step counter after 1+3 steps, and it must equal a snapshot built from scratch. A run of zero
// steps publishes nothing, so the same frame pointer remains.
TEST(StepCycle, ARunBuildsItsLastFrameInFull) {
    NativeRunner r = runner_test::default_runner();
    r.step_run(1, false);
    r.step_run(3, false);
    const protocol::SharedFrame last = r.publisher().load();
    EXPECT_EQ(last->revision, 4u);
    frames_test::expect_frames_equal(
        *last, snapshot_from_world(r.world(), nullptr, last->revision, {}, nullptr, nullptr));
    r.step_run(0, false);
    EXPECT_EQ(r.publisher().load(), last);
}

// The steps of a run before its last publish no frame: their transitions are read from the
// world instead, so the ledgers, the chart, the observer maps and the last frame must come out
// as they do when every step publishes one.
TEST(StepCycle, ARunFilesWhatAStepByStepRunFiles) {
    // Wrapped in an optional so that both makers share the Case type with the fallible from_setup.
    const auto one_colony = [] { return std::optional<NativeRunner>(runner_test::default_runner()); };
    const auto five_colonies = [] {
        auto r =
            NativeRunner::from_setup(sim::ecosystem_test::shared_setup(42, 5), runner_test::fixed_clock());
        return r ? std::optional<NativeRunner>(std::move(*r)) : std::nullopt;
    };
    struct Case {
        const char* name;
        std::function<std::optional<NativeRunner>()> make;
        std::uint64_t before;  // ticks stepped before the run, to just short of an hour
        std::uint64_t steps;
    };
    const Case cases[] = {
        {"one colony across an hour", one_colony, 560, 90},
        {"five colonies across an hour", five_colonies, 560, 90},
        {"five colonies, a run of two", five_colonies, 3, 2},
    };
    // Both runners receive the same three commands: food, a predator and disease on the ant at
    // index 1. They are applied in the first step of each run, which is a step that publishes no
    // frame in the run.
    const auto commands = [](NativeRunner& r) {
        (void)r.enqueue(envelope(1, TransportCommand{TransportCommand::PlaceFood{{270, 30}, true}}));
        (void)r.enqueue(envelope(2, TransportCommand{TransportCommand::IntroducePredator{{250, 30}}}));
        (void)r.enqueue(envelope(3, TransportCommand{TransportCommand::IntroduceDisease{protocol::ant_ref(
                                        {r.world().ants.id[1].index, r.world().ants.id[1].serial})}}));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NativeRunner> run = c.make();
        std::optional<NativeRunner> stepped = c.make();
        ASSERT_TRUE(run && stepped);
        run->step_run(c.before, false);
        stepped->step_run(c.before, false);
        commands(*run);
        commands(*stepped);
        std::vector<protocol::CommandResult> run_results;
        {
            // Command results are gathered over each whole run, so the two routes can be compared
            // result by result.
            StepResults applied(*run);
            run->step_run(c.steps, false);
            run_results = applied.results();
        }
        std::vector<protocol::CommandResult> stepped_results;
        {
            StepResults applied(*stepped);
            for (std::uint64_t k = 0; k < c.steps; ++k) {
                const bool last = k + 1 == c.steps;
                // The reference route publishes a frame on every step and builds only the last one
                // fresh, as step_run does.
                RunnerProbe::step_inner(*stepped, last, false, true, true);
            }
            stepped_results = applied.results();
        }
        EXPECT_EQ(run_results, stepped_results);
        EXPECT_EQ(run->state_hash(), stepped->state_hash());
        EXPECT_GT(run->record().ledger.durable_record_count(), 0u);
        EXPECT_EQ(runner_test::saved_bytes(run->record().ledger),
            runner_test::saved_bytes(stepped->record().ledger));
        ASSERT_EQ(run->record().parked_ledgers.size(), stepped->record().parked_ledgers.size());
        for (const auto& [id, ledger] : run->record().parked_ledgers) {
            SCOPED_TRACE(id);
            EXPECT_EQ(runner_test::saved_bytes(ledger),
                runner_test::saved_bytes(stepped->record().parked_ledgers.at(id)));
        }
        EXPECT_EQ(run->record().history, stepped->record().history);
        // The observer maps are compared as sorted entries, so their internal order does not
        // matter.
        const ObserverMaps& a = run->observed();
        const ObserverMaps& b = stepped->observed();
        EXPECT_EQ(a.activity_by_ant.sorted_entries(), b.activity_by_ant.sorted_entries());
        EXPECT_EQ(a.condition_by_ant.sorted_entries(), b.condition_by_ant.sorted_entries());
        EXPECT_EQ(a.role_by_ant.sorted_entries(), b.role_by_ant.sorted_entries());
        EXPECT_EQ(a.food_hint_by_ant.sorted_entries(), b.food_hint_by_ant.sorted_entries());
        EXPECT_EQ(a.water_hint_by_ant.sorted_entries(), b.water_hint_by_ant.sorted_entries());
        EXPECT_EQ(a.brood_stages.sorted_entries(), b.brood_stages.sorted_entries());
        EXPECT_EQ(a.item_states.sorted_entries(), b.item_states.sorted_entries());
        EXPECT_EQ(a.dig_target_by_ant.sorted_entries(), b.dig_target_by_ant.sorted_entries());
        frames_test::expect_frames_equal(*run->publisher().load(), *stepped->publisher().load());
    }
}

// An ant turning to ventilation or hygiene is recorded with the climate under it as the
// world holds it now, not as the carried planes of an earlier frame do.
TEST(StepCycle, ACarriedFrameStillQuotesTheCurrentClimate) {
    // Member pointers pick the two climate planes each case writes at the ant's tile.
    const struct {
        const char* name;
        sim::AntState state;
        const char* first_key;
        std::vector<float> sim::EnvironmentalFields::*first;
        const char* second_key;
        std::vector<float> sim::EnvironmentalFields::*second;
    } cases[] = {
        {"ventilate", sim::AntState::Ventilate, "oxygen", &sim::EnvironmentalFields::oxygen, "carbon dioxide",
            &sim::EnvironmentalFields::carbon_dioxide},
        {"hygiene", sim::AntState::Hygiene, "organic load", &sim::EnvironmentalFields::organic_load,
            "microbial pressure", &sim::EnvironmentalFields::microbial_pressure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeRunner r = runner_test::default_runner();
        r.step_run(1, false);
        const protocol::SharedFrame before = r.publisher().load();
        const protocol::AntView& a = before->ants[1];
        const protocol::TilePos t = ant_tile(*before, a);
        const std::size_t cell = sim::flat_index(t.x, t.y);
        // The ant's state and the world's planes change after a frame has been published. The step
        // below neither ticks nor builds fresh, so the frame carries the old oxygen buffer, as the
        // assertion checks. The activity record must still quote 0.125 and 0.375 from the world's
        // own fields.
        RunnerProbe::world(r).ants.state[1] = c.state;
        (RunnerProbe::world(r).site.fields.*c.first)[cell] = 0.125f;
        (RunnerProbe::world(r).site.fields.*c.second)[cell] = 0.375f;
        RunnerProbe::step_inner(r, false, false, false);  // no tick: the ant stands where it stood
        ASSERT_TRUE(r.publisher().load()->fields.oxygen.same_buffer(before->fields.oxygen));
        const auto records =
            runner_test::records_with_code(r.record().ledger, "simulation.ant.activity_changed");
        ASSERT_FALSE(records.empty());
        const causality::CausalRecord& rec = records.back();
        EXPECT_EQ(rec.subject, protocol::ant_ref(a.id));
        std::vector<std::pair<std::string, float>> climate;
        for (const causality::Factor& f : rec.factors) {
            if (f.key == c.first_key || f.key == c.second_key) climate.emplace_back(f.key, f.value);
        }
        EXPECT_EQ(climate,
            (std::vector<std::pair<std::string, float>>{{c.first_key, 0.125f}, {c.second_key, 0.375f}}));
    }
}

// A runner whose world has been ticked on its own to just before `tick`, observers refreshed.
NativeRunner runner_at(std::uint64_t tick) {
    NativeRunner r = runner_test::default_runner();
    while (r.tick() < tick) RunnerProbe::world(r).tick_with_scope(true, true);
    // A step without a tick publishes a frame and brings the observers up to date with the world
    // ticked above.
    r.step_without_ticking();
    return r;
}

// The chart history is cleared so that only this step's sample is counted. The step that reaches
// 600 publishes, so the sample must match the one read from that frame. A later step on the same
// tick finds 600 already last in the history and adds nothing.
TEST(StepCycle, ChartSamplesFallOnTheHourOncePerTick) {
    NativeRunner r = runner_at(599);
    RunnerProbe::record(r).history = {};
    r.step_run(1, false);
    ASSERT_EQ(r.tick(), 600u);
    EXPECT_EQ(hour_ticks(r.record().history), (std::vector<std::uint64_t>{600}));
    const ColonySample first = r.record().history.hours.back();
    EXPECT_EQ(first, sample_from_frame(*r.publisher().load()));
    // A step that stays on the hour takes no second sample of it.
    r.step_without_ticking();
    EXPECT_EQ(hour_ticks(r.record().history), (std::vector<std::uint64_t>{600}));
}

// Once paused, each of the 300 steps stands on tick 600, which is already sampled, so the history
// does not change. The seeded transfer list is audited only after a tick, so no step here files
// another transfer record.
TEST(StepCycle, APausedRunnerKeepsItsHistoryAndAuditsNoStaleTransfers) {
    NativeRunner r = runner_at(599);
    r.step_run(1, false);
    ASSERT_EQ(r.tick(), 600u);
    const ColonyHistory history = r.record().history;
    (void)r.enqueue(envelope(1, TransportCommand{TransportCommand::SetTimeRate{0}}));
    // The last tick's hand-overs, as a ticking step would have audited them.
    RunnerProbe::world(r).food_hint_transfers = {{{1, 1}, {2, 1}, {40, 3}, 900}};
    const std::size_t transfers = count_code(r, "simulation.ant.food_hint_transferred");
    for (int k = 0; k < 300; ++k) r.step_run(1, false);
    EXPECT_EQ(r.tick(), 600u);
    EXPECT_EQ(r.record().history, history);
    EXPECT_EQ(count_code(r, "simulation.ant.food_hint_transferred"), transfers);
}

// With accumulator 0 over 1/2, steps 1 to 4 give ticks 599, 600, 600, 601. The world is then
// ticked directly to 1,199, where the accumulator is 0 again: the first step stays, the second
// reaches 1,200, and the third stays. Only 600 and 1,200 are sampled.
TEST(StepCycle, HalfSpeedSamplesEachHourOnce) {
    NativeRunner r = runner_at(599);
    RunnerProbe::record(r).history = {};
    RunnerProbe::rate(r) = {0, 1, 2, 0};
    for (int k = 0; k < 4; ++k) r.step_run(1, false);  // ticks to 600 on the 2nd step, 601 on the 4th
    EXPECT_EQ(r.tick(), 601u);
    while (r.tick() < 1'199) RunnerProbe::world(r).tick_with_scope(true, true);
    for (int k = 0; k < 3; ++k) r.step_run(1, false);  // 1,200 on the 2nd step
    EXPECT_EQ(r.tick(), 1'200u);
    EXPECT_EQ(hour_ticks(r.record().history), (std::vector<std::uint64_t>{600, 1'200}));
}

// Every second ant gets a remembered food tile, a recent memory and a full crop. The run of one
// step bypasses the gate, so it ticks and audits whatever the tick handed on.
TEST(StepCycle, FoodHintTransfersOfATickAreAuditedWithTheGiverAsCause) {
    NativeRunner r = runner_test::default_runner();
    // Every other ant in the crowded starter nest has fed and remembers a food tile: the
    // tick hands those memories on to the neighbours without one.
    sim::Ants& ants = RunnerProbe::world(r).ants;
    for (std::size_t i = 0; i < ants.size(); i += 2) {
        ants.food_memory[i] = sim::TileXY{static_cast<std::uint16_t>(200 + i), 20};
        ants.food_memory_ticks[i] = 900;
        ants.crop[i] = 100;
    }
    r.step_run(1, true);
    // The list is copied because the step without a tick below is checked against this count.
    const std::vector<sim::FoodHintTransfer> transfers = r.world().food_hint_transfers;
    ASSERT_FALSE(transfers.empty());
    const auto records =
        runner_test::records_with_code(r.record().ledger, "simulation.ant.food_hint_transferred");
    // There is one record per transfer, and the first record describes the first transfer, with
    // the receiver as subject and the giver listed first in related.
    ASSERT_EQ(records.size(), transfers.size());
    const sim::FoodHintTransfer& t = transfers[0];
    const causality::CausalRecord& a = records[0];
    EXPECT_EQ(a.tick, 1u);
    EXPECT_EQ(a.subject, protocol::ant_ref({t.receiver.index, t.receiver.serial}));
    EXPECT_EQ(a.outcome, causality::Outcome::Recruitment);
    EXPECT_EQ(a.stage, causality::AuditStage::Completed);
    EXPECT_EQ(a.related, (std::vector<protocol::EntityRef>{protocol::ant_ref({t.giver.index, t.giver.serial}),
                             protocol::tile_ref({t.tile.x, t.tile.y}), protocol::colony_ref(1)}));
    EXPECT_EQ(a.factors,
        (std::vector<causality::Factor>{
            {"food memory from " + std::to_string(t.giver.serial) + ":" + std::to_string(t.giver.index),
                static_cast<float>(t.ticks), 1.0f, 1.0f},
            {"food target x", static_cast<float>(t.tile.x), std::nullopt, 0.2f},
            {"food target y", static_cast<float>(t.tile.y), std::nullopt, 0.2f}}));
    EXPECT_EQ(a.fields,
        (std::vector<causality::AuditField>{{"remaining_ticks", causality::AuditValue::u64(t.ticks)}}));
    EXPECT_FALSE(a.recorded_at.has_value());
    // A step that does not tick leaves them alone.
    r.step_without_ticking();
    EXPECT_EQ(
        runner_test::records_with_code(r.record().ledger, "simulation.ant.food_hint_transferred").size(),
        transfers.size());
}

// The spare world is emptied. A step without a tick lends nothing, so it files no rebuild. The
// first ticking step rebuilds the placeholder and records the "tick_active" operation, and the
// second finds the spare parked again. Two ticks leave the world at tick 2, on colony 1.
TEST(StepCycle, ASessionRunnerWithoutPlaceholderRebuildsItOnceOnItsFirstTick) {
    auto r = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(9, 2), runner_test::fixed_clock());
    ASSERT_TRUE(r.has_value());
    RunnerProbe::spare(*r) = SpareWorld{};  // gone astray
    r->step_without_ticking();
    EXPECT_EQ(count_code(*r, "backend.ecosystem.placeholder_rebuilt"), 0u);
    r->step_run(1, false);
    r->step_run(1, false);
    const auto audits =
        runner_test::records_with_code(r->record().ledger, "backend.ecosystem.placeholder_rebuilt");
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].fields[0],
        (causality::AuditField{"operation", causality::AuditValue::text("tick_active")}));
    EXPECT_EQ(RunnerProbe::spare(*r).state(), SpareWorld::State::Parked);
    EXPECT_EQ(r->tick(), 2u);
    EXPECT_EQ(r->world().colony_id, sim::ColonyId{1});
}

// A 59,000 ms absence makes no whole hour, so nothing is published and the counter stays at 1.
// Three times 60,000 ms reports 3 hours. That catch-up bumps the counter to 2, publishes revision
// 2 at the world's tick and clears the seeded results, but it leaves the timings, the chart
// history and the rate gate as they were.
TEST(StepCycle, OfflineCatchUpPublishesOnlyWhenAnHourPassed) {
    NativeRunner r = runner_test::default_runner();
    r.step_run(1, false);
    const protocol::SharedFrame before = r.publisher().load();
    const StepTimings timings = r.metrics().timings;
    const ColonyHistory history = r.record().history;

    const sim::idle::OfflineReport short_absence = r.apply_offline(59'000.0);
    EXPECT_EQ(short_absence.hours, 0u);
    EXPECT_EQ(r.metrics().step_counter, 1u);
    EXPECT_EQ(r.publisher().load(), before);

    RunnerProbe::commands(r).last_results = {{1, protocol::CommandResultCode::Applied, "stale"}};
    const sim::idle::OfflineReport long_absence = r.apply_offline(3 * 60'000.0);
    EXPECT_EQ(long_absence.hours, 3u);
    EXPECT_EQ(r.metrics().step_counter, 2u);
    const protocol::SharedFrame after = r.publisher().load();
    EXPECT_NE(after, before);
    EXPECT_EQ(after->revision, 2u);
    EXPECT_EQ(after->tick, r.tick());
    EXPECT_TRUE(r.commands().last_results.empty());
    EXPECT_EQ(r.metrics().timings, timings);
    EXPECT_EQ(r.record().history, history);
    EXPECT_EQ(r.rate(), RateGate{});
}

// A two-hour catch-up of a session lends the active world, so with an empty spare it rebuilds the
// placeholder once and records "apply_offline". It publishes as step 1 and leaves the spare
// parked.
TEST(StepCycle, OfflineCatchUpOfASessionGoesThroughThePlaceholder) {
    auto r = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(9, 2), runner_test::fixed_clock());
    ASSERT_TRUE(r.has_value());
    RunnerProbe::spare(*r) = SpareWorld{};
    const sim::idle::OfflineReport report = r->apply_offline(2 * 60'000.0);
    EXPECT_EQ(report.hours, 2u);
    EXPECT_EQ(r->metrics().step_counter, 1u);
    EXPECT_EQ(RunnerProbe::spare(*r).state(), SpareWorld::State::Parked);
    const auto audits =
        runner_test::records_with_code(r->record().ledger, "backend.ecosystem.placeholder_rebuilt");
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].fields[0],
        (causality::AuditField{"operation", causality::AuditValue::text("apply_offline")}));
}

}  // namespace
}  // namespace zorvane::app::runner
