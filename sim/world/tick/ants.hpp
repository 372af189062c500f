#pragma once
// The ant phase of the colony tick in its pieces: the pre-pass over all ants,
// each ant's body, and its behaviour step, sharing one set of working values.
//   AntPhaseWork& work = ant_phase_scratch(); begin_ant_phase(w, work, {});
//   for (std::size_t i = 0; i < w.ants.size(); ++i) run_one_ant(w, ctx, work, i);  end_ant_phase(w, work);
// The working values hold nothing from one tick to the next (the dig-site results
// kept from phase to phase are the colony's caches); their buffers keep their
// capacity, so a phase in steady state allocates nothing.
#include "sim/behavior/dig.hpp"
#include "sim/behavior/digging.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/food_index.hpp"
#include "sim/world/world.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim::world {

// An idle builder looks for a wall to dig once in this many ticks of its activity clock. In a
// nest that holds its colony most builders have none in reach, and each walked its whole reach
// again every tick to find none; a wall that comes into reach (the ground or the marks change,
// the drive rises) waits at most this long for one of them.
inline constexpr std::uint64_t kDigRound = 100;

struct AntPhaseOptions {
    // Dig searches read ant crowding from a field kept in step with every move
    // instead of scanning every ant; both give the same choices.
    bool crowding_field = true;
    // Food lookups read the food table's tile index instead of walking the table;
    // both give the same answers.
    bool food_index = true;
};

// run_ant_phase with explicit options (the plain form uses the defaults).
void run_ant_phase(World& w, TickContext& ctx, const AntPhaseOptions& options);

// Lowest index of the ants on one tile.
struct FirstAntEntry {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint32_t index = 0;
};

// One tile waiting in the flooded-tile escape search.
struct EscapeNode {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    TileCoord first_step{};
    std::uint32_t depth = 0;
};

struct AntPhaseWork {
    // Built by the pre-pass. The first-ant map is only ever looked up, never
    // walked: tiles of the grid answer from a stamped per-tile slot (no clearing
    // between ticks), the rare ant off the grid from a list sorted by tile.
    VisitStamps first_ant_seen;                     // the slots filled this phase
    std::vector<std::uint32_t> first_ant_index;     // kTileCount entries
    std::vector<FirstAntEntry> first_ant_off_grid;  // sorted by tile (x, then y), lowest index kept
    std::vector<TileXY> contagious;                 // ant order
    bool unfed_larvae = false;
    std::vector<std::uint8_t> carried_marks;  // one per brood item
    std::size_t uncarried_brood = 0;          // items with no mark, kept as marks are set
    // Ants that were infected at the start or caught an infection since; the
    // sick-nestmate search checks each one's current state, so cures need no upkeep.
    std::vector<std::uint32_t> infected;
    std::vector<TileXY> heaters;  // installed heater mats, list order

    // Fixed for the phase: the clock does not move during it.
    bool winter = false;
    WeatherKind weather = WeatherKind::Clear;
    float daylight = 0.0f;

    // Memory hand-over result columns.
    std::vector<std::optional<TileXY>> memory_result;
    std::vector<std::uint32_t> memory_ticks_result;

    // Flooded-tile escape search.
    VisitStamps escape_visited;
    std::vector<EscapeNode> escape_queue;

    // Crowding field of the dig searches: built on the first search of a phase,
    // moved with the acting ant, emptied again (all counts zero) at the phase end.
    bool use_crowding = true;
    bool crowding_live = false;
    digging::CrowdingField crowding;
    std::size_t tracked_ant = 0;
    Vec2f tracked_position{};

    // The food table by tile: built on the first food lookup of a phase, kept in step
    // as feeding ants use items up (nothing else changes the table during the phase).
    bool use_food_index = true;
    bool food_index_live = false;
    FoodTileIndex food_index;
};

// The food tile index for a lookup during the phase, built from the table on the
// phase's first call; null when the lookups walk the table.
[[nodiscard]] FoodTileIndex* phase_food_index(World& w, AntPhaseWork& work);

// The lowest index of the ants on a tile, as the pre-pass found them.
[[nodiscard]] std::optional<std::uint32_t> first_ant_on(
    const AntPhaseWork& work, std::uint64_t x, std::uint64_t y);

// The calling thread's working values.
[[nodiscard]] AntPhaseWork& ant_phase_scratch();

// Phase start: the per-phase site facts and the whole pre-pass.
void begin_ant_phase(World& w, AntPhaseWork& work, const AntPhaseOptions& options);
// One ant's whole update: its body, then (unless it rests) its behaviour.
void run_one_ant(World& w, TickContext& ctx, AntPhaseWork& work, std::size_t i);
// Ant i's body; true when the ant is not resting and goes on to its behaviour.
[[nodiscard]] bool run_ant_body(World& w, const TickContext& ctx, AntPhaseWork& work, std::size_t i);
// Ant i's role rules and behaviour step; stores its next state.
void run_ant_behavior(World& w, TickContext& ctx, AntPhaseWork& work, std::size_t i);
// The state ant i's role allows it (Wander where the role forbids its state); a
// builder leaving digging or corpse work for winter also drops its dig.
[[nodiscard]] AntState apply_role_rules(Ants& ants, std::size_t i, bool winter);
// Brings the crowding field up to ant i's current position (ant i must be the
// ant whose update is running).
void settle_crowding(World& w, AntPhaseWork& work, std::size_t i);
// Phase end: returns the crowding field to all zeros and lets the food index go.
void end_ant_phase(World& w, AntPhaseWork& work);

// The crowding field for a dig search by ant i, in step with every move so far;
// null when the plain scan is used.
[[nodiscard]] const digging::CrowdingField* dig_crowding(World& w, AntPhaseWork& work, std::size_t i);

// The ant's tile (saturating, per coordinate).
[[nodiscard]] TileCoord ant_tile_of(const Ants& ants, std::size_t i);
// Writes an ant event (0 exposure, 1 impaired, 2 recovered) into its recent ring.
void write_recent_ant_event(Ants& ants, std::size_t i, std::uint8_t kind, std::uint64_t tick);
// A climate layer's value at a tile; a tile outside the layer is fatal.
[[nodiscard]] float layer_at(const std::vector<float>& layer, std::uint64_t x, std::uint64_t y);
// Health below 0.6, bioburden above 0.6 or immune reserve below 0.25.
[[nodiscard]] bool ant_unwell(const Ants& ants, std::size_t i);

}  // namespace zorvane::sim::world
