#pragma once
// Readable texts of the world events a frame carries, and the labels of the event, activity and
// brood-stage names that causal factor keys hold.
//   if (auto text = localisation::presentation_event_text(event)) lines.push_back(*text);
// Never fails: an event with no message (a command result, an unknown code) has no text, and a
// name no table knows reads as the recorded-factor text. Numbers are plain digits in every locale.
#include "app/localisation/localiser.hpp"
#include "protocol/view_records.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app::localisation {

// In en-GB, through the one cached en-GB localiser of the process.
[[nodiscard]] std::optional<std::string> presentation_event_text(const protocol::PresentationEvent& event);
[[nodiscard]] std::optional<std::string> presentation_event_text_localised(
    const protocol::PresentationEvent& event, const Localiser& localiser);

// An event kind name as the simulation spells it ("FirstEgg", "AntDied"), compared exactly.
[[nodiscard]] std::string_view localised_authored_event_debug(
    const Localiser& localiser, std::string_view name);
// An ant activity name ("CarryBrood"), compared exactly.
[[nodiscard]] std::string_view localised_activity_debug(const Localiser& localiser, std::string_view name);
// A brood stage name ("Egg", "Larva", "Pupa"), compared exactly.
[[nodiscard]] std::string_view localised_brood_stage_debug(const Localiser& localiser, std::string_view name);

}  // namespace zorvane::app::localisation
