// Deaths and corpses: ants that die of age, hunger, thirst or failing health
// become corpses on their tile; the site's corpses age every tick and the old
// ones nobody carries are pruned once an hour.
#include "sim/grid/moves.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/tick/life.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::world {
namespace {

constexpr std::uint32_t kStarvationTicks = 7'200;   // twelve hours with an empty crop
constexpr std::uint32_t kDehydrationTicks = 4'800;  // eight hours at zero hydration
// Health at or below this counts as gone (the f32 epsilon).
constexpr float kDeadHealth = std::numeric_limits<float>::epsilon();

bool is_waterlogged(const SharedEcology& site, TileXY t) {
    const std::size_t i = static_cast<std::size_t>(t.x) + static_cast<std::size_t>(WORLD_W) * t.y;
    return i < site.waterlogged.size() && site.waterlogged[i] != 0;
}

// The cause that kills ant i, by priority; none while it survives.
std::optional<idle::EventCause> death_cause(const Ants& ants, std::size_t i, const SharedEcology& site) {
    if (ants.age[i] > ants.lifespan[i]) return idle::EventCause::OldAge;
    if (ants.starving_ticks[i] >= kStarvationTicks) return idle::EventCause::Starvation;
    if (ants.dehydrated_ticks[i] >= kDehydrationTicks) return idle::EventCause::Dehydration;
    if (ants.health[i] <= kDeadHealth) {
        return is_waterlogged(site, tile_xy_of(ants.position[i])) ? idle::EventCause::Flooding
                                                                  : idle::EventCause::HealthFailure;
    }
    return std::nullopt;
}

void age_corpses(Corpses& corpses) {
    corpses.ensure_ids();
    columns::require_equal_lengths(corpses);
    for (std::uint32_t& age : corpses.age) age = core::sat_add(age, std::uint32_t{1});
}

void run_deaths(World& w, std::uint64_t tick) {
    Ants& ants = w.ants;
    columns::require_equal_lengths(ants);
    // A death moves the last ant into slot i, so i is looked at again.
    for (std::size_t i = 0; i < ants.size();) {
        const std::optional<idle::EventCause> cause = death_cause(ants, i, w.site);
        if (!cause) {
            ++i;
            continue;
        }
        const TileXY tile = tile_xy_of(ants.position[i]);
        (void)record_ant_death(w, w.site.corpses, i, tile, ants.colony[i], *cause, tick);
    }
}

}  // namespace

BuriedAnt bury_ant(Colony& colony, Corpses& corpses, std::size_t i, TileXY tile, ColonyId corpse_origin) {
    Ants& ants = colony.ants;
    columns::require_equal_lengths(ants);
    if (i >= ants.size()) core::fatal(Ants::kFaults.index);
    const std::optional<std::uint64_t> held = ants.carried_corpse[i];
    if (held && *held < corpses.size()) {
        corpses.ensure_ids();
        const auto c = static_cast<std::size_t>(*held);
        corpses.tile[c] = tile;
        corpses.carried[c] = 0;
        corpses.placement[c] = 0;
    }
    corpses.add_with_origin(tile.x, tile.y, corpse_origin);
    const BuriedAnt dead{ants.id[i], ants.colony[i], ants.role[i], ants.id[i] == colony.queen_id};
    colony.longest_lived = std::max(colony.longest_lived, ants.age[i]);
    ants.kill(dead.id.index, dead.id.serial);
    return dead;
}

BuriedAnt record_ant_death(Colony& colony, Corpses& corpses, std::size_t i, TileXY tile,
    ColonyId corpse_origin, idle::EventCause cause, std::uint64_t tick) {
    const BuriedAnt dead = bury_ant(colony, corpses, i, tile, corpse_origin);
    const idle::EventKind kind = dead.was_queen ? idle::EventKind::QueenDied : idle::EventKind::AntDied;
    idle::queue_event(
        colony.events, tick, kind, tile.x, tile.y, ant_payload(dead.id, dead.colony, dead.role, cause));
    colony.deaths = core::sat_add(colony.deaths, std::uint64_t{1});
    return dead;
}

idle::EventPayload ant_payload(AntId ant, ColonyId colony, Role role, idle::EventCause cause) {
    idle::EventPayload p;
    p.ant = ant;
    p.ant_colony = colony;
    p.ant_role = static_cast<std::uint8_t>(role);
    p.cause = cause;
    return p;
}

void prune_old_corpses(Corpses& corpses, std::span<Ants* const> holders) {
    const std::size_t n = corpses.size();
    if (n == 0) return;
    if (corpses.age.size() != n) core::fatal(Corpses::kFaults.column_length);

    // A carried corpse past its keeping age stays, and is weighed again at every tick it is
    // carried: the lists are the tick's scratch, so that those ticks allocate nothing.
    TickScratch& scratch = tick_scratch();
    std::vector<std::uint8_t>& keep = scratch.corpses_kept;
    keep.assign(n, 0);
    for (const Ants* ants : holders) {
        for (const std::optional<std::uint64_t>& held : ants->carried_corpse) {
            if (held && *held < n) keep[static_cast<std::size_t>(*held)] = 1;
        }
    }
    bool removes = false;
    for (std::size_t r = 0; r < n; ++r) {
        if (corpses.age[r] < kCorpseKeepTicks) keep[r] = 1;
        removes = removes || keep[r] == 0;
    }
    if (!removes) return;

    // A table from an older record may lack ids: its corpses keep their old
    // index as id, and the counter goes on from where it was.
    if (corpses.ids.size() != n) {
        const std::uint32_t next_id = corpses.next_id;
        corpses.ensure_ids();
        corpses.next_id = next_id;
    }
    std::vector<std::optional<std::uint64_t>>& new_index = scratch.corpse_rows;
    new_index.assign(n, std::nullopt);
    std::uint64_t next_row = 0;
    for (std::size_t r = 0; r < n; ++r) {
        if (keep[r] != 0) new_index[r] = next_row++;
    }
    columns::retain_rows(corpses, keep);
    for (Ants* ants : holders) {
        for (std::optional<std::uint64_t>& held : ants->carried_corpse) {
            if (held) held = *held < n ? new_index[static_cast<std::size_t>(*held)] : std::nullopt;
        }
    }
}

void prune_old_corpses(Corpses& corpses, Ants& holders) {
    Ants* const one[1] = {&holders};
    prune_old_corpses(corpses, one);
}

void run_deaths_and_corpses(World& w, TickContext& ctx) {
    if (ctx.owns_site) age_corpses(w.site.corpses);
    run_deaths(w, ctx.tick);
    // With no ant left, queen or worker, no one feeds the larvae or frees the young: the brood
    // dies with its colony, which then reads as extinct rather than keeping its larvae alive,
    // unfed, for ever.
    if (w.ants.size() == 0 && w.brood.size() != 0) {
        columns::for_each_column(w.brood, [](auto& column) { column.clear(); });
    }
}

}  // namespace zorvane::sim::world
