/*
 * Cuts the simulation's full-width grids down to the playable area, row by row, and hands back the
 * previous frame's slice when every cropped value still matches, so an unchanged plane is shared
 * rather than rebuilt. row_length and cropped_length work out how much of each row a possibly
 * short source holds. cropped_rows_equal does the comparing, and crop_bytes, crop_plane and
 * crop_full build the new slices. The activity plane is computed over the whole grid, then
 * compared and cropped. The depth plane is computed over the whole grid and cropped, and is never
 * shared.
 */
#include "app/frames/frame_planes.hpp"

#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace zorvane::app {

namespace {

using protocol::AntActivity;
using protocol::Plane;
using protocol::SharedSlice;
using protocol::SliceWriter;

// 554 × 312 = 172,848 cells, the size of every full-grid buffer built here.
constexpr std::size_t kFullGridCells = kFullGridWidth * kFullGridHeight;

// Values of cropped row y that the source holds: `width`, fewer at the end, 0 past it.
std::size_t row_length(std::size_t source_size, std::size_t y, std::size_t width) {
    // Row y begins at y × 554 in the source, whatever the cropped width. For example, with
    // source_size 1000, y 1 and width 500: start is 554, so the row holds min(500, 446) = 446
    // values.
    const std::size_t start = y * kFullGridWidth;
    if (start >= source_size) return 0;
    return std::min(width, source_size - start);
}

// Continuing the example with height 3: row 0 gives 500 and row 1 gives 446; row 2 would start at
// 1108, past the end, so the loop stops at a total of 946.
std::size_t cropped_length(std::size_t source_size, std::size_t width, std::size_t height) {
    std::size_t total = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t n = row_length(source_size, y, width);
        if (n == 0) break;  // every later row starts further on
        total += n;
    }
    return total;
}

// Compared in fixed blocks without an early exit inside, so the compiler vectorises
// the block; `!=` holds for NaN, so a NaN never compares equal.
bool floats_equal(const float* a, const float* b, std::size_t n) {
    // With n below 64 the block loop is skipped and only the tail loop runs.
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        int differ = 0;
        for (std::size_t k = 0; k < kBlock; ++k) differ |= (a[i + k] != b[i + k]) ? 1 : 0;
        if (differ != 0) return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

// Every cropped row of the source equals the packed rows of `packed` (width × height).
template <class T, class Equal>
bool cropped_rows_equal(
    std::span<const T> source, const auto* packed, std::size_t width, std::size_t height, Equal equal) {
    // Full-width rows lie back to back in both: one run.
    if (width == kFullGridWidth && source.size() >= width * height) {
        return equal(source.data(), packed, width * height);
    }
    // A row the source cannot fill to `width` counts as different, even though the packed plane
    // has values there. `packed` may be of a different element type than the source, which is why
    // `equal` takes both pointers.
    for (std::size_t y = 0; y < height; ++y) {
        if (row_length(source.size(), y, width) != width) return false;
        if (!equal(source.data() + y * kFullGridWidth, packed + y * width, width)) return false;
    }
    return true;
}

// The cropped rows of a one-byte source copied into a new slice of a one-byte type with
// the same numbering.
template <class Byte, class Source>
SharedSlice<Byte> crop_bytes(std::span<const Source> source, std::size_t width, std::size_t height) {
    // One byte per value lets memcpy copy exactly n values per row.
    static_assert(sizeof(Byte) == 1 && sizeof(Source) == 1);
    // Sized by cropped_length, so a short source yields a slice shorter than width × height.
    SliceWriter<Byte> out(cropped_length(source.size(), width, height));
    std::size_t at = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t n = row_length(source.size(), y, width);
        if (n == 0) break;
        std::memcpy(out.data() + at, source.data() + y * kFullGridWidth, n);
        at += n;
    }
    return std::move(out).finish();
}

// Returns `*previous` when its size is exactly width × height and its bytes match the cropped
// source, otherwise a fresh crop. `built` tells the caller which of the two happened. Comparing
// raw bytes across Source and Byte relies on both types numbering their values the same way.
template <class Byte, class Source>
SharedSlice<Byte> snapshot_bytes(std::span<const Source> source, const SharedSlice<Byte>* previous,
    std::size_t width, std::size_t height, bool& built) {
    if (previous != nullptr && previous->size() == width * height &&
        cropped_rows_equal(source, previous->data(), width, height,
            [](const Source* a, const Byte* b, std::size_t n) { return std::memcmp(a, b, n) == 0; })) {
        built = false;
        return *previous;
    }
    built = true;
    return crop_bytes<Byte>(source, width, height);
}

