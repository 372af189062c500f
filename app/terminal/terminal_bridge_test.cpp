/*
 * Tests a `TerminalBridge` on the embedded en-GB catalogue, next to a `NativeRunner`, by
 * submitting whole lines through the `Terminal` fixture and comparing cards word for word. They
 * also check what the bridge keeps between lines: the editor and its history, `next_sequence`, the
 * log of queued submissions and the runner's queue. `step` runs the runner one tick outside the
 * bridge, so settled submissions leave the log only at the next submission. `settle` is called
 * directly with result lists made up by the test, to check how refusals, not-applied lines and the
 * following ticks are worded.
 */
#include "app/terminal/terminal_bridge.hpp"

#include "app/localisation/localised_errors.hpp"
#include "app/terminal/legend_card.hpp"
#include "app/terminal/presentation_card.hpp"
#include "app/terminal/setup_card.hpp"
#include "app/terminal/why_card.hpp"
#include "app/testing/card_frame.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "command/parse.hpp"
#include "sim/world/setup.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using protocol::CommandResultCode;
using runner::NativeRunner;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;
using test::expect_card;
using test::ExpectedCard;

// Every expected English text below comes from this catalogue.
const localisation::Localiser& en_gb() { return localisation::embedded_en_gb_localiser(); }

// A home without an autostart entry: the autostart state reads as off, with no error.
DesktopEnvironment quiet_environment() {
    return {
        std::string("/nonexistent/zorvane-bridge-test-home"), std::nullopt, std::string("/usr/bin/zorvane")};
}

// The default setup with only its mode changed, built on the fixed test clock, so that Real and
// Sandbox worlds can be compared with the start-up world.
NativeRunner setup_runner(sim::WorldMode mode) {
    sim::WorldSetup setup = default_world_setup();
    setup.mode = mode;
    auto built = NativeRunner::from_setup(setup, runner::runner_test::fixed_clock());
    if (!built) ADD_FAILURE() << "the default setup did not build";
    return std::move(*built);
}

// One terminal: a bridge on the en-GB catalogue beside a runner, fed whole lines.
struct Terminal {
    NativeRunner runner;
    std::ostringstream diagnostics;
    // Members are initialised in declaration order, so `diagnostics` already exists when the
    // bridge stores its address.
    TerminalBridge bridge = TerminalBridge::from_parts(en_gb(), quiet_environment(), diagnostics);

    // The default runner is the start-up world, whose record has no setup; the tests call it the
    // legacy world.
    explicit Terminal(NativeRunner r = runner::runner_test::default_runner()) : runner(std::move(r)) {}

    TerminalSubmission submit(std::string_view line) {
        return bridge.submit_line(runner, line, protocol::CommandSource::Terminal);
    }
    ResultCard card(std::string_view line) { return submit(line).card; }
    // One step through the runner's own gate (second argument false), unlike `advance`, which
    // bypasses it.
    void step() { runner.step_run(1, false); }
};

// The card's wording, which differs from the runner's own result message checked in the next test.
ExpectedCard queued_card(std::string_view canonical) {
    return {"Command queued", "queued for the next simulation tick", canonical, ResultSeverity::Success};
}

// A line that does not parse keeps its text in the editor, and its localised error appears on the
// card, in the editor and in the history.
TEST(BridgeSubmission, ALineThatDoesNotParseIsKeptWithItsLocalisedError) {
    Terminal t;
    const TerminalSubmission s = t.submit("frobnicate 3");
    const auto error = command::parse("frobnicate 3");
    // Parsing the same text here yields the same error, so the expected body is built the same way
    // the bridge builds it.
    ASSERT_FALSE(error);
    const std::string body = localisation::localised_parse_error(en_gb(), error.error());
    expect_card(s.card, {"Command prevented", body, std::nullopt, ResultSeverity::Error});
    EXPECT_FALSE(s.queued);
    EXPECT_EQ(t.bridge.editor.input(), "frobnicate 3");
    ASSERT_TRUE(t.bridge.editor.last_error());
    EXPECT_EQ(t.bridge.editor.last_error()->message, body);
    EXPECT_EQ(t.bridge.editor.history().back().error, body);

    // The next line is submitted on its own, and an answered line leaves the editor empty.
    const TerminalSubmission next = t.submit("STATUS");
    EXPECT_EQ(next.card.title, "Colony status");
    EXPECT_EQ(next.card.canonical, "status");
    EXPECT_EQ(t.bridge.editor.input(), "");
    EXPECT_FALSE(t.bridge.editor.last_error());
    EXPECT_TRUE(t.bridge.editor.undo().empty());
    ASSERT_EQ(t.bridge.editor.history().size(), 2u);
    EXPECT_EQ(t.bridge.editor.history()[1],
        (terminal_ui::HistoryEntry{"STATUS", std::string("status"), std::nullopt}));
}

