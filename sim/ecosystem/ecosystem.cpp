// The shared site from a setup, and the scheduler that ticks its colonies: the
// environment, the site's tables and the end-of-tick bookkeeping once for the
// whole site, each colony's own tick in a rotating order in between.
#include "sim/ecosystem/ecosystem.hpp"

#include "sim/grid/tiles.hpp"
#include "sim/site/climate_fields.hpp"
#include "sim/site/environment.hpp"
#include "sim/site/worldgen.hpp"
#include "sim/tables/columns.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/navigation.hpp"
#include "sim/world/tick/colony_tick.hpp"
#include "sim/world/tick/phases.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace {

constexpr std::uint64_t kSandboxTicksPerUnit = 1;
constexpr std::uint64_t kRealTicksPerUnit = 60;

struct NestEntry {
    const ColonySetup* colony = nullptr;
    TileXY nest{};
};

// The placement rules validation applies, checked once more on the resolved
// sites: the nest row, the edge margins and the pond, then the spacing of every
// pair (reported with the earlier nest of the pair).
std::expected<void, EcosystemSetupError> recheck_nests(
    const std::vector<NestEntry>& entries, std::uint16_t width) {
    const auto unresolved = [](TileXY t) {
        return std::unexpected(EcosystemSetupError{EcosystemSetupError::NestPlacementUnresolved{t.x, t.y}});
    };
    for (const NestEntry& e : entries) {
        const std::uint32_t x = e.nest.x;
        const bool placed = e.nest.y == kNestRow && x >= kNestEdgeMargin && x + kNestEdgeMargin < width &&
                            (x < kPondFirstNestColumn || x > kPondLastNestColumn);
        if (!placed) return unresolved(e.nest);
    }
    for (std::size_t a = 0; a < entries.size(); ++a) {
        for (std::size_t b = a + 1; b < entries.size(); ++b) {
            const TileXY first = entries[a].nest;
            const TileXY second = entries[b].nest;
            const bool spaced =
                first.y == second.y && std::abs(static_cast<std::int32_t>(first.x) -
                                                static_cast<std::int32_t>(second.x)) >= kMinNestSpacing;
            if (!spaced) return unresolved(first);
        }
    }
    return {};
}

// Everything outside the playable area turns to bare stone.
void wall_off_outside(Grid& grid, MapDims dims) {
    for (std::uint32_t y = 0; y < WORLD_H; ++y) {
        for (std::uint32_t x = 0; x < WORLD_W; ++x) {
            if (x < dims.width && y < dims.height) continue;
            const std::size_t i = flat_index(x, y);
            grid.tiles[i] = Tile::Stone;
            grid.moisture[i] = 0.0f;
        }
    }
    grid.note_tiles_rewritten();
}

std::uint8_t season_of(const SharedEcology& site) { return static_cast<std::uint8_t>(site.clock.season()); }

// Per-tick working storage of the scheduler, reused so that a tick does not
// allocate once the site's colony count has been seen.
struct SchedulerScratch {
    std::vector<ColonyTickNote> notes;
    std::vector<AntColumns> columns;
};

SchedulerScratch& scheduler_scratch() {
    thread_local SchedulerScratch scratch;
    return scratch;
}

// The nests with an ant left, and the colonies of a settling pass.
struct GroundScratch {
    std::vector<TileXY> nests;
    std::vector<Colony*> colonies;
};

GroundScratch& ground_scratch() {
    thread_local GroundScratch scratch;
    return scratch;
}

bool any_ants(const std::vector<Colony>& colonies) {
    return std::any_of(colonies.begin(), colonies.end(), [](const Colony& c) { return c.ants.size() != 0; });
}

// A site with no colony keeps only its clock and its tables going.
Ecosystem tick_empty_site(SharedEcology site) {
    Ecosystem eco{std::move(site), {}, 0};
    eco.site.begin_tick(std::span<const Vec2f>{}, std::span<const AntState>{});
    eco.reset_shared_site_claims();
    world::advance_site_clock(eco.site);
    return eco;
}