// The float counterpart of crop_bytes: the same row rule, with n × sizeof(float) bytes copied per
// row.
Plane crop_plane(std::span<const float> values, std::size_t width, std::size_t height) {
    SliceWriter<float> out(cropped_length(values.size(), width, height));
    std::size_t at = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t n = row_length(values.size(), y, width);
        if (n == 0) break;
        std::memcpy(out.data() + at, values.data() + y * kFullGridWidth, n * sizeof(float));
        at += n;
    }
    return std::move(out).finish();
}

bool whole_grid(std::size_t width, std::size_t height) {
    return width == kFullGridWidth && height == kFullGridHeight;
}

// A finished full-grid plane as the frame's plane: itself when the area is the whole grid.
Plane crop_full(SliceWriter<float>&& full, std::size_t width, std::size_t height) {
    // For the whole grid the finished writer itself is the plane, with no copy. Otherwise the rows
    // are copied out of its span and the full buffer is dropped.
    if (whole_grid(width, height)) return std::move(full).finish();
    return crop_plane(full.span(), width, height);
}

// Indexed by the numeric value of AntActivity. Three full-weight ants on one tile are enough to
// reach the cap of 1 after activity_plane divides by 3.
constexpr std::array<float, 18> kActivityWeights{
    0.35f,  // Idle
    0.35f,  // Wander
    0.6f,   // SurfaceSearch
    0.8f,   // Feed
    0.6f,   // ReturnHome
    0.8f,   // Unload
    0.7f,   // FindBrood
    1.0f,   // CarryBrood
    0.7f,   // PlaceBrood
    0.8f,   // FeedLarva
    0.6f,   // FindDigSite
    1.0f,   // Dig
    1.0f,   // CarrySpoil
    0.7f,   // FindCorpse
    1.0f,   // CarryCorpse
    1.0f,   // Ventilate
    1.0f,   // Hygiene
    1.0f,   // Allogrooming
};
static_assert(kActivityWeights.size() == protocol::kAntActivityNames.size());

// Tile coordinate of a pixel coordinate, clamped to 0 .. last (NaN and negatives give 0).
std::size_t pixel_to_tile(float px, std::size_t last) {
    // Tiles are 8 pixels wide. For example, px 17.9 gives floor(2.2375) = 2, and px 5000 gives
    // 625, which is clamped to `last`.
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(core::sat_cast<std::uint64_t>(std::floor(px / 8.0f)), last));
}

// Marks a tile that no search step has reached yet.
constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kDepthCeiling = 65'535;  // depths this far or further read as unreached

// An index past the end of `tiles` counts as closed, so a short span leaves its missing tiles
// unreached instead of reading past the end.
bool open_at(std::span<const sim::Tile> tiles, std::size_t i) {
    return i < tiles.size() && sim::is_open(tiles[i]);
}

}  // namespace

// Reserves exactly the count that the row loop below appends.
std::vector<float> crop_world_field(
    std::span<const float> values, std::uint16_t width, std::uint16_t height) {
    std::vector<float> out;
    out.reserve(cropped_length(values.size(), width, height));
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t n = row_length(values.size(), y, width);
        if (n == 0) break;
        const float* row = values.data() + y * kFullGridWidth;
        out.insert(out.end(), row, row + n);
    }
    return out;
}

Plane snapshot_world_field(
    std::span<const float> values, const Plane* previous_plane, std::uint16_t width, std::uint16_t height) {
    // Widened before multiplying: two uint16_t values would multiply as int, and 65535 × 65535
    // exceeds that range.
    const std::size_t w = width;
    const std::size_t h = height;
    if (previous_plane != nullptr && previous_plane->size() == w * h &&
        cropped_rows_equal(values, previous_plane->data(), w, h, floats_equal)) {
        return *previous_plane;
    }
    return crop_plane(values, w, h);
}

protocol::SharedSlice<protocol::TileMaterial> snapshot_tile_materials(
    std::span<const sim::Tile> full_grid_tiles, const protocol::SharedSlice<protocol::TileMaterial>* previous,
    std::uint16_t width, std::uint16_t height, bool& built) {
    // These checks cover Water and the count of kinds, which is what lets snapshot_bytes compare
    // and copy sim::Tile bytes straight into TileMaterial.
    static_assert(static_cast<int>(sim::Tile::Water) == static_cast<int>(protocol::TileMaterial::Water) &&
                      sim::kTileKindCount == protocol::kTileMaterialNames.size(),
        "tile materials keep the grid's numbering");
    return snapshot_bytes(full_grid_tiles, previous, width, height, built);
}

protocol::FlagPlane snapshot_flag_field(std::span<const std::uint8_t> full_grid_flags,
    const protocol::FlagPlane* previous, std::uint16_t width, std::uint16_t height) {
    // The built/shared outcome is not needed by this caller.
    bool built = false;
    return snapshot_bytes(full_grid_flags, previous, width, height, built);
}

