#pragma once
// One colony on its site: the unit that is ticked, hashed, saved and given
// interventions. A World is the shared site plus the colony's own members; a
// Colony is those members alone, parked while another colony of the site is active.
//   World w = World::new_populated_for_species_and_colony(kSeed, SpeciesId::LasiusNiger, ColonyId{1});
//   w.tick_with_scope(true, true);  std::uint64_t h = w.state_hash();
// from_parts/into_parts move every member; they never copy the large tables.
#include "sim/behavior/dig.hpp"
#include "sim/behavior/digging.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/pheromones.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/site/weather.hpp"
#include "sim/tables/ants.hpp"
#include "sim/tables/brood.hpp"
#include "sim/tables/corpses_and_alates.hpp"
#include "sim/tables/food.hpp"
#include "sim/tables/predators.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/event_log.hpp"
#include "sim/world/setup.hpp"
#include "core/kept.hpp"
#include "core/random.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::sim {

namespace world {

// A pending world command, applied at the start of the next tick.
struct Command {
    std::uint8_t kind = 0;  // 1 place food, 2 mark for digging, 3 clear the mark; others ignored
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint32_t value = 0;  // kind 1: 1 = insect, anything else = seed
    friend constexpr bool operator==(const Command&, const Command&) = default;
};

inline constexpr std::uint8_t kCommandPlaceFood = 1;
inline constexpr std::uint8_t kCommandMarkDig = 2;
inline constexpr std::uint8_t kCommandClearDig = 3;

// What the dig rule makes of a mark on one tile, as the ground stands: whether a builder of the
// colony may take the wall now, why it waits, or why no builder ever takes it.
enum class MarkVerdict : std::uint8_t {
    SurfaceBand,     // rows 0-23: no dig is ever chosen there
    OtherGround,     // outside the colony's own ground, nearer another colony's nest
    NotAWall,        // open ground or water: the world marks nothing there
    DigNow,          // a builder may take it now
    NoOpenSide,      // waits: no open tile lies beside it yet
    LastFoothold,    // waits: its dig would leave an open tile without a foothold
    CutsOffSurface,  // waits: its dig would cut ground off from the surface
};
constexpr std::uint32_t enum_variant_count(MarkVerdict) { return 7; }

}  // namespace world

// An installed upgrade on a tile.
struct PlacedItem {
    std::uint8_t kind = 0;  // 1 plant feeder, 2 heater mat, 3 humidifier
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend constexpr bool operator==(const PlacedItem&, const PlacedItem&) = default;
};

inline constexpr std::uint8_t kUpgradeHeaterMat = 2;

// One hand-over of a remembered food tile between neighbouring ants in a tick.
struct FoodHintTransfer {
    AntId giver{};
    AntId receiver{};
    TileXY tile{};
    std::uint32_t ticks = 0;
    friend constexpr bool operator==(const FoodHintTransfer&, const FoodHintTransfer&) = default;
};

// Why a relocation was refused; success travels as kRelocationOk where a byte is needed.
enum class RelocationRejection : std::uint8_t {
    OutOfBounds = 0,
    InvalidPlacement = 1,
    InvalidEntity = 2,
    InvalidHandle = 3,
    FixedFixture = 4,
    UnsupportedEntity = 5,
    BeingCarried = 6,
    AtCapacity = 7,
    PredatorBelowSurface = 8,
    PredatorInWater = 9,
};
inline constexpr std::uint8_t kRelocationOk = 255;

// Pieces of one pupa that finished development, turned into a worker or an alate.
struct Eclosion {
    TileXY tile{};
    float trait_value = 0.0f;
    std::uint32_t lineage = 0;
    ColonyId colony{};
    Role role = Role::Nurse;
    bool alate = false;
    bool male = false;
    friend constexpr bool operator==(const Eclosion&, const Eclosion&) = default;
};

