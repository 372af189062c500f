#pragma once
// The labels of causal records: an outcome, a factor key, and a factor with its value as a card
// line shows it.
//   std::string line = localisation::localised_factor_readout(localiser, "role Nurse->Forager", 1.0f);
// Factor keys are read back from saved ledgers exactly as the recorders wrote them (bytewise,
// case-sensitive); a name no rule knows reads as "recorded factor", never as an error.
#include "app/localisation/localiser.hpp"
#include "causality/causal_record.hpp"

#include <string>
#include <string_view>

namespace zorvane::app::localisation {

// Borrowed from the catalogue.
[[nodiscard]] std::string_view localised_outcome_label(
    const Localiser& localiser, causality::Outcome outcome);
[[nodiscard]] std::string localised_factor_label(const Localiser& localiser, std::string_view key);
// The label, followed by the value with two decimals unless the label already names its value.
[[nodiscard]] std::string localised_factor_readout(
    const Localiser& localiser, std::string_view key, float value);

}  // namespace zorvane::app::localisation
