/*
 * Tests the help and wiki cards against fixed expected text. Each test builds a CardFrame, takes a
 * CardContext from its frame, renders one command line through test::card_for and compares the
 * title, body, canonical line and, where given, severity with test::expect_card. The bare help
 * index groups verbs by authority. Each verb's topic card is checked against a hand-written row of
 * kTopics, paired by position with the verb table. Topic lookup ignores the case of the typed
 * word, an unknown topic is reported in the body, and wiki answers with a Success card with or
 * without a topic.
 */
#include "app/terminal/help_card.hpp"

#include "app/testing/card_frame.hpp"
#include "command/command.hpp"
#include "command/format.hpp"
#include "command/verb_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::ResultSeverity;
using test::CardFrame;
using test::ExpectedCard;

// The expected index is one body whose groups come in a fixed order, and within each group the
// verbs keep the same relative order they have in kTopics. For example, read-only lists inspect,
// query, status, minimap, why, explain, help, which are rows 0, 3, 16, 17, 23, 24 and 27 of
// kTopics.
TEST(HelpCard, Index) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    // The three-field ExpectedCard leaves severity to its default, unlike the wiki test below,
    // which passes Success explicitly.
    test::expect_card(test::card_for("help", ctx),
        ExpectedCard{"Terminal help",
            "commands:\n"
            "Type help <command> for usage, authority, availability and an example.\n"
            "read-only: inspect, query, status, minimap, why, explain, help\n"
            "presentation: follow, watch, unwatch, overlay, acts, log, charts, legend, wiki, pin, unpin, "
            "settings\n"
            "simulation mutation: relocate, mark, food, tile, introduce, weather, upgrade\n"
            "tick scheduling: time, advance\n"
            "persistence: save, load\n"
            "world lifecycle: colony, setup",
            "help"});
}

// Every verb's topic, written out here rather than read from the table: usage line, help text,
// authority, availability, example.
struct Topic {
    // The first line of a topic body, as written in the verb's usage form.
    std::string_view usage;
    std::string_view help;
    // The authority and availability words are joined into one "authority: … / availability: …"
    // line by EveryTopic.
    std::string_view authority;
    std::string_view availability;
    std::string_view example;
};
// Row i must describe verb_rows()[i], so this array follows the verb table's order, not the
// index's grouping. Inserting a verb in the table without inserting its row here at the same
// position shifts every later comparison and fails them all.
constexpr std::array<Topic, 32> kTopics{{
    {"inspect <entity|tile>", "Inspect an authoritative snapshot entity or tile.", "read-only",
        "active world", "inspect tile 10,12"},
    {"follow <ant|queen>", "Follow a live ant or queen without mutating the simulation.", "presentation",
        "active world", "follow ant 1:0"},
    {"relocate <ant|brood|food|corpse|item|predator> <id> <x,y>",
        "Picks up and places a movable ant-farm entity through the validated command queue.",
        "simulation mutation", "active world", "relocate brood 0 276,41"},
    {"query <ants|brood|food|predators|items|corpses|alates> [filters]",
        "Filter, sort, group, chart or retain immutable snapshot data.", "read-only", "active world",
        "query ants"},
    {"watch <field|entity> [metric]", "Add a bounded notebook watch.", "presentation", "active world",
        "watch oxygen"},
    {"unwatch <field|entity> [metric]", "Remove a bounded notebook watch.", "presentation", "active world",
        "unwatch oxygen"},
    {"overlay <field|none>", "Select a semantic world overlay.", "presentation", "active world",
        "overlay moisture"},
    {"mark excavate rect <x,y> <x,y>|clear",
        "Mark walls for the colony's builders to dig, or clear every mark. Builders never dig rows 0-23 or "
        "another colony's ground, so a marking leaves those tiles out; a marked wall waits while no open "
        "tile "
        "lies beside it or its dig would leave one without a foothold. The answer counts both and says why, "
        "and `why tile` says it of each tile.",
        "simulation mutation", "active world", "mark excavate rect 266,40 270,40"},
    {"food <x,y> [insect]", "Place food through the simulation command path.", "simulation mutation",
        "active world", "food 300,7 insect"},
    {"tile <material> <x,y>", "Change one physical ant-farm tile in either world mode.",
        "simulation mutation", "active world", "tile tunnel 10,12"},
    {"introduce predator|disease|hazard ...", "Introduce a biological or environmental ant-farm challenge.",
        "simulation mutation", "active world", "introduce predator ground-beetle 300,7"},
    {"weather natural|clear|overcast|rain|wind|heatwave|cold-snap",
        "Choose Sandbox weather; Real mode rejects this command.", "simulation mutation", "active world",
        "weather rain"},
    {"upgrade buy|place <kind> [x,y]",
        "Buy or place a colony upgrade. Buying spends observation points, which a colony earns at its "
        "milestones and starts without: feeder 60, heater 120, humidifier 120, time-lapse 100, goggles 60, "
        "thermal 60.",
        "simulation mutation", "active world", "upgrade buy feeder"},
    {"acts", "Open the colony lifetime-acts panel.", "presentation", "native host", "acts"},
    {"log", "Open the bounded debug and world-event log panel.", "presentation", "native host", "log"},
    {"charts [hours|days|months]", "Open colony charts at the selected span.", "presentation", "native host",
        "charts days"},
    {"status", "Show current colony observations and lifetime totals.", "read-only", "active world",
        "status"},
    {"minimap", "Show the text minimap for the active world.", "read-only", "active world", "minimap"},
    {"legend [show|hide]", "Show, hide or toggle the semantic legend.", "presentation", "native host",
        "legend show"},
    {"wiki [topic]", "Open the native Codex at an optional topic.", "presentation", "native host",
        "wiki getting-started"},
    {"time <0x|0.5x|1x|2x|4x|8x>", "Change deterministic tick scheduling rate.", "tick scheduling",
        "active world", "time 4x"},
    {"advance <1..10000>", "Advance an exact number of deterministic ticks immediately.", "tick scheduling",
        "active world", "advance 10"},
    {"colony list|found|introduce|switch|add ...", "Manage the native multi-colony world lifecycle.",
        "world lifecycle", "native host", "colony list"},
    {"why <entity|tile> [outcome]", "Query retained authored causal history.", "read-only", "active world",
        "why ant 1:0 death"},
    {"explain <record-id>", "Expand one retained causal record.", "read-only", "active world", "explain 42"},
    {"pin <entity|tile>|cause <id>", "Pin an explicit notebook reference.", "presentation", "native host",
        "pin tile 10,12"},
    {"unpin <entity|tile>|cause <id>", "Remove an explicit notebook reference.", "presentation",
        "native host", "unpin tile 10,12"},
    {"help [command]", "Show generated general or command-specific help.", "read-only", "always",
        "help overlay"},
    {"save \"name\"", "Write the whole session to a named durable save slot.", "persistence", "native host",
        "save \"founding-colony\""},
    {"load \"name\"", "Replace the session with one from a named durable save slot.", "persistence",
        "native host", "load \"founding-colony\""},
    {"settings [key [value]]", "Open or change native accessibility and audio settings.", "presentation",
        "native host", "settings screen"},
    {"setup show|mode|species|founding|pacing|time|biome|map|seed|nest|rival|start|wizard ...",
        "Inspect or edit the pending world setup, then found it.", "world lifecycle", "pending setup",
        "setup show"},
}};

