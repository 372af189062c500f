#pragma once
// The catalogue texts of the failures a user meets at the terminal: a line that does not parse, a
// command that has no transport form, a world setup that is refused, a colony that cannot be
// created or switched to.
//   std::string shown = localisation::localised_parse_error(localiser, error);
// Never fails. The errors' own English texts are not read: every word shown comes from the
// selected catalogue (falling back to en-GB), identities and positions as plain digits.
#include "app/localisation/localiser.hpp"
#include "command/parse_error.hpp"
#include "command/transport.hpp"
#include "sim/world/setup.hpp"

#include <string>

namespace zorvane::app::runner {
struct RunnerSetupError;
struct ColonyError;
}  // namespace zorvane::app::runner

namespace zorvane::app::localisation {

// The kind's message with the byte span, the expected words joined by the list separator (when
// there are any) and the example to try.
[[nodiscard]] std::string localised_parse_error(const Localiser& localiser, const command::ParseError& error);
[[nodiscard]] std::string localised_transport_error(
    const Localiser& localiser, command::TransportError error);
[[nodiscard]] std::string localised_setup_error(const Localiser& localiser, const sim::SetupError& error);
// A wrapped setup error reads as localised_setup_error does.
[[nodiscard]] std::string localised_runner_setup_error(
    const Localiser& localiser, const runner::RunnerSetupError& error);
// The session's own English refusal of SimulationRejected is not shown.
[[nodiscard]] std::string localised_colony_error(
    const Localiser& localiser, const runner::ColonyError& error);

}  // namespace zorvane::app::localisation
