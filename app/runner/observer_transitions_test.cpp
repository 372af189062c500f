/*
 * Tests for the transition recorders, driven through RunnerProbe on frames built by FrameBuilder.
 * Each test first observes a baseline frame, then edits ants, brood or items and checks the codes,
 * factors, related entities, stages and fields of the records filed by the next observation. The
 * expectations also pin down the defaults these helpers give: an ant from ant_view stands on tile
 * (5, 6), is an Idle Nurse with energy 0.8 and boldness 0.5, and the frame reports Rain, 21.5 °C
 * and wind 0.25. Records come back in filing order, and each factor list is in the order the
 * ledger keeps it: heaviest first, then by key.
 */
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

using causality::AuditStage;
using causality::CausalRecord;
using causality::Factor;
using causality::Outcome;
using protocol::AntActivity;
using protocol::AntView;
using protocol::EntityRef;
using runner_test::ant_view;
using runner_test::FrameBuilder;

// Every record filed by one observation of the frame, oldest first.
std::vector<CausalRecord> observe(NativeRunner& r, const protocol::FrameSnapshot& f) {
    // The ledger's next id before observing. Any record whose id is at least this one was filed by
    // this call. Only the main ledger is read.
    const std::uint64_t first = r.record().ledger.next_id().value;
    // The same order as the runner's recorders: activity, then condition, then the rest. Tests
    // that check record order rely on it.
    RunnerProbe::record_activity_transitions(r, f);
    RunnerProbe::record_condition_transitions(r, f);
    RunnerProbe::record_observer_transitions(r, f);
    std::vector<CausalRecord> out;
    for (CausalRecord& rec : runner_test::all_records(r.record().ledger)) {
        if (rec.id.value >= first) out.push_back(std::move(rec));
    }
    return out;
}

// Just the codes, in filing order, for compact assertions.
std::vector<std::string> codes(const std::vector<CausalRecord>& records) {
    std::vector<std::string> out;
    for (const CausalRecord& r : records) out.push_back(r.code);
    return out;
}

// Factor keys in the order the ledger filed them.
std::vector<std::string> keys(const CausalRecord& r) {
    std::vector<std::string> out;
    for (const Factor& f : r.factors) out.push_back(f.key);
    return out;
}

// A new ant's infection and starvation have no previous flag, so they file nothing. Only the hint
// is filed, because discovered treats an absent previous value as news.
TEST(ObserverTransitions, ANewAntRecordsOnlyTheHintsItAlreadyCarries) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    AntView a = ant_view(1, {4, 2});
    a.food_hint = protocol::TilePos{30, 2};
    a.food_hint_ticks = 400;
    a.infected = true;
    a.starving_ticks = 3;
    b.ants = {a};
    const auto records = observe(r, b.build());
    ASSERT_EQ(codes(records), (std::vector<std::string>{"simulation.ant.food_discovered"}));
    const CausalRecord& d = records[0];
    EXPECT_EQ(d.subject, protocol::ant_ref({4, 2}));
    EXPECT_EQ(d.outcome, Outcome::FoodDiscovered);
    EXPECT_EQ(d.stage, AuditStage::Started);
    // The ledger sorts related entities by kind, then id.
    EXPECT_EQ(d.related, (std::vector<EntityRef>{protocol::tile_ref({30, 2}), protocol::tile_ref({5, 6}),
                             protocol::colony_ref(1)}));
    EXPECT_EQ(
        d.factors, (std::vector<Factor>{{"food target x", 30.0f, std::nullopt, 1.0f},
                       {"food target y", 2.0f, std::nullopt, 1.0f}, {"memory ticks", 400.0f, 1.0f, 0.8f}}));
    EXPECT_EQ(d.origin, causality::AuditOrigin::Simulation);
    // Nothing was folded before this discovery, so the record carries no fields.
    EXPECT_FALSE(d.recorded_at.has_value());
    EXPECT_TRUE(d.fields.empty());
}

