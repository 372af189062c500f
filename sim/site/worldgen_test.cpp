/*
 * Tests the gradient noise and the site generator built on it: first the permutation, axis split,
 * range, row sampler and continuity of PerlinNoise, then whole generated grids, then starter nests
 * carved alone. Terrain tests rebuild the expected tiles and moisture independently from the same
 * noise and the design constants in kBiomeRows, so a slip in either copy shows as a mismatch. Nest
 * tests carve onto an all-Stone grid and diff it against an untouched copy with changed_tiles, so
 * every carved tile is visible with its position and kind. Byte-exact behaviour is pinned by
 * FNV-1a hashes computed by grid_hash or core::fnv1a64.
 */
#include "sim/site/worldgen.hpp"

#include "core/hash.hpp"
#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::sim::worldgen {
namespace {

// Loops that cover every biome iterate this array.
constexpr std::array<Biome, 4> kBiomes = {
    Biome::Meadow, Biome::WoodlandEdge, Biome::SandyHeath, Biome::Wetland};
// Seeds at both ends of the 64-bit range, zero and all ones included, plus small and mixed-bit
// values.
constexpr std::array<std::uint64_t, 8> kSeeds = {
    0,
    1,
    42,
    0x5A4F5256414E4501ULL,
    0xDEADBEEFULL,
    0x0123456789ABCDEFULL,
    0xFFFFFFFFFFFFFFFFULL,
    987654321,
};
// The nest site most terrain tests carve, the same one the header's usage line shows.
constexpr TileXY kDefaultNest{277, 40};

// The terrain constants as the design tables give them, kept apart from the
// generator's own copy so a slip in either shows.
struct BiomeRow {
    Biome biome;
    // Threshold the sand layer must exceed, and only in rows 30 to 120, to give Sand.
    float sand;
    // Soil-layer value below which a tile is Subsoil; below 0.30 it is Topsoil instead, at or
    // above this it stays Clay.
    float subsoil;
    // Added to the depth ramp before clamping to [0, 1]; negative dries the whole column, positive
    // wets it.
    float moisture_offset;
};
// One row per biome; the underground and moisture tests loop over these rather than over kBiomes.
constexpr std::array<BiomeRow, 4> kBiomeRows = {{
    {Biome::Meadow, 0.65f, 0.60f, 0.0f},
    {Biome::WoodlandEdge, 0.65f, 0.60f, 0.08f},
    {Biome::SandyHeath, 0.53f, 0.70f, -0.18f},
    {Biome::Wetland, 0.73f, 0.48f, 0.25f},
}};

// Biome label for trace messages.
const char* biome_name(Biome b) {
    switch (b) {
        case Biome::Meadow:
            return "Meadow";
        case Biome::WoodlandEdge:
            return "WoodlandEdge";
        case Biome::SandyHeath:
            return "SandyHeath";
        case Biome::Wetland:
            return "Wetland";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

// The pond rectangle: rows 8 to 11 and columns 254 to 265, 4 x 12 = 48 tiles, the count the pond
// test expects.
bool in_pond(std::uint32_t x, std::uint32_t y) { return y >= 8 && y <= 11 && x >= 254 && x <= 265; }

// Columns a nest centred on column x may touch: its chamber and everything
// within 12 columns of its shaft axis x + 1.
bool in_nest_columns(std::int64_t col, std::int64_t x) { return col >= x - 1 - 12 && col <= x + 1 + 12; }

// A carved tile as found by changed_tiles. The ordering compares (y, x) only, so a std::set lookup
// matches on position and the kind must be checked separately.
struct Cell {
    std::int64_t x;
    std::int64_t y;
    Tile kind;
    friend bool operator<(const Cell& a, const Cell& b) { return std::pair(a.y, a.x) < std::pair(b.y, b.x); }
};

// The scene every nest test paints on: solid Stone, nothing open, so every
// carved tile stands out.
Grid stone_grid() { return Grid::filled(Tile::Stone); }

// Walks the grid row by row and records the position and new kind of every tile whose kind
// changed; moisture is not compared.
std::vector<Cell> changed_tiles(const Grid& before, const Grid& after) {
    std::vector<Cell> out;
    for (std::uint32_t y = 0; y < WORLD_H; ++y) {
        for (std::uint32_t x = 0; x < WORLD_W; ++x) {
            const std::size_t i = flat_index(x, y);
            if (before.tiles[i] != after.tiles[i]) out.push_back({x, y, after.tiles[i]});
        }
    }
    return out;
}

// Carves one nest on a fresh Stone grid and returns only the tiles it changed.
std::vector<Cell> carve_on_stone(std::uint16_t x, std::uint16_t y, std::uint64_t seed) {
    const Grid before = stone_grid();
    Grid after = before;
    carve_nest_at(after, x, y, seed);
    return changed_tiles(before, after);
}

// FNV-1a over every tile byte, then every moisture value's bit pattern lowest byte first. The
// explicit shifts fix the byte order whatever the host's, and hashing bits rather than values
// separates results that compare equal as floats.
std::uint64_t grid_hash(const Grid& g) {
    core::Fnv1a64 h;
    for (const Tile t : g.tiles) h.write_byte(static_cast<std::uint8_t>(t));
    for (const float m : g.moisture) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &m, sizeof bits);
        for (int b = 0; b < 4; ++b) h.write_byte(static_cast<std::uint8_t>(bits >> (8 * b)));
    }
    return h.value;
}

// --- noise -------------------------------------------------------------------

TEST(PerlinNoise, PermutationHoldsEveryByteOnceAndRepeats) {
    // Zero, one, all ones and a mixed pattern, so both ends of the 32-bit seed range are shuffled.
    for (const std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x12345678u}) {
        SCOPED_TRACE(seed);
        const PerlinNoise n = PerlinNoise::from_seed(seed);
        std::array<int, 256> seen{};
        // Counts how often each byte occurs in the first half; every count being 1 means it is a
        // permutation of 0..255.
        for (std::size_t i = 0; i < 256; ++i) ++seen[n.perm[i]];
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int c) { return c == 1; }));
        // The second half must mirror the first so that perm[cell + 1] needs no wrap for cell 255.
        for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(n.perm[i + 256], n.perm[i]);
    }
}

