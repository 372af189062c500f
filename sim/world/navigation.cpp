/*
 * Derives a colony's navigation state from the world grid. Home and surface fields are rebuilt
 * from seed tiles: a box around the nest clipped to the playable area, and every playable column
 * of the top source rows. World::rebuild_nav also sets dig_factor from how many underground tiles
 * are open per ant. Temperatures combine a depth-attenuated surface value, surface-only thermal
 * events and heater-mat warmth. The remaining helpers split columns between rival nests, test nest
 * shelter and corpse carriability, and search outward through the tick's shared search scratch for
 * the nearest traversable tile under an occupancy cap.
 */
#include "sim/world/navigation.hpp"

#include "sim/behavior/nest.hpp"
#include "sim/grid/moves.hpp"
#include "sim/site/environment.hpp"
#include "sim/world/tick/phases.hpp"
#include "sim/world/tick/scratch.hpp"
#include "sim/world/world.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvane::sim {

namespace {

constexpr std::uint32_t kUndergroundFirstRow = kSurfaceRows;  // 24
// Digging pressure: the colony wants four open underground tiles per ant, and
// keeps a floor of pressure until it has four times that plus a slowly growing allowance.
constexpr float kOpenTilesPerAnt = 4.0f;
constexpr float kRoomyMultiple = 4.0f;
constexpr float kAllowancePerDay = 12.0f;
constexpr float kAllowanceCap = 400.0f;
constexpr float kDigPressureFloor = 0.75f;

// Heater mats warm every tile within five tiles in both axes.
constexpr std::int32_t kHeaterReach = 6;
constexpr float kHeaterWarmth = 3.0f;
constexpr float kDepthScale = -60.0f;  // e-folding depth of the surface's influence, in rows

// The nest box on the stack, so a rebuild allocates nothing.
using HomeBox = std::array<TileXY, (2 * world::kNestSeedRadius + 1) * (2 * world::kNestSeedRadius + 1)>;

// Writes the square of radius kNestSeedRadius around the nest row by row, clipped to [0, playable
// - 1] on each axis, and returns how many tiles it wrote. Clipping only shrinks the square, so the
// count never exceeds the box size. A nest at column 0 keeps only its own column and the
// kNestSeedRadius columns east of it.
std::size_t fill_home_box(std::uint16_t nest_x, std::uint16_t nest_y, std::uint16_t playable_width,
    std::uint16_t playable_height, HomeBox& box) {
    // Signed, so an empty playable area gives last < first instead of wrapping.
    const std::int32_t x0 = std::max<std::int32_t>(nest_x - world::kNestSeedRadius, 0);
    const std::int32_t x1 = std::min<std::int32_t>(nest_x + world::kNestSeedRadius, playable_width - 1);
    const std::int32_t y0 = std::max<std::int32_t>(nest_y - world::kNestSeedRadius, 0);
    const std::int32_t y1 = std::min<std::int32_t>(nest_y + world::kNestSeedRadius, playable_height - 1);
    std::size_t n = 0;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            box[n++] = TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
        }
    }
    return n;
}

// Counts open tiles in rows [first, end) and columns [0, width), reading each row as a contiguous
// run from flat_index(0, y); first >= end counts nothing.
std::uint32_t open_tiles_in_rows(
    const Grid& grid, std::uint32_t first, std::uint32_t end, std::uint32_t width) {
    std::uint32_t open = 0;
    for (std::uint32_t y = first; y < end; ++y) {
        const Tile* row = grid.tiles.data() + flat_index(0, y);
        for (std::uint32_t x = 0; x < width; ++x) open += is_open(row[x]) ? 1u : 0u;
    }
    return open;
}