// The first envelope gets sequence 1, stamped with the current tick and the terminal source, and
// the counter moves on to 2.
TEST(BridgeSubmission, AWorldCommandIsQueuedWithTheNextSequenceAndLogged) {
    Terminal t;
    const TerminalSubmission s = t.submit("food 10,5");
    expect_card(s.card, queued_card("food 10,5"));
    ASSERT_TRUE(s.queued);
    EXPECT_EQ(*s.queued,
        (protocol::CommandResult{1, CommandResultCode::Applied, "queued for next simulation tick"}));
    EXPECT_EQ(t.bridge.next_sequence, 2u);
    ASSERT_EQ(t.bridge.submissions.size(), 1u);
    EXPECT_EQ(t.bridge.submissions.front(), s);
    ASSERT_EQ(t.runner.commands().queue.size(), 1u);
    EXPECT_EQ(t.runner.commands().queue.front().sequence, 1u);
    EXPECT_EQ(t.runner.commands().queue.front().issued_at_tick, t.runner.tick());
    EXPECT_EQ(t.runner.commands().queue.front().source, protocol::CommandSource::Terminal);
    EXPECT_EQ(t.bridge.editor.input(), "");
}

// `why brood x1` falls through the why card, has no transport form, uses no sequence and queues
// nothing.
TEST(BridgeSubmission, ACommandWithoutATransportFormIsNotApplied) {
    Terminal t;
    expect_card(t.card("why brood x1"),
        {"Command not applied",
            "why brood x1 could not be applied (this command has no simulation operation). No world or "
            "interface state has changed.",
            "why brood x1", ResultSeverity::Error});
    EXPECT_EQ(t.bridge.next_sequence, 1u);
    EXPECT_TRUE(t.runner.commands().queue.empty());
}

// With the counter at its maximum the first line still queues. The second line reuses the same
// sequence and is refused, which leaves one log entry and one queued envelope.
TEST(BridgeSubmission, TheSequenceSaturatesAndTheRunnerRefusesTheRepeat) {
    Terminal t;
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    t.bridge.next_sequence = kLast;
    const TerminalSubmission first = t.submit("food 10,5");
    expect_card(first.card, queued_card("food 10,5"));
    EXPECT_EQ(first.queued->sequence, kLast);
    EXPECT_EQ(t.bridge.next_sequence, kLast);

    const TerminalSubmission second = t.submit("food 11,5");
    expect_card(second.card,
        {"Command rejected", "command sequence must strictly increase", "food 11,5", ResultSeverity::Error});
    ASSERT_TRUE(second.queued);
    EXPECT_EQ(second.queued->code, CommandResultCode::RejectedSequence);
    EXPECT_EQ(second.queued->sequence, kLast);
    // A command the runner refused is never logged.
    EXPECT_EQ(t.bridge.submissions.size(), 1u);
    EXPECT_EQ(t.runner.commands().queue.size(), 1u);
}