TEST(ObserverTransitions, EachAntChangeIsRecordedWithItsFactors) {
    struct Case {
        std::string_view name;
        void (*change)(AntView&);
        std::vector<std::string> codes;
        std::vector<std::string> factor_keys;  // of the first record
        AuditStage stage;
        Outcome outcome;
    };
    // Each change is applied to a copy of the baseline ant, then observed a tick later.
    const Case cases[] = {
        {"activity", [](AntView& a) { a.activity = AntActivity::Dig; }, {"simulation.ant.activity_changed"},
            {"activity Idle->Dig", "energy", "boldness"}, AuditStage::Changed, Outcome::TaskChanged},
        {"activity to Ventilate", [](AntView& a) { a.activity = AntActivity::Ventilate; },
            {"simulation.ant.activity_changed"},
            {"activity Idle->Ventilate", "oxygen", "carbon dioxide", "energy", "boldness"},
            AuditStage::Changed, Outcome::TaskChanged},
        {"activity to Hygiene with a dig target",
            [](AntView& a) {
                a.activity = AntActivity::Hygiene;
                a.dig_target = protocol::TilePos{7, 8};
            },
            {"simulation.ant.activity_changed"},
            {"activity Idle->Hygiene", "organic load", "microbial pressure", "dig target x", "dig target y",
                "energy", "boldness"},
            AuditStage::Changed, Outcome::TaskChanged},
        {"impaired", [](AntView& a) { a.health = 0.5f; }, {"simulation.ant.condition_changed"},
            {"condition Stable->Impaired", "bioburden", "health", "immune reserve", "hydration", "energy"},
            AuditStage::Started, Outcome::ConditionImpaired},
        {"critical", [](AntView& a) { a.bioburden = 0.9f; }, {"simulation.ant.condition_changed"},
            {"condition Stable->Critical", "bioburden", "health", "immune reserve", "hydration", "energy"},
            AuditStage::Started, Outcome::ConditionImpaired},
        {"role", [](AntView& a) { a.role = protocol::AntRole::Soldier; }, {"simulation.ant.role_changed"},
            {"role Nurse->Soldier", "age ticks", "bioburden"}, AuditStage::Changed, Outcome::RoleChanged},
        {"infection", [](AntView& a) { a.infected = true; }, {"simulation.ant.infection_changed"},
            {"bioburden", "immune reserve", "infection ticks"}, AuditStage::Started,
            Outcome::InfectionStarted},
        {"starvation", [](AntView& a) { a.starving_ticks = 1; }, {"simulation.ant.starvation_changed"},
            {"energy", "crop", "starving ticks"}, AuditStage::Started, Outcome::StarvationStarted},
        {"dehydration", [](AntView& a) { a.dehydrated_ticks = 1; }, {"simulation.ant.dehydration_changed"},
            {"hydration", "dehydrated ticks"}, AuditStage::Started, Outcome::DehydrationStarted},
        {"water",
            [](AntView& a) {
                a.water_hint = protocol::TilePos{1, 1};
            },
            {"simulation.ant.water_discovered"}, {"water target x", "water target y", "memory ticks"},
            AuditStage::Started, Outcome::WaterDiscovered},
        {"several at once, in recorder order",
            [](AntView& a) {
                a.activity = AntActivity::Feed;
                a.health = 0.1f;
                a.infected = true;
            },
            {"simulation.ant.activity_changed", "simulation.ant.condition_changed",
                "simulation.ant.infection_changed"},
            {"activity Idle->Feed", "energy", "boldness"}, AuditStage::Changed, Outcome::TaskChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh runner per case keeps one case's routines and flags from leaking into the next.
        NativeRunner r = runner_test::empty_observer_runner();
        FrameBuilder b;
        b.ants = {ant_view(1, {4, 2})};
        (void)observe(r, b.build());
        // b.ants[0] is edited in place, so the second frame differs from the first only in this
        // case's change.
        c.change(b.ants[0]);
        b.tick = 9;
        const auto records = observe(r, b.build());
        // A change touching several recorders files one record each, in recorder order. Only the
        // first record's factors are checked.
        ASSERT_EQ(codes(records), c.codes);
        EXPECT_EQ(keys(records[0]), c.factor_keys);  // heaviest first, then by key, as the ledger orders them
        EXPECT_EQ(records[0].stage, c.stage);
        EXPECT_EQ(records[0].outcome, c.outcome);
        EXPECT_EQ(records[0].tick, 9u);
        EXPECT_EQ(records[0].subject, protocol::ant_ref({4, 2}));
    }
}

TEST(ObserverTransitions, ActivityWeatherFactorsNeedAStormOrThermalEvent) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2})};
    (void)observe(r, b.build());
    b.ants[0].activity = AntActivity::Wander;
    auto records = observe(r, b.build());
    // Idle->Wander with no storm or thermal event carries just the three base factors.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].factors.size(), 3u);
    EXPECT_EQ(records[0].confidence, 0.9f);

    b.ants[0].activity = AntActivity::Feed;
    b.thermal_active = true;
    records = observe(r, b.build());
    ASSERT_EQ(records.size(), 1u);
    // Thermal alone gives a weather value of 0, because only a storm sets it to 1. Weights from
    // 1.0 down to 0.35 fix the order.
    const std::vector<Factor> expected{{"activity Wander->Feed", 3.0f, std::nullopt, 1.0f},
        {"weather Rain", 0.0f, std::nullopt, 0.9f}, {"energy", 0.8f, 0.3f, 0.8f},
        {"surface temperature c", 21.5f, std::nullopt, 0.75f}, {"wind", 0.25f, std::nullopt, 0.65f},
        {"boldness", 0.5f, std::nullopt, 0.35f}};
    EXPECT_EQ(records[0].factors, expected);
}

TEST(ObserverTransitions, PlaneFactorsNeedTheAntTileInsideThePlane) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.plane_size = 10;  // shorter than the area: tile (5, 6) lies past it
    b.ants = {ant_view(1, {4, 2})};
    (void)observe(r, b.build());
    b.ants[0].activity = AntActivity::Ventilate;
    const auto records = observe(r, b.build());
    // Ventilate still files, just without the oxygen and carbon dioxide factors.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(keys(records[0]), (std::vector<std::string>{"activity Idle->Ventilate", "energy", "boldness"}));
}

