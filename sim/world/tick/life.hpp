#pragma once
// Pieces of a colony's life cycle shared by the live tick, the hour-by-hour
// catch-up and the shared site: brood development of one item, eclosion, the
// death of an ant, and the removals of brood and corpses that keep the ants'
// carried indices true.
//   if (world::develop_brood_item(w.brood, i, inc, thresholds, counts)) eclosed.push_back(i);
// Brood and corpse rows move when others leave; remove them only through these
// helpers so that no ant ends up holding a different item than it picked up.
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/world.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::world {

// ---- Brood development -------------------------------------------------------

// Development units each stage needs, after the pacing factor (each at least 1).
struct BroodThresholds {
    std::uint32_t egg = 1;
    std::uint32_t larva = 1;
    std::uint32_t pupa = 1;
};
[[nodiscard]] BroodThresholds brood_thresholds(BroodPacing pacing);

// Development speed at a temperature in °C: 1 over 22..28 °C, up to 1.25 when
// warmer, falling to 0 at 0 °C and below (and for NaN).
[[nodiscard]] float brood_development_factor(float celsius);

// Stage changes of one development unit, added to the colony totals afterwards.
struct DevelopmentCounts {
    std::uint64_t hatched = 0;
    std::uint64_t pupated = 0;
};

// One development unit of item i with increment inc: eggs hatch, larvae are fed
// or starve and may pupate, pupae progress. Returns true when a pupa finished;
// the caller records its eclosion and removes it after the walk. The table's
// columns must all hold its count.
bool develop_brood_item(Brood& brood, std::size_t i, std::uint32_t inc, const BroodThresholds& thresholds,
    DevelopmentCounts& counts);

// `units` development units of item i in one go, with the same increment each: the
// same state and counts as that many develop_brood_item calls, to the unit in which a
// pupa finishes (returned, counted from 0; the item is then as that call leaves it).
// The reserve still takes one float operation a unit until it holds.
std::optional<std::uint32_t> develop_brood_item_for_units(Brood& brood, std::size_t i, std::uint32_t inc,
    const BroodThresholds& thresholds, std::uint32_t units, DevelopmentCounts& counts);

// The eclosion record of item i (a Nurse worker or an alate of the item's sex).
[[nodiscard]] Eclosion eclosion_of(const Brood& brood, std::size_t i);

// Removes the listed items (ascending, as the walk remembered them) from the
// highest to the lowest. An ant carrying a removed item then carries nothing, and
// one carrying the item swapped into the gap follows it to its new index.
void remove_eclosed_brood(Brood& brood, Ants& ants, std::span<const std::size_t> rows);

// The carried-index repair of one swap-remove of `removed` from a table whose
// last row was `last`.
void remap_after_swap_remove(
    std::vector<std::optional<std::uint64_t>>& carried, std::size_t removed, std::size_t last);

// Lifespan in clock units of a worker eclosing now; `draw` is the generator's
// next u64, which spreads it over 90..110 % of the base.
[[nodiscard]] std::uint32_t worker_lifespan(
    std::uint32_t winters_survived, std::uint32_t trait_flags, std::uint64_t draw);

// Turns one eclosion into a Nurse worker (one draw of the colony rng, a
// WorkerEclosed event at `tick`) or into an alate (no draw, no event). Returns
// the new worker's handle.
std::optional<AntId> eclose(World& w, const Eclosion& eclosion, std::uint64_t tick);

// ---- Deaths and corpses --------------------------------------------------------

// Corpses older than this many ticks leave the site unless an ant carries them.
inline constexpr std::uint32_t kCorpseKeepTicks = 28'800;

// What is left to report of an ant removed by bury_ant.
struct BuriedAnt {
    AntId id{};
    ColonyId colony{};
    Role role = Role::Nurse;
    bool was_queen = false;
};

// The death of ant i of `colony` at `tile`, the same on a colony's own site and
// on a shared one: the corpse it carried is put down there, its own corpse is
// added after it, the colony's longest life takes its age and the ant leaves the
// table (the last ant takes index i). Events and death counters stay with the
// caller. The corpse's origin is the ant's own colony entry on a colony's own
// site and the colony's id on a shared one, hence `corpse_origin`.
BuriedAnt bury_ant(Colony& colony, Corpses& corpses, std::size_t i, TileXY tile, ColonyId corpse_origin);

// bury_ant, then QueenDied (for the queen) or AntDied with `cause` at `tile`,
// then the colony's death count.
BuriedAnt record_ant_death(Colony& colony, Corpses& corpses, std::size_t i, TileXY tile,
    ColonyId corpse_origin, idle::EventCause cause, std::uint64_t tick);

// The payload of an event about `ant`, with its colony and role.
[[nodiscard]] idle::EventPayload ant_payload(AntId ant, ColonyId colony, Role role, idle::EventCause cause);

// Removes the corpses at least kCorpseKeepTicks old that no ant of `holders`
// carries, keeping the others in order, and moves every carried index to its
// corpse's new row (none for a removed or out-of-range index). Nothing changes
// when no corpse leaves.
void prune_old_corpses(Corpses& corpses, std::span<Ants* const> holders);
void prune_old_corpses(Corpses& corpses, Ants& holders);

}  // namespace zorvane::sim::world
