#include "sim/grid/pheromones.hpp"

#include "core/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace zorvane::sim {
namespace {

constexpr std::size_t W = WORLD_W;
constexpr std::size_t H = WORLD_H;

float& cell(PheromoneField& f, std::size_t x, std::size_t y) { return f.values[flat_index(x, y)]; }

// A product as the fields form it: with a positive finite constant, one whose exact value
// lies below the scent floor is +0; every other is the plain multiply.
float scaled(float v, float c) {
    const double exact = std::fabs(static_cast<double>(v)) * static_cast<double>(c);
    if (c > 0.0f && std::isfinite(c) && v != 0.0f && exact < static_cast<double>(kScentFloor)) return 0.0f;
    return v * c;
}

// The diffusion step written the plain way: every cell sends its shares out,
// row by row. The field's own implementation must match it bit for bit.
// (Shares and keeps are products, so faded ones are +0 as in `scaled`.)
void scatter_reference(PheromoneField& f) {
    const float s = f.rate * 0.25f;
    const float k = 1.0f - f.rate;
    for (std::size_t y = 0; y < H; ++y) {
        for (std::size_t x = 0; x < W; ++x) {
            const std::size_t i = flat_index(x, y);
            const float v = f.values[i];
            const float sv = scaled(v, s);
            float keep = scaled(v, k);
            if (y > 0)
                f.scratch[i - W] += sv;
            else
                keep += sv;
            if (y + 1 < H)
                f.scratch[i + W] += sv;
            else
                keep += sv;
            if (x > 0)
                f.scratch[i - 1] += sv;
            else
                keep += sv;
            if (x + 1 >= W) keep += sv;
            f.scratch[i] += keep;
            if (x + 1 < W) f.scratch[i + 1] += sv;
        }
    }
    std::swap(f.values, f.scratch);
    for (float& v : f.values) {
        if (v > 8.0f) v = 8.0f;
    }
    for (float& v : f.scratch) v = 0.0f;
}

// Mostly ordinary concentrations, with the awkward values a loaded save could
// hold sprinkled in: above the cap, NaN, infinities, negative zero, subnormals.
PheromoneField busy_field(std::uint64_t seed, float rate) {
    PheromoneField f = PheromoneField::with_parameters(0.99f, rate);
    core::SimRng rng = core::SimRng::from_seed(seed);
    for (float& v : f.values) {
        const std::uint64_t pick = rng.draw_u64() % 1000;
        const float u = rng.unit_f32();
        if (pick < 950)
            v = u * 8.5f;
        else if (pick < 975)
            v = 0.0f;
        else if (pick < 985)
            v = 7.9f + u;
        else if (pick < 990)
            v = std::numeric_limits<float>::quiet_NaN();
        else if (pick < 993)
            v = std::numeric_limits<float>::infinity();
        else if (pick < 995)
            v = -0.0f;
        else if (pick < 998)
            v = std::numeric_limits<float>::denorm_min() * (u * 1000.0f);
        else
            v = 1.0e30f * u;
    }
    return f;
}

void expect_same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) {
            if (++mismatches <= 5) {
                ADD_FAILURE() << "tile (" << i % W << ", " << i / W << "): " << a[i] << " vs " << b[i];
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(PheromoneFields, NewColonyFieldsHaveTheirHalfLivesAndRates) {
    const Pheromones p = Pheromones::for_new_colony();
    struct Case {
        const char* name;
        const PheromoneField& field;
        double half_life;
        float decay;
        float rate;
    };
    const Case cases[] = {
        {"trail", p.trail, 450.0, 0.99846083f, 0.05f},
        {"alarm", p.alarm, 20.0, 0.9659363f, 0.15f},
        {"nest", p.nest, 3600.0, 0.99980748f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.field.decay, c.decay);
        EXPECT_EQ(c.field.decay, static_cast<float>(std::pow(0.5, 1.0 / c.half_life)));
        EXPECT_EQ(c.field.rate, c.rate);
        EXPECT_EQ(c.field.values, std::vector<float>(kTileCount, 0.0f));
        EXPECT_EQ(c.field.scratch, std::vector<float>(kTileCount, 0.0f));
    }
    EXPECT_FALSE(p.auxiliary.has_value());
}

TEST(PheromoneFields, UnitValueSpreadsToItsFourNeighbours) {
    PheromoneField f = Pheromones::for_new_colony().trail;
    cell(f, 100, 100) = 1.0f;
    f.diffuse();
    EXPECT_EQ(cell(f, 100, 100), 0.95f);
    EXPECT_EQ(cell(f, 100, 99), 0.0125f);
    EXPECT_EQ(cell(f, 100, 101), 0.0125f);
    EXPECT_EQ(cell(f, 99, 100), 0.0125f);
    EXPECT_EQ(cell(f, 101, 100), 0.0125f);
    std::size_t nonzero = 0;
    for (float v : f.values) nonzero += v != 0.0f;
    EXPECT_EQ(nonzero, 5u);
    EXPECT_EQ(f.scratch, std::vector<float>(kTileCount, 0.0f));
}

TEST(PheromoneFields, EdgesKeepTheSharesOfMissingNeighbours) {
    struct Case {
        const char* name;
        std::size_t x;
        std::size_t y;
        int missing;
    };
    const Case cases[] = {
        {"top-left corner", 0, 0, 2},
        {"top-right corner", W - 1, 0, 2},
        {"bottom-left corner", 0, H - 1, 2},
        {"bottom-right corner", W - 1, H - 1, 2},
        {"top edge", 200, 0, 1},
        {"bottom edge", 200, H - 1, 1},
        {"left edge", 0, 150, 1},
        {"right edge", W - 1, 150, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PheromoneField f = Pheromones::for_new_colony().trail;
        cell(f, c.x, c.y) = 1.0f;
        f.diffuse();
        float keep = 0.95f;
        for (int m = 0; m < c.missing; ++m) keep = keep + 0.0125f;
        EXPECT_EQ(cell(f, c.x, c.y), keep);
        if (c.missing == 2) {
            EXPECT_FLOAT_EQ(cell(f, c.x, c.y), 0.975f);
        }
        // Nothing leaves the grid.
        double total = 0.0;
        for (float v : f.values) total += static_cast<double>(v);
        EXPECT_NEAR(total, 1.0, 1e-6);
    }
}

TEST(PheromoneFields, InflowAboveTheCapEndsAtExactlyEight) {
    PheromoneField f = Pheromones::for_new_colony().alarm;
    // 0.85 * 6 kept plus four shares of 20 * 0.0375 is 8.1.
    cell(f, 301, 100) = 6.0f;
    cell(f, 300, 100) = 20.0f;
    cell(f, 302, 100) = 20.0f;
    cell(f, 301, 99) = 20.0f;
    cell(f, 301, 101) = 20.0f;
    // Just under the cap stays where the sum puts it.
    cell(f, 50, 50) = 7.99f;
    cell(f, 10, 10) = std::numeric_limits<float>::quiet_NaN();
    f.diffuse();
    EXPECT_EQ(cell(f, 301, 100), 8.0f);
    EXPECT_EQ(cell(f, 300, 100), 8.0f);
    EXPECT_EQ(cell(f, 50, 50), (1.0f - kAlarmRate) * 7.99f);
    EXPECT_TRUE(std::isnan(cell(f, 10, 10)));
    EXPECT_TRUE(std::isnan(cell(f, 10, 11)));
    for (float v : f.values) EXPECT_FALSE(v > 8.0f);
}

TEST(PheromoneFields, DiffusionMatchesThePlainScatterBitForBit) {
    struct Case {
        const char* name;
        std::uint64_t seed;
        float rate;
    };
    const Case cases[] = {
        {"trail rate", 1, kTrailRate},
        {"alarm rate", 2, kAlarmRate},
        {"nest rate", 3, kNestRate},
        {"odd rate", 4, 0.337f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PheromoneField fast = busy_field(c.seed, c.rate);
        PheromoneField plain = fast;
        // Several steps, so capped and NaN cells feed later ones.
        for (int step = 0; step < 3; ++step) {
            fast.diffuse();
            scatter_reference(plain);
        }
        expect_same_bits(fast.values, plain.values);
        expect_same_bits(fast.scratch, plain.scratch);
    }
}

TEST(PheromoneFields, DiffusionMatchesTheScatterOnEdgesAndCorners) {
    // Only the border carries values, so every sum comes from the edge paths.
    PheromoneField fast = PheromoneField::with_parameters(1.0f, 0.05f);
    core::SimRng rng = core::SimRng::from_seed(7);
    for (std::size_t x = 0; x < W; ++x) {
        cell(fast, x, 0) = rng.unit_f32() * 9.0f;
        cell(fast, x, H - 1) = rng.unit_f32() * 9.0f;
    }
    for (std::size_t y = 0; y < H; ++y) {
        cell(fast, 0, y) = rng.unit_f32() * 9.0f;
        cell(fast, W - 1, y) = rng.unit_f32() * 9.0f;
    }
    PheromoneField plain = fast;
    fast.diffuse();
    scatter_reference(plain);
    expect_same_bits(fast.values, plain.values);
}

TEST(PheromoneFields, ScratchLeftOverFromALoadedFieldIsSummedLikeTheScatter) {
    // Scratch is zero between steps, but it is stored; a record carrying
    // leftovers must still diffuse exactly as the plain step would.
    PheromoneField fast = busy_field(11, kTrailRate);
    core::SimRng rng = core::SimRng::from_seed(12);
    for (float& v : fast.scratch) v = rng.unit_f32();
    PheromoneField plain = fast;
    fast.diffuse();
    scatter_reference(plain);
    expect_same_bits(fast.values, plain.values);
}

TEST(PheromoneFields, SampleClampsIntoTheGrid) {
    PheromoneField f = Pheromones::for_new_colony().nest;
    cell(f, W - 1, H - 1) = 3.5f;
    cell(f, W - 1, 7) = 1.25f;
    cell(f, 12, 34) = 0.5f;
    EXPECT_EQ(f.sample(10000, 10000), 3.5f);
    EXPECT_EQ(f.sample(std::numeric_limits<std::uint64_t>::max(), 7), 1.25f);
    EXPECT_EQ(f.sample(12, 34), 0.5f);
}

TEST(PheromoneFields, DecayMultipliesEveryCellAndRowScalingOnlyItsRows) {
    PheromoneField f = busy_field(21, kTrailRate);
    f.decay = kTrailDecay;
    const std::vector<float> before = f.values;
    f.decay_all();
    for (std::size_t i = 0; i < kTileCount; i += 997) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(f.values[i]),
            std::bit_cast<std::uint32_t>(scaled(before[i], kTrailDecay)));
    }

    PheromoneField g = busy_field(22, kTrailRate);
    const std::vector<float> original = g.values;
    g.scale_rows(0, kSurfaceRows, 0.4f * kTrailDecay);
    for (std::size_t y : {std::size_t{0}, std::size_t{23}, std::size_t{24}, H - 1}) {
        const std::size_t i = flat_index(5, y);
        const float want = y < kSurfaceRows ? scaled(original[i], 0.4f * kTrailDecay) : original[i];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(g.values[i]), std::bit_cast<std::uint32_t>(want))
            << "row " << y;
    }
}

TEST(PheromoneFields, FadedScentReturnsToPositiveZero) {
    // The smallest values times a decay round back to themselves, so a cell that once held
    // scent would never clear; a product below the scent floor is +0 instead.
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* name;
        float value;
        float factor;
    };
    const Case cases[] = {
        {"the smallest subnormal", kTiny, kTrailDecay},
        {"the largest subnormal", 0x1p-126f - kTiny, kNestDecay},
        {"the smallest normal", 0x1p-126f, kTrailDecay},
        {"a negative subnormal", -5.0f * kTiny, kAlarmDecay},
        {"just below the floor", std::nextafter(kScentFloor, 0.0f), kNestDecay},
        {"the floor itself, decayed", kScentFloor, kTrailDecay},
        {"a negative value at the floor", -kScentFloor, kAlarmDecay},
        {"the surface decay in rain", 0x1.2p-24f, 0.4f * kTrailDecay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PheromoneField f = PheromoneField::with_parameters(c.factor, kTrailRate);
        cell(f, 100, 50) = c.value;
        f.decay_all();
        EXPECT_TRUE(f.values.row_clear(50));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::as_const(f.values)[flat_index(100, 50)]), 0u);
    }
    // Where the exact product reaches the floor, the plain product stands.
    for (const float factor : {kTrailDecay, kNestDecay, 0.4f * kTrailDecay}) {
        SCOPED_TRACE(factor);
        const float least =
            static_cast<float>(static_cast<double>(kScentFloor) / static_cast<double>(factor));
        for (float v = std::nextafter(least, 0.0f); v <= std::nextafter(least, 1.0f);
             v = std::nextafter(v, 1.0f)) {
            PheromoneField f = PheromoneField::with_parameters(factor, kTrailRate);
            cell(f, 100, 50) = v;
            f.decay_all();
            const float got = std::as_const(f.values)[flat_index(100, 50)];
            const bool reaches =
                static_cast<double>(v) * static_cast<double>(factor) >= static_cast<double>(kScentFloor);
            EXPECT_EQ(
                std::bit_cast<std::uint32_t>(got), reaches ? std::bit_cast<std::uint32_t>(v * factor) : 0u)
                << v;
            if (reaches) {
                EXPECT_GE(got, kScentFloor);
            }
        }
    }

    // A one-cell alarm at the cap, decayed every tick and spread every fifth as the colony
    // tick does, leaves nothing behind once 28 half-lives have taken all of it below the
    // floor (8 x 2^-27 = 2^-24): every row is +0 again, where the smallest normal f32 would
    // have taken 130 half-lives.
    PheromoneField alarm = Pheromones::for_new_colony().alarm;
    cell(alarm, 300, 100) = kPheromoneCap;
    int cleared_at = -1;
    for (int tick = 0; tick < 20 * 28 && cleared_at < 0; ++tick) {
        alarm.decay_all();
        if (tick % 5 == 0) alarm.diffuse();
        bool clear = true;
        for (std::size_t y = 0; y < H; ++y) clear = clear && alarm.values.row_clear(y);
        if (clear) cleared_at = tick;
    }
    EXPECT_GE(cleared_at, 0);
    std::size_t left = 0;
    for (const float v : alarm.values) left += std::bit_cast<std::uint32_t>(v) != 0 ? 1 : 0;
    EXPECT_EQ(left, 0u);
}

