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
#include "sim/world/world.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

// The worlds a new user meets first: the server's start-up world, a Sandbox world of seed
// 7, the two-colony world of the README's first session, a Sandbox site of five colonies and
// a rival nested 48 columns from the player's colony; then a colony alone on each biome the
// first ones miss (a dry heath, a meadow, a wetland) and five colonies on the dry heath.
// Seed 7 is a woodland edge, seed 11 a wetland; a quarter of all seeds are heaths.
enum class ViabilityWorld : std::uint8_t {
    StartUp,
    Sandbox,
    TwoColony,
    FiveColony,
    NearRival,
    HeathAlone,
    MeadowAlone,
    WetlandAlone,
    FiveOnHeath,
};
inline constexpr std::array<ViabilityWorld, 9> kViabilityWorlds{ViabilityWorld::StartUp,
    ViabilityWorld::Sandbox, ViabilityWorld::TwoColony, ViabilityWorld::FiveColony, ViabilityWorld::NearRival,
    ViabilityWorld::HeathAlone, ViabilityWorld::MeadowAlone, ViabilityWorld::WetlandAlone,
    ViabilityWorld::FiveOnHeath};

[[nodiscard]] std::string_view name(ViabilityWorld world);
// The runner as the server builds it for that world (create_scenario or start-up).
[[nodiscard]] NativeRunner viability_runner(ViabilityWorld world);
// A colony alone on a Sandbox site of this seed, as create_scenario builds it.
[[nodiscard]] NativeRunner viability_runner_alone(std::uint64_t seed);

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
    std::array<std::uint32_t, sim::idle::kEventCauseCount> deaths{};  // by cause, the queen's too
    std::uint32_t queen_deaths = 0;
    // State changes per tick, the day's highest over the ants that held the role for at
    // least kRestlessMinTicks ticks of it; 0 without such an ant.
    double forager_restlessness = 0.0;
    double nurse_restlessness = 0.0;
    std::uint32_t most_restless_forager = 0;  // its serial
    // Where the ants stand, sampled every kPlaceSampleTicks ticks: the live queen in the surface
    // band or farther than kQueenReach from her nest site, and a Wander nurse farther than
    // kNurseReach from it; with the farthest distance seen (Chebyshev, in tiles). A nurse counts
    // once she has been one for kRestlessMinTicks: a forager made a nurse far out walks home
    // first; those count apart. A nurse away that was away at the last sample too, is not
    // resting unwell, is not waiting by flooded ground for it to drain and is not held up behind
    // a full tile on its way in is roaming: one back from tending brood at the nest's edge is
    // home within a few ticks.
    std::uint32_t queen_samples_away = 0;
    std::uint32_t queen_farthest = 0;
    std::uint32_t nurse_samples_away = 0;
    std::uint32_t nurse_samples_roaming = 0;
    std::uint32_t nurse_farthest = 0;
    std::uint32_t new_nurse_samples_away = 0;
    // Combat deaths nearer another colony's nest site than the ant's own, and those of them
    // below the surface band: killed in a rival's ground, and inside a rival's nest.
    std::uint32_t combat_deaths_in_rival_ground = 0;
    std::uint32_t combat_deaths_in_rival_nest = 0;
    // Starvation deaths while a food item lay in the surface band within kStarvingFoodReach
    // columns of the nest site.
    std::uint32_t starved_beside_food = 0;
    // Every death of the day, where it fell, for a closer look.
    struct Death {
        std::uint64_t tick = 0;
        sim::idle::EventCause cause = sim::idle::EventCause::None;
        std::uint8_t role = 0;  // a sim::Role
        bool queen = false;
        sim::TileXY tile{};
    };
    std::vector<Death> death_list;
    // The first few samples of a settled nurse away, for a closer look.
    struct Away {
        std::uint64_t tick = 0;
        sim::TileXY tile{};
        sim::AntState state = sim::AntState::Idle;
        std::uint32_t serial = 0;
    };
    std::vector<Away> nurses_away;
    // What the builders did: a dig episode is an ant's stay in Dig, from the tick it starts to the
    // tick it leaves; it opened its wall when the wall is open once the ant has left.
    struct Digs {
        std::uint32_t opened = 0;
        std::uint32_t unopened = 0;
        std::uint32_t walls = 0;          // distinct walls episodes ended at
        std::uint32_t worst_retries = 0;  // the most unopened episodes at one wall
        sim::TileXY worst_wall{};
        // The most episodes begun at one wall on the very ground (the tiles within two of it) an
        // earlier dig of it was refused on: retries while nothing beside it changed.
        std::uint32_t worst_unchanged = 0;
        std::uint64_t ant_ticks = 0;  // every ant, every tick
        std::uint64_t dig_ticks = 0;  // of them in Dig
        std::uint64_t builder_ticks = 0;
        std::uint64_t builder_dig_ticks = 0;
        std::uint64_t builder_find_ticks = 0;  // FindDigSite
        // Brood carries, from the pick-up to the setting down, that ended this day.
        std::uint32_t carries = 0;
        std::uint32_t long_carries = 0;  // over kLongCarryTicks
        std::uint64_t longest_carry = 0;
        // At the end of the day: the digging drive, the site's open tiles it is worked out from,
        // and the length of the way in from the ground over the exit to the nest.
        float dig_factor = 0.0f;
        std::uint32_t open_underground = 0;
        std::uint16_t way_in = 0;
    };
    Digs digs;
};

