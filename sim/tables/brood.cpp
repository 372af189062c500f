/*
 * Maintains the brood table and runs the queen's hourly laying. Laying reads a LayingContext and
 * turns crowding, free brood space, nourishment-based drive and a temperature curve into a rate.
 * It adds the caller's fraction, rounds down to an egg count, and splits off alates through a
 * per-mille carry. Each egg then goes through add_egg_with_lineage_for_colony, which first calls
 * ensure_storage so that older tables are in step before the row is appended.
 */
#include "sim/tables/brood.hpp"

#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>

namespace zorvane::sim {

void Brood::ensure_storage() {
    const std::size_t n = size();
    columns::renumber_ids_if_out_of_step(ids, next_id, n);
    // The padding values are the ones a newly laid egg receives: reserve 1.0, no care debt, colony
    // 1.
    columns::pad_to(reserve, n, 1.0f);
    columns::pad_to(care_debt, n, std::uint32_t{0});
    columns::pad_to(colony, n, ColonyId{1});
}

void Brood::add_egg_with_lineage_for_colony(std::uint16_t x, std::uint16_t y, bool egg_alate, bool egg_male,
    std::uint32_t egg_lineage, float egg_trait, ColonyId egg_colony) {
    // This runs before the id is taken and the row is pushed, so that ids, next_id and the padded
    // columns already match the item count.
    ensure_storage();
    const std::uint32_t id = columns::take_next_id(next_id);
    const std::size_t i = columns::push_row(*this);
    ids[i] = id;
    tile[i] = TileXY{x, y};
    stage[i] = BroodStage::Egg;
    reserve[i] = 1.0f;
    alate[i] = egg_alate ? 1 : 0;
    // Only alates carry a sex: a worker egg passed egg_male = true still stores 0.
    male[i] = (egg_alate && egg_male) ? 1 : 0;
    trait_value[i] = std::clamp(egg_trait, 0.0f, 1.0f);
    lineage[i] = egg_lineage;
    colony[i] = egg_colony;
}

void Brood::swap_remove(std::size_t index) { columns::swap_remove(*this, index); }

// The curve is linear between its ends and continuous at 24 and 28. For example, 17 °C gives 7/14
// = 0.5, and 31.5 °C gives 3.5/7 = 0.5.
float laying_temperature_factor(float celsius) {
    const float t = celsius;
    if (t <= 10.0f || t >= 35.0f) return 0.0f;
    if (t < 24.0f) return (t - 10.0f) / 14.0f;
    if (t <= 28.0f) return 1.0f;
    return (35.0f - t) / 7.0f;
}

float jittered_egg_trait(std::uint64_t eggs_laid, std::uint32_t lineage, float t) {
    std::uint64_t x = eggs_laid ^ (static_cast<std::uint64_t>(lineage) << 32);
    // Shift-xor mixing, so the same eggs_laid and lineage always give the same jitter.
    x ^= x >> 12;
    x ^= x << 25;
    const auto v = static_cast<std::uint32_t>(x ^ (x >> 27));
    // v % 41 lies in 0..40. For example, 30 gives 0.030 - 0.02 = +0.010, which turns t = 0.5 into
    // 0.51.
    const float jittered = static_cast<float>(v % 41u) / 1000.0f - 0.02f + t;
    return std::clamp(jittered, 0.0f, 1.0f);
}

std::uint32_t Queen::lay_eggs_for_colony(
    Brood& brood, std::uint32_t& granary, const LayingContext& context, ColonyId colony) {
    // A refeed takes one granary unit and restores nourishment to 1.0. With an empty granary, a
    // starved queen stays starved.
    if (nourishment < 0.1f && granary > 0) {
        granary -= 1;
        nourishment = 1.0f;
    }
    // Drive doubles nourishment and caps at 1. For example, 0.3 gives 0.6, and 0.5 or more gives
    // 1.
    const float drive = nourishment >= 0.1f ? std::min(2.0f * nourishment, 1.0f) : 0.0f;
    laying_drive = drive;

    std::uint32_t laid = 0;
    // Laying needs nourishment strictly above 0.1. At exactly 0.1 the drive is 0.2 and is still
    // recorded, but no egg is laid.
    if (!(nourishment <= 0.1f)) {
        const float temperature_factor = laying_temperature_factor(context.temperature);
        // A capacity of 0 is treated as 1. With 50 ants and a capacity of 200, crowding is 0.75.
        // Above capacity it goes negative, and the clamp below sets the rate to 0.
        const float crowding =
            1.0f - static_cast<float>(context.ant_count) / static_cast<float>(std::max(context.capacity, 1u));
        // Brood may grow to max(ant_count, 12) items. For example, 30 brood items with 20 ants
        // gives 1 - 1.5, which is clamped to 0.
        const float space = std::clamp(
            1.0f - static_cast<float>(brood.size()) / static_cast<float>(std::max(context.ant_count, 12u)),
            0.0f, 1.0f);
        const float bonus = std::clamp(context.rate_bonus, 0.0f, 1.0f);
        float rate =
            crowding * (bonus + static_cast<float>(context.base_rate)) * drive * temperature_factor * space;
        if (rate < 0.0f) rate = 0.0f;
        // A NaN fraction counts as 0, as max(NaN, 0) would give.
        const float fraction = std::min(context.fraction > 0.0f ? context.fraction : 0.0f, 0.999999f);
        // For example, with crowding 0.75, base_rate 2 and bonus 0.2, and drive, temperature and
        // space factors of 1, 1 and 0.5, the rate is 0.825. With fraction 0.4, floor(1.225) gives
        // 1 egg. Capping the fraction below 1 means it never yields an egg alone.
        const auto n = core::sat_cast<std::uint32_t>(std::floor(fraction + rate));

        if (n > 0) {
            std::uint32_t alate_eggs = 0;
            std::uint32_t worker_eggs = n;
            if (context.alates_allowed) {
                // 64-bit so a huge clutch cannot overflow; the remainder always fits an i32.
                const std::int64_t a = static_cast<std::int64_t>(n) * 100 + context.alate_permille_carry;
                alate_eggs = static_cast<std::uint32_t>(std::max<std::int64_t>(a / 1000, 0));
                context.alate_permille_carry = static_cast<std::int32_t>(a % 1000);
                worker_eggs = n > alate_eggs ? n - alate_eggs : 0;
            }
            // Fertilised eggs use the average of the queen's and her mate's traits while
            // blended_eggs_left lasts. After that, they use her own trait.
            const float blended = (mate_trait + trait_value) * 0.5f;
            for (std::uint32_t k = 0; k < alate_eggs; ++k) {
                eggs_laid = core::sat_add(eggs_laid, std::uint64_t{1});
                // The alternation is stored on the queen, so alate sexes keep alternating across
                // calls. Males always use her own trait and never spend a blended egg.
                const bool male = next_alate_male;
                next_alate_male = !next_alate_male;
                float t = trait_value;
                if (!male && blended_eggs_left > 0) {
                    t = blended;
                    blended_eggs_left -= 1;
                }
                brood.add_egg_with_lineage_for_colony(
                    tile.x, tile.y, true, male, lineage, jittered_egg_trait(eggs_laid, lineage, t), colony);
            }
            for (std::uint32_t k = 0; k < worker_eggs; ++k) {
                eggs_laid = core::sat_add(eggs_laid, std::uint64_t{1});
                float t = trait_value;
                if (blended_eggs_left > 0) {
                    t = blended;
                    blended_eggs_left -= 1;
                }
                brood.add_egg_with_lineage_for_colony(
                    tile.x, tile.y, false, false, lineage, jittered_egg_trait(eggs_laid, lineage, t), colony);
            }
            laid = core::sat_add(alate_eggs, worker_eggs);
        }
    }

    // Nourishment is floored at 0. For example, 0.005 becomes 0, so the next call refeeds if the
    // granary has food.
    nourishment = std::max(nourishment - 0.01f, 0.0f);
    return laid;
}

}  // namespace zorvane::sim