// A field where the scent has faded: mostly values below the floor and just above it
// (whose products are +0 or just reach it), with subnormals, ordinary values, zeros and
// negative zeros in between.
PheromoneField faded_field(std::uint64_t seed, float decay, float rate) {
    PheromoneField f = PheromoneField::with_parameters(decay, rate);
    core::SimRng rng = core::SimRng::from_seed(seed);
    const auto floor_bits = std::bit_cast<std::uint32_t>(kScentFloor);
    for (float& v : f.values) {
        const std::uint64_t pick = rng.draw_u64() % 100;
        const auto bits = static_cast<std::uint32_t>(rng.draw_u64());
        if (pick < 30)
            v = std::bit_cast<float>(bits % floor_bits);  // below the floor (or 0)
        else if (pick < 40)
            v = std::bit_cast<float>(1u + bits % 16u);  // the very smallest
        else if (pick < 50)
            v = std::bit_cast<float>(bits % 0x00800000u);  // subnormal (or 0)
        else if (pick < 75)
            v = std::bit_cast<float>(floor_bits - 0x01000000u + bits % 0x02000000u);  // about the floor
        else if (pick < 85)
            v = rng.unit_f32() * 8.0f;
        else if (pick < 92)
            v = 0.0f;
        else if (pick < 95)
            v = -std::bit_cast<float>(bits % (floor_bits + 0x01000000u));
        else
            v = std::bit_cast<float>(floor_bits + bits % 64u);  // just above the floor
    }
    return f;
}