// Same seed must give the same permutation and bit-identical samples; a neighbouring seed must
// change more than 300 of 400 off-lattice samples, leaving room for a few chance coincidences.
TEST(PerlinNoise, SameSeedSameValuesOtherSeedOtherField) {
    const PerlinNoise a = PerlinNoise::from_seed(7);
    const PerlinNoise b = PerlinNoise::from_seed(7);
    const PerlinNoise c = PerlinNoise::from_seed(8);
    EXPECT_EQ(a.perm, b.perm);
    int differing = 0;
    for (int i = 0; i < 400; ++i) {
        const double x = i * 0.37 + 0.11;
        const double y = i * 0.23 - 3.7;
        ASSERT_EQ(a.sample(x, y), b.sample(x, y));
        if (a.sample(x, y) != c.sample(x, y)) ++differing;
    }
    EXPECT_GT(differing, 300);
}

// Each case splits a coordinate into floor(c) mod 256 and c - floor(c). For example -0.25 floors
// to -1, which wraps to cell 255 with offset 0.75, and 300.015625 floors to 300, giving 300 - 256
// = 44 and offset 0.015625, the soil layer's coordinate at column 1.
TEST(PerlinNoise, AxisSplitsIntoWrappedCellAndOffset) {
    struct Case {
        const char* name;
        double c;
        std::uint8_t cell;
        double offset;
    };
    constexpr Case kCases[] = {
        {"origin", 0.0, 0, 0.0},
        {"inside a cell", 2.75, 2, 0.75},
        {"just below zero floors down", -0.25, 255, 0.75},
        {"negative lattice point", -1.0, 255, 0.0},
        {"wraps past 256", 256.5, 0, 0.5},
        {"layer coordinate", 300.015625, 44, 0.015625},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const NoiseAxis a = PerlinNoise::axis(c.c);
        EXPECT_EQ(a.cell, c.cell);
        // Exact equality holds because every expected offset is a fraction with a power-of-two
        // denominator, exactly representable in a double.
        EXPECT_EQ(a.offset, c.offset);
        EXPECT_GE(a.fade, 0.0);
        EXPECT_LE(a.fade, 1.0);
    }
}

// 160000 samples over cells on both sides of zero must stay in [-1, 1], reach past +-0.6 and have
// an RMS above 0.15; integer points must give exactly 0.
TEST(PerlinNoise, StaysInRangeVariesAndVanishesOnTheLattice) {
    const PerlinNoise n = PerlinNoise::from_seed(0xC0FFEEu);
    double lo = 1.0;
    double hi = -1.0;
    double sum_sq = 0.0;
    int count = 0;
    for (int j = -200; j < 200; ++j) {
        for (int i = -200; i < 200; ++i) {
            // The 0.5 shift keeps the i = 0, j = 0 sample at a cell centre rather than on a
            // lattice point.
            const double v = n.sample(i * 0.173 + 0.5, j * 0.131 + 0.5);
            ASSERT_GE(v, -1.0);
            ASSERT_LE(v, 1.0);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum_sq += v * v;
            ++count;
        }
    }
    // A generator stuck near zero would give one soil kind everywhere.
    EXPECT_LT(lo, -0.6);
    EXPECT_GT(hi, 0.6);
    EXPECT_GT(std::sqrt(sum_sq / count), 0.15);
    // Integer coordinates are lattice points, where every corner ramp is zero, checked for
    // negatives and beyond the 256 period too.
    for (const double x : {-3.0, 0.0, 5.0, 255.0, 256.0, 1000.0}) {
        for (const double y : {-7.0, 0.0, 9.0, 300.0}) EXPECT_EQ(n.sample(x, y), 0.0) << x << "," << y;
    }
}

