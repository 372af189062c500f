/*
 * Tests that the world's own verdict on a queued food placement or dig marking becomes a result of
 * the tick that judged it. Each case enqueues one command and applies it without a tick, so it is
 * only handed over and the ledger's record says so. It then ticks once and compares the step's
 * results and any rejection record with the expected verdicts. The helpers find tiles in the
 * default runner's world by scanning a column. Two more tests cover placements judged in queue
 * order behind one already pending, and commands dropped when the colony changes.
 */
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/grid/tiles.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
namespace {

using protocol::CommandResult;
using protocol::CommandResultCode;
using protocol::TilePos;
using protocol::TransportCommand;
using runner_test::envelope;

// The first open tile of a column something can hold on to.
TilePos surface_tile(const sim::World& w, std::uint16_t x) {
    // Rows 0 to 23 are scanned as the surface band; the tile must be open and one an ant can cling
    // to, which is where the world takes food.
    for (std::uint16_t y = 0; y < 24; ++y) {
        if (sim::is_open(w.site.grid.tile(x, y)) && sim::behavior::is_clinging(w.site.grid, x, y))
            return {x, y};
    }
    // ADD_FAILURE does not stop the test: the case goes on with a default tile and fails later on
    // its verdicts.
    ADD_FAILURE() << "no surface tile in column " << x;
    return {};
}

TilePos diggable_tile(const sim::World& w) {
    // Only column 100, rows 60 to 299, is searched; the first diggable wall found is the one every
    // soil case marks.
    for (std::uint16_t y = 60; y < 300; ++y) {
        if (sim::is_diggable_wall(w.site.grid.tile(100, y))) return {100, y};
    }
    ADD_FAILURE() << "no diggable tile in column 100";
    return {};
}

// An open tile under the surface band: the start-up world's nest chamber.
TilePos open_underground_tile(const sim::World& w) {
    for (std::uint16_t y = 24; y < 80; ++y) {
        if (sim::is_open(w.site.grid.tile(w.nest_site.x, y))) return {w.nest_site.x, y};
    }
    ADD_FAILURE() << "no open tile under the nest";
    return {};
}

TransportCommand food(TilePos t) { return {TransportCommand::PlaceFood{t, false}}; }
TransportCommand mark(TilePos a, TilePos b) { return {TransportCommand::MarkDig{{a, b}}}; }

struct VerdictCase {
    std::string_view name;
    TransportCommand (*command)(const sim::World&);
    std::vector<CommandResult> verdicts;  // of the tick after the queue was applied
    std::string_view waits = {};          // why the marked wall waits, told beside its handing-over
};

TEST(WorldVerdicts, TheWorldsRefusalOfAQueuedCommandIsAResultOfItsTick) {
    const VerdictCase cases[] = {
        {"food underground",
            [](const sim::World&) {
                // A fixed tile deep below the surface band: the queue accepts it because it lies
                // inside the world, and the world refuses it on the tick.
                return food({300, 200});
            },
            {{1, CommandResultCode::RejectedInvalidPlacement, std::string(kFoodRefusedByWorld)}}},
        {"food on the surface", [](const sim::World& w) { return food(surface_tile(w, 300)); }, {}},
        {"a marking over open ground",
            [](const sim::World& w) {
                const TilePos open = open_underground_tile(w);
                return mark(open, open);
            },
            {{1, CommandResultCode::RejectedInvalidPlacement, std::string(kMarkRefusedByWorld)}}},
        {"a marking over soil", [](const sim::World& w) { return mark(diggable_tile(w), diggable_tile(w)); },
            {}, "dig mark waits: no open tile lies beside it yet"},
        {"a marking half over soil",
            [](const sim::World& w) {
                const TilePos soil = diggable_tile(w);
                // The rectangle runs from the tile above the soil down to the soil. Settling
                // counts a marking as taken when any tile in it is marked, so this case still
                // expects no refusal.
                return mark({soil.x, static_cast<std::uint16_t>(soil.y - 1)}, soil);
            },
            {}, "dig mark waits: no open tile lies beside it yet"},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        NativeRunner r = runner_test::default_runner();
        ASSERT_EQ(r.enqueue(envelope(1, c.command(r.world()))).code, CommandResultCode::Applied);
        // Applied from the queue without a tick: the world has not judged it yet.
        r.step_without_ticking();
        ASSERT_EQ(r.commands().last_results.size(), 1u);
        EXPECT_EQ(r.commands().last_results[0].code, CommandResultCode::Applied);
        EXPECT_TRUE(r.awaits_world(1));
        // Its record says it was handed over, never that it was applied.
        const protocol::EntityRef subject = command_audit_subjects(c.command(r.world()), 1).subject;
        const auto handed = r.record().ledger.why({subject, r.tick(), causality::kNoOutcomeFilter});
        ASSERT_TRUE(handed);
        // A marking that must wait carries a second factor giving the reason; every other case
        // carries only the handed-over factor.
        ASSERT_EQ(handed->factors.size(), c.waits.empty() ? 1u : 2u);
        EXPECT_EQ(handed->factors[0].key, kHandedToWorldFactor);
        if (!c.waits.empty()) {
            EXPECT_EQ(handed->factors[1].key, c.waits);
        }
        r.step_run(1, false);
        EXPECT_EQ(r.commands().last_results, c.verdicts);
        EXPECT_FALSE(r.awaits_world(1));
        // A refusal is filed beside it, so that `why ... command-rejected` tells it.
        const auto refused = r.record().ledger.why(
            {subject, r.tick(), static_cast<std::uint8_t>(causality::Outcome::CommandRejected)});
        // A rejection record exists exactly when the tick produced a refusal result.
        EXPECT_EQ(refused.has_value(), !c.verdicts.empty());
        if (refused) {
            EXPECT_EQ(refused->factors[0].key, kCommandResultFactor);
        }
    }
}

TEST(WorldVerdicts, EachFoodPlacementIsJudgedInQueueOrderEvenBehindOlderPendingOnes) {
    NativeRunner r = runner_test::default_runner();
    const TilePos surface = surface_tile(r.world(), 300);
    // A placement already pending without an envelope of this runner (as a loaded world has one).
    RunnerProbe::world(r).pending_commands.push_back({sim::world::kCommandPlaceFood, 300, 200, 0});
    std::vector<protocol::CommandResult> sink;
    {
        const StepResults collected(r);
        ASSERT_EQ(r.enqueue(envelope(1, food(surface))).code, CommandResultCode::Applied);
        ASSERT_EQ(r.enqueue(envelope(2, food({301, 200}))).code, CommandResultCode::Applied);
        ASSERT_EQ(r.enqueue(envelope(3, food(surface))).code, CommandResultCode::Applied);
        r.step_run(1, false);
        r.step_run(1, false);
        sink = collected.results();
    }
    // This step runs after the collector's scope has closed, so nothing it yields reaches sink.
    r.step_run(1, false);
    const std::string queued = "food placement queued";
    EXPECT_EQ(sink, (std::vector<CommandResult>{{1, CommandResultCode::Applied, queued},
                        {2, CommandResultCode::Applied, queued}, {3, CommandResultCode::Applied, queued},
                        {2, CommandResultCode::RejectedInvalidPlacement, std::string(kFoodRefusedByWorld)}}));
}

TEST(WorldVerdicts, ACommandOfAWorldSwitchedAwayOrReplacedIsNotJudged) {
    NativeRunner r = runner_test::default_runner();
    ASSERT_TRUE(r.create_colony(5, true).has_value());
    ASSERT_EQ(r.enqueue(envelope(1, food({300, 200}))).code, CommandResultCode::Applied);
    r.step_without_ticking();
    ASSERT_TRUE(r.awaits_world(1));
    // Switching to the new colony clears the awaited command, so the next tick files no refusal
    // for it, although its tile lies underground.
    ASSERT_TRUE(r.switch_colony(2).has_value());
    EXPECT_FALSE(r.awaits_world(1));
    r.step_run(1, false);
    EXPECT_TRUE(r.commands().last_results.empty());
}

}  // namespace
}  // namespace zorvane::app::runner