TEST(PheromoneFields, FadedFieldsDiffuseLikeTheScatter) {
    struct Case {
        const char* name;
        float rate;
    };
    const Case cases[] = {
        {"trail", kTrailRate}, {"alarm", kAlarmRate}, {"nest", kNestRate}, {"odd rate", 0.337f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PheromoneField fast = faded_field(31, 0.99f, c.rate);
        PheromoneField plain = fast;
        for (int step = 0; step < 3; ++step) {
            fast.diffuse();
            scatter_reference(plain);
        }
        expect_same_bits(fast.values, plain.values);
    }
}

TEST(PheromoneFields, FadedValuesDecayToTheirProductsOrToZero) {
    const float factors[] = {kTrailDecay, kAlarmDecay, kNestDecay, 0.4f * kTrailDecay,
        (1.0f / 1.5f) * kTrailDecay, 0.5f, 1.0f, 0.0125f, 1.5f};
    for (const float factor : factors) {
        SCOPED_TRACE(factor);
        PheromoneField f = faded_field(41, factor, kTrailRate);
        std::vector<float> want = f.values;
        for (float& v : want) v = scaled(v, factor);
        f.scale_rows(0, WORLD_H, factor);
        expect_same_bits(f.values, want);
    }
}

// ---- Sparse fields -----------------------------------------------------------------

// Scent in patches: rows of zeros (of either sign) around a few bands of values,
// ordinary and awkward, and leftovers in the scratch where asked.
enum class Patches : std::uint8_t { None, Bands, NegativeZeroRows, EdgeRows, Speckles };

PheromoneField patchy_field(std::uint64_t seed, float rate, Patches patches, bool leftovers) {
    PheromoneField f = PheromoneField::with_parameters(0.99f, rate);
    core::SimRng rng = core::SimRng::from_seed(seed);
    const auto awkward = [&rng]() {
        const std::uint64_t pick = rng.draw_u64() % 10;
        if (pick == 0) return std::numeric_limits<float>::quiet_NaN();
        if (pick == 1) return -0.0f;
        if (pick == 2) return std::numeric_limits<float>::denorm_min();
        if (pick == 3) return 9.0f;
        return rng.unit_f32() * 8.0f;
    };
    for (std::size_t y = 0; y < H; ++y) {
        bool scented = false;
        switch (patches) {
            case Patches::None:
                break;
            case Patches::Bands:
                scented = (y >= 40 && y < 44) || y == 100 || (y >= 200 && y < 230);
                break;
            case Patches::NegativeZeroRows:
                scented = y == 150;
                if (y % 3 == 0 && !scented) {
                    for (std::size_t x = 0; x < W; ++x) cell(f, x, y) = -0.0f;
                }
                break;
            case Patches::EdgeRows:
                scented = y == 0 || y == H - 1 || y == 1;
                break;
            case Patches::Speckles:
                scented = false;
                if (y % 11 == 5) cell(f, rng.draw_u64() % W, y) = awkward();
                break;
        }
        if (scented) {
            for (std::size_t x = 0; x < W; ++x) cell(f, x, y) = awkward();
        }
    }
    if (leftovers) {
        for (std::size_t y = 0; y < H; y += 4) {
            f.scratch[flat_index(rng.draw_u64() % W, y)] = y % 8 == 0 ? -0.0f : rng.unit_f32();
        }
    }
    return f;
}

TEST(PheromoneFields, PatchyFieldsDiffuseLikeTheScatter) {
    struct Case {
        const char* name;
        Patches patches;
        bool leftovers;
        float rate;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"all zero", Patches::None, false, kTrailRate},
        {"bands", Patches::Bands, false, kNestRate},
        {"rows of negative zeros", Patches::NegativeZeroRows, false, kAlarmRate},
        {"edge rows", Patches::EdgeRows, false, kTrailRate},
        {"speckles", Patches::Speckles, false, kTrailRate},
        {"leftovers on zero rows", Patches::Bands, true, kTrailRate},
        {"leftovers, nothing else", Patches::None, true, kAlarmRate},
        // (An infinite rate is left out: the signs of the NaNs its inf - inf
        // sums make follow the order of additions, in which the gather and the
        // scatter differ; with it no row is skipped.)
        {"NaN rate", Patches::Bands, false, kNaN},
        {"negative rate", Patches::NegativeZeroRows, true, -0.25f},
        {"rate past one", Patches::Bands, false, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PheromoneField fast = patchy_field(51, c.rate, c.patches, c.leftovers);
        PheromoneField plain = fast;
        for (int step = 0; step < 4; ++step) {
            fast.diffuse();
            scatter_reference(plain);
            expect_same_bits(fast.values, plain.values);
            expect_same_bits(fast.scratch, plain.scratch);
        }
    }
}

TEST(PheromoneFields, PatchyFieldsDecayToTheirProductsOrToZero) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A zero run is left alone only where the product is that same zero.
    const float factors[] = {kTrailDecay, 0.4f * kTrailDecay, 1.0f, 0.0f, -0.0f, -0.5f, kNaN, kInf, 1.5f,
        std::numeric_limits<float>::denorm_min()};
    for (const Patches patches : {Patches::Bands, Patches::NegativeZeroRows, Patches::Speckles}) {
        for (const float factor : factors) {
            SCOPED_TRACE(factor);
            PheromoneField f = patchy_field(61, kTrailRate, patches, false);
            std::vector<float> want = f.values;
            for (float& v : want) v = scaled(v, factor);
            f.scale_rows(0, WORLD_H, factor);
            expect_same_bits(f.values, want);
        }
    }
}