inline constexpr std::uint64_t kLongCarryTicks = 600;

inline constexpr std::uint64_t kPlaceSampleTicks = 100;
inline constexpr std::uint32_t kQueenReach = 10;
inline constexpr std::uint32_t kNurseReach = 8;
inline constexpr std::uint32_t kStarvingFoodReach = 40;

struct ViabilityDay {
    std::uint64_t day = 0;            // 1 for the first day lived
    std::vector<ColonyDay> colonies;  // ascending id
    // Filed during the day, over every colony's ledger, those the history window dropped since
    // included.
    std::uint64_t durable_records = 0;
    std::uint32_t surface_food_items = 0;  // at the end of the day, in the surface band
    std::uint64_t surface_food_units = 0;
    // Rows of the scent layers (three per colony) that hold anything but +0 at the end of
    // the day: the rows every tick's pheromone passes must still visit.
    std::uint32_t scent_rows = 0;
    std::chrono::nanoseconds time{};  // the day's steps, wall time
};

class ViabilityRun {
public:
    // A bare run ticks the world (or the shared site) directly, as the runner's step does, but
    // files no causal records and publishes no frames: the same ants in about half the time, with
    // no record counts.
    explicit ViabilityRun(ViabilityWorld world, bool bare = false);
    explicit ViabilityRun(NativeRunner runner, bool bare = false);
    // Steps one simulated day (or a shorter span, for a quick census) and answers its census.
    [[nodiscard]] ViabilityDay live_day(std::uint64_t ticks = kViabilityDayTicks);
    // Every ant and brood item of the site dies at once, leaving their scent behind: the site
    // afterwards costs what a site with no colony left costs.
    void kill_every_ant();
    [[nodiscard]] const NativeRunner& runner() const { return runner_; }
    // Files every change from now on, routine repetition included (to compare with the folded ledger).
    void file_every_change() { runner_.file_every_change(true); }

private:
    struct AntTrack {
        std::uint32_t serial = 0;
        sim::AntState state = sim::AntState::Idle;
        sim::Role role = sim::Role::Nurse;
        std::uint64_t role_since = 0;  // the run's tick count when the ant took its role
        bool away_at_last_sample = false;
        std::uint64_t forager_ticks = 0;
        std::uint64_t forager_changes = 0;
        std::uint64_t nurse_ticks = 0;
        std::uint64_t nurse_changes = 0;
        std::optional<sim::TileXY> digging;        // the wall of the dig episode under way
        std::optional<std::uint64_t> carry_since;  // the run's tick count at the pick-up
    };
    struct ColonyTrack {
        std::vector<AntTrack> slots;  // by ant index
        std::uint64_t last_event_key = 0;
        ColonyDay day;
        // Unopened episodes of the day by wall; the ground each wall's last refusal was on (kept
        // from day to day) and the day's retries on it.
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint32_t> unopened;
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint64_t> refused_on;  // the ground, by wall
        std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint32_t> retried;
        std::map<std::pair<std::uint16_t, std::uint16_t>, bool> walls;
    };

    void observe_tick();
    void observe_colony(const sim::Colony& colony);
    void observe_places(ColonyTrack& track, const sim::Colony& colony) const;
    void observe_death(ColonyDay& day, const sim::Colony& colony, const sim::idle::Event& e) const;
    void observe_work(ColonyTrack& track, AntTrack& t, const sim::Ants& ants, std::size_t i) const;
    static void close_digs(ColonyTrack& track);
    static void fold(ColonyDay& day, const AntTrack& t);
    [[nodiscard]] std::uint64_t durable_records() const;

    NativeRunner runner_;
    bool bare_ = false;
    std::uint64_t days_ = 0;
    std::uint64_t ticks_ = 0;
    std::map<std::uint32_t, ColonyTrack> colonies_;
    std::map<std::uint32_t, sim::TileXY> nests_;  // every colony's nest site, by id
    // Ants on each tile, over every colony, at the latest place sample.
    std::map<std::pair<std::uint16_t, std::uint16_t>, int> occupancy_;
};

}  // namespace zorvane::app::runner
