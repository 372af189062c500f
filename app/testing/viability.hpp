#pragma once
// Whether colonies live: a world stepped through the runner as a client steps it, with a
// census of each simulated day (food, stores, ants, deaths, how restless the workers are,
// the causal records filed, what the builders and nurses did and what the day cost).
//   ViabilityRun run(ViabilityWorld::TwoColony);  ViabilityDay d = run.live_day();
// Only for tests and benchmarks: it steps the runner tick by tick through the probe. A day is
// 14,400 runner steps of one tick each; the wall times are the caller's machine's, every other
// figure is the same on any machine.
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "sim/ecosystem/session.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/setup.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

// The worlds a new user meets first: the server's start-up world, a Sandbox world of seed
// 7, the two-colony world of the README's first session, a Sandbox site of five colonies and
// a rival nested 48 columns from the player's colony; then a colony alone on each biome the
// first ones miss (a dry heath, a meadow, a wetland) and five colonies on the dry heath; last,
// three colonies where one nests 51 columns from another, whose builders once dug into each
// other's ground. Seed 7 is a woodland edge, seed 11 a wetland; a quarter of all seeds are heaths.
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
    CloseNeighbour,
};
inline constexpr std::array<ViabilityWorld, 10> kViabilityWorlds{ViabilityWorld::StartUp,
    ViabilityWorld::Sandbox, ViabilityWorld::TwoColony, ViabilityWorld::FiveColony, ViabilityWorld::NearRival,
    ViabilityWorld::HeathAlone, ViabilityWorld::MeadowAlone, ViabilityWorld::WetlandAlone,
    ViabilityWorld::FiveOnHeath, ViabilityWorld::CloseNeighbour};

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
    // The colony's ants on the ground within three columns of its exit, where a queue waiting to
    // get in stands exposed to predators: summed over the samples, and the most at one sample.
    std::uint64_t door_samples_sum = 0;
    std::uint32_t door_samples = 0;
    std::uint32_t door_most = 0;
    std::array<std::uint64_t, 4> door_by_role{};  // summed over the samples, by sim::Role
    // Combat deaths nearer another colony's nest site than the ant's own, and those of them
    // below the surface band: killed in a rival's ground, and inside a rival's nest.
    std::uint32_t combat_deaths_in_rival_ground = 0;
    std::uint32_t combat_deaths_in_rival_nest = 0;
    // Builders that died, of any cause: on their colony's own ground (the columns nearer its nest
    // than any other's, as the site settles them for its builders) and on another colony's.
    std::uint32_t builder_deaths_own_ground = 0;
    std::uint32_t builder_deaths_rival_ground = 0;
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
    // tick it leaves; it opened its wall when the wall is open once the ant has left, or was seen
    // open while it dug (a sand wall another builder opened can fill in again on the very tick
    // this one gives up on it: nothing refused that dig).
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
        // Dig-site searches asked (kept results included): an idle builder's asking shows here.
        std::uint64_t searches = 0;
        // Brood carries, from the pick-up to the setting down, that ended this day.
        std::uint32_t carries = 0;
        std::uint32_t long_carries = 0;  // over kLongCarryTicks
        std::uint64_t longest_carry = 0;
        // Who made the longest carry and between which tiles.
        std::uint32_t longest_carrier = 0;
        sim::TileXY longest_from{};
        sim::TileXY longest_to{};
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
    // A bare run only (the runner's records would not be the site's): a site saved at the end of
    // day `days` takes the live one's place, so that a life too long for one process goes on in
    // the next. The census starts afresh: what it carries from day to day (the ground of each
    // wall's last refusal, when each ant took its role) is learnt again over the first day.
    void resume(sim::World world, std::optional<sim::EcosystemSession> session, std::uint64_t days);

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
        bool wall_seen_open = false;               // at some tick of that episode
        std::optional<std::uint64_t> carry_since;  // the run's tick count at the pick-up
        sim::TileXY carry_from{};                  // and the tile
    };
    struct ColonyTrack {
        std::vector<AntTrack> slots;  // by ant index
        std::uint64_t last_event_key = 0;
        std::uint64_t searches_seen = 0;  // the colony's search count at the last tick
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

namespace viability_detail {

// Runs `change` on the runner's live world and session, past every step and command: for what
// drives the simulation itself (a bare run). The probe drops the runner's kept hash.
template <class Change>
void change_live(NativeRunner& r, Change&& change) {
    std::forward<Change>(change)(RunnerProbe::world(r), RunnerProbe::session(r));
}

inline sim::ColonySetup rival(std::uint32_t id, std::uint64_t seed, std::uint16_t x) {
    return sim::ColonySetup{sim::ColonyId{id}, sim::SpeciesId::LasiusNiger, seed, {x, sim::kNestRow}, true};
}

// As create_scenario builds it: an established colony 1 of the world seed, its nest placed
// automatically, on a Sandbox site starting at tick 0.
inline sim::WorldSetup sandbox_setup(std::uint64_t seed, std::vector<sim::ColonySetup> rivals) {
    sim::WorldSetup s;
    s.seed = seed;
    s.mode = sim::WorldMode::Sandbox;
    s.start = 0;
    s.colony = sim::ColonySetup{sim::ColonyId{1}, sim::SpeciesId::LasiusNiger, seed, {0, 0}, true};
    s.rivals = std::move(rivals);
    s.brood_pacing = sim::BroodPacing::Real;
    s.map_size = sim::MapSize::Standard;
    return s;
}

inline NativeRunner from_setup_or_fatal(sim::WorldSetup setup) {
    auto runner = NativeRunner::from_setup(std::move(setup));
    if (!runner) core::fatal("a viability world's setup was refused");
    return std::move(*runner);
}

}  // namespace viability_detail

inline std::string_view name(ViabilityWorld world) {
    switch (world) {
        case ViabilityWorld::StartUp:
            return "start-up world";
        case ViabilityWorld::Sandbox:
            return "Sandbox world of seed 7";
        case ViabilityWorld::TwoColony:
            return "two-colony world of seed 7";
        case ViabilityWorld::FiveColony:
            return "five-colony Sandbox site of seed 7";
        case ViabilityWorld::NearRival:
            return "Sandbox world of seed 11 with a rival 48 columns away";
        case ViabilityWorld::HeathAlone:
            return "Sandbox world of seed 14 (SandyHeath)";
        case ViabilityWorld::MeadowAlone:
            return "Sandbox world of seed 2 (Meadow)";
        case ViabilityWorld::WetlandAlone:
            return "Sandbox world of seed 3 (Wetland)";
        case ViabilityWorld::FiveOnHeath:
            return "five-colony Sandbox site of seed 14 (SandyHeath)";
        case ViabilityWorld::CloseNeighbour:
            return "Sandbox site of seed 33 with a rival 51 columns away and another 259";
    }
    core::fatal("viability world outside the known worlds");
}

inline NativeRunner viability_runner(ViabilityWorld world) {
    switch (world) {
        case ViabilityWorld::StartUp:
            return NativeRunner::create(sim::kDefaultWorldSeed);
        case ViabilityWorld::Sandbox:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(7, {}));
        case ViabilityWorld::TwoColony:
            return viability_detail::from_setup_or_fatal(
                viability_detail::sandbox_setup(7, {viability_detail::rival(2, 21, 60)}));
        case ViabilityWorld::FiveColony:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(
                7, {viability_detail::rival(2, 21, 60), viability_detail::rival(3, 22, 140),
                       viability_detail::rival(4, 23, 440), viability_detail::rival(5, 24, 520)}));
        case ViabilityWorld::NearRival:
            return viability_detail::from_setup_or_fatal(
                viability_detail::sandbox_setup(11, {viability_detail::rival(2, 5, 420)}));
        case ViabilityWorld::HeathAlone:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(14, {}));
        case ViabilityWorld::MeadowAlone:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(2, {}));
        case ViabilityWorld::WetlandAlone:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(3, {}));
        case ViabilityWorld::FiveOnHeath:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(
                14, {viability_detail::rival(2, 21, 60), viability_detail::rival(3, 22, 140),
                        viability_detail::rival(4, 23, 440), viability_detail::rival(5, 24, 520)}));
        case ViabilityWorld::CloseNeighbour:
            return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(
                33, {viability_detail::rival(2, 8, 120), viability_detail::rival(3, 12, 430)}));
    }
    core::fatal("viability world outside the known worlds");
}