// The seed and colony of the single-colony world a server starts with.
inline constexpr std::uint64_t kDefaultWorldSeed = 0x5A4F5256414E4501ULL;
inline constexpr ColonyId kDefaultColonyId{1};

// Tile-keyed occupancy counts for the capacity searches (ordered by tile).
struct TileOrder {
    constexpr bool operator()(const TileXY& a, const TileXY& b) const {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
};
using TileOccupancy = std::map<TileXY, std::uint64_t, TileOrder>;

// What a colony keeps from tick to tick that its dig marks and the ground alone decide. A
// cache, not state: never hashed or saved, started afresh by a copy and by a load, and its
// answers are those worked out anew.
struct ColonyCaches {
    behavior::DigSiteCache dig_sites;  // the dig-site searches of the ant phase
    digging::RefillFields refills;     // the sand refills' judging
};

// The colony members, in declared order: the first 85 are the colony record's
// fields in that order, so a member is added or moved here and in the record's
// field list together. The navigation fields, this tick's hand-overs, the
// event log and the caches follow; no record stores them.
struct Colony {
    SpeciesId species = SpeciesId::LasiusNiger;
    ColonyId colony_id{};
    Ants ants;
    Pheromones pheromones;
    core::SimRng rng;
    TileXY nest_site{};
    std::uint16_t exit_column = 0;
    std::uint32_t granary = 0;
    Brood brood;
    Queen queen;
    AntId queen_id{};
    std::vector<std::uint8_t> dig_marks;  // kTileCount entries, bools
    std::uint32_t dig_mark_count = 0;
    std::uint32_t spoil_heap = 0;
    std::vector<SandCollapse> sand_collapses;
    float dig_factor = 0.0f;
    std::uint32_t previous_granary = 0;
    std::optional<TileXY> midden_site;
    std::vector<float> packed_previous_positions;
    std::vector<float> packed_positions;
    std::vector<TileXY> changed_tiles;   // newest 512
    std::vector<TileXY> eclosion_sites;  // grows while fewer than 256
    std::vector<world::Command> pending_commands;
    std::uint32_t points = 0;
    bool points_enabled = false;
    bool first_egg_seen = false;
    bool first_worker_seen = false;
    bool first_trail_seen = false;
    bool first_chamber_seen = false;
    bool first_midden_seen = false;
    bool first_dig_seen = false;
    bool first_predator_seen = false;
    bool structural_collapse_seen = false;
    bool winter_survived_seen = false;
    bool laying_pause_reported = false;
    bool laying_resume_reported = false;
    bool laying_paused = false;
    TileXY first_worker_tile{};
    TileXY first_trail_tile{};
    TileXY first_midden_tile{};
    std::uint32_t hundreds_awarded = 0;
    bool was_winter = false;
    std::optional<TileXY> last_dig;
    std::uint32_t owned_upgrades = 0;
    std::vector<PlacedItem> placed_items;
    Alates alates;
    std::int32_t alate_permille_carry = 0;
    std::uint32_t winters_survived = 0;
    std::uint32_t trait_flags = 0;
    std::optional<std::uint32_t> last_nuptial_year;
    std::uint32_t nuptial_countdown = 0;
    std::uint64_t eggs_laid = 0;
    std::uint64_t soil_moved = 0;
    std::uint64_t chambers_held = 0;
    std::uint64_t larvae_hatched = 0;
    std::uint64_t pupae_formed = 0;
    std::uint64_t worker_distance = 0;
    std::uint64_t queen_distance = 0;
    std::uint64_t midden_peak = 0;
    std::uint64_t grooming_sessions = 0;
    std::uint64_t infections_caught = 0;
    std::uint64_t infections_cured = 0;
    std::uint64_t alates_produced = 0;
    std::uint64_t nuptial_flights = 0;
    std::uint64_t predators_arrived = 0;
    std::uint64_t predator_losses = 0;
    std::uint64_t trail_deposits = 0;
    std::uint64_t alarm_deposits = 0;
    std::uint64_t predators_repulsed = 0;
    std::uint64_t drinking_visits = 0;
    std::uint64_t food_spoiled = 0;
    std::uint64_t predator_count_mark = 0;
    std::uint64_t workers_eclosed = 0;
    std::uint64_t deaths = 0;
    std::uint32_t longest_lived = 0;
    std::uint32_t peak_population = 0;
    std::uint16_t deepest_row = 0;
    float worker_distance_carry = 0.0f;
    float queen_distance_carry = 0.0f;
    std::uint64_t food_gathered = 0;
    bool storm_seen = false;
    std::optional<ThermalEventType> thermal_seen;
    bool flood_risk_latched = false;
    std::uint16_t playable_width = static_cast<std::uint16_t>(WORLD_W);
    std::uint16_t playable_height = static_cast<std::uint16_t>(WORLD_H);

