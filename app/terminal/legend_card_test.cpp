/*
 * Checks the legend text against the whole expected en-GB rendering, the show/hide/toggle changes
 * to the visibility flag, and the fallback to the bare key when a catalogue lacks an entry's
 * message. The cases run against the embedded en-GB localiser and build their cards from parsed
 * command lines, as the bridge does.
 */
#include "app/terminal/legend_card.hpp"

#include "app/localisation/localiser.hpp"
#include "app/testing/card_frame.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::ResultSeverity;

// The exact en-GB rendering, with no trailing newline; the legend card's body must equal this
// string whenever the legend is shown.
const std::string kLegend =
    "===============================================================\n"
    "GLYPH LEGEND\n"
    "\n"
    "TERRAIN\n"
    "- Air\n- Grass\n- Topsoil\n- Subsoil\n- Clay\n- Sand\n- Stone\n- Tunnel\n- Chamber\n- Water\n"
    "\n"
    "COLONY CLASSES\n"
    "- Queen\n- Nurse\n- Excavator/Builder\n- Forager\n- Guard\n- Ventilation\n- Sanitation\n"
    "\n"
    "ITEMS & BROOD\n"
    "- Egg\n- Larva\n- Pupa\n- Alate queen\n- Alate male\n- Seed\n- Insect\n- Corpse\n- Spoil heap\n"
    "- Midden site\n- Placed upgrade\n- Ground Beetle\n- Wolf Spider\n- Green Woodpecker\n"
    "\n"
    "SIGNALS\n"
    "- Trail (Moss)\n- Alarm (Red-Orange)\n- Selection\n- Intensity (weak to strong)\n- Contamination\n"
    "- Waterlogged\n"
    "\n"
    "===============================================================\n"
    "KEYS & COMMANDS (compact)\n"
    "Navigate: drag to pan / wheel to zoom / arrow keys to scroll / Home to recentre on the nest\n"
    "Act: left click to select / right click to inspect / F to place food / M to mark excavation\n"
    "Read: inspect <entity|tile> / why <entity|tile> [outcome] / explain <record-id> / query <family>\n"
    "Change: food <x,y> / mark excavate rect <x,y> <x,y> / weather <kind> / time <rate> / advance <ticks>";

// Splits on '\n' and keeps empty pieces, so text with n newlines yields n+1 lines; an empty string
// yields one empty line, and a final line without a newline is still counted.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', at)) {
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    lines.push_back(text.substr(at));
    return lines;
}

// The 54 lines are 3 opening lines, 45 across the four sections (titles, 37 entries, blanks) and 6
// closing lines. lines[3] is the first section title.
TEST(LegendCard, TheLegendHasItsFiftyFourLines) {
    const std::string text = legend_text(localisation::embedded_en_gb_localiser());
    EXPECT_EQ(text, kLegend);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 54u);
    EXPECT_EQ(lines[0], std::string(63, '='));
    EXPECT_EQ(lines[3], "TERRAIN");
}

// Each case starts from the flag as given and submits the lines in order.
TEST(LegendCard, ShowHideAndToggleSetTheFlagAndAnswerItsState) {
    // shown is both the flag expected after the step and which body the card must carry.
    struct Step {
        std::string_view line;
        bool shown;
    };
    struct Case {
        std::string_view name;
        bool visible_before;
        std::vector<Step> steps;
    };
    // A bare `legend` toggles, so starting from false it goes true and then false; show and hide
    // twice in a row each leave the flag where the first call put it.
    const std::array<Case, 4> cases{{
        {"a new bridge toggles to shown, then hidden", false, {{"legend", true}, {"legend", false}}},
        {"hide twice", true, {{"legend hide", false}, {"legend hide", false}}},
        {"show twice", false, {{"legend show", true}, {"legend show", true}}},
        {"toggle after show", false, {{"legend show", true}, {"legend", false}, {"legend", true}}},
    }};
    const auto& l = localisation::embedded_en_gb_localiser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool visible = c.visible_before;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.line);
            const auto parsed = command::parse(step.line);
            ASSERT_TRUE(parsed);
            // std::get assumes each line parses to the Legend form and throws otherwise.
            const auto card = legend_card(std::get<command::Command::Legend>(parsed->form), visible, l);
            // The expected canonical is the typed line itself, so these lines must already be in
            // the form command::format produces.
            test::expect_card(card, {"Legend", step.shown ? std::string_view(kLegend) : "Legend hidden",
                                        step.line, ResultSeverity::Informational});
            EXPECT_EQ(visible, step.shown);
        }
    }
}

// With waterlogged's message gone, the last signal entry falls back to its key under the entry
// template. Its index is 46: the four section titles sit at 3, 15, 24 and 40, and the six signals
// fill 41 to 46.
TEST(LegendCard, AnEntryTheCatalogueLacksShowsItsKey) {
    localisation::Localiser l = localisation::embedded_en_gb_localiser();
    // A single catalogue makes this erase remove the only source of the message.
    ASSERT_EQ(l.catalogues.size(), 1u);
    l.catalogues[0].messages.erase("legend.entry.waterlogged");
    const std::vector<std::string> lines = lines_of(legend_text(l));
    ASSERT_EQ(lines.size(), 54u);
    EXPECT_EQ(lines[46], "- legend.entry.waterlogged");
}

}  // namespace
}  // namespace zorvane::app::terminal