inline NativeRunner viability_runner_alone(std::uint64_t seed) {
    return viability_detail::from_setup_or_fatal(viability_detail::sandbox_setup(seed, {}));
}

inline ViabilityRun::ViabilityRun(ViabilityWorld world, bool bare)
    : ViabilityRun(viability_runner(world), bare) {}

inline ViabilityRun::ViabilityRun(NativeRunner runner, bool bare) : runner_(std::move(runner)), bare_(bare) {
    observe_tick();
}

inline void ViabilityRun::resume(
    sim::World world, std::optional<sim::EcosystemSession> session, std::uint64_t days) {
    if (!bare_) core::fatal("only a bare viability run resumes a saved site");
    viability_detail::change_live(
        runner_, [&](sim::World& live, std::optional<sim::EcosystemSession>& live_session) {
            live = std::move(world);
            live_session = std::move(session);
        });
    days_ = days;
    // The tick count a run that lived those days has, its first observation included.
    ticks_ = days * kViabilityDayTicks;
    colonies_.clear();
    nests_.clear();
    occupancy_.clear();
    observe_tick();
    // Whatever the site's event log still holds happened before the save.
    for (auto& [id, c] : colonies_) {
        c.day = ColonyDay{};
        c.day.colony = id;
    }
}

inline void ViabilityRun::fold(ColonyDay& day, const AntTrack& t) {
    const auto rate = [](std::uint64_t changes, std::uint64_t ticks) {
        return ticks < kRestlessMinTicks ? 0.0 : static_cast<double>(changes) / static_cast<double>(ticks);
    };
    const double forager = rate(t.forager_changes, t.forager_ticks);
    if (forager > day.forager_restlessness) {
        day.forager_restlessness = forager;
        day.most_restless_forager = t.serial;
    }
    day.nurse_restlessness = std::max(day.nurse_restlessness, rate(t.nurse_changes, t.nurse_ticks));
}