    // Not part of any record.
    DistField home_field;
    // The columns nearer this nest than any other live colony's: the ways home and up pass
    // dug ground only there (from dug ground outside, they lead out). The whole width alone;
    // the shared site sets it before each tick.
    ColumnRange own_ground;
    DistField surface_field;
    std::vector<FoodHintTransfer> food_hint_transfers;
    idle::EventLog events;
    core::Kept<ColonyCaches> caches;

    friend bool operator==(const Colony&, const Colony&) = default;
};

// The working values of one tick, fixed at its entry.
struct TickContext {
    bool advance_environment = true;
    bool owns_site = true;
    bool unit_boundary = false;  // the site tick at entry is a multiple of the ticks per unit
    std::uint64_t tick = 0;      // the site tick at entry; every event of the tick carries it
    std::size_t ant_count_at_entry = 0;
    std::uint32_t granary_at_entry = 0;
    bool tile_changed = false;  // set by the ant and collapse phases
};

struct World : Colony {
    SharedEcology site;

    // ---- Joining and splitting --------------------------------------------
    [[nodiscard]] static World from_parts(SharedEcology site, Colony colony);
    // The produced Colony starts its three weather-edge latches afresh.
    [[nodiscard]] static std::pair<SharedEcology, Colony> into_parts(World world);

    // ---- Construction ------------------------------------------------------
    [[nodiscard]] static World new_from_site(SharedEcology site, std::uint16_t nest_x, std::uint16_t nest_y,
        std::uint64_t seed, std::uint32_t trait_flags, ColonyId colony_id, std::uint16_t playable_width,
        std::uint16_t playable_height);
    void seed_founding_clutch();
    void seed_starter_workers();
    [[nodiscard]] static World new_populated_for_species_and_colony(
        std::uint64_t seed, SpeciesId species, ColonyId colony_id);
    // The world a server starts with: the default seed, one colony of id 1.
    [[nodiscard]] static World new_default();
    void pack_xy();

    // ---- The tick -----------------------------------------------------------
    void tick_with_scope(bool advance_environment, bool owns_site);

    // ---- Queries and jobs shared by tick phases -----------------------------
    [[nodiscard]] bool can_lay_alates() const;
    [[nodiscard]] std::vector<float> brood_temperature_factors() const;
    void enforce_brood_tile_capacity();
    // The weather-edge checks run on every call only when asked (a World ticked
    // on its own, whose latches carry over); otherwise only with a nuptial flight.
    void finalize_colony_tick(bool had_ants, bool ecosystem_extinct, bool weather_edges_every_call = false);
    void detect_events(bool weather_edges_every_call = false);
    void queue_granary_threshold_event(std::uint32_t previous_granary);
    void recompute_roles();

    // ---- State hash ----------------------------------------------------------
    [[nodiscard]] std::uint64_t state_hash() const;