// A world start is blocked while one accepted command is logged, and goes ahead once a step has
// run it and another submission has dropped the entry.
TEST(BridgeSettle, WorldStartWaitsWhileACommandIsQueuedAndGoesAheadOnceAStepHasRunIt) {
    Terminal t;
    ASSERT_TRUE(t.submit("food 10,5").queued);
    const ExpectedCard blocked{"World start blocked",
        "Please wait for the queued simulation command to finish and settle before replacing this world.",
        "setup start", ResultSeverity::Error};
    expect_card(t.card("setup start"), blocked);
    EXPECT_FALSE(t.runner.record().setup);
    EXPECT_EQ(t.bridge.submissions.size(), 1u);

    // A step applies the command; the next submission finds it settled.
    t.step();
    EXPECT_EQ(t.bridge.submissions.size(), 1u);
    ASSERT_TRUE(t.bridge.notebook.pins.empty());
    // Any answered line triggers the drop; a pin is used here so that the notebook reset by the
    // start can be checked afterwards.
    ASSERT_EQ(t.card("pin tile 1,1").title, "Notebook pin added");
    EXPECT_TRUE(t.bridge.submissions.empty());
    // The card says what stood here before, and that the Real world it starts does not advance here.
    const std::string replaced = "It replaced the start-up world that stood at tick " +
                                 std::to_string(t.runner.tick()) + " with 1 colony.";
    // The default setup starts a Real world, so the card ends with the note that it does not
    // advance when served here.
    expect_card(t.card("setup start"),
        {"World started",
            "A Real world began with 1 Black garden ant colony. Its calendar, weather and 1x rate follow the "
            "real clock.\n" +
                replaced +
                "\nA Real world served here does not advance: steps are refused and commands apply without a "
                "tick; only loading a save of it after time away moves it on. For time to pass, start a "
                "Sandbox world (setup mode sandbox).",
            "setup start", ResultSeverity::Success});
    ASSERT_TRUE(t.runner.record().setup);
    EXPECT_EQ(t.runner.record().setup->mode, sim::WorldMode::Real);
    EXPECT_EQ(t.runner.record().setup->map_size, sim::MapSize::Standard);
    EXPECT_TRUE(t.bridge.notebook.pins.empty());
    // After the start, the pending setup is left equal to the default setup that was started.
    EXPECT_EQ(t.bridge.pending_setup, default_world_setup());
    // Starting a world keeps the sequence going.
    EXPECT_EQ(t.bridge.next_sequence, 2u);
    EXPECT_EQ(t.submit("food 10,5").queued->sequence, 2u);
}

// A world-changing queued command blocks `colony introduce` but not `colony list`; once it is
// stepped away, the introduce goes ahead and adds rival #2.
TEST(BridgeSettle, ColonyChangesWaitForTheQueuedCommandButTheListDoesNot) {
    Terminal t;
    ASSERT_TRUE(t.submit("food 10,5").queued);
    const std::string pending =
        "Please wait for the queued simulation commands to finish and settle before changing the colony "
        "portfolio.";
    expect_card(t.card("colony introduce 5"),
        {"Shared colony rejected", pending, "colony introduce 5", ResultSeverity::Error});
    EXPECT_EQ(t.card("colony list").title, "Colony setup status");
    t.step();
    expect_card(t.card("colony introduce 5"),
        {"Shared colony created", "Created external rival #2 on seed 5 in the live shared ecosystem.",
            "colony introduce 5", ResultSeverity::Success});
    EXPECT_EQ(t.runner.colonies().size(), 2u);

    // A queued overlay or follow changes no world state: the portfolio does not wait for it.
    ASSERT_TRUE(t.submit("overlay moisture").queued);
    ASSERT_TRUE(t.submit("follow ant 1:0").queued);
    EXPECT_EQ(t.card("colony switch 2").title, "Colony switched");
    EXPECT_EQ(t.card("setup start").title, "World start blocked");  // a start still waits for all
}

// Sequence 7 goes straight into the runner's queue, and the bridge's log stays empty; the start is
// still blocked because the setup gate also counts the runner's queue.
TEST(BridgeSettle, AnEnvelopeQueuedByAnyoneHoldsTheStartBack) {
    Terminal t;
    ASSERT_EQ(t.runner.enqueue(runner::runner_test::envelope(7, protocol::TransportCommand{})).code,
        CommandResultCode::Applied);
    EXPECT_EQ(t.card("setup start").title, "World start blocked");
    EXPECT_TRUE(t.bridge.submissions.empty());
}

// After the step the queue is empty, and the refused line was never logged, so nothing holds the
// start back.
TEST(BridgeSettle, ARefusedCommandDoesNotHoldTheStartBack) {
    Terminal t;
    ASSERT_TRUE(t.submit("food 10,5").queued);
    t.step();
    // Sequence 1 has already been used by the first envelope, so a new envelope with sequence 1
    // does not strictly increase.
    t.bridge.next_sequence = 1;  // below the runner's last sequence
    EXPECT_EQ(t.submit("food 11,5").queued->code, CommandResultCode::RejectedSequence);
    EXPECT_EQ(t.card("setup start").title, "World started");
}