namespace viability_detail {

// Rows 0-7: the band where foragers count as out in the open.
inline constexpr std::uint16_t kBandRows = 8;
// No more ants than this stand on one tile, counted over every colony of the site.
inline constexpr int kAntsPerTile = 4;

inline std::uint32_t chebyshev(sim::TileXY a, sim::TileXY b) {
    const int dx = std::abs(int{a.x} - int{b.x});
    const int dy = std::abs(int{a.y} - int{b.y});
    return static_cast<std::uint32_t>(std::max(dx, dy));
}

inline sim::TileXY tile_of(const sim::Ants& ants, std::size_t i) { return sim::tile_xy_of(ants.position[i]); }

// The tiles within two of a wall, which the dig's own judgement of it reads, as one number.
inline std::uint64_t ground_around(const sim::Grid& grid, sim::TileXY wall) {
    std::uint64_t ground = 14695981039346656037ull;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = wall.x + dx;
            const int y = wall.y + dy;
            const auto k = sim::in_grid(x, y)
                               ? static_cast<std::uint64_t>(
                                     grid.tile(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)))
                               : 0xFFull;
            ground = (ground ^ k) * 1099511628211ull;
        }
    }
    return ground;
}

// The open tiles under the surface band in the playable area, as the digging drive counts them.
inline std::uint32_t open_underground(const sim::Grid& grid, std::uint16_t width, std::uint16_t height) {
    std::uint32_t open = 0;
    for (std::uint32_t y = sim::kSurfaceRows; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) open += sim::is_open(grid.tile(x, y)) ? 1u : 0u;
    }
    return open;
}

// Moves from the ground beside the colony's exit to its nest, along its home field: how long the
// way in has grown as the nest was dug (0xFFFF when there is none).
inline std::uint16_t way_in(const sim::Grid& grid, const sim::Colony& colony) {
    if (colony.home_field.dist.size() != sim::kTileCount) return 0xFFFF;
    std::uint16_t best = 0xFFFF;
    for (int dx = -3; dx <= 3; ++dx) {
        const int x = int{colony.exit_column} + dx;
        if (x < 0 || x >= static_cast<int>(sim::WORLD_W)) continue;
        const auto column = static_cast<std::uint32_t>(x);
        if (const std::optional<std::uint32_t> row = sim::surface_row(grid, column))
            best = std::min(best, colony.home_field.at(column, *row));
    }
    return best;
}

}  // namespace viability_detail