// ---- Row marks ---------------------------------------------------------------------

// The one promise the passes rely on: a row holds nothing but +0 outside its span, and a row
// marked clear holds nothing but +0 at all.
void expect_marks_sound(const ScentLayer& layer, const char* what) {
    for (std::size_t y = 0; y < H; ++y) {
        if (layer.row_clear(y) && bits_or(layer.data() + y * W, W) != 0) {
            ADD_FAILURE() << what << " row " << y << " is marked clear but holds scent";
        }
        const RowSpan span = layer.row_span(y);
        const float* row = layer.data() + y * W;
        if (!span.empty() && (bits_or(row, span.begin) != 0 || bits_or(row + span.end, W - span.end) != 0)) {
            ADD_FAILURE() << what << " row " << y << " holds scent outside its span [" << span.begin << ", "
                          << span.end << ")";
        }
    }
}

// After a whole pass every row's mark is its bits: no row of +0 is left marked.
void expect_marks_exact(const ScentLayer& layer, const char* what) {
    for (std::size_t y = 0; y < H; ++y) {
        if (layer.row_clear(y) != (bits_or(layer.data() + y * W, W) == 0)) {
            ADD_FAILURE() << what << " row " << y << " has a mark other than its bits";
        }
    }
}

// The ways a layer is written outside the passes, each taken by the random runs.
enum class WritePath : std::uint8_t { Index, Edit, Data, Iterate, AssignVector, Construct, Count };

