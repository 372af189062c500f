// Moving one ant, alate, brood item, food item, corpse or predator to a chosen
// tile: the checks that refuse the move, in their order, and the move itself.
#include "sim/grid/moves.hpp"
#include "sim/world/world.hpp"

#include <algorithm>

namespace zorvane::sim {

namespace {

// validate_ant_relocation and validate_alate_relocation refuse when the count of other walkers is
// at least this. A tile that already holds four refuses, so with the moved one it never holds more
// than four.
constexpr std::size_t kWalkersPerTile = 4;      // ants and alates together
constexpr std::size_t kBroodOthersAllowed = 7;  // so at most 8 with the moved item
// Refused only when more than this many other food items already lie on the tile, so the tile
// holds at most three with the moved item.
constexpr std::size_t kFoodOthersAllowed = 2;
// relocate_predator_to_tile refuses any row greater than this with PredatorBelowSurface; this row
// itself is allowed.
constexpr std::uint16_t kPredatorLowestRow = 7;

using Rejection = RelocationRejection;
using Found = std::expected<std::uint64_t, RelocationRejection>;

// Ants, alates and brood need somewhere to stand; food and corpses must lie
// against solid ground.
enum class Foothold : std::uint8_t { Standing, Clinging };

// The checks every validation opens with: inside the playable area, open, and
// a foothold of the entity's kind.
std::optional<Rejection> check_target(const World& w, std::uint16_t x, std::uint16_t y, Foothold need) {
    // Bounds come first, so a tile outside the playable area reports OutOfBounds and never
    // InvalidPlacement.
    if (x >= w.playable_width || y >= w.playable_height) return Rejection::OutOfBounds;
    // The WORLD_W/WORLD_H test runs before tile() so the grid is indexed only inside its own size.
    if (x >= WORLD_W || y >= WORLD_H || !is_open(w.site.grid.tile(x, y))) return Rejection::InvalidPlacement;
    const bool ok = need == Foothold::Clinging ? behavior::is_clinging(w.site.grid, x, y)
                                               : behavior::is_ant_traversable(w.site.grid, x, y);
    if (!ok) return Rejection::InvalidPlacement;
    return std::nullopt;
}

// Converts each float coordinate with position_to_tile and compares it with the tile.
bool stands_on(Vec2f p, std::uint16_t x, std::uint16_t y) {
    return position_to_tile(p.x) == x && position_to_tile(p.y) == y;
}

// Ants and alates standing on the tile, leaving out one ant and one alate row.
std::size_t walkers_on(const World& w, std::uint16_t x, std::uint16_t y, std::optional<std::size_t> skip_ant,
    std::optional<std::size_t> skip_alate) {
    std::size_t n = 0;
    // Comparing an index with an empty optional is never equal, so passing nullopt skips no row.
    for (std::size_t i = 0; i < w.ants.position.size(); ++i) {
        if (i != skip_ant && stands_on(w.ants.position[i], x, y)) n += 1;
    }
    for (std::size_t i = 0; i < w.alates.position.size(); ++i) {
        if (i != skip_alate && stands_on(w.alates.position[i], x, y)) n += 1;
    }
    return n;
}

// Counts rows whose tile equals (x, y), leaving out the row at skip, so an item already on the
// target tile is not counted against itself.
template <class Column>
std::size_t others_on(const Column& tiles, std::size_t skip, std::uint16_t x, std::uint16_t y) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i != skip && tiles[i] == TileXY{x, y}) n += 1;
    }
    return n;
}

// Returns the row of the first match, so a duplicated id always resolves to its lowest row.
std::optional<std::size_t> first_with_id(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

// An empty carried slot never equals an index, so only ants actually holding that row count.
bool carried_by_an_ant(const std::vector<std::optional<std::uint64_t>>& carried, std::size_t index) {
    return std::any_of(carried.begin(), carried.end(),
        [index](const std::optional<std::uint64_t>& c) { return c == index; });
}

// Looks the queen up by index and serial, so a stale serial counts as not live.
bool queen_is_live(const World& w) { return w.ants.get(w.queen_id.index, w.queen_id.serial).has_value(); }

// Example: v = -3 gives 0, and v = 1000 with hi = 799 gives 799.
float clamp_or_low(float v, float lo, float hi) {
    // NaN lands on the low end, like every other float the simulation clamps.
    return v > lo ? (v < hi ? v : hi) : lo;
}

}  // namespace

