#pragma once
// Excavating ants: find the best wall within reach, walk to a tile beside it,
// dig it for its material's time, and turn it into tunnel.
//   AntState next = behavior::step_find_dig_site_in(grid, w, h, ants, marks, factor, marks_present, i,
//   waterlogged);
// Each step moves the ant at most one tile and returns its next state. A search
// reads every ant's position (or the crowding field, which must be in step with
// every move made so far this tick); an ant index past a column is fatal.
#include "sim/behavior/digging.hpp"
#include "sim/behavior/wall_ground.hpp"
#include "sim/grid/distance_field.hpp"
#include "sim/grid/search_orders.hpp"
#include "sim/grid/tile_memo.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/tables/ants.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::sim::behavior {

// Examined tiles at most per dig-site search.
inline constexpr std::size_t kDigSearchLimit = 320;
// Steps a search goes on past a badly shaped candidate.
inline constexpr std::uint32_t kDigSearchSlack = 6;

// A wall worth digging and the first step toward a tile beside it (the start
// tile itself when the ant is already there).
struct DigSite {
    TileXY wall{};
    TileCoord first_step{};
    friend constexpr bool operator==(const DigSite&, const DigSite&) = default;
};

// Whether a wall may be dug as the dig's completing tick judges it (no open tile loses its last
// foothold, digging::dig_keeps_footholds, and the surface stays in reach of every tile it
// reached, digging::judge_dig_reachability), so that a search never sends a builder to a wall
// the dig would refuse once its time is spent. Where only the two whole fields can tell, the
// wall is let through and the completing tick decides. Verdicts are kept while the grid's tiles
// stay as they were, which its move masks name; a verdict is a function of the tiles alone, so
// keeping it changes no answer.
class WallVerdicts {
public:
    // Whether the wall may be dug; `far` becomes true when the verdict read tiles farther than
    // two from it.
    [[nodiscard]] bool admits(const Grid& grid, TileXY wall, bool& far);
    // The verdict on the surface's reach alone, for a wall whose footholds are known to hold.
    [[nodiscard]] bool keeps_reach(const Grid& grid, TileXY wall, bool& far);
    // Takes the room the verdicts are kept in ahead of the first, which takes it otherwise.
    void make_room();

private:
    std::vector<std::uint8_t> known_;    // kTileCount entries once used: a Verdict code, 0 unknown
    std::vector<std::uint32_t> judged_;  // the flat indices known_ holds an entry for
    std::optional<TileVersion> version_;
};

// The verdict without keeping it.
[[nodiscard]] bool wall_admitted(const Grid& grid, TileXY wall, bool& far);

// Results of dig-site searches kept from one ant phase to the next where they
// depend on the ground and the marks alone: with a high digging drive a wall is
// scored on its mark and its shape, never on ants, moisture or water. A result
// is forgotten when a tile within three of the tiles its search examined
// changes (when any tile changes, for a result that asked a wall's verdict
// whose walk went farther), and all of them when the marks or the playable area
// (or the own ground) are not those of the last prepare or the grid's move
// masks are another build.
class DigSiteCache {
public:
    // Before the searches of a phase: the marks the following searches pass
    // (the same vector, unchanged until the next prepare), the playable area and the
    // colony's own ground. The first prepare takes all the room the cache keeps its results
    // in, so that the searches allocate nothing, however many ticks go by before the first.
    void prepare(const std::vector<std::uint8_t>& marks, std::uint16_t width, std::uint16_t height,
        ColumnRange own_ground = {});
    // Whether searches over these marks and this ground may use the cache.
    [[nodiscard]] bool serves(std::span<const std::uint8_t> marks, std::uint16_t width, std::uint16_t height,
        ColumnRange own_ground) const;
    // The kept result of the search from flat index `start`, or null.
    [[nodiscard]] const std::optional<DigSite>* find(const Grid& grid, std::size_t start, bool marks_present);
    // Keeps a result worked out from the tiles of `examined` (the start included), `far` when a
    // verdict it asked read farther.
    void remember(std::size_t start, bool marks_present, TileBox examined, bool far,
        const std::optional<DigSite>& result);
    // The verdicts the searches ask of walls, kept for every search, not only at high drive.
    [[nodiscard]] WallVerdicts& verdicts() { return verdicts_; }
    // The walls' facts the searches read, kept likewise.
    [[nodiscard]] WallGround& ground() { return ground_; }
    // The searches asked through this cache since it was made, whether kept results answered
    // them or not: what the census weighs idle builders' asking by.
    [[nodiscard]] std::uint64_t searches() const { return searches_; }
    void count_search() { ++searches_; }

private:
    // Only the rows some kept result was worked out from are held and compared.
    void hold_rows(std::span<const std::uint8_t> marks, std::uint16_t first, std::uint16_t last);
    void forget_all();