TEST(ObserverTransitions, RecoveriesAndLostHintsAndReturningAnts) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    AntView a = ant_view(1, {4, 2});
    a.health = 0.5f;
    a.food_hint = protocol::TilePos{9, 9};
    b.ants = {a};
    // Health 0.5 on a new ant only seeds the Impaired band, so the food hint is the lone record.
    ASSERT_EQ(observe(r, b.build()).size(), 1u);  // the discovery

    b.ants[0].health = 0.2f;  // Impaired -> Critical
    auto records = observe(r, b.build());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].stage, AuditStage::Started);
    EXPECT_EQ(records[0].outcome, Outcome::ConditionImpaired);
    EXPECT_EQ(records[0].factors[0].key, "condition Impaired->Critical");
    // 2.0 is Critical's index, the new band.
    EXPECT_EQ(records[0].factors[0].value, 2.0f);

    b.ants[0].health = 1.0f;
    b.ants[0].food_hint.reset();  // losing the hint records nothing
    // Health 1.0 clears Impaired by far, so the recovery files even with hysteresis.
    records = observe(r, b.build());
    ASSERT_EQ(codes(records), (std::vector<std::string>{"simulation.ant.condition_changed"}));
    EXPECT_EQ(records[0].stage, AuditStage::Completed);
    EXPECT_EQ(records[0].outcome, Outcome::ConditionRecovered);

    b.ants[0].food_hint = protocol::TilePos{9, 9};  // the same tile again is known to its routine
    // The routine learned (9, 9) with the first discovery. learn refuses it now, and it is folded.
    EXPECT_TRUE(observe(r, b.build()).empty());
    b.ants[0].food_hint = protocol::TilePos{9, 10};  // another tile is a new discovery
    // (9, 10) is a tile the routine has not learned yet, so it is filed.
    EXPECT_EQ(codes(observe(r, b.build())), (std::vector<std::string>{"simulation.ant.food_discovered"}));
    b.ants[0].food_hint.reset();
    (void)observe(r, b.build());
    b.ants[0].food_hint = protocol::TilePos{9, 9};  // and a day later the first tile is news again
    // kRoutineSpanTicks later the routine is renewed, so (9, 9) is news again.
    b.tick += kRoutineSpanTicks;
    EXPECT_EQ(codes(observe(r, b.build())), (std::vector<std::string>{"simulation.ant.food_discovered"}));
    b.ants[0].water_hint = protocol::TilePos{2, 2};
    EXPECT_EQ(codes(observe(r, b.build())), (std::vector<std::string>{"simulation.ant.water_discovered"}));
    b.ants[0].water_hint = protocol::TilePos{2, 3};
    (void)observe(r, b.build());
    b.ants[0].water_hint = protocol::TilePos{2, 2};  // back to a water tile of its routine
    // (2, 2) was learned two frames ago, so going back to it is folded.
    EXPECT_TRUE(observe(r, b.build()).empty());

    // An ant that leaves and returns with the same id is new: no transition records.
    const AntView kept = b.ants[0];
    b.ants.clear();
    // A full walk over an empty frame forgets every ant in every map.
    EXPECT_TRUE(observe(r, b.build()).empty());
    EXPECT_TRUE(r.observed().activity_by_ant.empty());
    EXPECT_TRUE(r.observed().role_by_ant.empty());
    AntView back = kept;
    back.activity = AntActivity::Dig;
    back.food_hint.reset();
    back.water_hint.reset();
    b.ants = {back};
    // The returning ant is new to every map, so its Dig activity and its flags only seed values.
    EXPECT_TRUE(observe(r, b.build()).empty());
}

TEST(ObserverTransitions, AntsOfDifferentColoniesWithOneIdAreTrackedApart) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2}), ant_view(2, {4, 2})};
    (void)observe(r, b.build());
    // Both ants have id {4, 2}. Keys include the colony, so there are two entries.
    EXPECT_EQ(r.observed().activity_by_ant.size(), 2u);
    b.ants[1].activity = AntActivity::Dig;
    const auto records = observe(r, b.build());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(
        records[0].related, (std::vector<EntityRef>{protocol::tile_ref({5, 6}), protocol::colony_ref(2)}));
}

TEST(ObserverTransitions, EachRecordNamesTheSubjectsNewestEarlierRecordAsCause) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2})};
    (void)observe(r, b.build());
    b.ants[0].activity = AntActivity::Dig;
    const auto first = observe(r, b.build());
    ASSERT_EQ(first.size(), 1u);
    // Nothing was filed for this ant before, so the first record has no cause.
    EXPECT_TRUE(first[0].causes.empty());
    b.ants[0].activity = AntActivity::Wander;
    b.ants[0].role = protocol::AntRole::Forager;
    const auto next = observe(r, b.build());
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].causes, (std::vector<causality::CausalId>{first[0].id}));
    // The role record, filed after the activity record in the same pass, already sees it as the
    // subject's latest.
    EXPECT_EQ(next[1].causes, (std::vector<causality::CausalId>{next[0].id}));
}

TEST(ObserverTransitions, AConditionHoveringAtAThresholdFilesOnlyRealChanges) {
    // Runs once with hysteresis and once filing every change.
    for (const bool every_change : {false, true}) {
        SCOPED_TRACE(every_change ? "every change filed" : "folded");
        NativeRunner r = runner_test::empty_observer_runner();
        r.file_every_change(every_change);
        FrameBuilder b;
        b.ants = {ant_view(1, {4, 2})};
        // 0.6 seeds Stable. The tests show 0.601 lands in Impaired and 0.599 back in Stable.
        b.ants[0].bioburden = 0.6f;
        (void)observe(r, b.build());
        std::vector<std::string> filed;
        for (int k = 0; k < 10; ++k) {
            for (const float bioburden : {0.601f, 0.599f}) {
                b.ants[0].bioburden = bioburden;
                for (const CausalRecord& rec : observe(r, b.build())) filed.push_back(rec.factors[0].key);
            }
        }
        b.ants[0].bioburden = 0.5f;
        for (const CausalRecord& rec : observe(r, b.build())) filed.push_back(rec.factors[0].key);
        if (every_change) {
            // Every-change mode files each of the 20 alternations. The final 0.599->0.5 stays
            // Stable in both modes and files nothing.
            EXPECT_EQ(filed.size(), 20u);
        } else {
            // With folding, 0.601 enters Impaired, the margin holds it through every 0.599, and
            // only 0.5 returns it to Stable.
            EXPECT_EQ(filed,
                (std::vector<std::string>{"condition Stable->Impaired", "condition Impaired->Stable"}));
        }
    }
}