inline void ViabilityRun::observe_places(ColonyTrack& track, const sim::Colony& colony) const {
    const sim::SharedEcology& site = runner_.world().site;
    const auto by_water = [&site](sim::TileXY t) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (t.x + dx < 0 || t.y + dy < 0) continue;
                if (site.waterlogged_at(
                        static_cast<std::uint64_t>(t.x + dx), static_cast<std::uint64_t>(t.y + dy)))
                    return true;
            }
        }
        return false;
    };
    // A tile nearer the nest beside it holds as many ants as a tile may: the way in is blocked.
    const auto held_up = [&](sim::TileXY t, std::uint32_t d) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (t.x + dx < 0 || t.y + dy < 0) continue;
                const sim::TileXY n{
                    static_cast<std::uint16_t>(t.x + dx), static_cast<std::uint16_t>(t.y + dy)};
                if (viability_detail::chebyshev(n, colony.nest_site) >= d) continue;
                const auto k = occupancy_.find(std::pair{n.x, n.y});
                if (k != occupancy_.end() && k->second >= viability_detail::kAntsPerTile) return true;
            }
        }
        return false;
    };
    ColonyDay& day = track.day;
    const sim::Ants& ants = colony.ants;
    std::uint32_t at_door = 0;
    for (std::size_t i = 0; i < ants.size(); ++i) {
        const sim::TileXY t = viability_detail::tile_of(ants, i);
        const int off = int{t.x} - int{colony.exit_column};
        if (t.y < viability_detail::kBandRows && off >= -3 && off <= 3) {
            at_door += 1;
            const auto role = static_cast<std::size_t>(ants.role[i]);
            if (role < day.door_by_role.size()) day.door_by_role[role] += 1;
        }
    }
    day.door_samples_sum += at_door;
    day.door_samples += 1;
    day.door_most = std::max(day.door_most, at_door);
    for (std::size_t i = 0; i < std::min(ants.size(), track.slots.size()); ++i) {
        const sim::TileXY t = viability_detail::tile_of(ants, i);
        const std::uint32_t d = viability_detail::chebyshev(t, colony.nest_site);
        if (ants.id[i] == colony.queen_id) {
            day.queen_farthest = std::max(day.queen_farthest, d);
            if (t.y < viability_detail::kBandRows || d > kQueenReach) day.queen_samples_away += 1;
        } else if (ants.role[i] == sim::Role::Nurse && ants.state[i] == sim::AntState::Wander) {
            AntTrack& slot = track.slots[i];
            const bool away = d > kNurseReach;
            const bool was_away = std::exchange(slot.away_at_last_sample, away);
            if (ticks_ - slot.role_since < kRestlessMinTicks) {
                if (away) day.new_nurse_samples_away += 1;
                continue;
            }
            day.nurse_farthest = std::max(day.nurse_farthest, d);
            if (!away) continue;
            day.nurse_samples_away += 1;
            // Still away a sample later, neither resting unwell, nor waiting for flooded ground to
            // drain, nor held up behind a full tile on the way in: wandering off, or stuck.
            if (was_away && ants.rest_ticks[i] == 0 && !by_water(t) && !held_up(t, d))
                day.nurse_samples_roaming += 1;
            if (day.nurses_away.size() < 8)
                day.nurses_away.push_back(ColonyDay::Away{ticks_, t, ants.state[i], ants.serial[i]});
        } else {
            track.slots[i].away_at_last_sample = false;
        }
    }
}