// One colony's turn: joined with the site, ticked without the site's work, split again.
void tick_colony_on_site(Ecosystem& eco, std::size_t index) {
    World w = World::from_parts(std::move(eco.site), std::move(eco.colonies[index]));
    w.tick_with_scope(false, false);
    auto [site, colony] = World::into_parts(std::move(w));
    eco.site = std::move(site);
    eco.colonies[index] = std::move(colony);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------

std::expected<Ecosystem, EcosystemSetupError> Ecosystem::from_setup(const WorldSetup& setup) {
    if (auto valid = setup.validate(); !valid) return std::unexpected(EcosystemSetupError{valid.error()});

    std::vector<NestEntry> entries;
    entries.reserve(1 + setup.rivals.size());
    NestSite player_nest = setup.colony.nest;
    if (player_nest.first == 0 && player_nest.second == 0)
        player_nest = default_nest_site(setup.seed, setup.map_size);
    entries.push_back({&setup.colony, TileXY{player_nest.first, player_nest.second}});
    for (const ColonySetup& rival : setup.rivals)
        entries.push_back({&rival, TileXY{rival.nest.first, rival.nest.second}});
    std::stable_sort(entries.begin(), entries.end(),
        [](const NestEntry& a, const NestEntry& b) { return a.colony->id < b.colony->id; });

    const MapDims dims = map_dims(setup.map_size);
    if (auto placed = recheck_nests(entries, dims.width); !placed) return std::unexpected(placed.error());

    std::vector<TileXY> nests;
    nests.reserve(entries.size());
    for (const NestEntry& e : entries) nests.push_back(e.nest);
    Grid grid = worldgen::generate_with_nests_in(setup.seed, nests, setup.biome);

    SharedEcology site = SharedEcology::from_grid(setup.seed, std::move(grid));
    if (setup.biome) {
        site.biome = *setup.biome;
        site.reseed_environment_fields();
    }
    if (setup.map_size != MapSize::Standard) {
        wall_off_outside(site.grid, dims);
        site.reseed_environment_fields();
    }
    const std::uint64_t ticks_per_unit =
        setup.mode == WorldMode::Sandbox ? kSandboxTicksPerUnit : kRealTicksPerUnit;

    Ecosystem eco;
    eco.colonies.reserve(entries.size());
    for (const NestEntry& e : entries) {
        World w = World::new_from_site(
            std::move(site), e.nest.x, e.nest.y, e.colony->seed, 0, e.colony->id, dims.width, dims.height);
        w.species = e.colony->species;
        w.brood.pacing = setup.brood_pacing;
        if (e.colony->established) {
            w.seed_founding_clutch();
            w.seed_starter_workers();
            w.pack_xy();
        }
        w.site.clock.units = setup.start;
        w.site.tick = setup.start;
        w.site.reseed_environment_fields();
        w.was_winter = w.site.clock.is_winter();
        w.site.ticks_per_unit = ticks_per_unit;
        auto [next_site, colony] = World::into_parts(std::move(w));
        site = std::move(next_site);
        eco.colonies.push_back(std::move(colony));
    }
    eco.site = std::move(site);
    eco.rival_contacts = 0;
    eco.settle_own_ground();
    return eco;
}

void settle_own_ground(const Grid& grid, std::span<Colony* const> colonies) {
    std::vector<TileXY>& nests = ground_scratch().nests;
    nests.clear();
    for (const Colony* c : colonies) {
        if (c->ants.size() != 0) nests.push_back(c->nest_site);
    }
    for (Colony* c : colonies) {
        // Its own nest is among them; a nest in its own column bounds nothing.
        const ColumnRange ground = world::own_ground_among(c->nest_site, nests);
        if (ground == c->own_ground) continue;
        c->own_ground = ground;
        world::rebuild_colony_fields(*c, grid);
    }
}

void Ecosystem::settle_own_ground() {
    std::vector<Colony*>& all = ground_scratch().colonies;
    all.clear();
    for (Colony& c : colonies) all.push_back(&c);
    sim::settle_own_ground(site.grid, all);
}

// ---- Ticking -----------------------------------------------------------------------

Ecosystem Ecosystem::try_tick(Ecosystem ecosystem) {
    if (ecosystem.colonies.size() != 1) {
        return tick_shared_site(std::move(ecosystem.site), std::move(ecosystem.colonies));
    }
    Ecosystem eco = std::move(ecosystem);
    SharedEcology& site = eco.site;
    {
        // The site and the colony are separate objects here, so the columns are
        // read in place rather than copied.
        const Colony& only = eco.colonies.front();
        const WeatherKind weather_before = site.current_weather();
        const std::uint8_t season_before = season_of(site);
        site.begin_tick(only.ants.position, only.ants.state);
        queue_shared_site_transition_events(
            eco.colonies, site.tick, weather_before, site.current_weather(), season_before, season_of(site));
    }
    World w = World::from_parts(std::move(eco.site), std::move(eco.colonies.front()));
    w.tick_with_scope(false, true);
    auto [after_site, colony] = World::into_parts(std::move(w));
    eco.site = std::move(after_site);
    eco.colonies.front() = std::move(colony);
    world::advance_site_clock(eco.site);
    eco.prune_shared_corpses();
    eco.enforce_global_ant_tile_capacity();
    return eco;
}

Ecosystem Ecosystem::tick_shared_site(SharedEcology site, std::vector<Colony> colonies) {
    if (colonies.empty()) return tick_empty_site(std::move(site));

    Ecosystem eco{std::move(site), std::move(colonies), 0};
    const bool unit_start = eco.site.on_unit_boundary();  // the unit phase is 0
    eco.sort_colonies();
    // The site's tables grow ahead of the phases that add rows, as a colony's own tick grows its
    // site's (a copied or loaded table holds no row to spare).
    columns::make_room_ahead(eco.site.foods);
    columns::make_room_ahead(eco.site.corpses);
    columns::make_room_ahead(eco.site.predators);
    eco.site.caches->standing_room.make_room();

    SchedulerScratch& scratch = scheduler_scratch();
    std::vector<ColonyTickNote>& notes = scratch.notes;
    notes.clear();
    for (const Colony& c : eco.colonies) notes.push_back({c.colony_id, c.ants.size() != 0, c.granary});
    const bool any_had_ants = any_ants(eco.colonies);

    // The ants of every colony breathe into the site's air, colony by colony.
    std::vector<AntColumns>& columns = scratch.columns;
    columns.clear();
    for (const Colony& c : eco.colonies) columns.push_back({c.ants.position, c.ants.state});
    const WeatherKind weather_before = eco.site.current_weather();
    const std::uint8_t season_before = season_of(eco.site);
    eco.site.begin_tick(columns);
    columns.clear();  // the spans point into the colonies, which move from here on
    queue_shared_site_transition_events(eco.colonies, eco.site.tick, weather_before,
        eco.site.current_weather(), season_before, season_of(eco.site));

    eco.reset_shared_site_claims();
    eco.settle_own_ground();
    eco.build_rival_trails();

    // The colony at position (tick mod count) goes first, the others follow in
    // id order with wrap-around; the list itself stays sorted.
    const std::size_t count = eco.colonies.size();
    const std::size_t first = static_cast<std::size_t>(eco.site.tick % count);
    for (std::size_t k = 0; k < count; ++k) tick_colony_on_site(eco, (first + k) % count);

    if (unit_start && eco.site.clock.units % kUnitsPerHour == 0) eco.grow_shared_hourly_food();
    eco.resolve_rival_contacts();
    eco.tick_shared_predators();
    eco.prune_shared_corpses();
    eco.enforce_global_ant_tile_capacity();
    eco.enforce_shared_brood_and_food_caps();
    world::advance_site_clock(eco.site);

    const bool ecosystem_extinct = any_had_ants && !any_ants(eco.colonies);
    return finalize_colony_publications(std::move(eco), notes, ecosystem_extinct);
}

void Ecosystem::queue_shared_site_transition_events(std::span<Colony> colonies, std::uint64_t tick,
    WeatherKind weather_before, WeatherKind weather_after, std::uint8_t season_before,
    std::uint8_t season_after) {
    const bool weather_changed = weather_before != weather_after;
    const bool season_changed = season_before != season_after;
    if (!weather_changed && !season_changed) return;
    for (Colony& c : colonies) {
        if (weather_changed) world::queue_colony_event(c, tick, idle::weather_event(weather_after));
        if (season_changed)
            world::queue_colony_event(c, tick, idle::season_event(static_cast<Season>(season_after)));
    }
}

Ecosystem Ecosystem::finalize_colony_publications(
    Ecosystem ecosystem, std::span<const ColonyTickNote> notes, bool ecosystem_extinct) {
    Ecosystem eco = std::move(ecosystem);
    for (Colony& slot : eco.colonies) {
        World w = World::from_parts(std::move(eco.site), std::move(slot));
        const auto note = std::find_if(
            notes.begin(), notes.end(), [&](const ColonyTickNote& n) { return n.colony == w.colony_id; });
        const bool had_ants = note != notes.end() && note->had_ants;
        const std::uint32_t granary_before = note != notes.end() ? note->granary : w.granary;
        w.queue_granary_threshold_event(granary_before);
        w.finalize_colony_tick(had_ants, ecosystem_extinct);
        auto [site, colony] = World::into_parts(std::move(w));
        eco.site = std::move(site);
        slot = std::move(colony);
    }
    return eco;
}

void Ecosystem::sort_colonies() {
    // An insertion sort by rotation: stable, and unlike std::stable_sort it
    // needs no buffer, so the sort at the start of every shared tick (the
    // session appends the active colony last) does not allocate.
    const auto by_id = [](const Colony& a, const Colony& b) { return a.colony_id < b.colony_id; };
    for (auto it = colonies.begin(); it != colonies.end(); ++it) {
        const auto at = std::upper_bound(colonies.begin(), it, *it, by_id);
        std::rotate(at, it, std::next(it));
    }
}

}  // namespace zorvane::sim