TEST(ObserverTransitions, ARoutineIsFiledOnceUntilTheRoleOrTheDayChanges) {
    // Five steps, ending on Idle, so the round closes on itself: Idle->FindBrood, then
    // FindBrood->CarryBrood and so on, ending at FeedLarva->Idle.
    const AntActivity round[] = {AntActivity::FindBrood, AntActivity::CarryBrood, AntActivity::PlaceBrood,
        AntActivity::FeedLarva, AntActivity::Idle};
    // The activity records one round after another of a nurse's brood work, each round a tick apart.
    const auto rounds = [&](NativeRunner& r, FrameBuilder& b, int n) {
        std::vector<CausalRecord> filed;
        for (int k = 0; k < n; ++k) {
            for (const AntActivity a : round) {
                b.ants[0].activity = a;
                b.tick += 1;
                for (CausalRecord& rec : observe(r, b.build())) filed.push_back(std::move(rec));
            }
        }
        return filed;
    };
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2})};
    (void)observe(r, b.build());
    auto filed = rounds(r, b, 5);
    // Only the first round's five changes file. The other four rounds repeat the same pairs and
    // fold.
    ASSERT_EQ(codes(filed), std::vector<std::string>(5, "simulation.ant.activity_changed"));
    EXPECT_EQ(filed[0].factors[0].key, "activity Idle->FindBrood");
    EXPECT_EQ(filed[4].factors[0].key, "activity FeedLarva->Idle");
    EXPECT_TRUE(filed[4].fields.empty());

    // A change the routine has not made yet is filed, and says how many were folded before it.
    b.ants[0].activity = AntActivity::Hygiene;
    b.tick += 1;
    filed = observe(r, b.build());
    ASSERT_EQ(filed.size(), 1u);
    ASSERT_EQ(filed[0].fields.size(), 1u);
    EXPECT_EQ(filed[0].fields[0].name, "folded_changes");
    // 20 = four folded rounds of five changes.
    EXPECT_EQ(filed[0].fields[0].value, causality::AuditValue::u64(20));
    b.ants[0].activity = AntActivity::Idle;
    b.tick += 1;
    EXPECT_EQ(observe(r, b.build()).size(), 1u);  // Hygiene->Idle is new too

    // A new role begins a new routine: the round is filed again, once.
    b.ants[0].role = protocol::AntRole::Forager;
    filed = rounds(r, b, 3);
    // The role change lands on the first frame of the rounds, and the renewed routine files the
    // round's five pairs once: six records in all.
    EXPECT_EQ(codes(filed).size(), 6u);  // the role change and the round's five changes
    EXPECT_EQ(runner_test::records_with_code(r.record().ledger, "simulation.ant.role_changed").size(), 1u);

    // So does a day.
    b.tick += kRoutineSpanTicks;
    // kRoutineSpanTicks later the same role's routine is renewed, and one round files again.
    EXPECT_EQ(rounds(r, b, 3).size(), 5u);

    // Filing every change files all of them.
    NativeRunner every = runner_test::empty_observer_runner();
    every.file_every_change(true);
    FrameBuilder e;
    e.ants = {ant_view(1, {4, 2})};
    (void)observe(every, e.build());
    // Filing every change: 25 = five rounds of five changes.
    EXPECT_EQ(rounds(every, e, 5).size(), 25u);
}

