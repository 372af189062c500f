#pragma once
// The simulation's seeded generators: PCG XSL RR 128/64 (SimRng) and SplitMix64.
//   core::SimRng rng = core::SimRng::from_seed(seed); std::uint64_t x = rng.draw_u64();
// Pass a SimRng by reference: a copy forks the stream. Its (state, increment)
// pair is saved and restored verbatim so a loaded run continues the same draws.
#include <cstdint>

namespace zorvane::core {

// __extension__ keeps -Wpedantic quiet about the GCC 128-bit type.
__extension__ typedef unsigned __int128 u128;

struct SimRng {
    u128 state = 0;
    u128 increment = 1;

    // The standard PCG32-based expansion of a 64-bit seed into 32 bytes.
    [[nodiscard]] static SimRng from_seed(std::uint64_t seed);

    // Steps, then returns the XSL-RR output of the new state.
    std::uint64_t draw_u64();
    // Low 32 bits of a draw as f32 times 2^-32; may round up to exactly 1.0f.
    float unit_f32();
    // A draw as f64 times 2^-64; may round up to exactly 1.0.
    double unit_f64();

    friend bool operator==(const SimRng&, const SimRng&) = default;
};

inline constexpr u128 kPcgMultiplier =
    (static_cast<u128>(0x2360ED051FC65DA4ULL) << 64) | 0x4385DF649FCCF645ULL;

// XSL-RR output of a 128-bit state (no step).
[[nodiscard]] constexpr std::uint64_t pcg_output(u128 state) {
    const auto hi = static_cast<std::uint64_t>(state >> 64);
    const auto lo = static_cast<std::uint64_t>(state);
    const auto x = hi ^ lo;
    const unsigned rot = static_cast<unsigned>(state >> 122);
    return (x >> rot) | (x << ((64u - rot) & 63u));
}

// SplitMix64: each draw adds the golden-ratio increment, then mixes.
struct SplitMix64 {
    std::uint64_t state = 0;
    std::uint64_t next();
};

[[nodiscard]] constexpr std::uint64_t splitmix64_mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

inline constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;

}  // namespace zorvane::core
