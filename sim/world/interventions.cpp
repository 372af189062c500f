// The World's interventions from outside the simulation: food and upgrades
// placed, hazards, disease and predators brought in, the tile brush, the forced
// weather, the queued commands applied at the start of a tick, and what the dig
// rule makes of a tile a player would mark.
#include "sim/behavior/digging.hpp"
#include "sim/grid/moves.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>

namespace zorvane::sim {

namespace {

// The refusals, word for word: the runner shows them as they are and spots an
// out-of-bounds refusal by "outside this world".
constexpr std::string_view kHazardOutside = "hazard position is outside this world";
constexpr std::string_view kHazardIntensity = "hazard intensity must be 1..100";
constexpr std::string_view kHazardUnreachable = "hazards must be introduced in reachable ant habitat";
constexpr std::string_view kAntNotLive = "ant is no longer live";
constexpr std::string_view kAntAlreadyInfected = "ant is already infected";
constexpr std::string_view kPredatorOutside = "predator position is outside this world";
constexpr std::string_view kPredatorBelowSurface = "predators must be introduced on the exposed surface";
constexpr std::string_view kPredatorNoFoothold = "predators must be introduced on a reachable surface tile";
constexpr std::string_view kPredatorLimit = "the site already has the maximum active predators";
constexpr std::string_view kBrushOutside = "tile brush extends outside this world";
constexpr std::string_view kBrushTooLarge = "tile brush area exceeds 4096 tiles";
constexpr std::string_view kBrushOverUpgrade = "an installed upgrade occupies the tile brush area";
constexpr std::string_view kBrushOverEntity = "a living or carried entity occupies the tile brush area";

constexpr std::uint16_t kFoodLowestRow = 23;     // food goes on the surface band only
constexpr std::uint16_t kPredatorLowestRow = 7;  // the exposed surface
// Upgrades other than the feeder go on this row or any row below it.
constexpr std::uint16_t kUndergroundRow = 24;
constexpr std::uint8_t kHazardMax = 100;
// The least bioburden a newly infected ant has. raise_to never lowers a higher value.
constexpr float kInfectedBioburden = 0.6f;
// The limit is inclusive: 64 × 64 = 4,096 tiles is allowed, while 64 × 65 = 4,160 is refused.
constexpr std::size_t kBrushMaxTiles = 4'096;
// The length changed_tiles is cut back to after a brush, dropping its oldest entries first.
constexpr std::size_t kChangedTilesKept = 512;
// Upgrade kinds run from 1 to 3, and kind k is owned when bit k − 1 of owned_upgrades is set.
constexpr std::uint8_t kUpgradeFeeder = 1;
constexpr std::uint8_t kUpgradeHumidifier = 3;

// max(old, t), where a NaN old value gives t.
float raise_to(float old, float t) { return old > t ? old : t; }

// Only upper bounds are tested, since unsigned coordinates cannot be negative.
bool inside(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
    return x < width && y < height;
}

// Corners are inclusive and hold x0 ≤ x1 and y0 ≤ y1 as the brush builds them. The uint64_t
// overload compares without narrowing.
struct Rect {
    std::uint16_t x0, y0, x1, y1;
    [[nodiscard]] bool contains(std::uint64_t x, std::uint64_t y) const {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
    [[nodiscard]] bool contains(TileXY t) const { return contains(t.x, t.y); }
    // A position counts as inside when the tile it converts to lies in the rectangle.
    [[nodiscard]] bool contains(Vec2f p) const {
        return contains(position_to_tile(p.x), position_to_tile(p.y));
    }
};

// True as soon as any ant or alate position, or any brood, food, corpse or predator tile, falls in
// r. The checks stop at the first hit.
bool any_entity_inside(const World& w, const Rect& r) {
    const auto in = [&r](const auto& column) {
        return std::any_of(column.begin(), column.end(), [&r](const auto& at) { return r.contains(at); });
    };
    return in(w.ants.position) || in(w.alates.position) || in(w.brood.tile) || in(w.site.foods.tile) ||
           in(w.site.corpses.tile) || in(w.site.predators.tile);
}

// Keeps the newest entries of the ring after a batch of appends.
void trim_changed_tiles(std::vector<TileXY>& changed) {
    if (changed.size() <= kChangedTilesKept) return;
    // Erasing from the front keeps the newest entries in append order: 4,096 appended tiles leave
    // the last 512.
    changed.erase(changed.begin(), changed.end() - static_cast<std::ptrdiff_t>(kChangedTilesKept));
}

}  // namespace

// Food needs a row no lower than 23, a tile inside the playable area and a clinging tile, tested
// in that order. Both outcomes are logged with the colony. Accepted food also reports its new id
// and its starting amount twice in values. A refusal carries nothing more.
void World::place_food(std::uint16_t x, std::uint16_t y, FoodKind kind) {
    idle::EventPayload payload;
    payload.colony = colony_id;
    if (y <= kFoodLowestRow && inside(x, y, playable_width, playable_height) &&
        behavior::is_clinging(site.grid, x, y)) {
        const std::uint32_t id = site.foods.add(x, y, kind);
        const std::uint32_t amount = initial_food_amount(kind);
        payload.subject_kind = 1;
        payload.subject_id = id;
        payload.values = {amount, amount, 0, 0, 0, 0};
        idle::queue_event(events, site.tick, idle::EventKind::FoodPlaced, x, y, payload);
        return;
    }
    idle::queue_event(events, site.tick, idle::EventKind::FoodPlacementRejected, x, y, payload);
}

bool World::can_place_item(std::uint8_t upgrade_kind, std::uint16_t x, std::uint16_t y) const {
    // Kinds outside 1 to 3 are refused before the mask is read, so the shift below always uses a
    // bit index from 0 to 2.
    if (upgrade_kind < kUpgradeFeeder || upgrade_kind > kUpgradeHumidifier) return false;
    // For example, owned_upgrades 0b011 owns kinds 1 and 2, while kind 3 tests bit 2 and is
    // refused.
    if ((owned_upgrades & (1u << (upgrade_kind - 1))) == 0) return false;
    if (!inside(x, y, playable_width, playable_height)) return false;
    // Water refuses every kind. The grid bounds keep site.grid.tile in range even if the playable
    // area is larger.
    if (x >= WORLD_W || y >= WORLD_H || site.grid.tile(x, y) == Tile::Water) return false;
    // The feeder goes on the surface band like food. Kinds 2 and 3 need a traversable tile from
    // kUndergroundRow down.
    if (upgrade_kind == kUpgradeFeeder) return y <= kFoodLowestRow && behavior::is_clinging(site.grid, x, y);
    return y >= kUndergroundRow && behavior::is_ant_traversable(site.grid, x, y);
}

// Checks run in the order bounds, intensity, reachability. The first failure is returned and
// nothing changes.
std::expected<void, std::string_view> World::introduce_hazard(
    std::uint16_t x, std::uint16_t y, std::uint8_t intensity) {
    if (!inside(x, y, playable_width, playable_height)) return std::unexpected(kHazardOutside);
    if (intensity < 1 || intensity > kHazardMax) return std::unexpected(kHazardIntensity);
    if (!behavior::is_ant_traversable(site.grid, x, y)) return std::unexpected(kHazardUnreachable);
    // Intensity maps to the range 0.01 to 1.0; for example, 50 gives 0.5. Both layers are raised
    // to at least that value and never lowered.
    const float t = static_cast<float>(intensity) / 100.0f;
    const std::size_t i = flat_index(x, y);
    // A layer shorter than the grid is fatal rather than a refusal, because no caller can repair
    // it.
    if (i >= site.fields.organic_load.size() || i >= site.fields.microbial_pressure.size()) {
        core::fatal("climate layer shorter than the grid");
    }
    site.fields.organic_load[i] = raise_to(site.fields.organic_load[i], t);
    site.fields.microbial_pressure[i] = raise_to(site.fields.microbial_pressure[i], t);
    return {};
}

std::expected<void, std::string_view> World::introduce_disease(AntId ant) {
    // ants.get checks both index and serial, so a handle whose serial no longer matches, or whose
    // index is past the table, gives nullopt.
    const std::optional<std::uint32_t> i = ants.get(ant.index, ant.serial);
    if (!i) return std::unexpected(kAntNotLive);
    // An ant that is already infected is refused before any field is written, so the counter below
    // counts each infection once.
    if (ants.infected[*i] != 0) return std::unexpected(kAntAlreadyInfected);
    ants.infected[*i] = 1;
    ants.infection_ticks[*i] = 1;
    ants.bioburden[*i] = raise_to(ants.bioburden[*i], kInfectedBioburden);
    // The counter saturates at its maximum instead of wrapping to 0.
    infections_caught = core::sat_add(infections_caught, std::uint64_t{1});
    return {};
}

std::expected<std::uint32_t, std::string_view> World::introduce_predator(
    std::uint16_t x, std::uint16_t y, PredatorKind kind) {
    // Checks run bounds, surface row, foothold, then the limit. Any predator already on the site
    // refuses the call, so this path adds one only to an empty site.
    if (!inside(x, y, playable_width, playable_height)) return std::unexpected(kPredatorOutside);
    if (y > kPredatorLowestRow) return std::unexpected(kPredatorBelowSurface);
    if (!behavior::is_clinging(site.grid, x, y)) return std::unexpected(kPredatorNoFoothold);
    if (site.predators.size() > 0) return std::unexpected(kPredatorLimit);
    const std::uint32_t id = site.predators.add_kind(x, y, kind);
    // colony stays at its default, so the arrival event names no colony, only the predator's id
    // and kind.
    idle::EventPayload payload;
    payload.predator_id = id;
    payload.predator_kind = static_cast<std::uint8_t>(kind);
    idle::queue_event(events, site.tick, idle::EventKind::PredatorArrived, x, y, payload);
    return id;
}

// Validation runs kind (fatal), bounds, area, upgrades, then entities, and every refusal returns
// before any tile changes. Upgrades block every kind, but entities block only kinds that are not
// open.
std::expected<void, std::string_view> World::set_tile_rect_intervention(
    TileXY corner1, TileXY corner2, std::uint8_t tile_kind) {
    if (tile_kind >= kTileKindCount) core::fatal("tile brush kind outside the tile kinds");
    // Corners may come in any order; for example, (213, 116) and (150, 53) give columns 150 to 213
    // and rows 53 to 116.
    const Rect r{std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y),
        std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y)};
    // Only the far corner needs the bounds test, because the near corner is no larger.
    if (!inside(r.x1, r.y1, playable_width, playable_height)) return std::unexpected(kBrushOutside);
    // Sides are inclusive, so columns 150 to 213 by rows 53 to 116 is 64 × 64 = 4,096 tiles,
    // exactly the limit.
    const std::size_t area =
        (static_cast<std::size_t>(r.x1 - r.x0) + 1) * (static_cast<std::size_t>(r.y1 - r.y0) + 1);
    if (area > kBrushMaxTiles) return std::unexpected(kBrushTooLarge);
    if (std::any_of(placed_items.begin(), placed_items.end(),
            [&r](const PlacedItem& p) { return r.contains(p.x, p.y); })) {
        return std::unexpected(kBrushOverUpgrade);
    }
    const auto kind = static_cast<Tile>(tile_kind);
    if (!is_open(kind) && any_entity_inside(*this, r)) return std::unexpected(kBrushOverEntity);
    // A playable area larger than the grid is no area any setup makes.
    if (r.x1 >= WORLD_W || r.y1 >= WORLD_H) core::fatal("tile brush past the grid");

