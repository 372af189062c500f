/*
 * from_seed expands a 64-bit seed through a 32-bit PCG stream into a 128-bit state and an odd
 * increment. draw_u64 then advances that state one step per call, and the unit draws scale a
 * single draw.
 */
#include "core/random.hpp"

#include <bit>

namespace zorvane::core {

SimRng SimRng::from_seed(std::uint64_t seed) {
    // Fill 32 bytes from a PCG32 stream started at the seed, as the reference
    // seeding of the 128-bit generators does.
    unsigned char bytes[32];
    std::uint64_t s = seed;
    for (int i = 0; i < 8; ++i) {
        s = s * 6364136223846793005ULL + 11634580027462260723ULL;
        const auto xorshifted = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
        const auto rot = static_cast<int>(s >> 59);
        const std::uint32_t x = std::rotr(xorshifted, rot);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(x >> (8 * b));
    }
    u128 state = 0;
    u128 inc = 0;
    // Bytes 0 to 15 become the state and bytes 16 to 31 the increment, each read little-endian, so
    // bytes 15 and 31 end up most significant.
    for (int b = 15; b >= 0; --b) state = (state << 8) | bytes[b];
    for (int b = 31; b >= 16; --b) inc = (inc << 8) | bytes[b];
    SimRng rng;
    // The increment is forced odd, which keeps the 128-bit LCG at full period; the state is then
    // offset by it and stepped once before the first draw.
    rng.increment = inc | 1;
    rng.state = state + rng.increment;
    rng.state = rng.state * kPcgMultiplier + rng.increment;
    return rng;
}

std::uint64_t SimRng::draw_u64() {
    state = state * kPcgMultiplier + increment;
    return pcg_output(state);
}

float SimRng::unit_f32() {
    // Only the low 32 bits are used; 0xFFFFFFFF converts to 4294967296.0f, so the product is
    // exactly 1.0f.
    const auto low = static_cast<std::uint32_t>(draw_u64());
    return static_cast<float>(low) * 0x1p-32f;
}

double SimRng::unit_f64() { return static_cast<double>(draw_u64()) * 0x1p-64; }

std::uint64_t SplitMix64::next() {
    state += kGoldenGamma;
    return splitmix64_mix(state);
}

}  // namespace zorvane::core
