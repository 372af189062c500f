#pragma once
// The fixed habitat grid: dimensions, flat indexing, tile kinds and their
// classes, positions in eighths of a tile, and map sizes.
//   if (in_grid(x, y) && is_open(grid.tiles[flat_index(x, y)])) ...
// Every per-tile sequence has exactly kTileCount entries; an index past the end
// is a broken invariant (checked accessors end the process), never an error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::sim {

inline constexpr std::uint32_t WORLD_W = 554;
inline constexpr std::uint32_t WORLD_H = 312;
inline constexpr std::size_t kTileCount = static_cast<std::size_t>(WORLD_W) * WORLD_H;  // 172,848
// Rows 0..23 are the surface band; flat indices below this are in it.
inline constexpr std::uint32_t kSurfaceRows = 24;
inline constexpr std::size_t kSurfaceBandEnd = static_cast<std::size_t>(kSurfaceRows) * WORLD_W;  // 13,296

enum class Tile : std::uint8_t {
    Air = 0,
    Grass = 1,
    Topsoil = 2,
    Subsoil = 3,
    Clay = 4,
    Sand = 5,
    Stone = 6,
    Tunnel = 7,
    Chamber = 8,
    Water = 9,
};
inline constexpr std::uint8_t kTileKindCount = 10;

[[nodiscard]] constexpr bool is_open(Tile t) {
    const auto k = static_cast<std::uint8_t>(t);
    return k <= 8 && ((0x181u >> k) & 1u) != 0;
}
[[nodiscard]] constexpr bool is_solid(Tile t) {
    const auto k = static_cast<std::uint8_t>(t);
    return k <= 9 && ((0x27Eu >> k) & 1u) != 0;
}
[[nodiscard]] constexpr bool is_diggable_wall(Tile t) { return t >= Tile::Grass && t <= Tile::Stone; }
[[nodiscard]] constexpr bool is_tunnel_or_chamber(Tile t) { return t == Tile::Tunnel || t == Tile::Chamber; }

[[nodiscard]] constexpr bool in_grid(std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < WORLD_W && y < WORLD_H;
}
[[nodiscard]] constexpr std::size_t flat_index(std::size_t x, std::size_t y) { return y * WORLD_W + x; }

// Tile of one position coordinate (eighths of a tile): value * 0.125 with
// saturation (negative and NaN give 0).
[[nodiscard]] std::uint64_t position_to_tile(float v);
// Centre of a tile coordinate, in eighths of a tile.
[[nodiscard]] constexpr float tile_centre(std::uint64_t t) { return (static_cast<float>(t) + 0.5f) * 8.0f; }

// A position in eighths of a tile (ants, alates).
struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(const Vec2f&, const Vec2f&) = default;
};

// A tile-bound location: everything that sits on a tile stores one.
struct TileXY {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend constexpr bool operator==(const TileXY&, const TileXY&) = default;
};

// Names one content of a grid's tiles for caches derived from them: equal versions of
// one grid mean equal tiles, and no two builds of the masks, in any grid of the process,
// share a build number.
struct TileVersion {
    std::uint64_t build = 0;
    std::uint64_t changes = 0;
    friend constexpr bool operator==(const TileVersion&, const TileVersion&) = default;
};

// The valid surface moves of every tile, one byte of bits each (bit k for the
// k-th move of behavior::kSurfaceMoveOrder), for the searches of a tick: while
// a grid holds them open, behavior::valid_surface_moves reads a byte instead of
// judging a 5 x 5 block of tiles. Derived from the tiles, not state: a copy
// starts empty and closed, a move takes them along (open or not), and every two
// compare equal. The members are defined beside the moves, in moves.cpp.
//
// Once built, the masks follow every tile written through Grid::set_tile (at once
// while open, at the next open while closed), so opening costs nothing when no tile
// changed; a tile written any other way must be announced with
// Grid::note_tiles_rewritten, or the masks go stale (checked builds end the process).
class MoveMaskCache {
public:
    MoveMaskCache() = default;
    MoveMaskCache(const MoveMaskCache&) noexcept {}
    MoveMaskCache(MoveMaskCache&& other) noexcept;
    // The copied-to cache forgets its masks (and, open, answers plainly until
    // it is opened again from closed).
    MoveMaskCache& operator=(const MoveMaskCache&) noexcept;
    MoveMaskCache& operator=(MoveMaskCache&& other) noexcept;
    ~MoveMaskCache() = default;

    friend bool operator==(const MoveMaskCache&, const MoveMaskCache&) { return true; }

    // Whether lookups may read the masks: open, and built.
    [[nodiscard]] bool usable() const { return depth_ != 0 && !masks_.empty(); }
    // The byte of flat index i; only while usable.
    [[nodiscard]] std::uint8_t at(std::size_t i) const { return masks_[i]; }

