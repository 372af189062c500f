/*
 * Tests for the runner's colony list. They cover creating a colony by introduction or by founding
 * from a staged queen alate, switching the active colony, the refusals of both, and where each
 * colony's causal records are filed. Each test builds a runner through default_runner or
 * setup_runner. It then edits private state through RunnerProbe to reach edge cases such as a
 * moved nest row, a shallow map or a used-up id range. The checks read back the record, metrics,
 * publisher and state hash. A success must advance the step counter by one and publish a frame.
 * The refusals checked must leave those values as they were.
 */
#include "app/runner/colony_records.hpp"
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/testing/deep_hash.hpp"
#include "sim/testing/shared_scene.hpp"
#include "sim/world/setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace zorvane::app::runner {
namespace {

using runner_test::default_runner;
using runner_test::fixed_clock;

// Builds a runner from the shared test setup with the player's colony given player_id, so a test
// can put the active colony somewhere other than id 1. ADD_FAILURE records a refused setup without
// stopping the test.
[[nodiscard]] NativeRunner setup_runner(std::uint32_t player_id) {
    sim::WorldSetup s = sim::ecosystem_test::shared_setup(77, 1);
    s.colony.id = sim::ColonyId{player_id};
    auto r = NativeRunner::from_setup(s, fixed_clock());
    if (!r) ADD_FAILURE() << "the setup was refused";
    return std::move(*r);
}

// Keeps the order colonies() returned, so comparing with a literal vector also checks the listing
// order.
[[nodiscard]] std::vector<std::uint32_t> ids_of(const std::vector<ColonyRecordView>& rows) {
    std::vector<std::uint32_t> ids;
    for (const ColonyRecordView& r : rows) ids.push_back(r.id);
    return ids;
}

TEST(RunnerColonies, TheDefaultRunnerListsItsOneColony) {
    const NativeRunner r = default_runner();
    const std::vector<ColonyRecordView> rows = r.colonies();
    ASSERT_EQ(rows.size(), 1u);
    // The one row holds label "Colony 1", no founder lineage, the site seed and id 1. Its nest is
    // at column 277, row 40, and its population equals the ant count. It is active and not
    // introduced.
    EXPECT_EQ(rows[0], (ColonyRecordView{"Colony 1", std::nullopt, r.world().site.seed, 1, {277, 40},
                           static_cast<std::uint32_t>(r.world().ants.size()), true, false}));
}

TEST(RunnerColonies, IntroductionsTakeTheFarthestFreeColumnsUntilTheSiteIsFull) {
    NativeRunner r = default_runner();
    struct Expected {
        std::uint32_t id;
        std::uint16_t column;
    };
    // Distances 264, 263, 132 and 131 from the nearest nest; 408 is the smaller of two
    // columns at 131.
    const Expected kIntroduced[] = {{2, 13}, {3, 540}, {4, 145}, {5, 408}};
    // Each introduction takes the next id and the seed 1000 plus that id, and nests on row 40 of
    // the chosen column. It stays inactive, so colony 1 remains active. It still costs one step of
    // the counter and publishes a frame whose revision equals that counter.
    for (const Expected& e : kIntroduced) {
        SCOPED_TRACE(e.column);
        const std::uint64_t step_before = r.metrics().step_counter;
        // The second argument true asks for an introduction, which needs neither a nuptial flight
        // nor a staged queen; compare the founding test, which passes false.
        const auto row = r.create_colony(1'000 + e.id, true);
        ASSERT_TRUE(row.has_value()) << name(row.error().kind);
        EXPECT_EQ(row->id, e.id);
        EXPECT_EQ(row->nest, (protocol::TilePos{e.column, 40}));
        EXPECT_EQ(row->seed, 1'000u + e.id);
        EXPECT_TRUE(row->introduced);
        EXPECT_FALSE(row->active);
        EXPECT_EQ(r.record().active_colony, 1u);
        EXPECT_EQ(r.metrics().step_counter, step_before + 1);
        EXPECT_EQ(r.publisher().load()->revision, r.metrics().step_counter);
    }
    // next_colony points one past the last id handed out.
    EXPECT_EQ(ids_of(r.colonies()), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.record().next_colony, 6u);

    // The world had no setup: it now has one describing it, a Sandbox with the rivals in id order.
    ASSERT_TRUE(r.record().setup.has_value());
    EXPECT_EQ(r.record().setup->mode, sim::WorldMode::Sandbox);
    EXPECT_EQ(r.record().setup->brood_pacing, sim::WorldSetup{}.brood_pacing);
    EXPECT_EQ(r.record().setup->seed, r.world().site.seed);
    // The player colony keeps the site seed and its nest at 277, and it is established.
    EXPECT_EQ(r.record().setup->colony, (sim::ColonySetup{sim::ColonyId{1}, sim::SpeciesId::LasiusNiger,
                                            r.world().site.seed, {277, 40}, true}));
    EXPECT_EQ(r.record().setup->map_size, sim::MapSize::Standard);
    // rivals holds the four introduced colonies in id order. The first is colony 2 with seed 1002
    // and nest column 13, and it is established, unlike the founded rival in the founding test.
    ASSERT_EQ(r.record().setup->rivals.size(), 4u);
    EXPECT_EQ(r.record().setup->rivals[0],
        (sim::ColonySetup{sim::ColonyId{2}, sim::SpeciesId::LasiusNiger, 1'002, {13, 40}, true}));

    // The hash is taken before the sixth introduction, so the later comparison shows that
    // CapacityReached changes no simulated state.
    const std::uint64_t hash = r.state_hash();
    const auto sixth = r.create_colony(9, true);
    ASSERT_FALSE(sixth.has_value());
    EXPECT_EQ(sixth.error().kind, ColonyErrorKind::CapacityReached);
    EXPECT_EQ(r.state_hash(), hash);
}

TEST(RunnerColonies, NoNestColumnFitsWhenANestIsOffTheRowOrTheMapTooShallow) {
    struct Case {
        const char* name;
        std::uint16_t nest_row;
        std::uint16_t playable_height;
        bool fits;
    };
    // Row 41 moves the nest off row 40. Heights 41 and 42 bracket the smallest playable height
    // that leaves a row below a nest on row 40.
    const Case kCases[] = {
        {"a nest off the nest row rules out every column", 41, 312, false},
        {"a playable height of 41 has no row under the nest", 40, 41, false},
        {"a playable height of 42 is enough", 40, 42, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        NativeRunner r = default_runner();
        RunnerProbe::world(r).nest_site.y = c.nest_row;
        RunnerProbe::world(r).playable_height = c.playable_height;
        const auto row = r.create_colony(5, true);
        EXPECT_EQ(row.has_value(), c.fits);
        // A refused placement must not have started the shared session, written a setup or moved
        // the step counter from 0.
        if (!c.fits) {
            EXPECT_EQ(row.error().kind, ColonyErrorKind::NoNestSpace);
            EXPECT_FALSE(r.session().has_value());
            EXPECT_FALSE(r.record().setup.has_value());
            EXPECT_EQ(r.metrics().step_counter, 0u);
        }
    }
}

TEST(RunnerColonies, IdsStartAtTheNextColonyAndSkipTakenOnes) {
    {
        // The first introduction takes 2. Forcing next_colony back to 2 makes the search skip the
        // taken 2 and land on 3.
        SCOPED_TRACE("next colony 2 with 1 and 2 present gives 3");
        NativeRunner r = default_runner();
        ASSERT_EQ(r.create_colony(5, true).value().id, 2u);
        RunnerProbe::record(r).next_colony = 2;
        EXPECT_EQ(r.create_colony(6, true).value().id, 3u);
    }
    {
        // With the player colony at 5 and next_colony at 0, the search starts at 1, hands 1 out
        // and moves next_colony to 2.
        SCOPED_TRACE("next colony 0 searches from 1");
        NativeRunner r = setup_runner(5);
        RunnerProbe::record(r).next_colony = 0;
        EXPECT_EQ(r.create_colony(6, true).value().id, 1u);
        EXPECT_EQ(r.record().next_colony, 2u);
    }
    {
        SCOPED_TRACE("no id left above the last one");
        // A player id at the uint32 maximum leaves next_colony there too. With no larger id left,
        // the runner refuses with IdentityExhausted instead of going back to the free low ids.
        NativeRunner r = setup_runner(std::numeric_limits<std::uint32_t>::max());
        EXPECT_EQ(r.record().next_colony, std::numeric_limits<std::uint32_t>::max());
        const auto row = r.create_colony(6, true);
        ASSERT_FALSE(row.has_value());
        EXPECT_EQ(row.error().kind, ColonyErrorKind::IdentityExhausted);
    }
}

TEST(RunnerColonies, FoundingNeedsAFlightAndAQueenAlateAboveTheSurfaceLine) {
    NativeRunner r = default_runner();
    // With no nuptial flight the founding is refused first. Setting nuptial_countdown makes a
    // flight active, so the staged-queen check is reached next.
    EXPECT_EQ(r.create_colony(5, false).error().kind, ColonyErrorKind::NoActiveFlight);
    RunnerProbe::world(r).nuptial_countdown = 10;
    EXPECT_EQ(r.create_colony(5, false).error().kind, ColonyErrorKind::NoStagedQueen);
    // A male never qualifies. A queen at y 192.0 is not staged, while the queen added below at
    // 191.5 is.
    RunnerProbe::world(r).alates.add_with_lineage(sim::AlateSex::Male, 7, 800.0f, 100.0f, 0.5f);
    RunnerProbe::world(r).alates.add_with_lineage(sim::AlateSex::Queen, 8, 800.0f, 192.0f, 0.5f);
    EXPECT_EQ(r.create_colony(5, false).error().kind, ColonyErrorKind::NoStagedQueen);

    RunnerProbe::world(r).alates.add_with_lineage(sim::AlateSex::Queen, 9, 800.0f, 191.5f, 0.25f);
    // Id of the last alate added, the queen expected to become the foundress.
    const std::uint32_t staged = r.world().alates.ids.back();
    const auto row = r.create_colony(5, false);
    ASSERT_TRUE(row.has_value()) << name(row.error().kind);
    EXPECT_FALSE(row->introduced);
    // The founded colony carries the foundress's lineage, 9, and is not introduced.
    EXPECT_EQ(row->founder_lineage, 9u);
    const auto& ids = r.world().alates.ids;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), staged), 0) << "the foundress left the alate table";
    // Only the foundress leaves the three alates, so two remain.
    EXPECT_EQ(r.world().alates.size(), 2u);
    ASSERT_TRUE(r.record().setup.has_value());
    // A founded rival enters the setup as not established.
    EXPECT_FALSE(r.record().setup->rivals.at(0).established);
}

TEST(RunnerColonies, SwitchingParksAndRestoresEveryColonyRecordExactly) {
    NativeRunner r = default_runner();
    for (int i = 0; i < 3; ++i) r.step_run(1, false);
    ASSERT_TRUE(r.create_colony(5, true).has_value());
    for (int i = 0; i < 2; ++i) r.step_run(1, false);
    // A recorded hour sample and a flag that differs from a fresh colony's.
    RunnerProbe::record(r).history.record(ColonySample{600, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    RunnerProbe::record(r).ledger_complete = false;
    RunnerProbe::overlay(r) = protocol::OverlayField::Moisture;
    RunnerProbe::record(r).parked_ledgers.erase(2);  // colony 2 has never been audited

    // Snapshots of colony 1's record, to compare after switching back.
    const std::vector<std::uint8_t> ledger_bytes = runner_test::saved_bytes(r.record().ledger);
    const ColonyHistory history = r.record().history;
    const std::uint64_t cursor = r.record().event_cursor;
    const std::uint64_t frames = r.metrics().step_counter;

    // Colony 2 has no parked ledger, so the switch gives it a fresh ledger with the runner
    // capacity and ids starting at 1. Its history is empty, the overlay is reset and its event
    // cursor sits at the newest world event. The switch costs one frame.
    const auto two = r.switch_colony(2);
    ASSERT_TRUE(two.has_value()) << name(two.error().kind);
    EXPECT_TRUE(two->active);
    EXPECT_EQ(r.record().active_colony, 2u);
    EXPECT_EQ(r.world().colony_id, sim::ColonyId{2});
    EXPECT_EQ(r.record().ledger.diagnostic_capacity(), kRunnerLedgerCapacity);
    EXPECT_EQ(r.record().ledger.next_id().value, 1u);
    EXPECT_TRUE(r.record().ledger_complete);
    EXPECT_EQ(r.record().history, ColonyHistory{});
    EXPECT_EQ(r.record().event_cursor, r.world().events.empty() ? 0u : r.world().events.back().key);
    EXPECT_EQ(r.overlay(), protocol::OverlayField::None);
    EXPECT_TRUE(r.record().introduced);
    EXPECT_EQ(r.metrics().step_counter, frames + 1);
    EXPECT_EQ(r.publisher().load()->world.colony_id, 2u);
    // Observed activity is rebuilt for the newly active world, with one entry per published ant.
    EXPECT_EQ(r.observed().activity_by_ant.size(), r.publisher().load()->ants.size());

    // Switching back restores colony 1's ledger bytes, history, completeness flag and cursor
    // exactly. Colony 2's completeness flag, true after its fresh start, is parked under its id.
    const auto one = r.switch_colony(1);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(r.record().active_colony, 1u);
    EXPECT_EQ(runner_test::saved_bytes(r.record().ledger), ledger_bytes);
    EXPECT_EQ(r.record().history, history);
    EXPECT_FALSE(r.record().ledger_complete);
    EXPECT_EQ(r.record().event_cursor, cursor);
    EXPECT_FALSE(r.record().introduced);
    EXPECT_EQ(r.record().parked_ledger_complete.at(2), true);
    EXPECT_EQ(ids_of(r.colonies()), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(r.colonies()[0].active);
}

// The colonies that the ant and brood records of a ledger name, and how many such records it holds.
[[nodiscard]] std::pair<std::vector<std::uint32_t>, std::size_t> colonies_named(
    const causality::CausalLedger& ledger) {
    std::vector<std::uint32_t> colonies;
    std::size_t records = 0;
    for (const causality::CausalRecord& rec : runner_test::all_records(ledger)) {
        // Only ant and brood records count, and food_hint_transferred records are skipped as well.
        const bool observed =
            rec.code.starts_with("simulation.ant.") || rec.code.starts_with("simulation.brood.");
        if (!observed || rec.code == "simulation.ant.food_hint_transferred") continue;
        ++records;
        for (const protocol::EntityRef& e : rec.related) {
            if (e.kind == protocol::EntityKind::Colony) colonies.push_back(static_cast<std::uint32_t>(e.id));
        }
    }
    // Sort and unique reduce the colony refs to distinct ids in ascending order.
    std::sort(colonies.begin(), colonies.end());
    colonies.erase(std::unique(colonies.begin(), colonies.end()), colonies.end());
    return {colonies, records};
}

TEST(RunnerColonies, EachColonysTransitionsStayInItsOwnLedgerAndComeBackWithIt) {
    auto built = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(77, 2), fixed_clock());
    ASSERT_TRUE(built.has_value());
    NativeRunner r = std::move(*built);
    // 120 steps give both colonies ant or brood records, as the two record counts checked below
    // require.
    r.step_run(120, false);
    ASSERT_TRUE(r.session().has_value());
    ASSERT_EQ(r.session()->parked.size(), 1u);
    const std::uint32_t rival = r.session()->parked[0].colony_id.value;

    // The active ledger names only colony 1 and the parked ledger names only the rival, so no
    // record was filed under the other colony.
    const auto [active_named, active_records] = colonies_named(r.record().ledger);
    EXPECT_EQ(active_named, (std::vector<std::uint32_t>{1}));
    EXPECT_GT(active_records, 0u);
    const auto [parked_named, parked_records] = colonies_named(r.record().parked_ledgers.at(rival));
    EXPECT_EQ(parked_named, (std::vector<std::uint32_t>{rival}));
    EXPECT_GT(parked_records, 0u);

    // A switched-to colony finds its own history, and goes on filing into it.
    const std::vector<std::uint8_t> parked_bytes =
        runner_test::saved_bytes(r.record().parked_ledgers.at(rival));
    // After the switch the active ledger is byte-for-byte the rival's parked ledger. The 30
    // further steps file only the rival's records into it, while colony 1's ledger, now parked,
    // still names only colony 1.
    ASSERT_TRUE(r.switch_colony(rival).has_value());
    EXPECT_EQ(runner_test::saved_bytes(r.record().ledger), parked_bytes);
    for (int i = 0; i < 30; ++i) r.step_run(1, false);
    EXPECT_EQ(colonies_named(r.record().ledger).first, (std::vector<std::uint32_t>{rival}));
    EXPECT_EQ(colonies_named(r.record().parked_ledgers.at(1)).first, (std::vector<std::uint32_t>{1}));
}

TEST(RunnerColonies, SwitchRefusalsChangeNothing) {
    NativeRunner lone = default_runner();
    // A lone runner has no shared session, so the switch is refused with SharedSessionRequired
    // before the unknown id 2 is looked at.
    EXPECT_EQ(lone.switch_colony(2).error().kind, ColonyErrorKind::SharedSessionRequired);

    NativeRunner r = default_runner();
    ASSERT_TRUE(r.create_colony(5, true).has_value());
    const std::uint64_t hash = r.state_hash();
    const std::uint64_t frames = r.metrics().step_counter;
    const protocol::SharedFrame published = r.publisher().load();

    const auto unknown = r.switch_colony(99);
    ASSERT_FALSE(unknown.has_value());
    // The unknown id comes back in the error's colony field, with an empty message.
    EXPECT_EQ(unknown.error(), (ColonyError{ColonyErrorKind::UnknownColony, 99, {}}));

    // Asking for the active colony answers its row and publishes nothing.
    const auto same = r.switch_colony(1);
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->active);
    EXPECT_EQ(r.record().active_colony, 1u);
    EXPECT_EQ(r.state_hash(), hash);
    EXPECT_EQ(r.metrics().step_counter, frames);
    EXPECT_EQ(r.publisher().load(), published);
    // The spare world is still parked after both calls.
    EXPECT_EQ(RunnerProbe::spare(r).state(), SpareWorld::State::Parked);
}

// The session refuses a founding after the runner lent it the active world: the world comes
// back whole to the active slot, the spare goes back to be parked, and nothing is published.
TEST(RunnerColonies, AFoundingTheSessionRefusesHandsTheActiveWorldBack) {
    NativeRunner r = default_runner();
    // The world calls itself colony 2, the next id the runner hands out: the session refuses it.
    RunnerProbe::world(r).colony_id = sim::ColonyId{2};
    // A deep hash of the whole world, so the check below proves the world came back unchanged, not
    // just equal in its state hash.
    const std::uint64_t before = sim::testing::deep_hash(r.world());
    const std::uint64_t frames = r.metrics().step_counter;

    const auto refused = r.create_colony(5, true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error(), (ColonyError{ColonyErrorKind::SimulationRejected, 0, "colony id 2 already exists"}));
    EXPECT_EQ(sim::testing::deep_hash(r.world()), before);
    ASSERT_EQ(RunnerProbe::spare(r).state(), SpareWorld::State::Parked);
    // The spare, parked again, matches a freshly built spare for the same site seed.
    EXPECT_EQ(sim::testing::deep_hash(*RunnerProbe::spare(r).parked_world()),
        sim::testing::deep_hash(build_spare_world(r.world().site.seed)));
    EXPECT_EQ(r.metrics().step_counter, frames);
    EXPECT_TRUE(
        runner_test::records_with_code(r.record().ledger, "backend.ecosystem.placeholder_rebuilt").empty());
    // The refusal left a shared site behind, and the hash answers for it.
    ASSERT_TRUE(r.session().has_value());
    EXPECT_EQ(r.state_hash(), r.session()->state_hash_with_active(r.world()));
}

TEST(RunnerColonies, RecordsForAColonyTheSiteDoesNotHoldGoToTheActiveLedger) {
    NativeRunner r = default_runner();
    r.step_run(1, false);
    // Both the active colony and an id the site lacks resolve to the active ledger itself,
    // compared by address.
    EXPECT_EQ(&RunnerProbe::colony_ledger(r, 1), &r.record().ledger);
    EXPECT_EQ(&RunnerProbe::colony_ledger(r, 7), &r.record().ledger);
    EXPECT_TRUE(r.record().parked_ledgers.empty());  // asking made no ledger for a colony not there
}

}  // namespace
}  // namespace zorvane::app::runner
