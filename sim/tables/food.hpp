#pragma once
// The site's food items as a structure of arrays: seeds, insects and aphid herds
// (honeydew), taken from by foragers and drained by the offline catch-up.
//   std::uint16_t got = foods.take(i, 10);   // an emptied item other than a herd is removed
// Items move on removal: name them by id from outside (index_of). Tables read from
// older records lag in ids and claimant; every operation repairs them first.
#include "sim/tables/ants.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/ids.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {

enum class FoodKind : std::uint8_t { Seed = 0, Insect = 1, Honeydew = 2 };

[[nodiscard]] constexpr std::uint16_t initial_food_amount(FoodKind kind) {
    switch (kind) {
        case FoodKind::Seed:
            return 10;
        case FoodKind::Insect:
            return 40;
        case FoodKind::Honeydew:
            return 12;
    }
    return 0;
}

// One item drawn on by Foods::drain_offline.
struct OfflineFoodDrain {
    std::uint32_t food_id = 0;
    TileXY tile{};
    std::uint32_t taken = 0;
    std::uint32_t remaining = 0;  // the item's amount afterwards; 0 when it was removed
    friend bool operator==(const OfflineFoodDrain&, const OfflineFoodDrain&) = default;
};

// Members in declared order; that order is the saved field order.
struct Foods {
    std::vector<std::uint32_t> ids;
    std::uint32_t next_id = 0;
    std::vector<TileXY> tile;
    std::vector<FoodKind> kind;
    std::vector<std::uint16_t> amount;  // food units left
    // The first colony that took from the item; other colonies' ants take nothing.
    std::vector<std::optional<ColonyId>> claimant;

    [[nodiscard]] std::size_t size() const { return tile.size(); }

    // Ids renumbered when out of step with the count; claimant padded or cut to it.
    void ensure_ids();
    std::uint32_t add(std::uint16_t x, std::uint16_t y, FoodKind food_kind);
    // Takes up to `wanted` units from the item at index and returns what it got.
    std::uint16_t take(std::size_t index, std::uint16_t wanted);
    // Feeds `demand` units from the items in preference order (protein first when
    // larvae are hungry, else honeydew first), one record per item drawn on.
    [[nodiscard]] std::vector<OfflineFoodDrain> drain_offline(std::uint32_t demand, bool larvae_hungry);
    void swap_remove(std::size_t index);
    // The first item with this id.
    [[nodiscard]] std::optional<std::size_t> index_of(std::uint32_t id) const;

    static constexpr columns::Faults kFaults{
        "food table column length differs from the item count", "food table index past the last item"};

    // Every member in declared order; a new member stops the build at the binding.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [ids, next_id, tile, kind, amount, claimant] = t;
        f(ids);
        f(next_id);
        f(tile);
        f(kind);
        f(amount);
        f(claimant);
    }

    friend bool operator==(const Foods&, const Foods&) = default;
};

}  // namespace zorvane::sim