// The tile is checked before the ant exists, so a bad tile is reported even for a dead ant. The
// mover is excluded from the count, so moving onto its own tile is never refused because of
// itself. On success it returns the ant's row.
Found World::validate_ant_relocation(AntId ant, std::uint16_t x, std::uint16_t y) const {
    if (const auto r = check_target(*this, x, y, Foothold::Standing)) return std::unexpected(*r);
    const std::optional<std::uint32_t> i = ants.get(ant.index, ant.serial);
    if (!i) return std::unexpected(Rejection::InvalidEntity);
    if (walkers_on(*this, x, y, *i, std::nullopt) >= kWalkersPerTile)
        return std::unexpected(Rejection::AtCapacity);
    return *i;
}

Found World::validate_alate_relocation(std::uint32_t id, std::uint16_t x, std::uint16_t y) const {
    if (const auto r = check_target(*this, x, y, Foothold::Standing)) return std::unexpected(*r);
    // Alates are found by plain id in the ids column, with no serial check.
    const std::optional<std::size_t> i = first_with_id(alates.ids, id);
    if (!i) return std::unexpected(Rejection::InvalidEntity);
    if (walkers_on(*this, x, y, std::nullopt, *i) >= kWalkersPerTile)
        return std::unexpected(Rejection::AtCapacity);
    return *i;
}

Found World::validate_brood_relocation(std::uint32_t id, std::uint16_t x, std::uint16_t y) const {
    if (const auto r = check_target(*this, x, y, Foothold::Standing)) return std::unexpected(*r);
    const std::optional<std::size_t> i = first_with_id(brood.ids, id);
    if (!i) return std::unexpected(Rejection::InvalidEntity);
    // BeingCarried is checked before capacity. With seven other brood items on the tile the move
    // passes; with eight it is AtCapacity.
    if (carried_by_an_ant(ants.carried_brood, *i)) return std::unexpected(Rejection::BeingCarried);
    if (others_on(brood.tile, *i, x, y) > kBroodOthersAllowed) return std::unexpected(Rejection::AtCapacity);
    return *i;
}

Found World::validate_food_relocation(std::uint32_t id, std::uint16_t x, std::uint16_t y) const {
    if (const auto r = check_target(*this, x, y, Foothold::Clinging)) return std::unexpected(*r);
    const std::optional<std::size_t> i = first_with_id(site.foods.ids, id);
    // An id found at a row past size() is also treated as InvalidEntity. Food has no carried
    // check.
    if (!i || *i >= site.foods.size()) return std::unexpected(Rejection::InvalidEntity);
    if (others_on(site.foods.tile, *i, x, y) > kFoodOthersAllowed)
        return std::unexpected(Rejection::AtCapacity);
    return *i;
}

// Corpses have no capacity limit; only the tile, the id and whether an ant holds the corpse are
// checked.
Found World::validate_corpse_relocation(std::uint32_t id, std::uint16_t x, std::uint16_t y) const {
    if (const auto r = check_target(*this, x, y, Foothold::Clinging)) return std::unexpected(*r);
    const std::optional<std::size_t> i = first_with_id(site.corpses.ids, id);
    if (!i || *i >= site.corpses.size()) return std::unexpected(Rejection::InvalidEntity);
    if (carried_by_an_ant(ants.carried_corpse, *i)) return std::unexpected(Rejection::BeingCarried);
    return *i;
}

std::expected<void, RelocationRejection> World::relocate_ant_to_tile(
    AntId ant, std::uint16_t x, std::uint16_t y) {
    const Found i = validate_ant_relocation(ant, x, y);
    if (!i) return std::unexpected(i.error());
    // relocate_ant has already set nest_site to the queen's tile before navigation is rebuilt
    // here.
    relocate_ant(*i, tile_centre(x), tile_centre(y));
    // Moving the queen moves the nest, so the ways home lead to her new tile.
    if (*i == queen_id.index && queen_is_live(*this)) rebuild_navigation();
    return {};
}