inline void ViabilityRun::observe_death(
    ColonyDay& day, const sim::Colony& colony, const sim::idle::Event& e) const {
    const sim::TileXY at{e.x, e.y};
    day.death_list.push_back(
        ColonyDay::Death{e.tick, e.cause, e.ant_role, e.kind == sim::idle::EventKind::QueenDied, at});
    if (e.ant_role == static_cast<std::uint8_t>(sim::Role::Builder)) {
        const bool own = at.x >= colony.own_ground.west && at.x <= colony.own_ground.east;
        (own ? day.builder_deaths_own_ground : day.builder_deaths_rival_ground) += 1;
    }
    if (e.cause == sim::idle::EventCause::RivalCombat) {
        const std::uint32_t own = viability_detail::chebyshev(at, colony.nest_site);
        const bool rival_nearer = std::any_of(nests_.begin(), nests_.end(), [&](const auto& entry) {
            return entry.first != colony.colony_id.value &&
                   viability_detail::chebyshev(at, entry.second) < own;
        });
        if (rival_nearer) {
            day.combat_deaths_in_rival_ground += 1;
            if (at.y >= viability_detail::kBandRows) day.combat_deaths_in_rival_nest += 1;
        }
    } else if (e.cause == sim::idle::EventCause::Starvation) {
        const sim::Foods& foods = runner_.world().site.foods;
        for (std::size_t f = 0; f < std::min(foods.tile.size(), foods.amount.size()); ++f) {
            const sim::TileXY ft = foods.tile[f];
            if (foods.amount[f] == 0 || ft.y >= viability_detail::kBandRows) continue;
            if (std::abs(int{ft.x} - int{colony.nest_site.x}) <= int{kStarvingFoodReach}) {
                day.starved_beside_food += 1;
                break;
            }
        }
    }
}

inline void ViabilityRun::observe_work(
    ColonyTrack& track, AntTrack& t, const sim::Ants& ants, std::size_t i) const {
    ColonyDay::Digs& d = track.day.digs;
    const sim::AntState state = ants.state[i];
    const bool in_dig = state == sim::AntState::Dig;
    d.ant_ticks += 1;
    d.dig_ticks += in_dig ? 1 : 0;
    if (ants.role[i] == sim::Role::Builder) {
        d.builder_ticks += 1;
        d.builder_dig_ticks += in_dig ? 1 : 0;
        d.builder_find_ticks += state == sim::AntState::FindDigSite ? 1 : 0;
    }
    const sim::Grid& grid = runner_.world().site.grid;
    if (in_dig && t.digging) {
        t.wall_seen_open = t.wall_seen_open || sim::is_open(grid.tile(t.digging->x, t.digging->y));
    } else if (in_dig && ants.dig_target[i]) {
        const sim::TileXY wall = *ants.dig_target[i];
        t.digging = wall;
        t.wall_seen_open = false;
        // Taken up again on the very ground an earlier dig of it was refused on: a retry.
        const auto refused = track.refused_on.find(std::pair{wall.x, wall.y});
        if (refused != track.refused_on.end() &&
            refused->second == viability_detail::ground_around(grid, wall))
            track.retried[refused->first] += 1;
    } else if (!in_dig && t.digging) {
        const sim::TileXY wall = *std::exchange(t.digging, std::nullopt);
        const auto key = std::pair{wall.x, wall.y};
        track.walls[key] = true;
        if (sim::is_open(grid.tile(wall.x, wall.y)) || t.wall_seen_open) {
            d.opened += 1;
            track.refused_on.erase(key);
        } else {
            d.unopened += 1;
            track.unopened[key] += 1;
            track.refused_on[key] = viability_detail::ground_around(grid, wall);
        }
    }
    const bool carrying = ants.carried_brood[i].has_value();
    if (carrying && !t.carry_since) {
        t.carry_since = ticks_;
        t.carry_from = viability_detail::tile_of(ants, i);
    } else if (!carrying && t.carry_since) {
        const std::uint64_t length = ticks_ - *std::exchange(t.carry_since, std::nullopt);
        d.carries += 1;
        d.long_carries += length > kLongCarryTicks ? 1 : 0;
        if (length > d.longest_carry) {
            d.longest_carry = length;
            d.longest_carrier = ants.serial[i];
            d.longest_from = t.carry_from;
            d.longest_to = viability_detail::tile_of(ants, i);
        }
    }
}

inline void ViabilityRun::close_digs(ColonyTrack& track) {
    ColonyDay::Digs& d = track.day.digs;
    d.walls = static_cast<std::uint32_t>(track.walls.size());
    for (const auto& [wall, n] : track.unopened) {
        if (n <= d.worst_retries) continue;
        d.worst_retries = n;
        d.worst_wall = sim::TileXY{wall.first, wall.second};
    }
    for (const auto& [wall, n] : track.retried) d.worst_unchanged = std::max(d.worst_unchanged, n);
    track.walls.clear();
    track.unopened.clear();
    track.retried.clear();
}