TEST(PerlinNoise, RowSamplingGivesTheSameBits) {
    // The row sampler caches a cell's corners; jumping between cells, back to
    // an earlier one and across the 256 wrap must never reuse stale corners.
    const PerlinNoise n = PerlinNoise::from_seed(0x51DEu);
    // Ordered to force cache misses and hits: forward steps inside a cell, stepping back a cell,
    // crossing 255.9 to 256.1 through the wrap, a repeated -0.3 that must reuse its corners,
    // negatives, and 2.0 then 1.999 on either side of a lattice line.
    const double xs[] = {
        0.2, 0.9, 1.1, 0.95, 5.5, 5.7, 255.9, 256.1, -0.3, -0.3, -1.7, 300.015625, 2.0, 1.999};
    for (const double y : {-12.25, 0.0, 0.5, 3.999, 100.0104, 417.75}) {
        SCOPED_TRACE(y);
        NoiseRow row(n, PerlinNoise::axis(y));
        // EXPECT_EQ on doubles demands bitwise equal results, so the cached path must compute each
        // sample the same way as sample_axes.
        for (const double x : xs) EXPECT_EQ(row.at(PerlinNoise::axis(x)), n.sample(x, y)) << x;
    }
}

TEST(PerlinNoise, ContinuousAcrossCellEdges) {
    // Mixing up the corners of a cell shows as a jump where two cells meet.
    const PerlinNoise n = PerlinNoise::from_seed(99);
    // Steps of 1e-9 on each side of a lattice line; a continuous field moves far less than the
    // 1e-7 tolerance, while swapped corners would jump by a visible amount.
    constexpr double kEps = 1e-9;
    for (int k = -20; k < 20; ++k) {
        for (const double t : {0.1, 0.37, 0.5, 0.83}) {
            const double edge = static_cast<double>(k);
            // Runs from -2.7 to 6.79, so the crossing coordinate lands in cells on both sides of
            // zero.
            const double across = t * 13.0 - 4.0;
            EXPECT_NEAR(n.sample(edge - kEps, across), n.sample(edge + kEps, across), 1e-7) << "x edge " << k;
            EXPECT_NEAR(n.sample(across, edge - kEps), n.sample(across, edge + kEps), 1e-7) << "y edge " << k;
        }
    }
}

// --- generated terrain -----------------------------------------------------------

TEST(Worldgen, SurfaceBandsHoldOutsideNestsAndPond) {
    // Every seed and biome: rows 0-7 must be Air, 8-15 Grass and the rest of the surface rows
    // Topsoil, except in the pond and where the nest has opened tiles.
    for (const std::uint64_t seed : kSeeds) {
        for (const Biome biome : kBiomes) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " " << biome_name(biome));
            const Grid g = generate_with_nests_in(seed, std::array{kDefaultNest}, biome);
            int bad = 0;
            for (std::uint32_t y = 0; y < kSurfaceRows; ++y) {
                const Tile band = y < 8 ? Tile::Air : y < 16 ? Tile::Grass : Tile::Topsoil;
                for (std::uint32_t x = 0; x < WORLD_W; ++x) {
                    const Tile t = g.tiles[flat_index(x, y)];
                    if (in_pond(x, y)) continue;
                    // Inside the nest's columns the band may only have been opened up.
                    const bool opened =
                        y >= 8 && in_nest_columns(x, kDefaultNest.x) && is_tunnel_or_chamber(t);
                    const bool ok = t == band || opened;
                    if (!ok) ++bad;
                }
            }
            EXPECT_EQ(bad, 0);
        }
    }
}

// The pond must be exactly its 48 tiles and no Water may appear elsewhere, even when a nest's
// shaft runs through it (site 258 has its shaft in column 259) or its chamber sits inside it (rows
// 8-10 at columns 259-261).
TEST(Worldgen, PondIsExactlyFortyEightWaterTiles) {
    struct Case {
        const char* name;
        std::vector<TileXY> nests;
    };
    const Case kCases[] = {
        {"no nests", {}},
        {"default nest", {kDefaultNest}},
        {"shaft through the pond", {{258, 40}}},
        {"chamber in the pond", {{260, 9}}},
    };
    for (const auto& c : kCases) {
        for (const std::uint64_t seed : {std::uint64_t{3}, std::uint64_t{0xABCDEF}}) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            const Grid g = generate_with_nests_in(seed, c.nests, std::nullopt);
            int water = 0;
            int water_outside = 0;
            for (std::uint32_t y = 0; y < WORLD_H; ++y) {
                for (std::uint32_t x = 0; x < WORLD_W; ++x) {
                    if (g.tiles[flat_index(x, y)] != Tile::Water) continue;
                    ++water;
                    if (!in_pond(x, y)) ++water_outside;
                }
            }
            EXPECT_EQ(water, 48);
            EXPECT_EQ(water_outside, 0);
        }
    }
}

