/*
 * Builds the glyph legend text and the result card that answers a `legend` command. legend_text
 * walks four fixed sections of localisation keys and passes each title and entry through the
 * localiser's section and entry templates. The sections sit between two 63-character rules, and
 * the control lines follow the second one. legend_card first updates the caller-owned visibility
 * flag from the command's action, then answers with the full legend or the hidden message for the
 * new state. The flag lives with the caller, so its value carries from one call to the next.
 */
#include "app/terminal/legend_card.hpp"

#include "command/format.hpp"

#include <array>
#include <span>
#include <string_view>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// The arrays hold only catalogue keys, in display order; the words shown come from the localiser,
// and the test shows a key missing from the catalogue printed as the key itself.
constexpr std::array<std::string_view, 10> kTerrainEntries{"legend.entry.air", "legend.entry.grass",
    "legend.entry.topsoil", "legend.entry.subsoil", "legend.entry.clay", "legend.entry.sand",
    "legend.entry.stone", "legend.entry.tunnel", "legend.entry.chamber", "legend.entry.water"};
constexpr std::array<std::string_view, 7> kColonyClassEntries{"legend.entry.queen", "legend.entry.nurse",
    "legend.entry.excavator_builder", "legend.entry.forager", "legend.entry.soldier",
    "legend.entry.ventilation", "legend.entry.sanitation"};
constexpr std::array<std::string_view, 14> kItemBroodEntries{"legend.entry.egg", "legend.entry.larva",
    "legend.entry.pupa", "legend.entry.alate_queen", "legend.entry.alate_male", "legend.entry.seed",
    "legend.entry.insect", "legend.entry.corpse", "legend.entry.spoil_heap", "legend.entry.midden",
    "legend.entry.placed_upgrade", "legend.entry.ground_beetle", "legend.entry.wolf_spider",
    "legend.entry.green_woodpecker"};
constexpr std::array<std::string_view, 6> kSignalEntries{"legend.entry.trail", "legend.entry.alarm",
    "legend.entry.selection", "legend.entry.intensity", "legend.entry.contamination",
    "legend.entry.waterlogged"};

// The span is a non-owning view of one of the constexpr arrays above; it stays valid because those
// arrays have static storage.
struct LegendSection {
    std::string_view title_key;
    std::span<const std::string_view> entry_keys;
};
constexpr std::array<LegendSection, 4> kLegendSections{{
    {"legend.section.terrain", kTerrainEntries},
    {"terminal.legend.colony_classes", kColonyClassEntries},
    {"terminal.legend.items_brood", kItemBroodEntries},
    {"legend.section.signals", kSignalEntries},
}};

// Each key is printed as l.text gives it, without the entry template, after the closing rule.
constexpr std::array<std::string_view, 5> kControlLines{"terminal.legend.commands",
    "terminal.legend.navigation", "terminal.legend.physical", "terminal.legend.inspect_commands",
    "terminal.legend.world_commands"};

constexpr std::string_view kRule = "===============================================================";
// Pins the rule width the test expects as the first line, std::string(63, '=').
static_assert(kRule.size() == 63);

}  // namespace

// The text starts with the rule, and every later line is prepended with '\n', so there is no
// trailing newline. The blank before the closing rule comes from the last section's own blank. The
// count is rule, title and blank (3), then per section a title, its entries and a blank (4 titles
// + 37 entries + 4 blanks = 45), then the rule and 5 control lines, giving 54.
std::string legend_text(const Localiser& l) {
    std::string text(kRule);
    const auto line = [&text](std::string_view s) {
        text += '\n';
        text += s;
    };
    line(l.text("terminal.legend.glyph_title"));
    line("");
    for (const LegendSection& section : kLegendSections) {
        line(l.format("terminal.legend.section", {{"section", l.text(section.title_key)}}));
        for (const std::string_view key : section.entry_keys) {
            line(l.format("terminal.legend.entry", {{"label", l.text(key)}}));
        }
        line("");
    }
    line(kRule);
    for (const std::string_view key : kControlLines) line(l.text(key));
    return text;
}

// The action is applied before anything is built, so the body always matches the flag as it leaves
// this call.
ResultCard legend_card(const command::Command::Legend& legend, bool& legend_visible, const Localiser& l) {
    switch (legend.action) {
        case command::LegendAction::Show:
            legend_visible = true;
            break;
        case command::LegendAction::Hide:
            legend_visible = false;
            break;
        case command::LegendAction::Toggle:
            legend_visible = !legend_visible;
            break;
    }
    // The canonical text is made by formatting a Command rebuilt from the legend form alone, so it
    // shows the parsed action rather than the raw typed line.
    std::string body = legend_visible ? legend_text(l) : std::string(l.text("terminal.legend_hidden"));
    return {std::string(l.text("terminal.legend")), std::move(body),
        command::format(command::Command{legend}), ResultSeverity::Informational};
}

}  // namespace zorvane::app::terminal