TEST(ObserverTransitions, ADigThatOpensItsTileIsNeverFoldedAndAnswersForTheTile) {
    // A builder's round, a tick a step: it finds a wall, digs it, carries the spoil off and
    // wanders; the fourth round gives up its dig (the wall opened under another ant).
    struct Step {
        // `targets` says whether this step's frame carries the wall as the dig target.
        AntActivity activity;
        bool targets;
    };
    const Step round[] = {{AntActivity::FindDigSite, true}, {AntActivity::Dig, true},
        {AntActivity::CarrySpoil, false}, {AntActivity::Wander, false}};
    const Step given_up[] = {
        {AntActivity::FindDigSite, true}, {AntActivity::Dig, true}, {AntActivity::Wander, false}};
    // One frame a tick per step. The target is cleared on CarrySpoil, as the runner's frames would
    // have it.
    const auto walk = [](NativeRunner& r, FrameBuilder& b, std::span<const Step> steps,
                          protocol::TilePos wall) {
        std::vector<CausalRecord> filed;
        for (const Step& s : steps) {
            b.ants[0].activity = s.activity;
            b.ants[0].dig_target = s.targets ? std::optional(wall) : std::nullopt;
            b.tick += 1;
            for (CausalRecord& rec : observe(r, b.build())) filed.push_back(std::move(rec));
        }
        return filed;
    };
    // Only the tile entries of a record's related list, for comparing just those.
    const auto tiles = [](const CausalRecord& rec) {
        std::vector<EntityRef> named;
        for (const EntityRef& e : rec.related)
            if (e.kind == protocol::EntityKind::Tile) named.push_back(e);
        return named;
    };
    // The tile ant_view places the ant on.
    const std::vector<EntityRef> stood_on{protocol::tile_ref({5, 6})};
    for (const bool every : {false, true}) {
        SCOPED_TRACE(every ? "filing every change" : "folding the routine");
        NativeRunner r = runner_test::empty_observer_runner();
        r.file_every_change(every);
        FrameBuilder b;
        b.ants = {ant_view(1, {4, 2})};
        b.ants[0].role = protocol::AntRole::Builder;
        b.ants[0].activity = AntActivity::Wander;
        (void)observe(r, b.build());
        const protocol::TilePos walls[] = {{10, 12}, {11, 12}, {12, 13}};
        std::vector<CausalRecord> digs;
        for (std::size_t k = 0; k < std::size(walls); ++k) {
            // Each dig after the first is made from the tile the one before opened.
            const protocol::TilePos stand = k == 0 ? protocol::TilePos{5, 6} : walls[k - 1];
            // Puts the ant on the tile it digs from, using the test's own pixel mapping, so
            // `stood_on` differs per round.
            b.ants[0].position_px = {stand.x * 8.0f + 4.0f, stand.y * 8.0f + 4.0f};
            const std::vector<CausalRecord> filed = walk(r, b, round, walls[k]);
            // The first round files its four changes; later ones only the dig.
            ASSERT_EQ(filed.size(), k == 0 || every ? 4u : 1u) << "round " << k;
            const auto dig = std::find_if(filed.begin(), filed.end(),
                [](const CausalRecord& rec) { return rec.factors[0].key == "activity Dig->CarrySpoil"; });
            ASSERT_NE(dig, filed.end()) << "round " << k;
            digs.push_back(*dig);
            // Why the tile opened, even once the next dig was made from it (folding, nothing
            // else has named it since): the dig, which names the ant.
            for (std::size_t j = every ? k : 0; j <= k; ++j) {
                const causality::WhyAnswer why = r.record().ledger.why(
                    {protocol::tile_ref(walls[j]), b.tick, causality::kNoOutcomeFilter});
                ASSERT_TRUE(why.has_value()) << "wall " << j << " after round " << k;
                EXPECT_EQ(why->id, digs[j].id) << "wall " << j << " after round " << k;
                EXPECT_EQ(why->subject, protocol::ant_ref({4, 2}));
            }
        }
        for (std::size_t k = 0; k < std::size(walls); ++k) {
            SCOPED_TRACE(k);
            const CausalRecord& dig = digs[k];
            // The tile it dug, in place of the one it stood on (which an earlier dig opened).
            EXPECT_EQ(tiles(dig), std::vector<EntityRef>{protocol::tile_ref(walls[k])});
            EXPECT_TRUE(std::find(dig.related.begin(), dig.related.end(), protocol::colony_ref(1)) !=
                        dig.related.end());
            const auto factor_of = [&](std::string_view key) {
                const auto f = std::find_if(
                    dig.factors.begin(), dig.factors.end(), [&](const Factor& x) { return x.key == key; });
                return f == dig.factors.end() ? -1.0f : f->value;
            };
            // The factor comes from the target held in the Dig frame, since the CarrySpoil frame
            // has none.
            EXPECT_EQ(factor_of("dig target x"), static_cast<float>(walls[k].x));
            EXPECT_EQ(factor_of("dig target y"), static_cast<float>(walls[k].y));
        }
        if (!every) {
            // Each dig counts the routine folded since the ant's last filed record: the round's
            // own two changes, and the last round's CarrySpoil->Wander.
            const std::uint64_t folded[] = {0, 2, 3};
            for (std::size_t k = 1; k < std::size(walls); ++k) {
                ASSERT_EQ(digs[k].fields.size(), 1u);
                EXPECT_EQ(digs[k].fields[0].name, "folded_changes");
                EXPECT_EQ(digs[k].fields[0].value, causality::AuditValue::u64(folded[k]));
            }
        }
        // A dig given up names the tile the ant stands on, and folds like any repeated change.
        b.ants[0].position_px = {5 * 8.0f + 4.0f, 6 * 8.0f + 4.0f};
        const std::vector<CausalRecord> gave_up = walk(r, b, given_up, {20, 20});
        // Wander->FindDigSite and FindDigSite->Dig repeat the routine. Dig->Wander has never been
        // filed, so with folding it alone is filed.
        ASSERT_EQ(gave_up.size(), every ? 3u : 1u);  // Dig->Wander is new to the routine
        for (const CausalRecord& rec : gave_up) EXPECT_EQ(tiles(rec), stood_on);
        // No record named (20, 20), because only a Dig->CarrySpoil names the target.
        EXPECT_FALSE(
            r.record().ledger.why({protocol::tile_ref({20, 20}), b.tick, causality::kNoOutcomeFilter}));
    }
}

TEST(ObserverTransitions, ARoutineFilesTheFirstEightTilesAnAntLearnsAndCountsTheRest) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2})};
    (void)observe(r, b.build());
    std::size_t filed = 0;
    // Eleven distinct food tiles, one a tick, within one routine span.
    for (std::uint16_t x = 0; x < 11; ++x) {
        b.ants[0].food_hint = protocol::TilePos{x, 3};
        b.tick += 1;
        filed += observe(r, b.build()).size();
    }
    // kRoutineTiles is eight, per the test name. The last three hints are counted as folded
    // memories.
    EXPECT_EQ(filed, kRoutineTiles);
    // The next day's first one says how many were folded meanwhile.
    b.ants[0].food_hint = protocol::TilePos{0, 3};
    // The renewed routine files (0, 3) again, carrying the three memories folded before it.
    b.tick += kRoutineSpanTicks;
    const auto records = observe(r, b.build());
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].fields.size(), 1u);
    EXPECT_EQ(records[0].fields[0].name, "folded_memories");
    EXPECT_EQ(records[0].fields[0].value, causality::AuditValue::u64(3));
}