// Expected tiles are rebuilt below the surface rows from the plain sampler; the scales are written
// to full double precision so the recomputed samples can be compared exactly.
TEST(Worldgen, UndergroundFollowsTheLayeredNoiseRule) {
    // The terrain below the bands recomputed tile by tile from the plain
    // sampler with the documented layer scales, offsets and thresholds.
    constexpr double kStoneScale = 0.010416666977107525;
    constexpr double kSandScale = 0.0416666679084301;
    constexpr double kSoilScale = 0.015625;
    for (const std::uint64_t seed : {std::uint64_t{5}, std::uint64_t{0x5A4F5256414E4501ULL}}) {
        // The noise seed is the low 32 bits of the first draw of SimRng seeded with the world
        // seed; the assertion ties noise_seed_of to that rule.
        core::SimRng seeding = core::SimRng::from_seed(seed);
        const auto noise_seed = static_cast<std::uint32_t>(seeding.draw_u64());
        ASSERT_EQ(noise_seed_of(seed), noise_seed);
        const PerlinNoise noise = PerlinNoise::from_seed(noise_seed);
        for (const BiomeRow& b : kBiomeRows) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " " << biome_name(b.biome));
            // No nests, so every underground tile is pure noise output.
            const Grid g = generate_with_nests_in(seed, {}, b.biome);
            int mismatches = 0;
            for (std::uint32_t y = kSurfaceRows; y < WORLD_H; ++y) {
                for (std::uint32_t x = 0; x < WORLD_W; ++x) {
                    const double xd = x;
                    const double yd = y;
                    // Each layer maps [-1, 1] onto [0, 1]; the offsets 100, 200 and 300 make the
                    // three layers read different regions of one generator.
                    const double a =
                        (noise.sample(xd * kStoneScale + 100.0, yd * kStoneScale + 100.0) + 1.0) * 0.5;
                    const double bs =
                        (noise.sample(xd * kSandScale + 200.0, yd * kSandScale + 200.0) + 1.0) * 0.5;
                    const double t =
                        (noise.sample(xd * kSoilScale + 300.0, yd * kSoilScale + 300.0) + 1.0) * 0.5;
                    // The layers are checked in priority order. Example for Meadow: with a = 0.5
                    // (not Stone), row 20 (outside the sand rows) and t = 0.45, t is at least 0.30
                    // and below 0.60, so the tile is Subsoil.
                    Tile want = Tile::Clay;
                    // Thresholds are widened from float so the comparison matches one made against
                    // float constants.
                    if (a > static_cast<double>(0.72f)) {
                        want = Tile::Stone;
                    } else if (y >= 30 && y <= 120 && bs > static_cast<double>(b.sand)) {
                        want = Tile::Sand;
                    } else if (t < static_cast<double>(0.30f)) {
                        want = Tile::Topsoil;
                    } else if (t < static_cast<double>(b.subsoil)) {
                        want = Tile::Subsoil;
                    }
                    // Every mismatch is counted, but only the first three positions are reported
                    // to keep the output short.
                    if (g.tiles[flat_index(x, y)] != want && ++mismatches <= 3) {
                        ADD_FAILURE() << "tile (" << x << "," << y << ")";
                    }
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// Across eight seeds per biome, Sand must never leave rows 30 to 120, and each of the five soil
// kinds must appear at least once.
TEST(Worldgen, SandStaysInItsBandAndEveryKindAppears) {
    for (const Biome biome : kBiomes) {
        SCOPED_TRACE(biome_name(biome));
        // Indexed by the tile's underlying value, so every Tile value must be below
        // kTileKindCount.
        std::array<int, kTileKindCount> totals{};
        for (const std::uint64_t seed : kSeeds) {
            const Grid g = generate_with_nests_in(seed, std::array{kDefaultNest}, biome);
            int stray_sand = 0;
            for (std::uint32_t y = 0; y < WORLD_H; ++y) {
                for (std::uint32_t x = 0; x < WORLD_W; ++x) {
                    const Tile t = g.tiles[flat_index(x, y)];
                    ++totals[static_cast<std::size_t>(t)];
                    if (t == Tile::Sand && (y < 30 || y > 120)) ++stray_sand;
                }
            }
            EXPECT_EQ(stray_sand, 0) << "seed " << seed;
        }
        for (const Tile k : {Tile::Topsoil, Tile::Subsoil, Tile::Clay, Tile::Sand, Tile::Stone}) {
            EXPECT_GT(totals[static_cast<std::size_t>(k)], 0) << "kind " << static_cast<int>(k);
        }
    }
}

// Moisture is max(1 - y/312, 0) plus the biome offset, clamped to [0, 1]. Meadow row 156 gives
// 0.5, SandyHeath row 156 gives 0.5 - 0.18 = 0.32, Wetland row 234 gives 0.25 + 0.25 = 0.5, and
// Wetland row 70 gives about 0.776 + 0.25, clamped to 1.
TEST(Worldgen, MoistureFallsWithDepthShiftsByBiomeAndFavoursClay) {
    struct Row {
        const char* name;
        Biome biome;
        std::uint32_t y;
        float plain;
    };
    constexpr Row kRows[] = {
        {"meadow top", Biome::Meadow, 0, 1.0f},
        {"meadow middle", Biome::Meadow, 156, 0.5f},
        {"meadow bottom", Biome::Meadow, 311, 0.0032051f},
        {"woodland top", Biome::WoodlandEdge, 0, 1.0f},
        {"woodland bottom", Biome::WoodlandEdge, 311, 0.0832051f},
        {"heath top", Biome::SandyHeath, 0, 0.82f},
        {"heath middle", Biome::SandyHeath, 156, 0.32f},
        {"heath bottom clamps to dry", Biome::SandyHeath, 311, 0.0f},
        {"wetland top clamps to wet", Biome::Wetland, 0, 1.0f},
        {"wetland still clamped", Biome::Wetland, 70, 1.0f},
        {"wetland deep", Biome::Wetland, 234, 0.5f},
        {"wetland bottom", Biome::Wetland, 311, 0.2532051f},
    };
    // Indexed by the biome's underlying value; reserving first keeps push_back from reallocating,
    // so the stored pointers stay valid.
    std::array<const Grid*, 4> by_biome{};
    std::vector<Grid> grids;
    grids.reserve(kBiomes.size());
    for (const Biome b : kBiomes) {
        grids.push_back(generate_with_nests_in(11, std::array{kDefaultNest}, b));
        by_biome[static_cast<std::size_t>(b)] = &grids.back();
    }
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.name);
        const Grid& g = *by_biome[static_cast<std::size_t>(r.biome)];
        for (std::uint32_t x = 0; x < WORLD_W; ++x) {
            // Clay is skipped here because it is wetter than its row's plain value.
            if (g.tiles[flat_index(x, r.y)] == Tile::Clay) continue;
            ASSERT_NEAR(g.moisture[flat_index(x, r.y)], r.plain, 1e-6f) << "column " << x;
        }
    }
    // Every tile, in single precision: Clay is 0.2 wetter than its row until
    // the clamp at 1; every other kind, Water included, takes the plain value.
    int clay_wetter = 0;
    for (const BiomeRow& b : kBiomeRows) {
        SCOPED_TRACE(biome_name(b.biome));
        const Grid& g = *by_biome[static_cast<std::size_t>(b.biome)];
        int mismatches = 0;
        for (std::uint32_t y = 0; y < WORLD_H; ++y) {
            // Computed in single precision in this form so the generator's result can be compared
            // with != rather than a tolerance.
            const float m = std::max(1.0f + (static_cast<float>(y) / -312.0f), 0.0f) + b.moisture_offset;
            const float plain = std::clamp(m, 0.0f, 1.0f);
            const float clay = std::clamp(m + 0.2f, 0.0f, 1.0f);
            for (std::uint32_t x = 0; x < WORLD_W; ++x) {
                const std::size_t i = flat_index(x, y);
                const bool is_clay = g.tiles[i] == Tile::Clay;
                if (g.moisture[i] != (is_clay ? clay : plain)) ++mismatches;
                // Proves the Clay bonus actually fires somewhere instead of being clamped away
                // everywhere.
                if (is_clay && g.moisture[i] > plain) ++clay_wetter;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_GT(clay_wetter, 0);
}

// The three sites lie so far apart (columns 48-74, 265-291 and 468-494) that their carving can't
// overlap, so any order must give the same grid; the next seed must give a different one.
TEST(Worldgen, SameInputsGiveTheSameBytesWhateverTheNestOrder) {
    const std::array<TileXY, 3> forward = {TileXY{60, 40}, TileXY{277, 40}, TileXY{480, 40}};
    const std::array<TileXY, 3> backward = {TileXY{480, 40}, TileXY{60, 40}, TileXY{277, 40}};
    for (const std::uint64_t seed : {std::uint64_t{17}, std::uint64_t{0xFEEDFACECAFEBEEFULL}}) {
        SCOPED_TRACE(seed);
        const Grid a = generate_with_nests_in(seed, forward, Biome::Wetland);
        const Grid b = generate_with_nests_in(seed, forward, Biome::Wetland);
        const Grid c = generate_with_nests_in(seed, backward, Biome::Wetland);
        ASSERT_EQ(a.tiles.size(), kTileCount);
        ASSERT_EQ(a.moisture.size(), kTileCount);
        EXPECT_TRUE(a == b);
        // memcmp checks the moisture bit patterns on top of the grid comparison.
        EXPECT_EQ(std::memcmp(a.moisture.data(), b.moisture.data(), kTileCount * sizeof(float)), 0);
        EXPECT_TRUE(a == c);
        EXPECT_FALSE(a == generate_with_nests_in(seed + 1, forward, Biome::Wetland));
    }
}

// Generating with a nest must give the same tiles as generating without it and carving afterwards
// with the world seed itself; only tiles are compared.
TEST(Worldgen, NestsAreCarvedWithTheWorldSeed) {
    const TileXY nest{120, 40};
    for (const std::uint64_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        Grid by_hand = generate_with_nests_in(seed, {}, Biome::Meadow);
        carve_nest_at(by_hand, nest.x, nest.y, seed);
        const Grid generated = generate_with_nests_in(seed, std::array{nest}, Biome::Meadow);
        EXPECT_TRUE(generated.tiles == by_hand.tiles);
    }
}

// Seeds 0 to 11 must reach all four biomes, so the equality isn't only ever checked for a single
// biome.
TEST(Worldgen, NoBiomeMeansTheSeedsOwnBiome) {
    std::set<Biome> covered;
    for (std::uint64_t seed = 0; seed < 12; ++seed) {
        const Biome own = weather::biome_of_seed(seed);
        covered.insert(own);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " " << biome_name(own));
        const Grid none = generate_with_nests_in(seed, std::array{kDefaultNest}, std::nullopt);
        EXPECT_TRUE(none == generate_with_nests_in(seed, std::array{kDefaultNest}, own));
    }
    EXPECT_EQ(covered.size(), 4u);
}

TEST(Worldgen, PinnedGridHashes) {
    // A deliberate change to generation moves these; update them and say why.
    struct Case {
        const char* name;
        std::uint64_t seed;
        std::vector<TileXY> nests;
        std::optional<Biome> biome;
        std::uint64_t hash;
    };
    const Case kCases[] = {
        {"default world", 0x5A4F5256414E4501ULL, {kDefaultNest}, std::nullopt, 0x744BB74A38ADFD04ULL},
        {"three colonies on a heath", 0xDEADBEEFULL, {{60, 40}, {277, 40}, {480, 40}}, Biome::SandyHeath,
            0xEEBDB244447A7FAEULL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t got = grid_hash(generate_with_nests_in(c.seed, c.nests, c.biome));
        // On a mismatch the new hash is printed in the literal's own format.
        EXPECT_EQ(got, c.hash) << "computed 0x" << std::hex << std::uppercase << got << "ULL";
    }
}

// --- starter nests -----------------------------------------------------------------

TEST(StarterNest, ShallowNestIsAChamberOnly) {
    // A nest centred on row 9 is too shallow for a shaft: exactly its nine chamber tiles, rows
    // 8-10.
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{77}}) {
        SCOPED_TRACE(seed);
        const std::vector<Cell> cells = carve_on_stone(100, 9, seed);
        ASSERT_EQ(cells.size(), 9u);
        for (const Cell& c : cells) {
            EXPECT_EQ(c.kind, Tile::Chamber);
            EXPECT_LE(std::abs(c.x - 100), 1);
            EXPECT_LE(std::abs(c.y - 9), 1);
        }
    }
}

// Row 20: chamber rows 19-21 over columns 99-101, plus a shaft in column 101 (x + 1) from row 8
// down to row 18, 9 + 11 = 20 tiles for every seed.
TEST(StarterNest, NestAtRowTwentyHasAStraightShaftAndNoGalleries) {
    for (const std::uint64_t seed : kSeeds) {
        SCOPED_TRACE(seed);
        std::set<Cell> want;
        for (std::int64_t y = 19; y <= 21; ++y) {
            for (std::int64_t x = 99; x <= 101; ++x) want.insert({x, y, Tile::Chamber});
        }
        for (std::int64_t r = 8; r <= 18; ++r) want.insert({101, r, Tile::Tunnel});
        const std::vector<Cell> cells = carve_on_stone(100, 20, seed);
        // Equal counts plus every cell found means the carved set is exactly the expected one.
        ASSERT_EQ(cells.size(), want.size());
        for (const Cell& c : cells) {
            const auto it = want.find(c);
            ASSERT_NE(it, want.end()) << c.x << "," << c.y;
            EXPECT_EQ(it->kind, c.kind) << c.x << "," << c.y;
        }
    }
}

// Checks the shape of a nest deep enough for galleries; returns whether the
// shaft left its axis and whether any gallery reached past the shaft's band.
struct DeepShape {
    // Set when some row below 28 lacks a tile on the axis.
    bool shaft_jogged = false;
    // Set when any tile lies more than 3 columns from the axis.
    bool has_gallery = false;
};

// Checks every carved tile is open, lies between row 8 and y + 1 and within the nest's columns,
// and keeps to the axis above row 26; then that the whole chamber is open, that each row from 8 to
// y - 2 has shaft within 3 columns of the axis, and that everything connects.
DeepShape check_deep_nest(const std::vector<Cell>& cells, std::int64_t x, std::int64_t y) {
    const std::int64_t o = x + 1;
    DeepShape shape;
    std::set<std::pair<std::int64_t, std::int64_t>> open;
    for (const Cell& c : cells) {
        EXPECT_TRUE(is_tunnel_or_chamber(c.kind)) << c.x << "," << c.y;
        EXPECT_GE(c.y, 8);
        EXPECT_LE(c.y, y + 1);
        EXPECT_TRUE(in_nest_columns(c.x, x)) << c.x << "," << c.y;
        EXPECT_LE(std::abs(c.x - o), 12) << c.x << "," << c.y;
        // Above the highest gallery row only the shaft, straight up the axis.
        if (c.y < 26) {
            EXPECT_EQ(c.x, o) << "row " << c.y;
        }
        if (std::abs(c.x - o) > 3) shape.has_gallery = true;
        open.insert({c.x, c.y});
    }
    for (std::int64_t cy = y - 1; cy <= y + 1; ++cy) {
        for (std::int64_t cx = x - 1; cx <= x + 1; ++cx) {
            EXPECT_TRUE(open.contains({cx, cy})) << "chamber " << cx << "," << cy;
        }
    }
    for (std::int64_t r = 8; r <= y - 2; ++r) {
        bool shaft_here = false;
        for (std::int64_t d = -3; d <= 3; ++d) shaft_here = shaft_here || open.contains({o + d, r});
        EXPECT_TRUE(shaft_here) << "no shaft in row " << r;
        // A jog can only be seen in rows 29 to y - 3; for y = 31 or less that range is empty.
        if (r > 28 && r <= y - 3 && !open.contains({o, r})) shape.shaft_jogged = true;
    }
    // One piece: everything carved is reachable from the top of the shaft.
    std::set<std::pair<std::int64_t, std::int64_t>> reached{{o, 8}};
    std::vector<std::pair<std::int64_t, std::int64_t>> todo{{o, 8}};
    while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
            const std::pair<std::int64_t, std::int64_t> n{cx + dx, cy + dy};
            if (open.contains(n) && reached.insert(n).second) todo.push_back(n);
        }
    }
    EXPECT_EQ(reached.size(), open.size()) << "carved tiles not connected to the shaft";
    return shape;
}