// The verb name is read from the table while the text is read from kTopics, so a topic attached to
// the wrong verb fails instead of passing by construction.
TEST(HelpCard, EveryTopic) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    // The table must hold at least kTopics.size() rows, because verbs[i] is indexed for every row
    // of kTopics.
    const auto verbs = command::verb_rows();
    for (std::size_t i = 0; i < kTopics.size(); ++i) {
        const Topic& t = kTopics[i];
        const std::string_view verb = verbs[i].name;
        // Names the verb in any failure message, since all 32 cards are checked in one test.
        SCOPED_TRACE(verb);
        // For overlay this yields "overlay <field|none>\nSelect a semantic world
        // overlay.\nauthority: presentation / availability: active world\nexample: overlay
        // moisture", the same body TopicWords expects.
        const std::string body =
            std::string(t.usage) + "\n" + std::string(t.help) + "\nauthority: " + std::string(t.authority) +
            " / availability: " + std::string(t.availability) + "\nexample: " + std::string(t.example);
        // The canonical line is the lower-case verb from the table, so each topic is requested in
        // the form the help card echoes back.
        const std::string canonical = "help " + std::string(verb);
        test::expect_card(test::card_for(canonical, ctx), ExpectedCard{"Terminal help", body, canonical});
    }
}

TEST(HelpCard, TopicWords) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    // An upper-case topic still finds the overlay topic, but the canonical line keeps the text
    // exactly as typed, "help OVERLAY".
    test::expect_card(test::card_for("help OVERLAY", ctx),
        ExpectedCard{"Terminal help",
            "overlay <field|none>\nSelect a semantic world overlay.\nauthority: presentation / "
            "availability: active world\nexample: overlay moisture",
            "help OVERLAY"});
    // A word that names no verb still yields a "Terminal help" card: the body reports the topic
    // and points back to the bare index, and the canonical line echoes the input.
    test::expect_card(test::card_for("help teleport", ctx),
        ExpectedCard{
            "Terminal help", "unknown help topic `teleport`\nrun `help` to list commands", "help teleport"});
}

// Unlike help, wiki cards carry Success severity. The body is "opened" alone, or "opened at
// <topic>" when a topic follows.
TEST(WikiCard, WithAndWithoutATopic) {
    const CardFrame f;
    const CardContext ctx = test::context_of(f.frame);
    test::expect_card(
        test::card_for("wiki", ctx), ExpectedCard{"Codex", "opened", "wiki", ResultSeverity::Success});
    test::expect_card(test::card_for("wiki getting-started", ctx),
        ExpectedCard{"Codex", "opened at getting-started", "wiki getting-started", ResultSeverity::Success});
}

}  // namespace
}  // namespace zorvane::app::terminal
