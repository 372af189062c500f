/*
 * Repairs the food table and takes food from it, one item at a time through take or for a whole
 * demand through drain_offline. drain_offline ranks every item for the larvae's state and then
 * calls take on each item in turn. Each entry point runs ensure_ids first, so ids and claimant
 * match the row count before any row is read or moved.
 */
#include "sim/tables/food.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <cstddef>

namespace zorvane::sim {
namespace {

// Hungry larvae need protein first; otherwise honeydew goes before stored seeds
// and insects.
std::uint8_t drain_rank(FoodKind kind, bool larvae_hungry) {
    // Higher rank drains first: with hungry larvae insect is 3, seed 2 and honeydew 1; otherwise
    // honeydew is 3, seed 2 and insect 1.
    switch (kind) {
        case FoodKind::Insect:
            return larvae_hungry ? 3 : 1;
        case FoodKind::Seed:
            return 2;
        case FoodKind::Honeydew:
            return larvae_hungry ? 1 : 3;
    }
    return 0;
}

}  // namespace

void Foods::ensure_ids() {
    const std::size_t n = size();
    columns::renumber_ids_if_out_of_step(ids, next_id, n);
    claimant.resize(n);
}

std::uint32_t Foods::add(std::uint16_t x, std::uint16_t y, FoodKind food_kind) {
    ensure_ids();
    const std::uint32_t id = columns::take_next_id(next_id);
    const std::size_t i = columns::push_row(*this);
    ids[i] = id;
    tile[i] = TileXY{x, y};
    kind[i] = food_kind;
    amount[i] = initial_food_amount(food_kind);
    return id;
}

std::uint16_t Foods::take(std::size_t index, std::uint16_t wanted) {
    ensure_ids();
    columns::require_equal_lengths(*this);
    if (index >= size()) core::fatal(kFaults.index);
    const std::uint16_t before = amount[index];
    // With amount 10, wanted 4 takes 4 and leaves 6; wanted 15 takes 10 and removes a seed or
    // insect, which moves the last row into index.
    const std::uint16_t taken = std::min(before, wanted);
    amount[index] = static_cast<std::uint16_t>(before - taken);
    // An emptied aphid herd stays to regrow; anything else is used up.
    if (wanted >= before && kind[index] != FoodKind::Honeydew) swap_remove(index);
    return taken;
}

std::vector<OfflineFoodDrain> Foods::drain_offline(std::uint32_t demand, bool larvae_hungry) {
    ensure_ids();
    struct Candidate {
        std::uint32_t id;
        std::uint8_t rank;
    };
    std::vector<Candidate> order;
    order.reserve(size());
    // Items are held by id, since take can swap-remove a row and move the last row into its index.
    for (std::size_t i = 0; i < size(); ++i) order.push_back({ids[i], drain_rank(kind[i], larvae_hungry)});
    // Ids can repeat only once the counter saturated; the stable sort then keeps
    // table order among them.
    std::stable_sort(order.begin(), order.end(), [](const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank) return a.rank > b.rank;
        return a.id < b.id;
    });

    std::vector<OfflineFoodDrain> drains;
    for (const Candidate& c : order) {
        if (demand == 0 || size() == 0) break;
        // Looked up again each time, because earlier takes may have moved or removed this item.
        const auto index = index_of(c.id);
        if (!index) continue;
        const TileXY at = tile[*index];
        const auto wanted = static_cast<std::uint16_t>(std::min<std::uint32_t>(demand, 65535u));
        const std::uint16_t taken = take(*index, wanted);
        // With demand 50, larvae not hungry, honeydew 12, seed 10 and insect 40: the honeydew
        // gives 12 and stays at 0, the seed gives 10 and is removed, and the insect gives 28 and
        // keeps 12.
        demand -= taken;
        if (taken > 0) {
            const auto left = index_of(c.id);
            drains.push_back({c.id, at, taken, left ? std::uint32_t{amount[*left]} : 0u});
        }
    }
    return drains;
}

void Foods::swap_remove(std::size_t index) { columns::swap_remove(*this, index); }

std::optional<std::size_t> Foods::index_of(std::uint32_t id) const {
    // Only rows of the table count, whatever an unrepaired id column holds.
    const auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), size()));
    const auto it = std::find(ids.begin(), end, id);
    if (it == end) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
}

}  // namespace zorvane::sim