protocol::BroodView brood(std::uint32_t colony, std::uint32_t id, protocol::BroodStageView stage) {
    protocol::BroodView v;
    v.colony_id = colony;
    v.id = {id};
    v.stage = stage;
    v.condition = 0.75f;
    v.care_debt_ticks = 4;
    return v;
}

TEST(ObserverTransitions, BroodIsLaidChangesStageAndIsRemovedInKeyOrder) {
    using S = protocol::BroodStageView;
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    // Laid records come in frame order. Removed records, later, come in key order.
    b.brood = {brood(2, 5, S::Larva), brood(1, 9, S::Egg), brood(1, 3, S::Pupa)};
    auto records = observe(r, b.build());
    ASSERT_EQ(codes(records), (std::vector<std::string>(3, "simulation.brood.laid")));
    // Larva's index is 1. The reference 0 for care debt comes from the recorder's brood factors.
    EXPECT_EQ(records[0].factors,
        (std::vector<Factor>{{"laid as Larva", 1.0f, std::nullopt, 1.0f},
            {"condition", 0.75f, std::nullopt, 0.9f}, {"care debt ticks", 4.0f, 0.0f, 0.7f}}));
    EXPECT_EQ(records[0].related, (std::vector<EntityRef>{protocol::colony_ref(2)}));
    EXPECT_EQ(records[0].outcome, Outcome::BroodLaid);

    b.brood = {brood(1, 9, S::Larva)};
    records = observe(r, b.build());
    // The stage change is filed during the frame loop, and removals after it.
    ASSERT_EQ(codes(records), (std::vector<std::string>{"simulation.brood.stage_changed",
                                  "simulation.brood.removed", "simulation.brood.removed"}));
    EXPECT_EQ(records[0].factors[0].key, "stage Egg->Larva");
    EXPECT_EQ(records[0].stage, AuditStage::Changed);
    // Removed in ascending (colony, id) order: (1, 3) then (2, 5).
    EXPECT_EQ(records[1].subject, protocol::brood_ref({3}));
    EXPECT_EQ(records[1].factors, (std::vector<Factor>{{"last live stage Pupa", 2.0f, std::nullopt, 1.0f}}));
    EXPECT_EQ(records[1].stage, AuditStage::Completed);
    EXPECT_EQ(records[1].outcome, Outcome::BroodRemoved);
    EXPECT_EQ(records[2].subject, protocol::brood_ref({5}));
    EXPECT_EQ(records[2].related, (std::vector<EntityRef>{protocol::colony_ref(2)}));
    // Only brood (1, 9) is left in the map.
    EXPECT_EQ(r.observed().brood_stages.size(), 1u);
}

protocol::ItemView item(std::uint32_t id, protocol::ItemKind kind, protocol::TilePos tile,
    std::optional<std::uint16_t> quantity = std::nullopt,
    std::optional<std::uint32_t> claimant = std::nullopt) {
    protocol::ItemView v;
    v.id = {id};
    v.kind = kind;
    v.tile = tile;
    v.quantity = quantity;
    v.claimant_colony_id = claimant;
    return v;
}

TEST(ObserverTransitions, ItemsAppearMoveChangeAndAreRemoved) {
    using K = protocol::ItemKind;
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    // Two items have a quantity, and the corpse and the queen have none.
    b.items = {item(30, K::FoodSeed, {2, 2}, 10), item(20, K::Corpse, {3, 3}),
        item(10, K::FoodInsect, {4, 4}, 5), item(40, K::AlateQueen, {5, 5})};
    auto records = observe(r, b.build());
    ASSERT_EQ(codes(records), (std::vector<std::string>(4, "simulation.item.appeared")));
    EXPECT_EQ(records[0].factors, (std::vector<Factor>{{"item FoodSeed", 1.0f, std::nullopt, 1.0f},
                                      {"remaining units", 10.0f, std::nullopt, 1.0f}}));
    EXPECT_EQ(keys(records[1]), (std::vector<std::string>{"item Corpse"}));

    // Item 30 moves and loses units, corpse 20 moves, item 10 gains claimant 2 and item 50
    // appears. Item 40 is missing and is removed after the loop.
    b.items = {
        item(30, K::FoodSeed, {2, 3}, 7), item(20, K::Corpse, {4, 3}), item(10, K::FoodInsect, {4, 4}, 5, 2)};
    b.items.push_back(item(50, K::FoodSeed, {6, 6}, 4, 1));
    records = observe(r, b.build());
    ASSERT_EQ(codes(records),
        (std::vector<std::string>{"simulation.item.moved", "simulation.item.moved",
            "simulation.item.claim_changed", "simulation.item.appeared", "simulation.item.removed"}));
    // A move hides the change of quantity.
    EXPECT_EQ(records[0].outcome, Outcome::ItemMoved);
    EXPECT_EQ(records[0].factors, (std::vector<Factor>{{"position (2,2)->(2,3)", 1.0f, std::nullopt, 1.0f}}));
    // Old and new tiles, sorted by the ledger.
    EXPECT_EQ(
        records[0].related, (std::vector<EntityRef>{protocol::tile_ref({2, 2}), protocol::tile_ref({2, 3})}));
    EXPECT_EQ(records[1].outcome, Outcome::CorpseMoved);
    EXPECT_EQ(records[2].outcome, Outcome::ItemClaimChanged);
    EXPECT_TRUE(records[2].factors.empty());
    EXPECT_EQ(
        records[2].related, (std::vector<EntityRef>{protocol::tile_ref({4, 4}), protocol::colony_ref(2)}));
    EXPECT_EQ(records[4].subject, protocol::item_ref({40}));
    // The queen never had a quantity, so its last quantity is 0.
    EXPECT_EQ(records[4].factors, (std::vector<Factor>{{"item AlateQueen", 1.0f, std::nullopt, 1.0f},
                                      {"last quantity", 0.0f, 0.0f, 0.8f}}));
    EXPECT_EQ(records[4].stage, AuditStage::Completed);

    b.items[0].quantity = 2;
    records = observe(r, b.build());
    ASSERT_EQ(codes(records), (std::vector<std::string>{"simulation.item.quantity_changed"}));
    // Sorted by weight, so remaining (1.0) comes before previous (0.8).
    EXPECT_EQ(records[0].factors, (std::vector<Factor>{{"remaining units", 2.0f, std::nullopt, 1.0f},
                                      {"previous units", 7.0f, std::nullopt, 0.8f}}));

    b.items.clear();
    // Every item is gone, and each one's last state is filed as removed.
    records = observe(r, b.build());
    ASSERT_EQ(records.size(), 4u);
    // Ascending item id.
    EXPECT_EQ(records[0].subject, protocol::item_ref({10}));
    EXPECT_EQ(records[1].subject, protocol::item_ref({20}));
    EXPECT_EQ(records[2].subject, protocol::item_ref({30}));
    EXPECT_EQ(records[3].subject, protocol::item_ref({50}));
    EXPECT_EQ(
        records[0].related, (std::vector<EntityRef>{protocol::tile_ref({4, 4}), protocol::colony_ref(2)}));
    EXPECT_TRUE(r.observed().item_states.empty());
}