inline void ViabilityRun::observe_colony(const sim::Colony& colony) {
    const std::uint32_t id = colony.colony_id.value;
    const sim::Ants& ants = colony.ants;
    ColonyTrack& c = colonies_[id];
    c.day.colony = id;
    const std::size_t n = ants.size();
    if (c.slots.size() > n) {
        for (std::size_t i = n; i < c.slots.size(); ++i) fold(c.day, c.slots[i]);
        c.slots.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto fresh = [&] {
            AntTrack t;
            t.serial = ants.serial[i];
            t.state = ants.state[i];
            t.role = ants.role[i];
            t.role_since = ticks_;
            return t;
        };
        if (i >= c.slots.size()) c.slots.push_back(fresh());
        AntTrack& t = c.slots[i];
        if (t.serial != ants.serial[i]) {
            // Another ant in the slot (a death moved the last one here): start afresh.
            fold(c.day, t);
            t = fresh();
            continue;
        }
        if (t.role != ants.role[i]) {
            t.role = ants.role[i];
            t.role_since = ticks_;
        }
        const bool changed = t.state != ants.state[i];
        t.state = ants.state[i];
        observe_work(c, t, ants, i);
        if (ants.role[i] == sim::Role::Forager) {
            t.forager_ticks += 1;
            t.forager_changes += changed ? 1 : 0;
        } else if (ants.role[i] == sim::Role::Nurse) {
            t.nurse_ticks += 1;
            t.nurse_changes += changed ? 1 : 0;
        }
    }
    if (ticks_ % kPlaceSampleTicks == 0) observe_places(c, colony);
    if (const sim::ColonyCaches* caches = colony.caches.if_made()) {
        // A copy of the colony starts its caches afresh, and its count with them.
        const std::uint64_t now = caches->dig_sites.searches();
        c.day.digs.searches += now >= c.searches_seen ? now - c.searches_seen : now;
        c.searches_seen = now;
    }
    for (const sim::idle::Event& e : colony.events) {
        if (e.key <= c.last_event_key) continue;
        switch (e.kind) {
            case sim::idle::EventKind::FoodHarvested:
                c.day.food_harvested += e.values[0];
                break;
            case sim::idle::EventKind::FoodDelivered:
                c.day.food_delivered += e.values[0];
                break;
            case sim::idle::EventKind::QueenDied:
                c.day.queen_deaths += 1;
                [[fallthrough]];
            case sim::idle::EventKind::AntDied:
                // A cause past the table is a new cause the census must learn, not another's count.
                if (static_cast<std::size_t>(e.cause) >= c.day.deaths.size())
                    core::fatal("viability census: a death of a cause it does not count");
                c.day.deaths[static_cast<std::size_t>(e.cause)] += 1;
                observe_death(c.day, colony, e);
                break;
            default:
                break;
        }
    }
    if (!colony.events.empty()) c.last_event_key = std::max(c.last_event_key, colony.events.back().key);
    c.day.granary = 0;
    c.day.ants = n;
}

inline void ViabilityRun::observe_tick() {
    const sim::World& w = runner_.world();
    if (nests_.empty()) {
        nests_[w.colony_id.value] = w.nest_site;
        if (runner_.session()) {
            for (const sim::Colony& c : runner_.session()->parked) nests_[c.colony_id.value] = c.nest_site;
        }
    }
    if (ticks_ % kPlaceSampleTicks == 0) {
        occupancy_.clear();
        const auto count = [this](const sim::Ants& ants) {
            for (std::size_t i = 0; i < ants.size(); ++i) {
                const sim::TileXY t = viability_detail::tile_of(ants, i);
                occupancy_[std::pair{t.x, t.y}] += 1;
            }
        };
        count(w.ants);
        if (runner_.session()) {
            for (const sim::Colony& c : runner_.session()->parked) count(c.ants);
        }
    }
    observe_colony(w);
    if (runner_.session()) {
        for (const sim::Colony& c : runner_.session()->parked) observe_colony(c);
    }
    ticks_ += 1;
}

