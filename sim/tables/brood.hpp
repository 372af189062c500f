#pragma once
// A colony's brood (eggs, larvae, pupae as a structure of arrays) and its queen,
// who lays into it once an hour.
//   std::uint32_t n = queen.lay_eggs_for_colony(brood, granary, LayingContext{carry, ...}, colony);
// Items move on removal: name them by id. ensure_storage repairs a table from an older
// record; any other column out of step with the count is fatal.
#include "sim/tables/ants.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/ids.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim {

// How fast brood develops: as in life, or quickened for play.
enum class BroodPacing : std::uint8_t { Real = 0, Quickened = 1 };
constexpr std::uint32_t enum_variant_count(BroodPacing) { return 2; }

enum class BroodStage : std::uint8_t { Egg = 0, Larva = 1, Pupa = 2 };

// Members in declared order; that order is the colony record's field order.
struct Brood {
    BroodPacing pacing = BroodPacing::Real;
    std::vector<std::uint32_t> ids;
    std::uint32_t next_id = 0;
    std::vector<TileXY> tile;
    std::vector<BroodStage> stage;
    std::vector<std::uint32_t> progress;   // development ticks in the current stage
    std::vector<std::uint8_t> fed;         // bool: fed in the current hour
    std::vector<float> reserve;            // food reserve, 1.0 at laying
    std::vector<std::uint32_t> care_debt;  // ticks spent unfed
    std::vector<std::uint8_t> alate;       // bool: a reproductive
    std::vector<std::uint8_t> male;        // bool: the AlateSex it will have (false for workers)
    std::vector<float> trait_value;        // in [0, 1]
    std::vector<std::uint32_t> lineage;
    std::vector<ColonyId> colony;

    [[nodiscard]] std::size_t size() const { return tile.size(); }

    // Repairs a table read from an older record: ids renumbered when out of step,
    // reserve, care_debt and colony padded (never shortened).
    void ensure_storage();
    void add_egg_with_lineage_for_colony(std::uint16_t x, std::uint16_t y, bool egg_alate, bool egg_male,
        std::uint32_t egg_lineage, float egg_trait, ColonyId egg_colony);
    void swap_remove(std::size_t index);

    static constexpr columns::Faults kFaults{
        "brood table column length differs from the item count", "brood table index past the last item"};

    // Every member in declared order; a new member stops the build at the binding.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [pacing, ids, next_id, tile, stage, progress, fed, reserve, care_debt, alate, male, trait_value,
            lineage, colony] = t;
        f(pacing);
        f(ids);
        f(next_id);
        f(tile);
        f(stage);
        f(progress);
        f(fed);
        f(reserve);
        f(care_debt);
        f(alate);
        f(male);
        f(trait_value);
        f(lineage);
        f(colony);
    }

    friend bool operator==(const Brood&, const Brood&) = default;
};

// Built by the caller for each laying call.
struct LayingContext {
    std::int32_t& alate_permille_carry;  // the colony's accumulator, changed in place
    float temperature = 0.0f;            // °C at the queen's tile
    std::uint32_t ant_count = 0;
    std::uint32_t capacity = 0;  // colony size at which laying stops
    std::uint32_t base_rate = 0;
    float rate_bonus = 0.0f;
    float fraction = 0.0f;  // in [0, 1), added before rounding down
    bool alates_allowed = false;
};

// Members in declared order (the saved record's field order).
struct Queen {
    TileXY tile{};              // her nest tile; eggs are laid there
    float nourishment = 0.0f;   // she lays only above 0.1
    float laying_drive = 0.0f;  // the drive of the last laying call
    float trait_value = 0.0f;
    float mate_trait = 0.0f;
    std::uint32_t blended_eggs_left = 0;  // fertilised eggs she can still lay
    std::uint32_t lineage = 0;
    bool next_alate_male = false;
    std::uint64_t eggs_laid = 0;

    // One hourly laying call: refeeds from the granary when starved, sets the
    // drive, lays alate eggs then worker eggs at her tile, and always burns 0.01
    // nourishment. Returns the eggs laid.
    std::uint32_t lay_eggs_for_colony(
        Brood& brood, std::uint32_t& granary, const LayingContext& context, ColonyId colony);

    friend bool operator==(const Queen&, const Queen&) = default;
};

// 0 at or below 10 °C and at or above 35 °C, rising to 1 over 24..28 °C.
[[nodiscard]] float laying_temperature_factor(float celsius);
// The trait of the egg numbered eggs_laid (counted after it): t plus a hashed
// jitter of -0.020 .. +0.020 in steps of 0.001, clamped to [0, 1].
[[nodiscard]] float jittered_egg_trait(std::uint64_t eggs_laid, std::uint32_t lineage, float t);

}  // namespace zorvane::sim