// One random write to a few rows of `layer`, through `path`, done the same way
// on the plain vector `mirror`: cells of awkward values, whole rows, or rows
// wiped back to +0 (or to -0).
void random_write(ScentLayer& layer, std::vector<float>& mirror, WritePath path, core::SimRng& rng) {
    std::vector<std::pair<std::size_t, float>> writes;
    const std::size_t rows = 1 + rng.draw_u64() % 3;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t y = rng.draw_u64() % H;
        const std::uint64_t shape = rng.draw_u64() % 6;
        const auto value = [&rng]() {
            const std::uint64_t pick = rng.draw_u64() % 12;
            if (pick == 0) return std::numeric_limits<float>::quiet_NaN();
            if (pick == 1) return -0.0f;
            if (pick == 2) return std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + pick);
            if (pick == 3) return 0x1p-127f;
            if (pick == 4) return 9.0f;
            if (pick == 5) return 0.0f;
            return rng.unit_f32() * 8.0f;
        };
        if (shape == 0) {
            // A few cells close together, so that a row's scented span is narrow.
            const std::uint64_t from = rng.draw_u64() % W;
            for (std::uint64_t k = rng.draw_u64() % 4; k < 4; ++k)
                writes.emplace_back(
                    flat_index(std::min<std::uint64_t>(from + rng.draw_u64() % 6, W - 1), y), value());
        } else if (shape < 3) {
            for (std::uint64_t k = rng.draw_u64() % 4; k < 4; ++k)
                writes.emplace_back(flat_index(rng.draw_u64() % W, y), value());
        } else if (shape == 3) {
            for (std::size_t x = 0; x < W; ++x) writes.emplace_back(flat_index(x, y), value());
        } else {
            const float zero = shape == 4 ? 0.0f : -0.0f;
            for (std::size_t x = 0; x < W; ++x) writes.emplace_back(flat_index(x, y), zero);
        }
    }
    for (const auto& [i, v] : writes) mirror[i] = v;
    switch (path) {
        case WritePath::Index:
            for (const auto& [i, v] : writes) layer[i] = v;
            break;
        case WritePath::Edit: {
            std::vector<float>& raw = layer.edit();
            for (const auto& [i, v] : writes) raw[i] = v;
            break;
        }
        case WritePath::Data: {
            float* raw = layer.data();
            for (const auto& [i, v] : writes) raw[i] = v;
            break;
        }
        case WritePath::Iterate: {
            auto it = layer.begin();
            for (const auto& [i, v] : writes) it[static_cast<std::ptrdiff_t>(i)] = v;
            break;
        }
        case WritePath::AssignVector:
            layer = mirror;
            break;
        case WritePath::Construct:
            layer = ScentLayer(mirror);
            break;
        case WritePath::Count:
            break;
    }
}

