/*
 * Builds a site grid from a world seed. A 256-entry permutation, shuffled from the seed, drives a
 * gradient noise; NoiseRow caches per cell what one row of samples share. Rows start as air, grass
 * and topsoil; below them three noise layers, read through biome thresholds, choose stone, sand or
 * soil per tile. Starter nests are then carved from their own SplitMix64 stream per nest, and the
 * pond goes in after them so it overwrites any nest tiles there. Moisture comes last because Clay
 * tiles take a different value.
 */
#include "sim/site/worldgen.hpp"

#include "core/fatal.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

namespace zorvane::sim::worldgen {

namespace {

// Gradients of the lattice points, all of length sqrt(2): with that length a
// sample can reach exactly +-1 at a cell centre and never beyond.
constexpr double kRoot2 = std::numbers::sqrt2;
// A gradient is chosen by the low three bits of a corner hash: four diagonals (+-1, +-1) and four
// axis directions scaled to sqrt(2).
constexpr std::array<double, 8> kGradX = {1.0, -1.0, 1.0, -1.0, kRoot2, -kRoot2, 0.0, 0.0};
constexpr std::array<double, 8> kGradY = {1.0, 1.0, -1.0, -1.0, 0.0, 0.0, kRoot2, -kRoot2};

// Dot product of a corner's gradient with the sample's offset from that corner.
double ramp(std::uint8_t hash, double dx, double dy) {
    const unsigned g = hash & 7u;
    return kGradX[g] * dx + kGradY[g] * dy;
}

// Linear interpolation: t = 0 gives a, t = 1 gives b, t = 0.5 gives their midpoint.
double blend(double t, double a, double b) { return a + t * (b - a); }

// Terrain constants of a biome (its moisture is weather's); the thresholds are single-precision
// values compared against double noise after widening.
struct BiomeTerrain {
    float sand_threshold;
    float subsoil_threshold;
};

// Meadow and WoodlandEdge share one terrain; a value outside the four kinds ends the process.
BiomeTerrain terrain_of(Biome b) {
    switch (b) {
        case Biome::Meadow:
        case Biome::WoodlandEdge:
            return {0.65f, 0.60f};
        case Biome::SandyHeath:
            return {0.53f, 0.70f};
        case Biome::Wetland:
            return {0.73f, 0.48f};
    }
    core::fatal("biome outside the known kinds");
}

// A noise layer samples the one generator at (c * scale + offset) on both axes.
struct NoiseLayer {
    double scale;
    double offset;
};

// The stone and sand scales are float quotients widened to double, so they carry float rounding;
// the soil scale is an exact double.
constexpr NoiseLayer kStoneLayer{static_cast<double>(1.0f / 96.0f), 100.0};
constexpr NoiseLayer kSandLayer{static_cast<double>(1.0f / 24.0f), 200.0};
constexpr NoiseLayer kSoilLayer{1.0 / 64.0, 300.0};

constexpr double kStoneThreshold = static_cast<double>(0.72f);
constexpr double kTopsoilThreshold = static_cast<double>(0.30f);

// Rows 0-7 stay Air, rows 8-15 become Grass, and rows 16 up to kSurfaceRows become Topsoil.
constexpr std::uint32_t kAirRowsEnd = 8;
constexpr std::uint32_t kGrassRowsEnd = 16;
// Inclusive bounds: sand can only appear in rows 30 to 120.
constexpr std::uint32_t kSandRowFirst = 30;
constexpr std::uint32_t kSandRowLast = 120;
constexpr std::uint32_t kPondRowFirst = 8;
constexpr std::uint32_t kPondRowLast = 11;
// The pond covers rows 8-11 and columns 254-265 inclusive, a 12 by 4 block of Water.
constexpr std::uint32_t kPondColFirst = 254;
constexpr std::uint32_t kPondColLast = 265;

// Example: soil layer at c = 64 gives 64 / 64 + 300 = 301, so cell 301 & 255 = 45 with offset 0.
NoiseAxis layer_axis(const NoiseLayer& layer, std::uint32_t c) {
    return PerlinNoise::axis(static_cast<double>(c) * layer.scale + layer.offset);
}

// A noise sample mapped from [-1, 1] to [0, 1].
double level(double n) { return (n + 1.0) * 0.5; }

using ColumnAxes = std::array<NoiseAxis, WORLD_W>;

// A column's axis is the same on every row, so it is worked out once per layer and not once per
// tile.
void fill_column_axes(ColumnAxes& axes, const NoiseLayer& layer) {
    for (std::uint32_t x = 0; x < WORLD_W; ++x) axes[x] = layer_axis(layer, x);
}

// Fills rows first up to end (end excluded) in one run, which works because rows are stored one
// after another in flat order.
void fill_rows(Grid& grid, std::uint32_t first, std::uint32_t end, Tile kind) {
    const auto from = grid.tiles.begin() + static_cast<std::ptrdiff_t>(flat_index(0, first));
    const auto to = grid.tiles.begin() + static_cast<std::ptrdiff_t>(flat_index(0, end));
    std::fill(from, to, kind);
}

// Rows from kSurfaceRows down. A layer is sampled only when the rule reaches
// its test; the noise is pure, so skipping a sample changes nothing.
void lay_soil(Grid& grid, const PerlinNoise& noise, const BiomeTerrain& terrain) {
    // The arrays are indexed by column and built once before the row loop.
    ColumnAxes stone_x;
    ColumnAxes sand_x;
    ColumnAxes soil_x;
    fill_column_axes(stone_x, kStoneLayer);
    fill_column_axes(sand_x, kSandLayer);
    fill_column_axes(soil_x, kSoilLayer);
    const double sand_threshold = static_cast<double>(terrain.sand_threshold);
    const double subsoil_threshold = static_cast<double>(terrain.subsoil_threshold);

    for (std::uint32_t y = kSurfaceRows; y < WORLD_H; ++y) {
        // Each row builds its own NoiseRow per layer; the row's y axis is fixed while its x cell
        // cache fills as columns advance.
        NoiseRow stone{noise, layer_axis(kStoneLayer, y)};
        NoiseRow sand{noise, layer_axis(kSandLayer, y)};
        NoiseRow soil{noise, layer_axis(kSoilLayer, y)};
        const bool sand_band = y >= kSandRowFirst && y <= kSandRowLast;
        Tile* row = grid.tiles.data() + flat_index(0, y);
        for (std::uint32_t x = 0; x < WORLD_W; ++x) {
            const double a = level(stone.at(stone_x[x]));
            // Stone wins first; a tile that becomes stone is never tested for sand or soil.
            if (a > kStoneThreshold) {
                row[x] = Tile::Stone;
                continue;
            }
            if (sand_band) {
                const double b = level(sand.at(sand_x[x]));
                if (b > sand_threshold) {
                    row[x] = Tile::Sand;
                    continue;
                }
            }
            // Soil level is split into three bands: below 0.30 Topsoil, below the biome's subsoil
            // threshold Subsoil, and anything else Clay.
            const double t = level(soil.at(soil_x[x]));
            if (t < kTopsoilThreshold) {
                row[x] = Tile::Topsoil;
            } else if (t < subsoil_threshold) {
                row[x] = Tile::Subsoil;
            } else {
                row[x] = Tile::Clay;
            }
        }
    }
}

// Runs after the nests are carved, so any nest tile inside the block becomes Water.
void fill_pond(Grid& grid) {
    for (std::uint32_t y = kPondRowFirst; y <= kPondRowLast; ++y) {
        for (std::uint32_t x = kPondColFirst; x <= kPondColLast; ++x)
            grid.tiles[flat_index(x, y)] = Tile::Water;
    }
}

// Every tile takes its ground's own moisture (worked out once per row: within a row only Clay
// differs).
void fill_moisture(Grid& grid, Biome biome) {
    for (std::uint32_t y = 0; y < WORLD_H; ++y) {
        const float plain = weather::ground_moisture(biome, y, false);
        const float clay = weather::ground_moisture(biome, y, true);
        const std::size_t start = flat_index(0, y);
        for (std::size_t i = start; i < start + WORLD_W; ++i) {
            grid.moisture[i] = grid.tiles[i] == Tile::Clay ? clay : plain;
        }
    }
}

// --- starter nests -----------------------------------------------------------

constexpr std::uint64_t kNestStreamSalt = 0x5A6F7276616E6500ULL;
// The shaft climbs up to the first grass row, which is kAirRowsEnd.
constexpr std::int64_t kGrassTopRow = 8;
constexpr std::int64_t kShaftMinRow = 10;    // shallower nests are a chamber only
constexpr std::int64_t kGalleryMinRow = 29;  // shallower nests have no galleries
constexpr std::int64_t kJogFloorRow = 28;    // the shaft may wander only below this row
constexpr std::int64_t kShaftReach = 3;      // farthest a shaft tile lies from the axis
constexpr std::int64_t kGalleryReach = 12;   // farthest a gallery tile lies from the axis
constexpr std::int64_t kGalleryTopRow = 26;
// A candidate row is accepted only if it is at least 3 rows away from every row accepted so far.
constexpr std::int64_t kGalleryRowGap = 2;  // accepted gallery rows differ by more
constexpr int kGalleryRowTries = 12;

// Compared as roll < N, which gives a chance of about N in 100.
std::uint64_t roll(std::uint64_t draw) { return draw % 100; }

std::int64_t gap(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

// The grid was generated full size; a write that misses it is skipped, and a
// short tile vector ends the process in the checked setter.
void put(Grid& grid, std::int64_t x, std::int64_t y, Tile t) {
    if (!in_grid(x, y)) return;
    grid.set_tile(static_cast<std::size_t>(x), static_cast<std::size_t>(y), t);
}

struct NestCarver {
    Grid& grid;
    // Shared by reference with carve_nest_at, so every draw taken here moves the same stream
    // along, and the grid depends on the draw order.
    core::SplitMix64& rng;
    std::int64_t y;  // nest row
    std::int64_t o;  // shaft axis column

    // One gallery arm from (c0, row) toward dir (+1 right, -1 left), then
    // perhaps a small end chamber.
    void arm(std::int64_t c0, std::int64_t row, std::int64_t dir) {
        std::int64_t cx = c0;
        std::int64_t cy = row;
        int descents = 0;
        // The arm length is 5 to 12 steps.
        const std::uint64_t length_draw = rng.next();
        const std::uint64_t length = 5 + length_draw % 8;
        for (std::uint64_t step = 0; step < length; ++step) {
            // Moving left from column 0 would go negative, so the arm ends there.
            if (dir < 0 && cx == 0) break;
            const std::int64_t next = cx + dir;
            if (gap(next, o) > kGalleryReach) break;
            put(grid, next, cy, Tile::Tunnel);
            cx = next;
            // A descent draw is taken only while a descent is still allowed, at most two and never
            // below the nest row; the loop's draw count depends on this.
            if (descents < 2 && cy + 1 <= y) {
                const std::uint64_t drop = rng.next();
                if (roll(drop) < 18) {
                    put(grid, cx, cy + 1, Tile::Tunnel);
                    ++descents;
                    ++cy;
                }
            }
        }
        const bool has_next = !(dir < 0 && cx == 0);
        const std::int64_t next = cx + dir;
        // The room draw is always taken, even when the checks after it rule out a chamber.
        const std::uint64_t room = rng.next();
        // The 2 by 2 end chamber covers the arm's last tile, the next tile on, and the row under
        // both, so it needs a valid next column and room down to the nest row.
        if (roll(room) < 40 && has_next && gap(next, o) <= kGalleryReach && cy + 1 <= y) {
            put(grid, cx, cy, Tile::Chamber);
            put(grid, next, cy, Tile::Chamber);
            put(grid, cx, cy + 1, Tile::Chamber);
            put(grid, next, cy + 1, Tile::Chamber);
        }
    }
};

}  // namespace

// A Fisher-Yates shuffle of 0-255, with each j taken as draw % (i + 1).
PerlinNoise PerlinNoise::from_seed(std::uint32_t seed) {
    PerlinNoise noise;
    std::array<std::uint8_t, 256> p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i);
    core::SimRng rng = core::SimRng::from_seed(seed);
    for (std::size_t i = p.size() - 1; i > 0; --i) {
        const std::uint64_t draw = rng.draw_u64();
        const auto j = static_cast<std::size_t>(draw % (i + 1));
        std::swap(p[i], p[j]);
    }
    // Indices past 255 wrap to the same shuffle, so lookups like perm[cell + 1] + y cell stay
    // inside the table.
    for (std::size_t i = 0; i < noise.perm.size(); ++i) noise.perm[i] = p[i & 255u];
    return noise;
}

NoiseAxis PerlinNoise::axis(double c) {
    // Example: c = -0.25 truncates to 0, which is above c, so cell becomes -1, t = 0.75, and the
    // stored byte is 255.
    auto cell = core::sat_cast<std::int64_t>(c);  // truncates; step down for negatives
    if (static_cast<double>(cell) > c) --cell;
    const double t = c - static_cast<double>(cell);
    NoiseAxis a;
    a.cell = static_cast<std::uint8_t>(static_cast<std::uint64_t>(cell) & 255u);
    a.offset = t;
    // This is 6t^5 - 15t^4 + 10t^3: 0 at t = 0, 1 at t = 1, 0.5 at t = 0.5, with flat slope at
    // both ends.
    a.fade = t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
    return a;
}

double PerlinNoise::sample_axes(const NoiseAxis& ax, const NoiseAxis& ay) const {
    // The corner hashes are perm[perm[x] + y] for the top corners, and the + 1 variants give the
    // next y cell.
    const std::size_t left = perm[ax.cell] + static_cast<std::size_t>(ay.cell);
    const std::size_t right = perm[static_cast<std::size_t>(ax.cell) + 1] + static_cast<std::size_t>(ay.cell);
    const double x0 = ax.offset;
    const double x1 = ax.offset - 1.0;
    const double y0 = ay.offset;
    const double y1 = ay.offset - 1.0;
    const double top = blend(ax.fade, ramp(perm[left], x0, y0), ramp(perm[right], x1, y0));
    const double bottom = blend(ax.fade, ramp(perm[left + 1], x0, y1), ramp(perm[right + 1], x1, y1));
    const double n = blend(ay.fade, top, bottom);
    // The clamp keeps floating rounding from pushing a sample past +-1.
    return std::clamp(n, -1.0, 1.0);
}

// Gradients and y terms depend only on the x cell and the fixed row, so they are recomputed only
// when the cell changes; neighbouring columns usually share a cell.
double NoiseRow::at(const NoiseAxis& ax) {
    if (ax.cell != cell_) {
        cell_ = ax.cell;
        const auto y_cell = static_cast<std::size_t>(ay_.cell);
        const std::size_t left = noise_.perm[ax.cell] + y_cell;
        const std::size_t right = noise_.perm[static_cast<std::size_t>(ax.cell) + 1] + y_cell;
        const std::array<std::size_t, 4> corners = {left, right, left + 1, right + 1};
        const double y0 = ay_.offset;
        const double y1 = ay_.offset - 1.0;
        for (std::size_t k = 0; k < 4; ++k) {
            const unsigned g = noise_.perm[corners[k]] & 7u;
            grad_x_[k] = kGradX[g];
            y_term_[k] = kGradY[g] * (k < 2 ? y0 : y1);
        }
    }
    const double x0 = ax.offset;
    const double x1 = ax.offset - 1.0;
    // Each term is gradX * dx + gradY * dy, the same products and sums as ramp.
    const double top = blend(ax.fade, grad_x_[0] * x0 + y_term_[0], grad_x_[1] * x1 + y_term_[1]);
    const double bottom = blend(ax.fade, grad_x_[2] * x0 + y_term_[2], grad_x_[3] * x1 + y_term_[3]);
    const double n = blend(ay_.fade, top, bottom);
    return std::clamp(n, -1.0, 1.0);
}

// The noise seed is the low 32 bits of the first draw from the world seed.
std::uint32_t noise_seed_of(std::uint64_t world_seed) {
    core::SimRng rng = core::SimRng::from_seed(world_seed);
    const std::uint64_t first = rng.draw_u64();
    return static_cast<std::uint32_t>(first);
}

Grid generate_with_nests_in(std::uint64_t seed, std::span<const TileXY> nests, std::optional<Biome> biome) {
    const PerlinNoise noise = PerlinNoise::from_seed(noise_seed_of(seed));
    // A given biome overrides the one derived from the seed.
    const Biome chosen = biome ? *biome : weather::biome_of_seed(seed);
    const BiomeTerrain terrain = terrain_of(chosen);

    Grid grid;
    // Everything starts as Air with zero moisture; rows 0-7 are never filled after this.
    grid.tiles.assign(kTileCount, Tile::Air);
    grid.moisture.assign(kTileCount, 0.0f);
    fill_rows(grid, kAirRowsEnd, kGrassRowsEnd, Tile::Grass);
    fill_rows(grid, kGrassRowsEnd, kSurfaceRows, Tile::Topsoil);
    lay_soil(grid, noise, terrain);
    // Nests carve after the soil, so they overwrite the noise tiles; the pond comes next.
    for (const TileXY& nest : nests) carve_nest_at(grid, nest.x, nest.y, seed);
    fill_pond(grid);
    fill_moisture(grid, chosen);
    return grid;
}

void carve_nest_at(Grid& grid, std::uint16_t x16, std::uint16_t y16, std::uint64_t seed) {
    // The nest's coordinates are mixed into the seed, so nests at different positions draw from
    // different streams.
    core::SplitMix64 rng{seed ^ (static_cast<std::uint64_t>(y16) << 16) ^
                         (static_cast<std::uint64_t>(x16) << 32) ^ kNestStreamSalt};
    const std::int64_t x = x16;
    const std::int64_t y = y16;
    // The shaft axis is the right-hand column of the 3 by 3 chamber centred on (x, y).
    const std::int64_t o = x + 1;

    for (std::int64_t cy = y - 1; cy <= y + 1; ++cy) {
        for (std::int64_t cx = x - 1; cx <= x + 1; ++cx) put(grid, cx, cy, Tile::Chamber);
    }
    if (y < kShaftMinRow) return;

    // Column of the first shaft tile of each row; galleries branch from it.
    std::vector<std::int64_t> shaft_col(static_cast<std::size_t>(y - 1), o);
    // Row y - 2 sits directly above the chamber's top row, y - 1.
    put(grid, o, y - 2, Tile::Tunnel);
    shaft_col[static_cast<std::size_t>(y - 2)] = o;
    std::int64_t col = o;
    for (std::int64_t r = y - 3; r >= kGrassTopRow; --r) {
        put(grid, col, r, Tile::Tunnel);
        shaft_col[static_cast<std::size_t>(r)] = col;
        // At row 28 and above, the shaft only climbs straight up from its current column.
        if (r <= kJogFloorRow) continue;
        // The shaft may wander only as far as the rows left above the jog
        // floor let it come back to the axis; beyond that it steps back.
        std::optional<std::int64_t> target;
        // A jog is allowed only while the distance from the axis plus one is less than the rows
        // left to the jog floor. Example: at r = 32 with col = o + 3, 4 < 4 fails, so the shaft
        // steps back toward the axis.
        if (gap(col, o) + 1 < r - kJogFloorRow) {
            const std::uint64_t jog = rng.next();
            if (roll(jog) < 28) {
                const std::uint64_t side = rng.next();
                if (roll(side) < 50) {
                    target = col + 1;
                } else if (col != 0) {
                    target = col - 1;
                }
            }
        } else if (col != o) {
            target = col < o ? col + 1 : col - 1;
        }
        // A jog adds a second tile in the same row, while shaft_col keeps the first one; the next
        // row climbs from the new column.
        if (target && gap(*target, o) <= kShaftReach) {
            put(grid, *target, r, Tile::Tunnel);
            col = *target;
        }
    }
    if (y < kGalleryMinRow) return;

    NestCarver carver{grid, rng, y, o};
    const std::uint64_t count_draw = rng.next();
    // 2 to 4 attempts, which matches the four slots of rows.
    const std::uint64_t attempts = 1 + count_draw % 3 + 1;
    std::array<std::int64_t, 4> rows{};
    std::size_t accepted = 0;
    for (std::uint64_t attempt = 0; attempt < attempts; ++attempt) {
        std::optional<std::int64_t> row;
        for (int t = 0; t < kGalleryRowTries && !row; ++t) {
            const std::uint64_t row_draw = rng.next();
            const std::int64_t candidate =
                kGalleryTopRow + static_cast<std::int64_t>(row_draw % static_cast<std::uint64_t>(y - 27));
            const bool apart = std::all_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(accepted),
                [&](std::int64_t r) { return gap(candidate, r) > kGalleryRowGap; });
            if (apart) row = candidate;
        }
        // After twelve failed tries the attempt is dropped, but its draws have still been taken.
        if (!row) continue;
        rows[accepted++] = *row;
        const std::int64_t c0 = shaft_col[static_cast<std::size_t>(*row)];
        const std::uint64_t split = rng.next();
        // About 30 in 100 galleries branch both ways; the rest pick one side with a further draw.
        if (roll(split) < 30) {
            carver.arm(c0, *row, +1);
            carver.arm(c0, *row, -1);
        } else {
            const std::uint64_t side = rng.next();
            carver.arm(c0, *row, roll(side) < 50 ? +1 : -1);
        }
    }
}

}  // namespace zorvane::sim::worldgen
