/*
 * Tests the read-only card builder through its public entry points, using the embedded en-GB
 * localiser and the shared small frame from `CardFrame`. Commands are parsed from text and
 * presented against a `CardContext`, so each check covers parsing, canonical formatting, dispatch
 * and localised wording together. Status tests pin the whole body, the mode line, the health
 * summary's thresholds and single-precision rounding, and the fallen colony's day count. Minimap
 * tests pin sampling, edge clamping and overlay order. Dispatch tests check which commands are
 * answered and that the runner overload reads its published frame.
 */
#include "app/terminal/presentation_card.hpp"

#include "app/terminal/help_card.hpp"
#include "app/terminal/inspect_card.hpp"
#include "app/terminal/query_card.hpp"
#include "app/terminal/why_card.hpp"
#include "app/testing/card_frame.hpp"
#include "app/testing/runner_support.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;
using test::CardFrame;
using test::context_of;
using test::expect_card;
using test::ExpectedCard;
using test::frame_of;
using test::worker;

// Every expected string below is a text of this embedded en-GB localiser.
const localisation::Localiser& en_gb() { return localisation::embedded_en_gb_localiser(); }

// A line that fails to parse records a test failure and yields a default Command, so the test
// carries on and fails at its expectation instead of stopping.
command::Command parsed(std::string_view line) {
    auto c = command::parse(line);
    if (!c) ADD_FAILURE() << "does not parse: " << line;
    return c.value_or(command::Command{});
}

std::optional<ResultCard> present(std::string_view line, const CardContext& ctx) {
    return presentation_card(parsed(line), ctx);
}

// `context_of` builds the context without a setup mode; this overrides the mode so each world kind
// can be tested.
CardContext context_with_mode(const protocol::FrameSnapshot& frame, std::optional<sim::WorldMode> mode) {
    CardContext ctx = context_of(frame);
    ctx.setup_mode = mode;
    return ctx;
}

// The health line of a frame of workers with these healths and bioburdens.
std::string health_of(std::vector<float> healths, std::vector<float> burdens = {}) {
    std::vector<protocol::AntView> ants;
    for (std::size_t i = 0; i < healths.size(); ++i) {
        protocol::AntView a = worker(1, static_cast<std::uint32_t>(i), 1, 0.5f);
        a.health = healths[i];
        a.bioburden = i < burdens.size() ? burdens[i] : 0.0f;
        ants.push_back(a);
    }
    return health_summary(frame_of(std::move(ants)), en_gb());
}

// Each counter gets a distinct value so a swapped placeholder would show. The health and class
// lines come from `CardFrame`'s own ants, owned upgrades 0b101 reads as 2, and the localiser
// groups large numbers with commas.
TEST(PresentationStatus, TheWholeBodyOfASmallFrame) {
    CardFrame f;
    f.frame.population = 1'234;
    f.frame.granary = 56;
    f.frame.observation_points = 7'000;
    f.frame.owned_upgrades = 0b101;
    f.frame.placed_upgrades = 3;
    f.frame.winters_survived = 2;
    f.frame.eggs_laid = 12'345;
    f.frame.workers_born = 678;
    f.frame.deaths = 9;
    f.frame.food_gathered = 1'000'000;
    expect_card(*present("STATUS", context_of(f.frame)),
        {"Colony status",
            "Mode=Legacy Sandbox / Species=Black garden ant / Population=1,234 / Granary=56 / Observation "
            "points=7,000\n"
            "Health: mean 67% / minimum 50% / impaired 2 / mean burden 2% / high burden 0\n"
            "Classes:\nBuilder: 1\nForager: 1\nGuard: 1\nNurse: 1\nQueen: 1\n"
            "Upgrades owned=2 placed=3 / Winters=2\n"
            "Lifetime: Eggs=12,345 Workers=678 Deaths=9 Food=1,000,000",
            "status", ResultSeverity::Informational});
}