    // ---- Interventions (a refusal is one fixed English sentence) -------------
    void place_food(std::uint16_t x, std::uint16_t y, FoodKind kind);
    [[nodiscard]] bool can_place_item(std::uint8_t upgrade_kind, std::uint16_t x, std::uint16_t y) const;
    [[nodiscard]] std::expected<void, std::string_view> introduce_hazard(
        std::uint16_t x, std::uint16_t y, std::uint8_t intensity);
    [[nodiscard]] std::expected<void, std::string_view> introduce_disease(AntId ant);
    [[nodiscard]] std::expected<std::uint32_t, std::string_view> introduce_predator(
        std::uint16_t x, std::uint16_t y, PredatorKind kind);
    [[nodiscard]] std::expected<void, std::string_view> set_tile_rect_intervention(
        TileXY corner1, TileXY corner2, std::uint8_t tile_kind);
    // The new effective weather when it changed.
    std::optional<WeatherKind> set_forced_weather_override(std::uint8_t forced_weather);
    // What the dig rule makes of a mark on (x, y) now, for this colony's builders digging the
    // columns of `ground`. Reads the ground alone: a verdict changes nothing.
    [[nodiscard]] world::MarkVerdict judge_dig_mark(
        std::uint16_t x, std::uint16_t y, ColumnRange ground) const;

    // ---- Relocation ------------------------------------------------------------
    [[nodiscard]] std::expected<void, RelocationRejection> relocate_ant_to_tile(
        AntId ant, std::uint16_t x, std::uint16_t y);
    [[nodiscard]] std::expected<void, RelocationRejection> relocate_alate_to_tile(
        std::uint32_t id, std::uint16_t x, std::uint16_t y);
    [[nodiscard]] std::expected<void, RelocationRejection> relocate_brood_to_tile(
        std::uint32_t id, std::uint16_t x, std::uint16_t y);
    [[nodiscard]] std::expected<void, RelocationRejection> relocate_food_to_tile(
        std::uint32_t id, std::uint16_t x, std::uint16_t y);
    [[nodiscard]] std::expected<void, RelocationRejection> relocate_corpse_to_tile(
        std::uint32_t id, std::uint16_t x, std::uint16_t y);
    [[nodiscard]] std::expected<void, RelocationRejection> relocate_predator_to_tile(
        std::uint32_t id, std::uint16_t x, std::uint16_t y);
    [[nodiscard]] std::expected<std::uint64_t, RelocationRejection> validate_ant_relocation(
        AntId ant, std::uint16_t x, std::uint16_t y) const;
    [[nodiscard]] std::expected<std::uint64_t, RelocationRejection> validate_alate_relocation(
        std::uint32_t id, std::uint16_t x, std::uint16_t y) const;
    [[nodiscard]] std::expected<std::uint64_t, RelocationRejection> validate_brood_relocation(
        std::uint32_t id, std::uint16_t x, std::uint16_t y) const;
    [[nodiscard]] std::expected<std::uint64_t, RelocationRejection> validate_food_relocation(
        std::uint32_t id, std::uint16_t x, std::uint16_t y) const;
    [[nodiscard]] std::expected<std::uint64_t, RelocationRejection> validate_corpse_relocation(
        std::uint32_t id, std::uint16_t x, std::uint16_t y) const;
    void relocate_ant(std::size_t index, float x, float y);

    // ---- Navigation upkeep and site queries ------------------------------------
    void rebuild_nav();
    void rebuild_navigation();
    [[nodiscard]] static std::optional<std::uint32_t> surface_walkway_row(
        std::span<const Tile> tiles, std::uint64_t x);
    [[nodiscard]] float ambient_temp_at_tile(
        std::uint16_t x, std::uint16_t y, std::span<const TileXY> heaters) const;
    [[nodiscard]] float surface_temperature_c() const;
    // The tiles of the installed heater mats, in list order.
    [[nodiscard]] std::vector<TileXY> heater_tiles() const;

    friend bool operator==(const World&, const World&) = default;
};

}  // namespace zorvane::sim