// A step's walk passes over the ants whose compared values all held since the last walk; it must
// file, and leave in the maps, what a walk over every ant does, whatever changed and however.
TEST(ObserverTransitions, PassingOverUnchangedAntsFilesWhatAWalkOverEveryAntFiles) {
    struct Change {
        const char* name;
        void (*apply)(FrameBuilder&);
        // Cases apply to the same builder one after another, so each change builds on the ones
        // before it.
        std::vector<std::uint32_t> visited;  // the positions the quick walk visits; none: a full walk
        // Set for cases that change the ant list itself. The quick walk then covers every ant and
        // leaves the changed list empty.
        bool full = false;
    };
    const Change changes[] = {
        {"nothing", [](FrameBuilder&) {}, {}},
        {"a position only", [](FrameBuilder& b) { b.ants[1].position_px.x += 8.0f; }, {}},
        {"energy and hydration only",
            [](FrameBuilder& b) {
                b.ants[2].energy = 0.1f;
                b.ants[2].hydration = 0.2f;
            },
            {}},
        {"an activity", [](FrameBuilder& b) { b.ants[1].activity = AntActivity::Dig; }, {1}},
        {"a dig target",
            [](FrameBuilder& b) {
                b.ants[1].dig_target = protocol::TilePos{7, 7};
            },
            {1}},
        {"a dig that opens its tile",
            [](FrameBuilder& b) {
                b.ants[1].activity = AntActivity::CarrySpoil;
                b.ants[1].dig_target.reset();
            },
            {1}},
        {"a role", [](FrameBuilder& b) { b.ants[3].role = protocol::AntRole::Forager; }, {3}},
        {"an infection", [](FrameBuilder& b) { b.ants[0].infected = true; }, {0}},
        {"starving and dehydrated",
            [](FrameBuilder& b) {
                b.ants[2].starving_ticks = 4;
                b.ants[3].dehydrated_ticks = 1;
            },
            {2, 3}},
        {"starving on", [](FrameBuilder& b) { b.ants[2].starving_ticks = 9; }, {}},
        {"a food and a water tile",
            [](FrameBuilder& b) {
                b.ants[0].food_hint = protocol::TilePos{30, 2};
                b.ants[3].water_hint = protocol::TilePos{3, 3};
            },
            {0, 3}},
        {"a food tile forgotten", [](FrameBuilder& b) { b.ants[0].food_hint.reset(); }, {0}},
        {"the same food tile again",
            [](FrameBuilder& b) {
                b.ants[0].food_hint = protocol::TilePos{30, 2};
            },
            {0}},
        {"health into the impaired band", [](FrameBuilder& b) { b.ants[2].health = 0.5f; }, {2}},
        {"health just past the threshold, inside the margin",
            [](FrameBuilder& b) { b.ants[2].health = 0.61f; }, {}},
        {"health past the margin", [](FrameBuilder& b) { b.ants[2].health = 0.9f; }, {2}},
        {"an ant gone", [](FrameBuilder& b) { b.ants.pop_back(); }, {}, true},
        {"an ant born",
            [](FrameBuilder& b) {
                b.ants.push_back(ant_view(1, {9, 1}));
            },
            {}, true},
        {"two ants trading places", [](FrameBuilder& b) { std::swap(b.ants[0], b.ants[1]); }, {}, true},
        {"an activity after the reorder", [](FrameBuilder& b) { b.ants[0].activity = AntActivity::Wander; },
            {0}},
    };
    NativeRunner quick = runner_test::empty_observer_runner();
    NativeRunner full = runner_test::empty_observer_runner();
    // The world's own records from before its first tick are filed already.
    const std::uint64_t first = RunnerProbe::record(quick).ledger.next_id().value;
    FrameBuilder b;
    // Two ants per colony. Two of the ids repeat across colonies, so colonies must be told apart.
    b.ants = {ant_view(1, {4, 2}), ant_view(1, {5, 1}), ant_view(2, {4, 2}), ant_view(2, {6, 3})};
    RunnerProbe::record_transitions(quick, b.build());
    RunnerProbe::record_transitions(full, b.build());
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply(b);
        ++b.tick;
        const protocol::FrameSnapshot f = b.build();
        RunnerProbe::record_transitions(quick, f);
        RunnerProbe::observed(full).marks_kept = false;  // the marks forgotten: every ant visited
        RunnerProbe::record_transitions(full, f);
        if (c.full) {
            EXPECT_EQ(RunnerProbe::observed(quick).changed, std::vector<std::uint32_t>{});
        } else {
            EXPECT_EQ(RunnerProbe::observed(quick).changed, c.visited);
        }
        // Both runners must file byte-identical ledgers, whichever walk each took.
        EXPECT_EQ(runner_test::saved_bytes(RunnerProbe::record(quick).ledger),
            runner_test::saved_bytes(RunnerProbe::record(full).ledger));
        const ObserverMaps& q = RunnerProbe::observed(quick);
        const ObserverMaps& w = RunnerProbe::observed(full);
        EXPECT_EQ(q.activity_by_ant.sorted_entries(), w.activity_by_ant.sorted_entries());
        EXPECT_EQ(q.dig_target_by_ant.sorted_entries(), w.dig_target_by_ant.sorted_entries());
        EXPECT_EQ(q.condition_by_ant.sorted_entries(), w.condition_by_ant.sorted_entries());
        EXPECT_EQ(q.role_by_ant.sorted_entries(), w.role_by_ant.sorted_entries());
        EXPECT_EQ(q.infected_by_ant.sorted_entries(), w.infected_by_ant.sorted_entries());
        EXPECT_EQ(q.starving_by_ant.sorted_entries(), w.starving_by_ant.sorted_entries());
        EXPECT_EQ(q.dehydrated_by_ant.sorted_entries(), w.dehydrated_by_ant.sorted_entries());
        EXPECT_EQ(q.food_hint_by_ant.sorted_entries(), w.food_hint_by_ant.sorted_entries());
        EXPECT_EQ(q.water_hint_by_ant.sorted_entries(), w.water_hint_by_ant.sorted_entries());
        // Routines are compared by count only.
        EXPECT_EQ(q.routine_by_ant.size(), w.routine_by_ant.size());
        EXPECT_EQ(q.marks, w.marks);
    }
    // Eleven changes above file a record.
    EXPECT_EQ(RunnerProbe::record(quick).ledger.next_id().value, first + 11);
}