inline std::uint64_t ViabilityRun::durable_records() const {
    // The window's drops leave the count a ledger keeps, so they are added back.
    std::uint64_t n =
        runner_.record().ledger.durable_record_count() + runner_.record().ledger.history_dropped();
    for (const auto& [id, ledger] : runner_.record().parked_ledgers)
        n += ledger.durable_record_count() + ledger.history_dropped();
    return n;
}

inline void ViabilityRun::kill_every_ant() {
    // The brood goes too, or it would hatch into a new colony.
    const auto empty = [](sim::Ants& ants, sim::Brood& brood) {
        sim::columns::for_each_column(ants, [](auto& column) { column.clear(); });
        sim::columns::for_each_column(brood, [](auto& column) { column.clear(); });
    };
    viability_detail::change_live(
        runner_, [&](sim::World& world, std::optional<sim::EcosystemSession>& session) {
            empty(world.ants, world.brood);
            if (session) {
                for (sim::Colony& c : session->parked) empty(c.ants, c.brood);
            }
        });
}

inline ViabilityDay ViabilityRun::live_day(std::uint64_t ticks) {
    const std::uint64_t records_before = durable_records();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t t = 0; t < ticks; ++t) {
        if (!bare_) {
            RunnerProbe::step_inner(runner_, t + 1 == ticks, false, true, t + 1 == ticks);
        } else {
            viability_detail::change_live(
                runner_, [](sim::World& world, std::optional<sim::EcosystemSession>& session) {
                    if (session) {
                        world = session->tick_active(std::move(world));
                    } else {
                        world.tick_with_scope(true, true);
                    }
                });
        }
        observe_tick();
    }
    ViabilityDay day;
    day.time = std::chrono::steady_clock::now() - start;
    days_ += 1;
    day.day = days_;
    day.durable_records = durable_records() - records_before;

    const auto scent_rows = [](const sim::Pheromones& p) {
        std::uint32_t rows = 0;
        for (std::size_t y = 0; y < sim::WORLD_H; ++y) {
            rows += p.trail.values.row_clear(y) ? 0 : 1;
            rows += p.alarm.values.row_clear(y) ? 0 : 1;
            rows += p.nest.values.row_clear(y) ? 0 : 1;
        }
        return rows;
    };
    const sim::World& w = runner_.world();
    const std::uint32_t open =
        viability_detail::open_underground(w.site.grid, w.playable_width, w.playable_height);
    const auto close_colony = [&](const sim::Colony& colony) {
        const std::uint32_t id = colony.colony_id.value;
        const sim::Pheromones& p = colony.pheromones;
        ColonyTrack& c = colonies_[id];
        for (AntTrack& t : c.slots) {
            fold(c.day, t);
            t.forager_ticks = t.forager_changes = t.nurse_ticks = t.nurse_changes = 0;
        }
        close_digs(c);
        c.day.digs.dig_factor = colony.dig_factor;
        c.day.digs.open_underground = open;
        c.day.digs.way_in = viability_detail::way_in(w.site.grid, colony);
        c.day.granary = colony.granary;
        c.day.brood = colony.brood.size();
        day.colonies.push_back(c.day);
        c.day = ColonyDay{};
        c.day.colony = id;
        day.scent_rows += scent_rows(p);
    };
    close_colony(w);
    if (runner_.session()) {
        for (const sim::Colony& c : runner_.session()->parked) close_colony(c);
    }
    std::sort(day.colonies.begin(), day.colonies.end(),
        [](const ColonyDay& a, const ColonyDay& b) { return a.colony < b.colony; });
    // Ants counted at the last observation; the slots hold them.
    for (ColonyDay& c : day.colonies) c.ants = colonies_[c.colony].slots.size();

    const sim::Foods& foods = w.site.foods;
    for (std::size_t i = 0; i < std::min(foods.tile.size(), foods.amount.size()); ++i) {
        if (foods.amount[i] == 0 || foods.tile[i].y >= sim::kSurfaceRows) continue;
        day.surface_food_items += 1;
        day.surface_food_units += foods.amount[i];
    }
    return day;
}

}  // namespace zorvane::app::runner
