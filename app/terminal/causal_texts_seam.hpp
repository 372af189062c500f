#pragma once
// Stand-ins for the localised causal texts (outcome labels, factor readouts) until the
// localisation library provides its own; the why and explain cards call only these two.
//   std::string line = factor_readout(localiser, factor.key, factor.value);  // "energy=0.25"
// SEAM: replace both bodies with calls to the localisation library's outcome label and
// factor readout when they land. The stand-in reads plain factor names and "command result";
// every structured key (transitions, causes, predators, ...) shows as "recorded factor".
#include "app/localisation/localiser.hpp"
#include "causality/causal_record.hpp"

#include <string>
#include <string_view>

namespace zorvane::app::terminal {

[[nodiscard]] std::string outcome_label(const localisation::Localiser& l, causality::Outcome outcome);
[[nodiscard]] std::string factor_readout(const localisation::Localiser& l, std::string_view key, float value);

}  // namespace zorvane::app::terminal