// Over 150 seeds per site some nest must grow a gallery, and a jog is required only when y > 31,
// since check_deep_nest can see one only in rows 29 to y - 3.
TEST(StarterNest, DeepNestHasShaftGalleriesAndStaysInItsColumns) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::uint16_t y;
    };
    constexpr Case kCases[] = {
        {"standard depth", 100, 40},
        {"shallowest with galleries", 300, 29},
        {"deep", 450, 90},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        bool any_jog = false;
        bool any_gallery = false;
        for (std::uint64_t seed = 0; seed < 150; ++seed) {
            SCOPED_TRACE(seed);
            const DeepShape s = check_deep_nest(carve_on_stone(c.x, c.y, seed), c.x, c.y);
            any_jog = any_jog || s.shaft_jogged;
            any_gallery = any_gallery || s.has_gallery;
            // Stops the whole test at the first failing seed rather than repeating the same
            // failure for the rest.
            if (HasFailure()) return;
        }
        EXPECT_TRUE(any_gallery);
        if (c.y > 31) {
            EXPECT_TRUE(any_jog);
        }
    }
}

// Sites at or past the grid's edges: carved tiles must stay in the nest's columns and no lower
// than y + 1. Sites whose columns all lie past the last column (600 - 13 = 587) change nothing,
// while a site far below the grid still gets its shaft.
TEST(StarterNest, SitesAtTheEdgeNeverSpillIntoOtherRows) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::uint16_t y;
        bool changes_something;
    };
    constexpr Case kCases[] = {
        {"left edge", 0, 40, true},
        {"right edge", 553, 40, true},
        {"one column from the right", 552, 60, true},
        {"bottom row", 200, 311, true},
        {"bottom right corner", 553, 311, true},
        {"top left corner", 0, 0, true},
        {"far right of the grid", 600, 40, false},
        {"largest coordinates", 65535, 65535, false},
        {"far below the grid: only its shaft", 100, 2000, true},
    };
    for (const auto& c : kCases) {
        for (const std::uint64_t seed :
            {std::uint64_t{0}, std::uint64_t{31}, std::uint64_t{0xFFFFFFFFFFFFFFFFULL}}) {
            SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
            const std::vector<Cell> cells = carve_on_stone(c.x, c.y, seed);
            // Whether anything was carved must match the case's expectation.
            EXPECT_EQ(!cells.empty(), c.changes_something);
            for (const Cell& cell : cells) {
                EXPECT_TRUE(in_nest_columns(cell.x, c.x)) << cell.x << "," << cell.y;
                EXPECT_LE(cell.y, c.y + 1) << cell.x << "," << cell.y;
            }
        }
    }
}