    std::vector<std::uint8_t> marks_;  // kTileCount entries; rows held_first_..held_last_ as prepared
    std::uint16_t held_first_ = 1;
    std::uint16_t held_last_ = 0;  // none held while last < first
    const std::uint8_t* marks_source_ = nullptr;
    std::uint16_t width_ = 0;
    std::uint16_t height_ = 0;
    ColumnRange own_ground_;
    std::uint64_t searches_ = 0;
    // Indexed by marks_present: a wall's shape bias looks three tiles past it.
    std::array<TileMemoSlots, 2> slots_{TileMemoSlots{4'096, 3}, TileMemoSlots{4'096, 3}};
    std::array<std::vector<std::optional<DigSite>>, 2> results_;
    WallVerdicts verdicts_;
    WallGround ground_;
};

// Breadth-first over ant moves from the start, at most 320 tiles: the wall with
// the best score (stimulus, minus 0.1 per step, plus its shape bias) beside an
// examined tile, of the walls that may be dug (WallVerdicts) and lie in the
// colony's own ground: a wall whose dig the completing tick would refuse is no
// candidate, nor one nearer another colony's nest than its own, whose ants would
// meet the builder there. Without marks the search stops soon after the first
// candidate.
// A cache prepared for these marks and this area serves and keeps results
// where it can, and the search orders come from `orders` where given; the
// result is the same with them or without.
[[nodiscard]] std::optional<DigSite> bfs_best_reachable_dig(const Grid& grid, std::uint16_t playable_width,
    std::uint16_t playable_height, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    float dig_factor, bool marks_present, std::uint64_t start_x, std::uint64_t start_y,
    std::span<const std::uint8_t> waterlogged, const digging::CrowdingField* crowding = nullptr,
    DigSiteCache* sites = nullptr, SearchOrders* orders = nullptr, ColumnRange own_ground = {});

// Whether the search from the ant's tile finds a wall.
[[nodiscard]] bool has_reachable_dig_work_in(const Grid& grid, std::uint16_t playable_width,
    std::uint16_t playable_height, const Ants& ants, std::span<const std::uint8_t> dig_marks,
    float dig_factor, bool marks_present, std::size_t index, std::span<const std::uint8_t> waterlogged,
    const digging::CrowdingField* crowding = nullptr, DigSiteCache* sites = nullptr,
    SearchOrders* orders = nullptr, ColumnRange own_ground = {});

// FindDigSite: with a `dig_target` the search could still offer (a wall to dig, let through, in
// the area and the own ground), steps on toward a tile beside it; else sets `dig_target` to the
// best wall and steps toward it. Beside its wall, starts the dig timer (Dig). Wander when nothing
// is in reach.
AntState step_find_dig_site_in(const Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height,
    Ants& ants, std::span<const std::uint8_t> dig_marks, float dig_factor, bool marks_present,
    std::size_t index, std::span<const std::uint8_t> waterlogged,
    const digging::CrowdingField* crowding = nullptr, DigSiteCache* sites = nullptr,
    SearchOrders* orders = nullptr, ColumnRange own_ground = {});

// Dig: counts the timer down (a dig started with timer T completes on the T-th
// call), then turns the target into Tunnel unless it is gone, or the dig would
// take an open tile's last foothold or strand a walkway (Wander). A completed dig
// returns CarrySpoil, and a dug Sand tile is scheduled to refill
// `digging::kSandRefillUnits` after `clock_unit`.
AntState step_dig_in(Grid& grid, std::uint16_t playable_width, std::uint16_t playable_height, Ants& ants,
    std::vector<SandCollapse>& sand_collapses, std::uint64_t clock_unit, std::size_t index);

}  // namespace zorvane::sim::behavior