    // Each loop breaks after its last column or row instead of testing x <= x1. That test would
    // always hold at the uint16_t maximum, and x would wrap to 0.
    for (std::uint16_t y = r.y0; y <= r.y1; ++y) {
        for (std::uint16_t x = r.x0;; ++x) {
            const std::size_t i = flat_index(x, y);
            site.grid.set_tile(x, y, kind);
            // A mark under the new tile is dropped whatever kind is painted.
            if (i < dig_marks.size()) dig_marks[i] = 0;
            // Painting water keeps the tile's waterlogging state, while any other kind clears it.
            if (kind != Tile::Water) {
                if (i < site.waterlogged.size()) site.waterlogged[i] = 0;
                if (i < site.waterlog_counters.size()) site.waterlog_counters[i] = 0;
            }
            changed_tiles.push_back(TileXY{x, y});
            if (x == r.x1) break;
        }
        if (y == r.y1) break;
    }
    trim_changed_tiles(changed_tiles);
    // The count is recomputed over the whole layer rather than adjusted, since the brush may clear
    // any number of marks.
    dig_mark_count = static_cast<std::uint32_t>(
        std::count_if(dig_marks.begin(), dig_marks.end(), [](std::uint8_t m) { return m != 0; }));
    // Pending sand collapses inside the rectangle are dropped, and those outside are kept.
    std::erase_if(sand_collapses, [&r](const SandCollapse& c) { return r.contains(c.tile); });
    // Navigation is rebuilt once, after every tile has its new kind.
    rebuild_nav();
    return {};
}