// A chamber at column 0 would also write column -1, and one at column 553 column 554. Flattened,
// those would be the last tile of the row above or the first of the row below, so columns 553 and
// 0 must stay Stone in every row.
TEST(StarterNest, EdgeSiteKeepsItsTilesInsideTheGrid) {
    // Skipping the writes off the grid must not lose the ones inside it, nor
    // let the off-grid ones land at the far end of a neighbouring row.
    for (const std::uint64_t seed : {std::uint64_t{5}, std::uint64_t{6}}) {
        SCOPED_TRACE(seed);
        Grid left = stone_grid();
        carve_nest_at(left, 0, 40, seed);
        Grid right = stone_grid();
        carve_nest_at(right, 553, 40, seed);
        for (std::size_t cy = 39; cy <= 41; ++cy) {
            EXPECT_EQ(left.tile(0, cy), Tile::Chamber) << "row " << cy;
            EXPECT_EQ(left.tile(1, cy), Tile::Chamber) << "row " << cy;
            EXPECT_EQ(right.tile(552, cy), Tile::Chamber) << "row " << cy;
            EXPECT_EQ(right.tile(553, cy), Tile::Chamber) << "row " << cy;
        }
        // Where a write one column past the edge would have wrapped to.
        for (std::size_t cy = 0; cy < WORLD_H; ++cy) {
            EXPECT_EQ(left.tile(553, cy), Tile::Stone) << "row " << cy;
            EXPECT_EQ(right.tile(0, cy), Tile::Stone) << "row " << cy;
        }
        // The left nest's shaft axis is column 1, inside the grid.
        for (std::size_t r = 8; r <= 28; ++r) EXPECT_EQ(left.tile(1, r), Tile::Tunnel) << "row " << r;
    }
}

