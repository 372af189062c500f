#pragma once
// The `setup` card: shows and edits the pending world setup that `setup start` founds a world from.
//   auto out = setup_card(cmd, {bridge.pending_setup, clock, bridge.localiser, !log.empty() || queued});
// The bridge passes its pending setup, a clock for a Real world's local start and whether world
// commands are still pending; nullopt means the command is not `setup`. Edits are made on a copy and
// stored only when they pass; `setup start` comes back as a WorldStartRequest the bridge carries out.
#include "app/localisation/localiser.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "sim/world/setup.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorvane::app::terminal {

// Where the setup card reads the start of a Real-mode world: the local day of the year, hour and
// minute now as clock units (0 when local time cannot be read). The bridge adapts the runner's clock,
// so tests fix the local time.
class SetupClock {
public:
    virtual ~SetupClock() = default;
    [[nodiscard]] virtual std::uint64_t real_world_start_tick() const = 0;
};

class FixedSetupClock final : public SetupClock {
public:
    explicit FixedSetupClock(std::uint64_t start_tick) : start_tick_(start_tick) {}
    [[nodiscard]] std::uint64_t real_world_start_tick() const override { return start_tick_; }

private:
    std::uint64_t start_tick_ = 0;
};

// The setup the wizard edits and `setup start` founds while none is pending: the default world seed,
// one established lasius-niger colony (id 1) nesting where the seed puts it, Real mode, natural brood,
// invented start, the seed's biome, Standard map.
[[nodiscard]] sim::WorldSetup default_world_setup();

// A rival's colony seed within a setup: rotate-left-17 of (id × golden gamma + world seed), wrapping.
[[nodiscard]] std::uint64_t rival_colony_seed(std::uint32_t colony_id, std::uint64_t world_seed);

// The ten lines of `setup show`: mode, seed, player colony, founding, rivals, brood pacing, start,
// landscape, map and weather.
[[nodiscard]] std::vector<std::string> setup_summary_lines(
    const localisation::Localiser& localiser, const sim::WorldSetup& setup);

struct SetupCardInputs {
    std::optional<sim::WorldSetup>& pending;  // the bridge's pending setup; absent until an edit succeeds
    const SetupClock& clock;
    const localisation::Localiser& localiser;
    // The bridge's submissions log or the runner's queue holds a world command: `setup start` waits.
    bool world_commands_pending = false;
};

// `setup start` allowed: the pending setup (stored as the default first when none was pending). The
// bridge builds NativeRunner::from_setup(setup): on success it replaces the runner, empties the
// notebook and answers world_started_card; on failure it keeps the runner and answers
// world_start_rejected_card with the localised RunnerSetupError. `colony add` reaches the card as
// the `setup rival add` of rival_add_for_colony_add.
struct WorldStartRequest {
    sim::WorldSetup setup;
    std::string canonical;
    friend bool operator==(const WorldStartRequest&, const WorldStartRequest&) = default;
};

struct SetupCardOutcome {
    std::variant<terminal_ui::ResultCard, WorldStartRequest> answer;
};

[[nodiscard]] std::optional<SetupCardOutcome> setup_card(
    const command::Command& command, const SetupCardInputs& in);

// The start card once the runner is built: its body counts the colonies (rivals and the player's)
// in the plural of the setup's mode.
[[nodiscard]] terminal_ui::ResultCard world_started_card(
    const WorldStartRequest& request, const localisation::Localiser& localiser);
// The start card when NativeRunner::from_setup refused: `reason` is the localised RunnerSetupError.
[[nodiscard]] terminal_ui::ResultCard world_start_rejected_card(
    const WorldStartRequest& request, std::string_view reason, const localisation::Localiser& localiser);

// `colony add <species> x,y` as the `setup rival add` it stands for; nullopt for any other command.
[[nodiscard]] std::optional<command::Command> rival_add_for_colony_add(const command::Command& command);
// The answer to a `colony add` that no setup card took.
[[nodiscard]] terminal_ui::ResultCard colony_add_unavailable_card(
    const command::Command& colony_add, const localisation::Localiser& localiser);

}  // namespace zorvane::app::terminal