// Random runs of writes and passes on sparse fields: the passes that skip rows
// by their marks against the plain passes on bare vectors (the scatter and a
// multiply per cell) and against the same passes with every row marked, bit for
// bit, with the marks checked after every step. (No infinite factor: the signs
// of the NaNs that inf - inf sums make follow the order of additions, in which
// the gather and the scatter differ.)
// Release draws every rate twice; debug and sanitizer builds once, a third of the time there.
#if defined(NDEBUG) && !defined(ZORVANE_SANITIZED)
constexpr std::uint64_t kSeeds = 12;
#else
constexpr std::uint64_t kSeeds = 6;
#endif

TEST(PheromoneFields, MarkedRowsPassesMatchThePlainFullPasses) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float rates[] = {kTrailRate, kAlarmRate, kNestRate, 0.337f, kNaN, -0.25f};
    const float odd_factors[] = {0.0f, -0.0f, -0.5f, kNaN, 1.5f, std::numeric_limits<float>::denorm_min()};
    constexpr auto kPaths = static_cast<std::uint64_t>(WritePath::Count);
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const float rate = rates[seed % std::size(rates)];
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", rate " << rate);
        core::SimRng rng = core::SimRng::from_seed(seed);
        PheromoneField fast = PheromoneField::with_parameters(kTrailDecay, rate);
        PheromoneField plain = fast;
        PheromoneField full = fast;  // every row marked before each pass
        const auto mark_all = [&full] {
            (void)full.values.edit();
            (void)full.scratch.edit();
        };
        for (int step = 0; step < 60; ++step) {
            const std::uint64_t op = rng.draw_u64() % 10;
            if (op < 5) {
                // Now and then leftovers in the scratch, as a loaded record may hold.
                const bool scratch = op == 4;
                const auto path = static_cast<WritePath>(rng.draw_u64() % kPaths);
                ScentLayer& layer = scratch ? fast.scratch : fast.values;
                std::vector<float>& mirror = scratch ? plain.scratch.edit() : plain.values.edit();
                random_write(layer, mirror, path, rng);
                (scratch ? full.scratch : full.values) = mirror;
            } else if (op < 7) {
                fast.decay_all();
                mark_all();
                full.decay_all();
                for (float& v : plain.values.edit()) v = scaled(v, fast.decay);
                expect_marks_exact(fast.values, "decayed values");
            } else if (op == 7) {
                const auto first = static_cast<std::uint32_t>(rng.draw_u64() % H);
                const auto end = static_cast<std::uint32_t>(first + rng.draw_u64() % (H + 10 - first));
                const float factor = rng.draw_u64() % 4 == 0
                                         ? odd_factors[rng.draw_u64() % std::size(odd_factors)]
                                         : 0.4f * kTrailDecay;
                fast.scale_rows(first, end, factor);
                mark_all();
                full.scale_rows(first, end, factor);
                std::vector<float>& v = plain.values.edit();
                for (std::size_t i = first * W; i < std::min<std::size_t>(end, H) * W; ++i)
                    v[i] = scaled(v[i], factor);
            } else {
                fast.diffuse();
                mark_all();
                full.diffuse();
                scatter_reference(plain);
                expect_marks_exact(fast.values, "diffused values");
                expect_marks_exact(fast.scratch, "scratch after diffusion");
            }
            expect_same_bits(fast.values, plain.values);
            expect_same_bits(fast.scratch, plain.scratch);
            expect_same_bits(fast.values, full.values);
            expect_same_bits(fast.scratch, full.scratch);
            expect_marks_sound(fast.values, "values");
            expect_marks_sound(fast.scratch, "scratch");
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(PheromoneFields, EveryWriteMarksItsRowsAndOnlyAPassClearsThem) {
    PheromoneField f = Pheromones::for_new_colony().trail;
    for (std::size_t y = 0; y < H; ++y) ASSERT_TRUE(f.values.row_clear(y));
    // A write of +0 marks its row all the same; the next pass finds it clear.
    f.values[flat_index(3, 7)] = 0.0f;
    EXPECT_FALSE(f.values.row_clear(7));
    EXPECT_TRUE(f.values.row_clear(6));
    f.decay_all();
    EXPECT_TRUE(f.values.row_clear(7));
    // A plain read through a const layer leaves every mark as it is.
    const PheromoneField& read = f;
    EXPECT_EQ(read.values[flat_index(3, 7)], 0.0f);
    EXPECT_EQ(std::vector<float>(read.values.begin(), read.values.end()).size(), kTileCount);
    EXPECT_TRUE(f.values.row_clear(7));
    // Raw access marks every row; a value assigned whole is summarised at once.
    (void)f.values.data();
    EXPECT_FALSE(f.values.row_clear(0));
    std::vector<float> loaded(kTileCount, 0.0f);
    loaded[flat_index(0, 200)] = -0.0f;
    f.values = loaded;
    for (std::size_t y = 0; y < H; ++y) EXPECT_EQ(f.values.row_clear(y), y != 200) << "row " << y;
    // The same length keeps the marks; equality sees the values alone.
    f.values.resize(kTileCount);
    EXPECT_TRUE(f.values.row_clear(0));
    PheromoneField g = f;
    (void)g.values.edit();
    EXPECT_EQ(f, g);
}

// A filled layer knows its rows as the same values summarised whole would: +0 takes a path that
// never reads the values back, every other fill (and every other length) the summary.
TEST(PheromoneFields, AFilledLayerIsMarkedAsItsValuesSummarised) {
    struct Case {
        const char* name;
        std::size_t n;
        float fill;
    };
    const Case cases[] = {
        {"+0 over the grid", kTileCount, 0.0f},
        {"-0 over the grid", kTileCount, -0.0f},
        {"one over the grid", kTileCount, 1.0f},
        {"the least subnormal over the grid", kTileCount, std::numeric_limits<float>::denorm_min()},
        {"+0 short of the grid", kTileCount - 1, 0.0f},
        {"+0, a single row", W, 0.0f},
        {"+0, empty", 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScentLayer filled(c.n, c.fill);
        const ScentLayer summarised(std::vector<float>(c.n, c.fill));
        ASSERT_EQ(filled.size(), c.n);
        EXPECT_TRUE(std::equal(
            filled.begin(), filled.end(), summarised.begin(), summarised.end(), [](float a, float b) {
                return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
            }));
        EXPECT_EQ(filled.scented_rows(), summarised.scented_rows());
        for (std::size_t y = 0; y <= H; ++y) {
            EXPECT_EQ(filled.row_span(y), summarised.row_span(y)) << "row " << y;
            EXPECT_EQ(filled.row_clear(y), summarised.row_clear(y)) << "row " << y;
        }
    }
}

// A pass that writes stretches of a row with +0 between them keeps them as the row's runs; any
// other write of the row, or of the whole layer, leaves only the span.
TEST(PheromoneFields, RowRunsAreKeptUntilAnythingElseWritesTheRow) {
    using Runs = std::array<RowSpan, ScentLayer::kRowRuns>;
    const auto runs_of = [](const ScentLayer& layer, std::size_t y) {
        Runs out{};
        const std::size_t n = layer.row_runs(y, out);
        return std::vector<RowSpan>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const std::vector<RowSpan> three{{4, 9}, {20, 21}, {300, 554}};
    struct Case {
        const char* name;
        void (*write)(ScentLayer&);
        std::vector<RowSpan> row_5;  // what row 5 then tells
        std::vector<RowSpan> row_6;
    };
    const Case cases[] = {
        {"nothing", [](ScentLayer&) {}, three, {{10, 30}, {40, 41}}},
        {"a write in another row", [](ScentLayer& l) { l[flat_index(0, 7)] = 1.0f; }, three,
            {{10, 30}, {40, 41}}},
        {"a write in the row", [](ScentLayer& l) { l[flat_index(12, 5)] = 1.0f; }, {{4, 554}},
            {{10, 30}, {40, 41}}},
        {"the row's span set",
            [](ScentLayer& l) {
                l.set_row_span(5, {4, 300});
            },
            {{4, 300}}, {{10, 30}, {40, 41}}},
        {"the row summarised", [](ScentLayer& l) { l.resummarise_row(5); }, {}, {{10, 30}, {40, 41}}},
        {"raw access", [](ScentLayer& l) { (void)l.data(); }, {{0, W}}, {{0, W}}},
        {"values assigned whole", [](ScentLayer& l) { l = std::vector<float>(kTileCount, 0.0f); }, {}, {}},
        {"one run",
            [](ScentLayer& l) {
                l.set_row_runs(5, std::vector<RowSpan>{{7, 8}});
            },
            {{7, 8}}, {{10, 30}, {40, 41}}},
        {"more runs than are kept",
            [](ScentLayer& l) {
                std::vector<RowSpan> many;
                for (std::size_t k = 0; k <= ScentLayer::kRowRuns; ++k) many.push_back({10 * k, 10 * k + 2});
                l.set_row_runs(5, many);
            },
            {{0, 10 * ScentLayer::kRowRuns + 2}}, {{10, 30}, {40, 41}}},
        {"no runs", [](ScentLayer& l) { l.set_row_runs(5, {}); }, {}, {{10, 30}, {40, 41}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScentLayer layer(kTileCount, 0.0f);
        EXPECT_TRUE(runs_of(layer, 5).empty());
        layer.set_row_runs(5, three);
        layer.set_row_runs(6, std::vector<RowSpan>{{10, 30}, {40, 41}});
        EXPECT_EQ(layer.row_span(5), (RowSpan{4, 554}));
        c.write(layer);
        EXPECT_EQ(runs_of(layer, 5), c.row_5);
        EXPECT_EQ(runs_of(layer, 6), c.row_6);
        // A copy keeps them; equality sees the values alone.
        const ScentLayer copy = layer;
        EXPECT_EQ(runs_of(copy, 5), c.row_5);
        EXPECT_EQ(copy, layer);
    }
    // Clearing a row sets only its runs to +0: the gaps are known to be +0 already.
    ScentLayer layer(kTileCount, 0.0f);
    float* row = layer.unmarked_data() + flat_index(0, 5);
    row[4] = 1.0f;
    row[20] = 2.0f;
    layer.set_row_runs(5, three);
    row[12] = 3.0f;  // behind the runs' back, as no pass may write
    layer.clear_row(5);
    EXPECT_EQ(row[4], 0.0f);
    EXPECT_EQ(row[20], 0.0f);
    EXPECT_EQ(row[12], 3.0f);
    EXPECT_TRUE(layer.row_clear(5));
}

TEST(PheromoneFieldsDeathTest, ShortBuffersAreBrokenInvariants) {
    PheromoneField f = Pheromones::for_new_colony().trail;
    f.scratch.pop_back();
    EXPECT_EXIT(f.diffuse(), ::testing::ExitedWithCode(101), "pheromone field is not the size of the grid");
    PheromoneField g = Pheromones::for_new_colony().trail;
    g.values.resize(100);
    EXPECT_EXIT(
        (void)g.sample(600, 600), ::testing::ExitedWithCode(101), "pheromone index outside the field");
    EXPECT_EXIT(g.decay_all(), ::testing::ExitedWithCode(101), "pheromone field is not the size of the grid");
}

}  // namespace
}  // namespace zorvane::sim
