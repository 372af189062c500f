#pragma once
// Whether colonies live: a world stepped through the runner as a client steps it, with a
// census of each simulated day (food, stores, ants, deaths, how restless the workers are,
// the causal records filed and what the day cost).
//   ViabilityRun run(ViabilityWorld::TwoColony);  ViabilityDay d = run.live_day();
// A day is 14,400 runner steps of one tick each; the wall times are the caller's machine's,
// every other figure is the same on any machine.
#include "app/runner/native_runner.hpp"
#include "sim/tables/ants.hpp"
#include "sim/world/event_log.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {

// The worlds a new user meets first: the server's start-up world, a Sandbox world of seed
// 7, the two-colony world of the README's first session and a Sandbox site of five colonies.
enum class ViabilityWorld : std::uint8_t { StartUp, Sandbox, TwoColony, FiveColony };
inline constexpr std::array<ViabilityWorld, 4> kViabilityWorlds{
    ViabilityWorld::StartUp, ViabilityWorld::Sandbox, ViabilityWorld::TwoColony, ViabilityWorld::FiveColony};

[[nodiscard]] std::string_view name(ViabilityWorld world);
// The runner as the server builds it for that world (create_scenario or start-up).
[[nodiscard]] NativeRunner viability_runner(ViabilityWorld world);

inline constexpr std::uint64_t kViabilityDayTicks = 14'400;
// An ant must hold a role for this many ticks of a day before its rate of state changes counts.
inline constexpr std::uint64_t kRestlessMinTicks = 600;

struct ColonyDay {
    std::uint32_t colony = 0;
    std::uint64_t food_harvested = 0;  // units taken at food items
    std::uint64_t food_delivered = 0;  // units unloaded into the granary
    std::uint32_t granary = 0;         // at the end of the day
    std::size_t ants = 0;
    std::size_t brood = 0;
    std::array<std::uint32_t, sim::idle::kEventCauseCount> deaths{};  // by cause
    // State changes per tick, the day's highest over the ants that held the role for at
    // least kRestlessMinTicks ticks of it; 0 without such an ant.
    double forager_restlessness = 0.0;
    double nurse_restlessness = 0.0;
};

struct ViabilityDay {
    std::uint64_t day = 0;                 // 1 for the first day lived
    std::vector<ColonyDay> colonies;       // ascending id
    std::uint64_t durable_records = 0;     // filed during the day, over every colony's ledger
    std::uint32_t surface_food_items = 0;  // at the end of the day, in the surface band
    std::uint64_t surface_food_units = 0;
    // Rows of the scent layers (three per colony) that hold anything but +0 at the end of
    // the day: the rows every tick's pheromone passes must still visit.
    std::uint32_t scent_rows = 0;
    std::chrono::nanoseconds time{};  // the day's steps, wall time
};

class ViabilityRun {
public:
    explicit ViabilityRun(ViabilityWorld world);
    // Steps one simulated day (or a shorter span, for a quick census) and answers its census.
    [[nodiscard]] ViabilityDay live_day(std::uint64_t ticks = kViabilityDayTicks);
    // Every ant and brood item of the site dies at once, leaving their scent behind: the site
    // afterwards costs what a site with no colony left costs.
    void kill_every_ant();
    [[nodiscard]] const NativeRunner& runner() const { return runner_; }
    // Files every change from now on, routine repetition included (to compare with the folded ledger).
    void file_every_change() { runner_.observed.file_every_change = true; }

private:
    struct AntTrack {
        std::uint32_t serial = 0;
        sim::AntState state = sim::AntState::Idle;
        std::uint64_t forager_ticks = 0;
        std::uint64_t forager_changes = 0;
        std::uint64_t nurse_ticks = 0;
        std::uint64_t nurse_changes = 0;
    };
    struct ColonyTrack {
        std::vector<AntTrack> slots;  // by ant index
        std::uint64_t last_event_key = 0;
        ColonyDay day;
    };

    void observe_tick();
    void observe_colony(std::uint32_t id, const sim::Ants& ants, const sim::idle::EventLog& events);
    static void fold(ColonyDay& day, const AntTrack& t);
    [[nodiscard]] std::uint64_t durable_records() const;

    NativeRunner runner_;
    std::uint64_t days_ = 0;
    std::map<std::uint32_t, ColonyTrack> colonies_;
};

}  // namespace zorvane::app::runner