// A card that claims nothing changed makes that claim of the command alone once the caller's steps
// moved the world, and tells those ticks itself; every other card is left as it was answered, for
// the caller that judges whether the call failed. With no tick after it, its words stay as they were.
TEST(BridgeSettle, ACardClaimingNothingChangedTellsTheTicksThatFollowedIt) {
    const std::string refused = "food 10,5 was refused (" + std::string(runner::kFoodRefusedByWorld) + ").";
    const std::string not_applied =
        "why brood x1 could not be applied (this command has no simulation operation).";
    struct Case {
        const char* name;
        std::string_view line;
        bool world_refuses;  // the steps after the line bring the world's refusal of it
        std::uint64_t ticks_after;
        const char* title;
        std::optional<std::string> body;  // none: the body the line was answered with
        ResultSeverity severity;
        bool tells_ticks;
    };
    // Each case submits a fresh line on a fresh terminal, then settles it with the given ticks; a
    // case whose body is empty expects the card to keep the body it was answered with.
    const Case kCases[] = {
        {"a world refusal, no tick after it", "food 10,5", true, 0, "Command rejected",
            refused + " No world state has changed.", ResultSeverity::Error, false},
        {"a world refusal, one tick after it", "food 10,5", true, 1, "Command rejected",
            refused + " The command changed nothing, but this call advanced the world 1 tick.",
            ResultSeverity::Error, true},
        {"a world refusal, ten thousand ticks after it", "food 10,5", true, 10'000, "Command rejected",
            refused + " The command changed nothing, but this call advanced the world 10,000 ticks.",
            ResultSeverity::Error, true},
        {"no transport form, no tick after it", "why brood x1", false, 0, "Command not applied",
            not_applied + " No world or interface state has changed.", ResultSeverity::Error, false},
        {"no transport form, two ticks after it", "why brood x1", false, 2, "Command not applied",
            not_applied + " The command changed nothing, but this call advanced the world 2 ticks.",
            ResultSeverity::Error, true},
        {"a line that does not parse, no tick after it", "frobnicate 3", false, 0, "Command prevented",
            std::nullopt, ResultSeverity::Error, false},
        {"a line that does not parse is left to the caller, ticks or none", "frobnicate 3", false, 1,
            "Command prevented", std::nullopt, ResultSeverity::Error, false},
        {"so is a card that only warns", "why tile 3,4", false, 5, "History unavailable", std::nullopt,
            ResultSeverity::Warning, false},
        {"a queued command is no error, whatever ticks after it", "food 300,7", false, 3, "Command queued",
            "queued for the next simulation tick", ResultSeverity::Success, false},
        {"nor is a card that reads", "status", false, 3, "Colony status", std::nullopt,
            ResultSeverity::Informational, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Terminal t;
        TerminalSubmission s = t.submit(c.line);
        std::vector<protocol::CommandResult> results;
        if (c.world_refuses) {
            ASSERT_TRUE(s.queued);
            // The refusal follows an `Applied` result for the same sequence, as when the queue
            // took the placement and the world then refused it; `settle` must still find the
            // refusal.
            results = {{s.queued->sequence, CommandResultCode::Applied, "food placement queued"},
                {s.queued->sequence, CommandResultCode::RejectedInvalidPlacement,
                    std::string(runner::kFoodRefusedByWorld)}};
        }
        const std::string answered = s.card.body;
        const TerminalSubmission settled =
            t.bridge.settle(std::move(s), results, false, false, c.ticks_after);
        EXPECT_EQ(settled.card.title, c.title);
        EXPECT_EQ(settled.card.body, c.body.value_or(answered));
        EXPECT_EQ(settled.card.severity, c.severity);
        EXPECT_EQ(settled.tells_ticks_after, c.tells_ticks);
    }
}

// An edited Sandbox setup starts; a pending setup the runner refuses leaves the runner, its seed,
// the notebook and the editor as they were.
TEST(BridgeWorldStart, TheEditedSetupStartsAndARefusedOneLeavesTheRunner) {
    Terminal t;
    ASSERT_EQ(t.card("setup mode sandbox").severity, ResultSeverity::Success);
    ASSERT_EQ(t.card("setup seed 7").severity, ResultSeverity::Success);
    expect_card(t.card("setup start"), {"World started",
                                           "A Sandbox world began with 1 Black garden ant colony. Time, "
                                           "weather and rate stay open to change.\nIt replaced the start-up "
                                           "world that stood at tick 0 with 1 colony.",
                                           "setup start", ResultSeverity::Success});
    ASSERT_TRUE(t.runner.record().setup);
    EXPECT_EQ(t.runner.record().setup->mode, sim::WorldMode::Sandbox);
    EXPECT_EQ(t.runner.record().setup->seed, 7u);
    // Recorded so the refused start below can be shown not to have touched the world.
    const std::uint64_t hash = t.runner.state_hash();

    // A pending setup the runner refuses (five rivals) is answered with the localised reason.
    sim::WorldSetup crowded = *t.bridge.pending_setup;
    // Rivals 2 to 6 are added, each with its own seed and x position, making the five rivals the
    // runner refuses.
    for (std::uint32_t id = 2; id <= 6; ++id) {
        crowded.rivals.push_back(
            {sim::ColonyId{id}, sim::SpeciesId::LasiusNiger, id, {std::uint16_t(60 * id), 40}, true});
    }
    t.bridge.pending_setup = crowded;
    // A pin is added so that the refused start can be seen to leave the notebook alone, unlike a
    // start that succeeds.
    ASSERT_TRUE(t.card("pin tile 1,1").severity == ResultSeverity::Success);
    // The same setup built directly gives the expected error, localised in the same way as the
    // bridge does it.
    auto refusal = NativeRunner::from_setup(crowded, runner::runner_test::fixed_clock());
    ASSERT_FALSE(refusal);
    expect_card(t.card("setup start"),
        {"Setup rejected", localisation::localised_runner_setup_error(en_gb(), refusal.error()),
            "setup start", ResultSeverity::Error});
    EXPECT_EQ(t.runner.state_hash(), hash);
    EXPECT_EQ(t.runner.record().setup->seed, 7u);
    EXPECT_EQ(t.bridge.notebook.pins.size(), 1u);
    EXPECT_EQ(t.bridge.editor.input(), "");
}

// A `colony add` is rewritten into the setup card's rival add: the card and the pending setup
// match those of the direct `setup rival add`.
TEST(BridgeWorldStart, ColonyAddIsTheSetupCardsRivalAdd) {
    Terminal routed;
    Terminal direct;
    const ResultCard card = routed.card("colony add lasius-niger 300,40");
    EXPECT_EQ(card, direct.card("setup rival add lasius-niger 300,40"));
    EXPECT_EQ(card.title, "Rival added");
    EXPECT_EQ(routed.bridge.pending_setup, direct.bridge.pending_setup);
    ASSERT_TRUE(routed.bridge.pending_setup);
    EXPECT_EQ(routed.bridge.pending_setup->rivals.size(), 1u);
    // The wizard still opens with the rival already in the pending setup.
    EXPECT_EQ(routed.card("setup wizard"),
        (ResultCard{"Setup wizard opened", "Step through the wizard to configure your world",
            std::string("setup wizard"), ResultSeverity::Informational}));
}

// In both the start-up world and a Sandbox world, `advance 3` runs exactly three steps without
// queueing anything and reports three ticks advanced.
TEST(BridgeTime, AdvanceStepsASandboxOrLegacyWorldExactly) {
    struct Case {
        std::string_view name;
        std::optional<sim::WorldMode> mode;
    };
    for (const Case& c : {Case{"legacy", std::nullopt}, Case{"sandbox", sim::WorldMode::Sandbox}}) {
        SCOPED_TRACE(c.name);
        Terminal t(c.mode ? setup_runner(*c.mode) : runner::runner_test::default_runner());
        runner::RunnerProbe::rate(t.runner) = {1, 0, 1, 0};  // a paused gate is bypassed
        const std::uint64_t before = t.runner.tick();
        const std::uint64_t steps = t.runner.metrics().step_counter;
        const TerminalSubmission s = t.submit("advance 3");
        expect_card(
            s.card, {"Time advanced",
                        "Advanced 3 deterministic ticks; current tick is " + en_gb().integer(before + 3),
                        "advance 3", ResultSeverity::Success});
        EXPECT_FALSE(s.queued);
        EXPECT_EQ(s.ticks_advanced, 3u);
        EXPECT_EQ(t.runner.tick(), before + 3);
        // One step per tick: the step counter moves by exactly the ticks requested.
        EXPECT_EQ(t.runner.metrics().step_counter, steps + 3);
    }
}

// A Real world refuses `time`, `weather` and `advance` with its lock cards, while the start-up
// world queues `time` and `weather` as ordinary world commands.
TEST(BridgeTime, RealWorldsLockWeatherTimeAndAdvance) {
    Terminal real(setup_runner(sim::WorldMode::Real));
    const std::uint64_t steps = real.runner.metrics().step_counter;
    const std::string weather_locked =
        "Real mode keeps its recorded calendar, natural weather and 1x rate; Sandbox is required to change "
        "them";
    expect_card(real.card("time 2x"), {"Real mode locked", weather_locked, "time 2x", ResultSeverity::Error});
    expect_card(real.card("weather rain"),
        {"Real mode locked", weather_locked, "weather rain", ResultSeverity::Error});
    expect_card(real.card("advance 3"), {"Real mode locked",
                                            "Real mode follows its recorded calendar at 1x; exact tick "
                                            "advancement is available in Sandbox only",
                                            "advance 3", ResultSeverity::Error});
    // The locks run no step, queue no envelope and use no sequence.
    EXPECT_EQ(real.runner.metrics().step_counter, steps);
    EXPECT_TRUE(real.runner.commands().queue.empty());
    EXPECT_EQ(real.bridge.next_sequence, 1u);

    // A world built without a setup is no Real world: both are queued.
    Terminal legacy;
    expect_card(legacy.card("time 2x"), queued_card("time 2x"));
    expect_card(legacy.card("weather rain"), queued_card("weather rain"));
}

// `why tile 3,4` gets the same card as `why_subject_card` built on the same frame; a chamber is
// not a why subject, so it gets the warning card.
TEST(BridgeWhy, TargetsReachTheWhyCardOrFallThrough) {
    Terminal t;
    const ResultCard tile = t.card("why tile 3,4");
    const protocol::SharedFrame frame = t.runner.publisher().load();
    const CardContext ctx = card_context(t.runner, *frame, en_gb());
    EXPECT_EQ(
        tile, why_subject_card({protocol::EntityKind::Tile, 262'147}, causality::kNoOutcomeFilter, ctx));
    expect_card(t.card("why chamber 2"),
        {"Why query unavailable", "query a tile or stable ant id; history is never invented", "why chamber 2",
            ResultSeverity::Warning});
    EXPECT_EQ(t.bridge.editor.input(), "");
}

// Each card family answers its own command: the legend toggles, settings change the bridge's
// accessibility and autostart fields, notebook commands pin and watch, and presentation cards
// answer inspect and minimap.
TEST(BridgeCards, SettingsLegendNotebookAndPresentationAnswerInTheirTurn) {
    Terminal t;
    const ResultCard legend = t.card("legend");
    EXPECT_EQ(legend.body, legend_text(en_gb()));
    EXPECT_TRUE(t.bridge.legend_visible);
    // A second `legend` hides it again, with its own short body.
    EXPECT_EQ(t.card("legend").body, "Legend hidden");
    EXPECT_FALSE(t.bridge.legend_visible);

    EXPECT_EQ(t.card("settings volume master 80").severity, ResultSeverity::Success);
    EXPECT_EQ(t.bridge.accessibility.volumes[0], 80);
    // The quiet environment has no autostart entry, so the volume change leaves autostart off and
    // without an error.
    EXPECT_FALSE(t.bridge.autostart.enabled);
    EXPECT_FALSE(t.bridge.autostart.error);

    EXPECT_EQ(t.card("pin ant 5:1").body, "pin ant 1/5:1");
    EXPECT_EQ(t.card("watch oxygen").title, "Watch registered");

    const protocol::SharedFrame frame = t.runner.publisher().load();
    const CardContext ctx = card_context(t.runner, *frame, en_gb());
    // Built on the frame the runner has published, the same one the bridge's presentation card
    // reads.
    EXPECT_EQ(t.card("inspect tile 1,1"), test::card_for("inspect tile 1,1", ctx));
    EXPECT_EQ(t.card("minimap").title, "Colony minimap");
}

// The first pinned query is retained in the notebook; the same query again is told it is already
// retained, and the notebook still holds one entry.
TEST(BridgeCards, APinnedQueryIsRetainedOnce) {
    Terminal t;
    const ResultCard first = t.card("query ants | count | pin");
    EXPECT_TRUE(first.body.ends_with("\n\nRetained in NOTEBOOK as query ants | count | pin.")) << first.body;
    const ResultCard second = t.card("query ants | count | pin");
    EXPECT_TRUE(second.body.ends_with("\n\nAlready retained in NOTEBOOK as query ants | count | pin."))
        << second.body;
    EXPECT_EQ(t.bridge.notebook.pins, std::vector<std::string>{"query ants | count | pin"});
}

}  // namespace
}  // namespace zorvane::app::terminal