std::uint32_t open_underground_tiles(
    const Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height) {
    const std::uint32_t width = std::min<std::uint32_t>(playable_width, WORLD_W);
    const std::uint32_t height = std::min<std::uint32_t>(playable_height, WORLD_H);
    if (grid.tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
    // Every dig asks this again. The move masks keep the whole grid's count as its tiles change, so
    // on a whole-grid area only the rows above ground are read, not the thirteen times as many below.
    if (width == WORLD_W && height == WORLD_H) {
        if (const std::optional<std::size_t> all = grid.move_masks.open_tiles()) {
            // The grid-wide count minus the open tiles in the surface rows leaves the underground
            // count, the same value the row scan below gives for a full-size area.
            return static_cast<std::uint32_t>(*all) -
                   open_tiles_in_rows(grid, 0, kUndergroundFirstRow, WORLD_W);
        }
    }
    // Used when the area is smaller than the world or the masks give no count; an area no taller
    // than the surface rows counts nothing.
    return open_tiles_in_rows(grid, kUndergroundFirstRow, height, width);
}

void rebuild_fields(World& w) { world::rebuild_colony_fields(w, w.site.grid); }

std::optional<ThermalEventType> active_thermal(const SharedEcology& site) {
    // A type at or past kNoThermalEvent counts as no event, even when thermal_active is set.
    if (!site.thermal_active || site.thermal_type >= kNoThermalEvent) return std::nullopt;
    return static_cast<ThermalEventType>(site.thermal_type);
}

std::int32_t distance_1d(std::uint16_t a, std::uint16_t b) {
    return std::abs(static_cast<std::int32_t>(a) - static_cast<std::int32_t>(b));
}

// The ambient temperature with the heaters' warmth already summed.
float ambient_with_warmth(const SharedEcology& site, std::uint16_t y, float warmth) {
    // a is 1 at the surface and falls by a factor of e every 60 rows down.
    const float a = std::exp(static_cast<float>(y) / kDepthScale);
    const std::optional<float> over = site.surface_temperature_override;
    // An override replaces the clock-driven value and relaxes toward 15 with depth: an override of
    // 35 at row 60 gives 20 × 0.37 + 15 ≈ 22.4.
    float t = over ? (*over - 15.0f) * a + 15.0f : environment::temp_at(site.clock, y);
    if (y < kSurfaceRows) {
        if (const auto thermal = active_thermal(site)) t += weather::thermal_temp_offset(*thermal);
    }
    // Heater warmth is added outside the depth factor, so it is never attenuated.
    t += warmth;
    // With an override, the biome and weather offsets are left out; otherwise they are scaled by a
    // and fade with depth like the surface value.
    if (over) return t;
    return t + a * (weather::biome_temp_offset(site.biome) +
                       weather::weather_temp_offset(site.current_weather()));
}

}  // namespace