// The marks say what the maps held after the last walk: a map written since (a test, a refill)
// makes the next walk visit every ant.
TEST(ObserverTransitions, AMapWrittenBetweenWalksMakesTheNextWalkVisitEveryAnt) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2}), ant_view(1, {5, 1})};
    RunnerProbe::record_transitions(r, b.build());
    // Takes a pass the way a recorder does, then writes a role that does not match the frame's.
    const std::uint64_t pass = ++RunnerProbe::observed(r).pass;
    (void)RunnerProbe::observed(r).role_by_ant.put(ant_key(b.ants[1]), protocol::AntRole::Soldier, pass);
    const std::uint64_t first = RunnerProbe::record(r).ledger.next_id().value;
    RunnerProbe::record_transitions(r, b.build());
    std::vector<std::string> filed;
    for (const CausalRecord& rec : runner_test::all_records(RunnerProbe::record(r).ledger)) {
        if (rec.id.value >= first) filed.push_back(rec.code);
    }
    // The next walk visits every ant, so it compares against the stale Soldier role and files the
    // change back.
    EXPECT_EQ(filed, (std::vector<std::string>{"simulation.ant.role_changed"}));
}

TEST(ObserverTransitions, RebuildingTheMapsRecordsNothingAndKeepsActivityAndCondition) {
    NativeRunner r = runner_test::empty_observer_runner();
    FrameBuilder b;
    b.ants = {ant_view(1, {4, 2})};
    b.brood = {brood(1, 1, protocol::BroodStageView::Egg)};
    const std::uint64_t next = r.record().ledger.next_id().value;
    RunnerProbe::rebuild_observer_history(r, b.build());
    // The ledger's next id is unchanged, so nothing was filed.
    EXPECT_EQ(r.record().ledger.next_id().value, next);
    EXPECT_EQ(r.observed().role_by_ant.size(), 1u);
    EXPECT_EQ(r.observed().brood_stages.size(), 1u);
    EXPECT_TRUE(r.observed().activity_by_ant.empty());
    EXPECT_TRUE(r.observed().condition_by_ant.empty());
    RunnerProbe::fill_observer_maps(r, b.build());
    EXPECT_EQ(r.observed().activity_by_ant.size(), 1u);
    // Keys are (colony, id). The refill uses the plain band, Stable for a healthy ant.
    EXPECT_EQ(*r.observed().condition_by_ant.find({1, {4, 2}}), ConditionBand::Stable);
    // Two views of one key: the later one is kept.
    b.ants.push_back(ant_view(1, {4, 2}));
    b.ants.back().role = protocol::AntRole::Builder;
    RunnerProbe::rebuild_observer_history(r, b.build());
    EXPECT_EQ(*r.observed().role_by_ant.find({1, {4, 2}}), protocol::AntRole::Builder);
}

}  // namespace
}  // namespace zorvane::app::runner