// The current weather is compared before and after the change. Forcing the weather already in
// effect stores the override, logs nothing and returns nullopt. A real change is logged as a
// colony event and returned.
std::optional<WeatherKind> World::set_forced_weather_override(std::uint8_t forced_weather) {
    const WeatherKind before = site.current_weather();
    // Any byte that names no weather clears the override, as 255 does.
    std::optional<WeatherKind> requested;
    if (forced_weather < enum_variant_count(WeatherKind{}))
        requested = static_cast<WeatherKind>(forced_weather);
    site.set_forced_weather(requested);
    const WeatherKind after = site.current_weather();
    if (after == before) return std::nullopt;
    world::queue_colony_event(*this, site.tick, idle::weather_event(after));
    return after;
}

world::MarkVerdict World::judge_dig_mark(std::uint16_t x, std::uint16_t y, ColumnRange ground) const {
    using world::MarkVerdict;
    // The walls the builders' searches offer, in the order they are ruled out there.
    if (y <= digging::kDeepestSurfaceRow) return MarkVerdict::SurfaceBand;
    // ground.west and ground.east are inclusive, so {106, 106} admits column 106 alone.
    if (x < ground.west || x > ground.east) return MarkVerdict::OtherGround;
    // The bounds test keeps site.grid.tile in range. This step judges the tile's kind alone, while
    // the next one judges the tile within the grid.
    if (x >= WORLD_W || y >= WORLD_H || !is_diggable_wall(site.grid.tile(x, y))) return MarkVerdict::NotAWall;
    if (!digging::is_diggable_wall(site.grid, x, y)) return MarkVerdict::NoOpenSide;
    if (!digging::dig_keeps_footholds(site.grid, x, y)) return MarkVerdict::LastFoothold;
    // Where only the whole fields could tell, the searches let the wall through and so does this.
    const std::optional<digging::ReachJudgement> reach = digging::judge_dig_reachability(site.grid, x, y);
    // A nullopt judgement falls through to DigNow.
    if (reach && !reach->keeps) return MarkVerdict::CutsOffSurface;
    return MarkVerdict::DigNow;
}