// `activity` must number below 18, the size of the table.
float activity_weight(AntActivity activity) { return kActivityWeights[static_cast<std::size_t>(activity)]; }

Plane activity_plane(std::span<const protocol::AntView> ants, const Plane* previous_plane,
    std::uint16_t width, std::uint16_t height) {
    // A zeroed full grid is filled first, and `touched` lists each tile that receives weight. For
    // example, two Feed ants and one Dig ant on one tile sum to 0.8 + 0.8 + 1.0 = 2.6, which reads
    // 0.867 after the division by 3.
    SliceWriter<float> full(kFullGridCells, /*zeroed=*/true);
    float* cells = full.data();
    std::vector<std::uint32_t> touched;
    touched.reserve(ants.size());
    for (const protocol::AntView& ant : ants) {
        const std::size_t x = pixel_to_tile(ant.position_px.x, kFullGridWidth - 1);
        const std::size_t y = pixel_to_tile(ant.position_px.y, kFullGridHeight - 1);
        const std::size_t i = y * kFullGridWidth + x;
        // Every weight is positive, so a tile reads 0 only before its first ant, and each tile
        // enters `touched` once.
        if (cells[i] == 0.0f) touched.push_back(static_cast<std::uint32_t>(i));
        cells[i] += activity_weight(ant.activity);
    }
    // Scaling waits until every ant has been added, so that each tile's whole sum is divided once.
    for (const std::uint32_t i : touched) cells[i] = std::min(cells[i] / 3.0f, 1.0f);

    const std::size_t w = width;
    const std::size_t h = height;
    // Compared against the full-grid cells before any crop, so an unchanged plane costs no new
    // slice; crop_full runs only when something differs.
    if (previous_plane != nullptr && previous_plane->size() == w * h &&
        cropped_rows_equal(
            std::span<const float>(cells, kFullGridCells), previous_plane->data(), w, h, floats_equal)) {
        return *previous_plane;
    }
    return crop_full(std::move(full), w, h);
}

Plane topology_depth_plane(
    std::span<const sim::Tile> full_grid_tiles, std::uint16_t width, std::uint16_t height) {
    // A breadth-first search from many starting points: every open border tile starts at depth 0,
    // and `queue` doubles as the visit order.
    std::vector<std::uint32_t> depth(kFullGridCells, kUnreached);
    std::vector<std::uint32_t> queue;
    queue.reserve(kFullGridCells);
    auto seed = [&](std::size_t i) {
        if (open_at(full_grid_tiles, i)) {
            depth[i] = 0;
            queue.push_back(static_cast<std::uint32_t>(i));
        }
    };
    // The top and bottom rows are seeded whole; the rows between contribute only their first and
    // last columns.
    for (std::size_t y = 0; y < kFullGridHeight; ++y) {
        if (y == 0 || y + 1 == kFullGridHeight) {
            for (std::size_t x = 0; x < kFullGridWidth; ++x) seed(y * kFullGridWidth + x);
        } else {
            seed(y * kFullGridWidth);
            seed(y * kFullGridWidth + kFullGridWidth - 1);
        }
    }
    // Every tile is queued at most once: a tile counts as visited from the moment it
    // gets a depth, however far that depth is.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t i = queue[head];
        const std::size_t x = i % kFullGridWidth;
        const std::size_t y = i / kFullGridWidth;
        const std::uint32_t next = depth[i] + 1;
        auto visit = [&](std::size_t n) {
            if (depth[n] == kUnreached && open_at(full_grid_tiles, n)) {
                depth[n] = next;
                queue.push_back(static_cast<std::uint32_t>(n));
            }
        };
        // Each bound check keeps a step from wrapping into the next or previous row.
        if (x > 0) visit(i - 1);
        if (x + 1 < kFullGridWidth) visit(i + 1);
        if (y > 0) visit(i - kFullGridWidth);
        if (y + 1 < kFullGridHeight) visit(i + kFullGridWidth);
    }
    // Depths at or past kDepthCeiling are left out of the maximum, just as they read 0 below.
    std::uint32_t deepest = 0;
    for (const std::uint32_t d : depth) {
        if (d < kDepthCeiling) deepest = std::max(deepest, d);
    }
    // At least 1, so a grid with no open border tiles or only depth-0 tiles divides by 1. With a
    // deepest depth of 40, a tile at depth 10 reads 0.25.
    const float scale = static_cast<float>(std::max<std::uint32_t>(deepest, 1));
    SliceWriter<float> full(kFullGridCells);
    for (std::size_t i = 0; i < kFullGridCells; ++i) {
        // Unreached tiles read 0, the same value as the open border tiles themselves.
        full[i] = depth[i] < kDepthCeiling ? static_cast<float>(depth[i]) / scale : 0.0f;
    }
    return crop_full(std::move(full), width, height);
}

}  // namespace zorvane::app