void World::rebuild_nav() {
    rebuild_fields(*this);
    const std::uint32_t open = open_underground_tiles(site.grid, playable_width, playable_height);
    const float want = kOpenTilesPerAnt * static_cast<float>(ants.size());
    // With no ants there is nothing to dig for, and returning here keeps a zero want out of the
    // divisor below.
    if (want == 0.0f) {
        dig_factor = 0.0f;
        return;
    }
    const float open_f = static_cast<float>(open);
    // The missing fraction of want, clamped to [0, 1]: 10 ants want 40 tiles, and 25 open gives
    // (40 - 25) / 40 = 0.375.
    const float shortfall = std::min(1.0f, std::max(0.0f, (want - open_f) / want));
    // Grows by kAllowancePerDay for every 14,400 clock units and stops at kAllowanceCap.
    const float allowance =
        std::min(static_cast<float>(site.clock.units) / 14'400.0f * kAllowancePerDay, kAllowanceCap);
    // Below the roomy level the floor applies. With 40 wanted and no allowance, 25 open gives
    // max(0.375, 0.75) = 0.75. At 200 open, past 160, the factor is the bare shortfall, which is 0
    // once open exceeds want.
    dig_factor =
        open_f < kRoomyMultiple * want + allowance ? std::max(shortfall, kDigPressureFloor) : shortfall;
}

// Refreshes the fields only; dig_factor keeps the value rebuild_nav last set.
void World::rebuild_navigation() { rebuild_fields(*this); }

// Returns the last row of the column's unbroken open run from row 1: rows 1 to 5 open and row 6
// blocked gives 5, and a blocked row 1 gives 0. Row 0 is not tested. A column past the world also
// gives 0, and a column open through every surface row gives no value.
std::optional<std::uint32_t> World::surface_walkway_row(std::span<const Tile> tiles, std::uint64_t x) {
    if (x >= WORLD_W) return 0;
    if (tiles.size() != kTileCount) core::fatal("grid is not the size of the world");
    for (std::uint32_t r = 1; r < kSurfaceRows; ++r) {
        if (!is_open(tiles[flat_index(x, r)])) return r - 1;
    }
    return std::nullopt;
}

// Each heater within kHeaterReach - 1 tiles on both axes (a square, not a circle) adds
// kHeaterWarmth, so two heaters in reach add 6 and a listed duplicate counts twice.
float World::ambient_temp_at_tile(std::uint16_t x, std::uint16_t y, std::span<const TileXY> heaters) const {
    float warmth = 0.0f;
    for (const TileXY& h : heaters) {
        if (distance_1d(x, h.x) < kHeaterReach && distance_1d(y, h.y) < kHeaterReach) warmth += kHeaterWarmth;
    }
    return ambient_with_warmth(site, y, warmth);
}

// Gives the same result as ambient_temp_at_tile(nest_site.x, 0, heater_tiles()), summing heaters
// in the same order.
float World::surface_temperature_c() const {
    // The heater list is walked in place: the view asks for this every frame.
    float warmth = 0.0f;
    for (const PlacedItem& item : placed_items) {
        if (item.kind != kUpgradeHeaterMat) continue;
        if (distance_1d(nest_site.x, item.x) < kHeaterReach && distance_1d(0, item.y) < kHeaterReach) {
            warmth += kHeaterWarmth;
        }
    }
    return ambient_with_warmth(site, 0, warmth);
}

// One entry per heater mat, in placed_items order.
std::vector<TileXY> World::heater_tiles() const {
    std::vector<TileXY> tiles;
    for (const PlacedItem& item : placed_items) {
        if (item.kind == kUpgradeHeaterMat) tiles.push_back(TileXY{item.x, item.y});
    }
    return tiles;
}

namespace world {

// Copies the clipped nest box into a new vector; nest_home_seeds_into writes the same tiles into a
// caller's vector.
std::vector<TileXY> nest_home_seeds(
    std::uint16_t nest_x, std::uint16_t nest_y, std::uint16_t playable_width, std::uint16_t playable_height) {
    HomeBox box;
    const std::size_t n = fill_home_box(nest_x, nest_y, playable_width, playable_height, box);
    return std::vector<TileXY>(box.begin(), box.begin() + static_cast<std::ptrdiff_t>(n));
}

void nest_home_seeds_into(std::uint16_t nest_x, std::uint16_t nest_y, std::uint16_t playable_width,
    std::uint16_t playable_height, std::vector<TileXY>& out) {
    HomeBox box;
    const std::size_t n = fill_home_box(nest_x, nest_y, playable_width, playable_height, box);
    // assign replaces out's contents, so one vector can be reused across rebuilds.
    out.assign(box.begin(), box.begin() + static_cast<std::ptrdiff_t>(n));
}

void rebuild_colony_fields(Colony& c, const Grid& grid) {
    HomeBox home;
    const std::size_t seeds =
        fill_home_box(c.nest_site.x, c.nest_site.y, c.playable_width, c.playable_height, home);
    // Both fields are given c.own_ground alongside their seeds.
    c.home_field.follow(grid, std::span<const TileXY>(home.data(), seeds), c.own_ground);

    // Sized for the full world width, so any playable width fits without allocating. The count
    // ends as kSurfaceSourceRows times the clipped width.
    std::array<TileXY, kSurfaceSourceRows * WORLD_W> surface{};
    std::size_t count = 0;
    const std::uint32_t width = std::min<std::uint32_t>(c.playable_width, WORLD_W);
    for (std::uint32_t y = 0; y < kSurfaceSourceRows; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            surface[count++] = TileXY{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
        }
    }
    c.surface_field.follow(grid, std::span<const TileXY>(surface.data(), count), c.own_ground);
}

// Each rival west of the nest raises the western bound to the rounded-up midpoint, and each rival
// east lowers the eastern bound to the rounded-down midpoint, so the nearest rival on each side
// wins. Rivals in the nest's own column are ignored. Nest 40 with rivals 20 and 10 gives west =
// max(30, 25) = 30; a rival at 61 gives east = 50.
ColumnRange own_ground_among(TileXY nest, std::span<const TileXY> rivals) {
    ColumnRange ground;
    for (const TileXY r : rivals) {
        // Summed in 32 bits so two columns near the 16-bit limit do not wrap.
        const std::uint32_t sum = std::uint32_t{nest.x} + r.x;
        if (r.x < nest.x) ground.west = std::max(ground.west, static_cast<std::uint16_t>((sum + 1) / 2));
        if (r.x > nest.x) ground.east = std::min(ground.east, static_cast<std::uint16_t>(sum / 2));
    }
    return ground;
}

bool sheltered_in_nest(const World& w, std::int64_t x, std::int64_t y) {
    // in_grid is tested first, so the casts and tile lookup only see coordinates inside the grid.
    // Surface rows never count as shelter.
    return in_grid(x, y) && y >= std::int64_t{kSurfaceRows} && behavior::in_nest_area(x, w.nest_site) &&
           is_open(w.site.grid.tile(static_cast<std::size_t>(x), static_cast<std::size_t>(y)));
}

bool has_carriable_corpse(const Corpses& corpses, TileXY nest) {
    // Taking the smallest length keeps each index valid for age and tile even when the arrays
    // differ in length.
    const std::size_t n = std::min({corpses.size(), corpses.age.size(), corpses.tile.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (corpses.age[i] < kCorpseCarryAge) continue;
        if (!behavior::in_nest_area(corpses.tile[i].x, nest)) continue;
        // A corpse without a placement entry is not carriable; one without a
        // carried entry counts as lying free.
        if (i >= corpses.placement.size() || corpses.placement[i] != 0) continue;
        if (i < corpses.carried.size() && corpses.carried[i] == 1) continue;
        return true;
    }
    return false;
}

std::optional<TileXY> nearest_traversable_tile_with_global_capacity(const Grid& grid, std::uint16_t width,
    std::uint16_t height, std::uint16_t start_x, std::uint16_t start_y, const TileOccupancy& occupancy,
    std::uint64_t capacity) {
    // Tiles past the grid are never answers, and the search spreads through
    // every kind of tile alike, so the area is cut to the grid: the walk over
    // the grid keeps its order.
    const std::int32_t w = std::min<std::int32_t>(width, WORLD_W);
    const std::int32_t h = std::min<std::int32_t>(height, WORLD_H);
    // An area with no columns or rows has no tile to offer.
    if (w == 0 || h == 0) return std::nullopt;
    // A start outside the area still spreads to its neighbours inside it.
    return tick_scratch().search.nearest(TileXY{start_x, start_y}, w, h, [&](TileXY n) {
        if (!behavior::is_ant_traversable(grid, n.x, n.y)) return false;
        const auto it = occupancy.find(n);
        // A tile missing from the occupancy map holds nothing.
        const std::uint64_t count = it == occupancy.end() ? 0 : it->second;
        // A capacity of 0 rejects every tile.
        return count < capacity;
    });
}

std::optional<TileXY> nearest_traversable_tile_with_global_capacity(const Grid& grid, std::uint16_t width,
    std::uint16_t height, std::uint16_t start_x, std::uint16_t start_y, std::span<const std::uint32_t> counts,
    std::uint64_t capacity) {
    // The counts are indexed by flat_index over the whole world, so they must cover every tile.
    if (counts.size() != kTileCount) core::fatal("tile counts are not the size of the grid");
    const std::int32_t w = std::min<std::int32_t>(width, WORLD_W);
    const std::int32_t h = std::min<std::int32_t>(height, WORLD_H);
    if (w == 0 || h == 0) return std::nullopt;
    return tick_scratch().search.nearest(TileXY{start_x, start_y}, w, h, [&](TileXY n) {
        return behavior::is_ant_traversable(grid, n.x, n.y) && counts[flat_index(n.x, n.y)] < capacity;
    });
}

}  // namespace world

}  // namespace zorvane::sim