std::expected<void, RelocationRejection> World::relocate_alate_to_tile(
    std::uint32_t id, std::uint16_t x, std::uint16_t y) {
    const Found i = validate_alate_relocation(id, x, y);
    if (!i) return std::unexpected(i.error());
    alates.position[*i] = Vec2f{tile_centre(x), tile_centre(y)};
    return {};
}

std::expected<void, RelocationRejection> World::relocate_brood_to_tile(
    std::uint32_t id, std::uint16_t x, std::uint16_t y) {
    const Found i = validate_brood_relocation(id, x, y);
    if (!i) return std::unexpected(i.error());
    brood.tile[*i] = TileXY{x, y};
    return {};
}

std::expected<void, RelocationRejection> World::relocate_food_to_tile(
    std::uint32_t id, std::uint16_t x, std::uint16_t y) {
    const Found i = validate_food_relocation(id, x, y);
    if (!i) return std::unexpected(i.error());
    site.foods.tile[*i] = TileXY{x, y};
    // The size test keeps the write inside the claimant column when it is shorter than the tile
    // column; any claim on the food is dropped.
    if (*i < site.foods.claimant.size()) site.foods.claimant[*i] = std::nullopt;
    return {};
}

std::expected<void, RelocationRejection> World::relocate_corpse_to_tile(
    std::uint32_t id, std::uint16_t x, std::uint16_t y) {
    const Found i = validate_corpse_relocation(id, x, y);
    if (!i) return std::unexpected(i.error());
    site.corpses.tile[*i] = TileXY{x, y};
    // Set down elsewhere, it no longer lies in the midden; whether an ant holds it is left alone.
    if (*i < site.corpses.placement.size()) site.corpses.placement[*i] = 0;
    return {};
}

// Runs its own checks instead of check_target so that the row limit sits between the open test and
// the clinging test: a too-deep tile reports PredatorBelowSurface even if it is not clinging. The
// id is looked up last, and no capacity limit applies.
std::expected<void, RelocationRejection> World::relocate_predator_to_tile(
    std::uint32_t id, std::uint16_t x, std::uint16_t y) {
    if (x >= playable_width || y >= playable_height) return std::unexpected(Rejection::OutOfBounds);
    if (x >= WORLD_W || y >= WORLD_H || !is_open(site.grid.tile(x, y))) {
        return std::unexpected(Rejection::InvalidPlacement);
    }
    if (y > kPredatorLowestRow) return std::unexpected(Rejection::PredatorBelowSurface);
    if (!behavior::is_clinging(site.grid, x, y)) return std::unexpected(Rejection::InvalidPlacement);
    const std::optional<std::size_t> i = first_with_id(site.predators.ids, id);
    if (!i || *i >= site.predators.size()) return std::unexpected(Rejection::InvalidEntity);
    site.predators.tile[*i] = TileXY{x, y};
    return {};
}

// Returns silently, changing nothing, for an unknown row, an empty playable area, or a clamped
// point whose tile is not traversable.
void World::relocate_ant(std::size_t index, float x, float y) {
    if (index >= ants.size()) return;
    // An empty playable area has no point to clamp into.
    if (playable_width == 0 || playable_height == 0) return;
    // Example: playable_width 100 clamps x into 0 to 799.
    const float px = clamp_or_low(x, 0.0f, static_cast<float>(playable_width) * 8.0f - 1.0f);
    const float py = clamp_or_low(y, 0.0f, static_cast<float>(playable_height) * 8.0f - 1.0f);
    const std::uint64_t tx = position_to_tile(px);
    const std::uint64_t ty = position_to_tile(py);
    if (!behavior::is_ant_traversable(site.grid, tx, ty)) return;
    ants.position[index] = Vec2f{px, py};
    // previous_position is given the same point, so the pair holds no step from the old spot.
    ants.previous_position[index] = Vec2f{px, py};
    // For the live queen, queen.tile and nest_site both take the clamped tile.
    if (index == queen_id.index && queen_is_live(*this)) {
        const TileXY t{static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)};
        queen.tile = t;
        nest_site = t;
    }
}

}  // namespace zorvane::sim