// Only the start of the body is checked, because the mode heads the first line; no mode at all
// reads as the legacy sandbox.
TEST(PresentationStatus, TheModeFollowsTheWorldKind) {
    const CardFrame f;
    struct Case {
        std::string_view name;
        std::optional<sim::WorldMode> mode;
        std::string_view shown;
    };
    const Case cases[] = {
        {"a world built without a setup", std::nullopt, "Mode=Legacy Sandbox /"},
        {"a Real world", sim::WorldMode::Real, "Mode=Real / clock/weather/speed locked /"},
        {"a Sandbox world", sim::WorldMode::Sandbox, "Mode=Sandbox / time/weather open /"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultCard card = status_card(context_with_mode(f.frame, c.mode), "status");
        EXPECT_TRUE(card.body.starts_with(c.shown)) << card.body;
    }
}

TEST(PresentationStatus, HealthSummaryThresholdsAndPrecision) {
    struct Case {
        std::string_view name;
        std::vector<float> healths;
        std::vector<float> burdens;
        std::string_view summary;
    };
    // At exactly 0.6 both strict comparisons fail, so neither count rises, while the mean, minimum
    // and burden still show 60%.
    const Case cases[] = {
        {"all healthy", {1.0f, 1.0f, 1.0f}, {},
            "mean 100% / minimum 100% / impaired 0 / mean burden 0% / high burden 0"},
        {"a half-healthy ant", {0.5f, 1.0f}, {},
            "mean 75% / minimum 50% / impaired 1 / mean burden 0% / high burden 0"},
        {"exactly at both thresholds", {0.6f}, {0.6f},
            "mean 60% / minimum 60% / impaired 0 / mean burden 60% / high burden 0"},
        // (0.59 + 1) × 100 / 2 is 79.5 in double precision, just under it in single.
        {"just past both thresholds, summed in single precision", {0.59f, 1.0f}, {0.7f, 0.1f},
            "mean 79% / minimum 59% / impaired 1 / mean burden 40% / high burden 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(health_of(c.healths, c.burdens), c.summary);
    }
    // A NaN health spoils the mean but is never the minimum, nor impaired.
    const std::string nan = health_of({std::numeric_limits<float>::quiet_NaN(), 0.75f});
    EXPECT_NE(nan.find(" / minimum 75% / impaired 0 / "), std::string::npos) << nan;
}

// Tick 0 with no ants gives the ordinary status card, with Informational severity, a health line
// reading no live ants, and an empty class list.
TEST(PresentationStatus, NoAntsAtTickZeroIsNoExtinction) {
    protocol::FrameSnapshot frame = CardFrame().frame;
    frame.ants = {};
    frame.tick = 0;
    const ResultCard card = status_card(context_of(frame), "status");
    EXPECT_EQ(card.title, "Colony status");
    EXPECT_EQ(card.severity, ResultSeverity::Informational);
    EXPECT_NE(card.body.find("\nHealth: no live ants\nClasses:\n\nUpgrades"), std::string::npos) << card.body;
}

// Days are whole: 28,799 Sandbox ticks is just under two days and shows as 1. A Real world needs
// 60 × 14,400 = 864,000 ticks for its first day. The plural form switches between day and days,
// and 1,500 checks number grouping.
TEST(PresentationStatus, NoAntsLaterIsTheFallenColonyCountingWholeDays) {
    struct Case {
        std::string_view name;
        std::uint64_t tick;
        std::optional<sim::WorldMode> mode;
        std::string_view first_line;
    };
    const Case cases[] = {
        {"one tick", 1, std::nullopt, "Survived 0 days"},
        {"exactly one day, a tick a clock unit", 14'400, std::nullopt, "Survived 1 day"},
        {"just short of two days", 28'799, sim::WorldMode::Sandbox, "Survived 1 day"},
        {"one day of a Real world, sixty ticks a unit", 864'000, sim::WorldMode::Real, "Survived 1 day"},
        {"a Real world's first 14,400 ticks are no day", 14'400, sim::WorldMode::Real, "Survived 0 days"},
        {"grouped", 14'400ull * 1'500, std::nullopt, "Survived 1,500 days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::FrameSnapshot frame = CardFrame().frame;
        frame.ants = {};
        frame.tick = c.tick;
        expect_card(status_card(context_with_mode(frame, c.mode), "status"),
            {"The colony has fallen",
                std::string(c.first_line) +
                    "\n\nClick [+ Colony] in the ribbon or run `setup wizard` to start a new colony",
                "status", ResultSeverity::Warning});
    }
}

// A 554 × 312 world does not divide evenly into 48 × 12 cells, so the test marks exactly the
// sampled tiles: column j samples x = j × 554 / 48, and row i samples y = i × 312 / 12.
TEST(PresentationMinimap, SamplesTilesAcrossAWideWorldAndPlacesAnAntOnItsTile) {
    constexpr std::uint16_t w = 554;
    constexpr std::uint16_t h = 312;
    std::vector<protocol::TileMaterial> tiles(std::size_t{w} * h, protocol::TileMaterial::Stone);
    // Mark the sampled columns of row 0 and the sampled rows of column 0.
    for (std::size_t j = 0; j < kMinimapColumns; ++j)
        tiles[j * w / kMinimapColumns] = protocol::TileMaterial::Grass;
    for (std::size_t i = 1; i < kMinimapRows; ++i) {
        tiles[(i * h / kMinimapRows) * w] = protocol::TileMaterial::Water;
        tiles[(i * h / kMinimapRows) * w + 1] = protocol::TileMaterial::Water;  // never sampled
    }
    protocol::AntView ant = worker(1, 0, 1, 0.5f);
    ant.position_px = {4431.9f, 2495.0f};
    protocol::FrameSnapshot frame = frame_of({ant});
    frame.world.species = test::kSpecies;
    frame.world.width = w;
    frame.world.height = h;
    frame.world.tiles = protocol::SharedSlice<protocol::TileMaterial>::from_vector(std::move(tiles));

    const std::string map = minimap_text(frame);
    // Twelve rows of 48 characters joined by eleven newlines, with none after the last row.
    ASSERT_EQ(map.size(), kMinimapRows * (kMinimapColumns + 1) - 1);
    EXPECT_EQ(map.substr(0, kMinimapColumns), std::string(kMinimapColumns, '.'));
    for (std::size_t i = 1; i < kMinimapRows; ++i) {
        SCOPED_TRACE(i);
        const std::string row = map.substr(i * (kMinimapColumns + 1), kMinimapColumns);
        // The ant's pixel position falls in the bottom-right cell, where the ant overlay replaces
        // the stone glyph.
        const std::string last = i + 1 == kMinimapRows ? "a" : ":";
        EXPECT_EQ(row, "=" + std::string(kMinimapColumns - 2, ':') + last);
    }

    // The minimap card's body is a localised legend line followed by the same map text.
    const std::optional<ResultCard> card = present("minimap", context_of(frame));
    ASSERT_TRUE(card);
    expect_card(
        *card, {"Colony minimap",
                   "species=Black garden ant / . grass / # nest-open / o brood / * item / a ant\n" + map,
                   "minimap", ResultSeverity::Informational});
}

TEST(PresentationMinimap, MaterialsRepeatOverANarrowWorldAndOverlaysMarkOneCellEach) {
    // The small frame's 4 × 3 tiles: each tile spans 12 columns and 4 rows, and an overlay marks the
    // cell of its tile's first column and row.
    const CardFrame f;
    const std::string map = minimap_text(f.frame);
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < kMinimapRows; ++i) {
        // Rows sit at 49-character strides: 48 cells plus the newline.
        rows.push_back(map.substr(i * (kMinimapColumns + 1), kMinimapColumns));
    }
    const auto run = [](char c, std::size_t n) { return std::string(n, c); };
    // y 0: Air, Grass, Grass, Air; honeydew and three ants at (0,0) show the ant, brood 11 at (1,0),
    // corpse 8 at (2,0).
    EXPECT_EQ(rows[0], "a" + run(' ', 11) + "o" + run('.', 11) + "*" + run('.', 11) + run(' ', 12));
    EXPECT_EQ(rows[1], run(' ', 12) + run('.', 24) + run(' ', 12));
    // y 1: Topsoil, Tunnel, Clay, Sand; brood 7 at (0,1), items at (1,1), (2,1) and (3,1).
    EXPECT_EQ(rows[4], "o" + run(':', 11) + "*" + run('#', 11) + "*" + run(':', 11) + "*" + run(':', 11));
    // y 2: Stone, Water, Subsoil, Chamber; brood 9 at (2,2), the male alate at (3,2), and the queen's
    // pixel (81, 23.5) on tile (10, 2), past the right edge, in the last column.
    EXPECT_EQ(rows[8], run(':', 12) + run('=', 12) + "o" + run(':', 11) + "*" + run('#', 10) + "a");
    // Below the map: brood 5 at (3,4), corpse 7 at (10,3), and the forager's pixel (-3, 4,000,000) on
    // tile (0, 65,535).
    EXPECT_EQ(rows[11], "a" + run(':', 11) + run('=', 12) + run(':', 12) + "o" + run('#', 10) + "*");
}

TEST(PresentationMinimap, AnAntCoversAnItemWhichCoversBrood) {
    protocol::AntView ant = worker(1, 0, 1, 0.5f);
    ant.position_px = {8.0f * 12, 0.0f};  // tile (12, 0)
    protocol::FrameSnapshot frame = frame_of({ant});
    frame.world.width = 48;
    frame.world.height = 12;
    frame.world.tiles = protocol::SharedSlice<protocol::TileMaterial>::from_vector(
        std::vector<protocol::TileMaterial>(48 * 12, protocol::TileMaterial::Grass));
    protocol::BroodView brood;
    brood.tile = {12, 0};
    protocol::BroodView lone_brood;
    lone_brood.tile = {20, 0};
    frame.brood = protocol::SharedSlice<protocol::BroodView>::from_vector({brood, lone_brood});
    protocol::ItemView item;
    item.tile = {20, 0};
    frame.items = protocol::SharedSlice<protocol::ItemView>::from_vector({item});
    // A 48 × 12 world gives each tile exactly one cell, so tile x is column x of row 0. The ant at
    // 12 covers the brood there, the item at 20 covers the lone brood, and column 0 keeps the
    // grass glyph.
    const std::string row = minimap_text(frame).substr(0, kMinimapColumns);
    EXPECT_EQ(row[12], 'a');
    EXPECT_EQ(row[20], '*');
    EXPECT_EQ(row[0], '.');
}

// Panel commands only acknowledge, with Success severity. The body names the chart span when one
// is given, and the canonical text is the command as formatted.
TEST(PresentationPanels, ActsLogAndChartsAcknowledge) {
    const CardFrame f;
    struct Case {
        std::string_view line;
        ExpectedCard card;
    };
    const Case cases[] = {
        {"acts", {"Colony acts", "opened", "acts", ResultSeverity::Success}},
        {"log", {"Event log", "opened", "log", ResultSeverity::Success}},
        {"charts", {"Colony charts", "opened", "charts", ResultSeverity::Success}},
        {"charts hours", {"Colony charts", "opened at HOURS", "charts hours", ResultSeverity::Success}},
        {"charts days", {"Colony charts", "opened at DAYS", "charts days", ResultSeverity::Success}},
        {"charts months", {"Colony charts", "opened at MONTHS", "charts months", ResultSeverity::Success}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<ResultCard> card = present(c.line, context_of(f.frame));
        ASSERT_TRUE(card);
        expect_card(*card, c.card);
    }
}

// Each command with its own builder must return exactly the card `test::card_for` gives for the
// same line and context; each command in the second list is declined with nullopt.
TEST(PresentationDispatch, ReadOnlyCardsAnswerAsTheirOwnBuildersAndOthersAreDeclined) {
    const CardFrame f;
    const CardContext ctx = context_of(f.frame);
    for (std::string_view line :
        {"inspect tile 1,1", "query ants | count", "explain 5", "help", "help food", "wiki food"}) {
        SCOPED_TRACE(line);
        const std::optional<ResultCard> card = present(line, ctx);
        ASSERT_TRUE(card);
        EXPECT_EQ(*card, test::card_for(line, ctx));
    }
    for (std::string_view line : {"food 10,5", "why tile 3,4", "save \"a\"", "load \"a\"", "settings",
             "legend", "setup show", "colony list", "pin tile 1,1", "watch oxygen", "advance 3", "time 2x"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(present(line, ctx));
    }
}

// The runner overload loads the published frame itself; a default runner has no setup mode, so its
// status reads Legacy Sandbox.
TEST(PresentationDispatch, ARunnerIsReadThroughItsPublishedFrame) {
    runner::NativeRunner r = runner::runner_test::default_runner();
    const std::optional<ResultCard> card = presentation_card(parsed("status"), r, en_gb());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, "Colony status");
    EXPECT_EQ(card->canonical, "status");
    EXPECT_TRUE(card->body.starts_with("Mode=Legacy Sandbox / Species=Black garden ant / Population="))
        << card->body;

    // Builds the same context by hand to check that `card_context` takes the ledger, live tick,
    // active colony and setup mode from the runner.
    const protocol::SharedFrame frame = r.publisher().load();
    const CardContext ctx = card_context(r, *frame, en_gb());
    EXPECT_EQ(ctx.ledger, &r.record().ledger);
    EXPECT_EQ(ctx.live_tick, r.tick());
    EXPECT_EQ(ctx.active_colony, 1u);
    EXPECT_EQ(ctx.setup_mode, std::nullopt);
}

}  // namespace
}  // namespace zorvane::app::terminal