namespace world {

void apply_command(World& w, const Command& command) {
    // Invalid positions and ineligible tiles are ignored without a trace. Only food placement
    // reports an outcome, through place_food's events.
    switch (command.kind) {
        case kCommandPlaceFood:
            // Value 1 asks for an insect, and any other value gives a seed.
            w.place_food(command.x, command.y, command.value == 1 ? FoodKind::Insect : FoodKind::Seed);
            return;
        case kCommandMarkDig: {
            if (!inside(command.x, command.y, w.playable_width, w.playable_height)) return;
            if (command.x >= WORLD_W || command.y >= WORLD_H) return;
            const std::size_t i = flat_index(command.x, command.y);
            if (!is_diggable_wall(w.site.grid.tile(command.x, command.y)) || i >= w.dig_marks.size()) return;
            // A tile already marked is left alone, so dig_mark_count counts each tile once.
            if (w.dig_marks[i] != 0) return;
            w.dig_marks[i] = 1;
            w.dig_mark_count = core::sat_add(w.dig_mark_count, std::uint32_t{1});
            return;
        }
        case kCommandClearDig: {
            if (!inside(command.x, command.y, w.playable_width, w.playable_height)) return;
            const std::size_t i = flat_index(command.x, command.y);
            // Unmarked tiles return early, so the count drops only for a mark that existed.
            if (command.x >= WORLD_W || i >= w.dig_marks.size() || w.dig_marks[i] == 0) return;
            w.dig_marks[i] = 0;
            w.dig_mark_count = core::sat_sub(w.dig_mark_count, std::uint32_t{1});
            // A builder keeps to the wall it chose on its way there; one chosen for this mark
            // chooses again, as one that has not set out would. One at work on it finishes.
            const TileXY wall{command.x, command.y};
            // Only ants still choosing, that is in FindDigSite and aimed at this wall, lose their
            // target. Their state stays, so they pick another wall.
            for (std::size_t a = 0; a < w.ants.size(); ++a) {
                if (w.ants.state[a] == AntState::FindDigSite && w.ants.dig_target[a] == wall)
                    w.ants.dig_target[a] = std::nullopt;
            }
            return;
        }
        default:
            return;  // unknown kinds are ignored
    }
}

}  // namespace world

}  // namespace zorvane::sim
