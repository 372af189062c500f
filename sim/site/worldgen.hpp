#pragma once
// Builds a site's habitat grid from its seed, its nest sites and its biome, and
// carves starter nests.
//   Grid g = worldgen::generate_with_nests_in(seed, std::array{TileXY{277, 40}}, std::nullopt);
// A pure function of its inputs: the same (seed, nests, biome) gives the same
// grid byte for byte. Nest sites are used as given; carving skips tiles off the grid.
#include "sim/grid/tiles.hpp"
#include "sim/site/weather.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zorvane::sim::worldgen {

// One coordinate of a noise sample, split into its lattice cell and the
// position inside it. Precompute it once for a coordinate that many samples
// share (a column, a row); the result is the same as sampling directly.
struct NoiseAxis {
    std::uint8_t cell = 0;  // lattice cell, wrapped to the 256-entry table
    double offset = 0.0;    // position in the cell, [0, 1)
    double fade = 0.0;      // smoothed offset used to blend the corners
};

// 2-D gradient noise on the unit lattice. Every lattice point gets one of eight
// gradients of length sqrt(2) (the diagonals and the axes) through a
// seed-shuffled permutation; the four corner ramps are blended with
// 6t^5 - 15t^4 + 10t^3. Results lie in [-1, 1] (the bound is reached only at a
// cell centre whose four gradients all point at it; rounding is clamped away),
// are 0 at every lattice point and repeat every 256 units. Coordinates must be
// finite and below 2^52 in magnitude.
struct PerlinNoise {
    // The shuffled permutation of 0..255, stored twice so that a cell plus a
    // neighbour offset never needs wrapping.
    std::array<std::uint8_t, 512> perm{};

    [[nodiscard]] static PerlinNoise from_seed(std::uint32_t seed);
    [[nodiscard]] static NoiseAxis axis(double c);

    [[nodiscard]] double sample(double x, double y) const { return sample_axes(axis(x), axis(y)); }
    [[nodiscard]] double sample_axes(const NoiseAxis& ax, const NoiseAxis& ay) const;
};

// Samples along one row (a fixed y), keeping the corner gradients of the last
// cell visited: neighbouring samples mostly share a cell. Gives exactly the
// values of PerlinNoise::sample_axes.
class NoiseRow {
public:
    NoiseRow(const PerlinNoise& noise, const NoiseAxis& ay) : noise_(noise), ay_(ay) {}

    [[nodiscard]] double at(const NoiseAxis& ax);

private:
    const PerlinNoise& noise_;
    NoiseAxis ay_;
    int cell_ = -1;                   // cell whose corners are held, -1 for none
    std::array<double, 4> grad_x_{};  // x parts of the corner gradients
    std::array<double, 4> y_term_{};  // y part of each corner ramp, fixed along the row
};

// The seed of the one noise generator a world seed's terrain uses: the low 32
// bits of the first draw of a generator seeded with the world seed.
[[nodiscard]] std::uint32_t noise_seed_of(std::uint64_t world_seed);

// The whole grid: bands, noise layers, the starter nests in the given order
// (each carved with the world seed), the pond and the moisture. No biome means
// the seed's own biome.
[[nodiscard]] Grid generate_with_nests_in(
    std::uint64_t seed, std::span<const TileXY> nests, std::optional<Biome> biome);

// Carves a starter nest centred on (x, y) in place: a 3x3 chamber, a shaft up to
// the grass row when the nest is deep enough, side galleries when deeper still.
// Every write that falls outside the grid is skipped, so a site at the edge never
// spills into the neighbouring row. Moisture is left as it is.
void carve_nest_at(Grid& grid, std::uint16_t x, std::uint16_t y, std::uint64_t seed);

}  // namespace zorvane::sim::worldgen
