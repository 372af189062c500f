/*
 * Turns causal record values into localised text. outcome_label maps an Outcome to a catalogue key
 * built from its name, and factor_readout renders one factor key and float value as a labelled
 * line. Every factor key outside the fixed list of plain names gets the same "recorded" label. The
 * "command result" factor reads as applied or rejected instead of as a number. Every string comes
 * from the localiser's text, format and decimal calls.
 */
#include "app/terminal/causal_texts_seam.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace zorvane::app::terminal {

namespace {

// Factor keys that are a name and nothing else; their labels are "causal.factor." and the
// name with blanks as "_".
constexpr std::array<std::string_view, 30> kPlainFactors{"wind",
                                                         "crop",
                                                         "energy",
                                                         "oxygen",
                                                         "health",
                                                         "boldness",
                                                         "bioburden",
                                                         "hydration",
                                                         "age ticks",
                                                         "condition",
                                                         "organic load",
                                                         "dig target x",
                                                         "dig target y",
                                                         "memory ticks",
                                                         "food target x",
                                                         "food target y",
                                                         "last quantity",
                                                         "command result",
                                                         "carbon dioxide",
                                                         "immune reserve",
                                                         "starving ticks",
                                                         "water target x",
                                                         "water target y",
                                                         "previous units",
                                                         "infection ticks",
                                                         "care debt ticks",
                                                         "remaining units",
                                                         "dehydrated ticks",
                                                         "microbial pressure",
                                                         "surface temperature c"};

// Looks the key up in kPlainFactors by linear search. For example, "age ticks" becomes
// "causal.factor.age_ticks", while any key not in the list, however it is spelt, falls back to the
// shared recorded label.
std::string factor_label(const localisation::Localiser& l, std::string_view key) {
    if (std::find(kPlainFactors.begin(), kPlainFactors.end(), key) == kPlainFactors.end()) {
        return std::string(l.text("causal.factor.recorded"));
    }
    std::string message = "causal.factor.";
    for (const char c : key) message += c == ' ' ? '_' : c;
    return std::string(l.text(message));
}

}  // namespace

std::string outcome_label(const localisation::Localiser& l, causality::Outcome outcome) {
    // The enum value indexes kOutcomeNames directly, so that array must list names in the enum's
    // order. An index past its end is fatal rather than read out of bounds.
    const auto index = static_cast<std::size_t>(outcome);
    if (index >= causality::kOutcomeNames.size()) core::fatal("a causal record holds an unknown outcome");
    // "causal.outcome." and the variant's name in snake case.
    std::string key = "causal.outcome.";
    const std::string_view name = causality::kOutcomeNames[index];
    // Each capital letter becomes lower case and gets a "_" before it unless it is the first
    // character; other characters are copied as they are. A name like "StarvedOut" would give
    // "causal.outcome.starved_out".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            if (i != 0) key += '_';
            key += static_cast<char>(c - 'A' + 'a');
        } else {
            key += c;
        }
    }
    return std::string(l.text(key));
}

std::string factor_readout(const localisation::Localiser& l, std::string_view key, float value) {
    if (key == "command result") {
        // A NaN is not at least 0.5, so it reads as rejected.
        const std::string_view result =
            l.text(value >= 0.5f ? "audit.stage.applied" : "audit.stage.rejected");
        // The result is the localised applied or rejected stage text, so 1.0f reads as applied and
        // 0.4f as rejected.
        return l.format("causal.factor.command_result_value", {{"result", result}});
    }
    const std::string label = factor_label(l, key);
    const std::string number = l.decimal(2, static_cast<double>(value));
    return l.format("causal.factor.value", {{"factor", label}, {"value", number}});
}

}  // namespace zorvane::app::terminal