    // The first open brings the masks up to date with `tiles`: only the 5 x 5
    // blocks around tiles changed since they were last seen are judged again.
    // Opens nest; every open needs its close.
    void open(const std::vector<Tile>& tiles);
    void close(const std::vector<Tile>& tiles);
    // Tile (x, y) of `tiles` was just set: the masks of its 5 x 5 block follow.
    void tile_changed(const std::vector<Tile>& tiles, std::size_t x, std::size_t y);
    // Tile (x, y) was set to another kind and back: logged as the two changes tile_changed
    // would log, without judging its block again on the same tiles.
    void tile_changed_and_back(const std::vector<Tile>& tiles, std::size_t x, std::size_t y);
    // Some tile may differ from what the masks were judged on: the next open compares.
    void note_tiles_rewritten() { rewritten_ = true; }

    // The version of the tiles the masks describe, when they describe the grid's
    // tiles as they stand (built, and no tile written since without their knowing).
    [[nodiscard]] std::optional<TileVersion> tile_version() const {
        if (masks_.empty() || rewritten_) return std::nullopt;
        return TileVersion{version_, changes_};
    }

    // How many of the tiles the masks describe are open, when tile_version has a value: what
    // bounds the length of any way through the grid, kept without reading it.
    [[nodiscard]] std::optional<std::size_t> open_tiles() const {
        if (masks_.empty() || rewritten_) return std::nullopt;
        return open_tiles_;
    }

    // For caches of searches over the masks. The version names one build of
    // the masks, never reused by any grid of the process (0: none built); after
    // it, change_count() tiles have changed, the latest kChangeLog of them
    // readable by their number.
    static constexpr std::size_t kChangeLog = 1'024;
    [[nodiscard]] std::uint64_t version() const { return version_; }
    [[nodiscard]] std::uint64_t change_count() const { return changes_; }
    // The flat index of change number n (from 0), none once it has left the log.
    [[nodiscard]] std::optional<std::size_t> changed_tile(std::uint64_t n) const;
    // Whether change number n, still in the log, is one of the two tile_changed_and_back logs: the
    // tile is as it was before the first of them, so what was true of the tiles just before it
    // is true after the second, though not of the tiles in between.
    [[nodiscard]] bool changed_and_back(std::uint64_t n) const;

private:
    void rebuild(const std::vector<Tile>& tiles);
    void forget();

    std::vector<std::uint8_t> masks_;        // kTileCount entries once built
    std::vector<Tile> seen_;                 // the tiles the masks were judged on
    std::vector<std::uint32_t> change_log_;  // kChangeLog entries once built, a ring
    std::uint64_t version_ = 0;
    std::uint64_t changes_ = 0;
    std::size_t open_tiles_ = 0;  // open tiles in seen_
    std::uint32_t depth_ = 0;     // opens not yet closed
    bool rewritten_ = false;      // a tile was written while the masks could not follow
};

struct Grid {
    std::vector<Tile> tiles;      // kTileCount entries
    std::vector<float> moisture;  // kTileCount entries, in [0, 1]
    // Derived from `tiles`; while open, tiles change only through set_tile.
    MoveMaskCache move_masks;

    // A grid of the given kind everywhere, moisture 0.
    [[nodiscard]] static Grid filled(Tile kind);

    // Checked accessors: an out-of-range index is a broken invariant.
    [[nodiscard]] Tile tile(std::size_t x, std::size_t y) const;
    // Keeps the move masks up to date (at the next open while they are closed).
    void set_tile(std::size_t x, std::size_t y, Tile t);
    // What setting the tile to another kind and back through set_tile leaves: the same tiles,
    // and open move masks with the two changes logged. For a check that tries a change on
    // paper; checked like set_tile.
    void note_tile_set_and_restored(std::size_t x, std::size_t y);
    // Tiles were written past set_tile (a whole grid filled, a region walled off).
    void note_tiles_rewritten() { move_masks.note_tiles_rewritten(); }
    // See MoveMaskCache::tile_version.
    [[nodiscard]] std::optional<TileVersion> tile_version() const { return move_masks.tile_version(); }
    [[nodiscard]] float moisture_at(std::size_t x, std::size_t y) const;

    // Brackets work that reads many moves and changes tiles only through
    // set_tile (the tick); see MoveMaskCache. A grid of the wrong size is fatal.
    void open_move_masks() { move_masks.open(tiles); }
    void close_move_masks() { move_masks.close(tiles); }

    friend bool operator==(const Grid&, const Grid&) = default;
};

// Row just above the first non-open tile of rows 1..23 in column x; none when
// those rows are all open.
[[nodiscard]] std::optional<std::uint32_t> surface_row(const Grid& grid, std::uint32_t x);

enum class MapSize : std::uint8_t { Small = 0, Medium = 1, Standard = 2 };

struct MapDims {
    std::uint16_t width;
    std::uint16_t height;
};

[[nodiscard]] constexpr MapDims map_dims(MapSize m) {
    switch (m) {
        case MapSize::Small:
            return {277, 156};
        case MapSize::Medium:
            return {400, 225};
        case MapSize::Standard:
            return {554, 312};
    }
    return {554, 312};
}
[[nodiscard]] std::string_view map_size_name(MapSize m);
[[nodiscard]] std::optional<MapSize> map_size_of(std::uint32_t width, std::uint32_t height);

}  // namespace zorvane::sim