TEST(StarterNest, PinnedLayouts) {
    // Every draw of the carving stream in its order, pinned through the tile
    // bytes of the Stone scene. The values were cross-checked against a
    // separate transcription of the carving rules; a deliberate change moves them.
    struct Case {
        std::uint16_t x;
        std::uint16_t y;
        std::uint64_t seed;
        std::size_t carved;
        std::uint64_t hash;
    };
    constexpr Case kCases[] = {
        {277, 40, 0x5A4F5256414E4501ULL, 73, 0xF958AC04897857E9ULL},
        {100, 40, 0x7ULL, 66, 0xA15A6577CE0D4BD0ULL},
        {30, 29, 0x3039ULL, 48, 0xB3A1566965AF4E62ULL},
        {450, 90, 0xFFFFFFFFFFFFFFFFULL, 118, 0x6CAE25D91FFAF59EULL},
        {553, 40, 0x5ULL, 21, 0xBCC5D87F101E8612ULL},
        {0, 40, 0x5ULL, 55, 0x5BBB7AB02911C8B6ULL},
        {100, 20, 0x3ULL, 20, 0x3CEA5D62B1DC7A8CULL},
        // Left arms that stop at column 0 still take their end-chamber draw.
        {0, 40, 0x1ULL, 45, 0xD7EB4E6B7D547130ULL},
        {2, 40, 0x3ULL, 69, 0x2F31FE3426EEA1FDULL},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "nest " << c.x << "," << c.y << " seed " << c.seed);
        Grid g = stone_grid();
        carve_nest_at(g, c.x, c.y, c.seed);
        // Hashes the raw tile storage and counts the non-Stone tiles; together they pin the shape.
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(g.tiles.data()), g.tiles.size());
        const std::uint64_t got = core::fnv1a64(bytes);
        const auto carved =
            std::count_if(g.tiles.begin(), g.tiles.end(), [](Tile t) { return t != Tile::Stone; });
        EXPECT_EQ(static_cast<std::size_t>(carved), c.carved);
        EXPECT_EQ(got, c.hash) << "computed 0x" << std::hex << std::uppercase << got << "ULL";
    }
}

// Carving into a default-constructed Grid must end the process with exit code 101 and a message
// matching the pattern.
TEST(StarterNestDeathTest, ShortGridIsABrokenInvariant) {
    EXPECT_EXIT(
        {
            Grid g;
            carve_nest_at(g, 100, 40, 1);
        },
        testing::ExitedWithCode(101), "tile index outside the grid");
}

}  // namespace
}  // namespace zorvane::sim::worldgen
