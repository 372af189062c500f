/*
 * Row operations for the corpse and alate tables, built on the shared column helpers. Each add
 * brings the ids in step, takes the next id, pushes a value-initialised row and then writes that
 * row's non-zero columns. Removal by index is a swap-remove, so the last row's index changes.
 */
#include "sim/tables/corpses_and_alates.hpp"

#include <algorithm>

namespace zorvane::sim {

void Corpses::ensure_ids() {
    // The count comes from tile, so lagging columns are measured against it.
    const std::size_t n = size();
    columns::renumber_ids_if_out_of_step(ids, next_id, n);
    // Placement is read by index like the others, so a missing entry counts as
    // "not in the midden" rather than being left short.
    columns::pad_to(placement, n, std::uint8_t{0});
    columns::pad_to(carried, n, std::uint8_t{0});
    columns::pad_to(origin, n, std::optional<ColonyId>{});
}

void Corpses::add_with_origin(std::uint16_t x, std::uint16_t y, std::optional<ColonyId> dead_ant_colony) {
    ensure_ids();
    const std::uint32_t id = columns::take_next_id(next_id);
    // Pushed only after ensure_ids, so the padded columns already match the count and the length
    // check in push_row passes. Age, placement and carried start at 0.
    const std::size_t i = columns::push_row(*this);
    ids[i] = id;
    tile[i] = TileXY{x, y};
    origin[i] = dead_ant_colony;
}

void Corpses::swap_remove(std::size_t index) { columns::swap_remove(*this, index); }

void Alates::add_with_lineage(
    AlateSex alate_sex, std::uint32_t alate_lineage, float x, float y, float alate_trait) {
    // Only the ids are repaired here; a lagging column of another kind still fails the length
    // check in push_row.
    columns::renumber_ids_if_out_of_step(ids, next_id, size());
    const std::uint32_t id = columns::take_next_id(next_id);
    const std::size_t i = columns::push_row(*this);
    ids[i] = id;
    position[i] = Vec2f{x, y};
    sex[i] = alate_sex;
    // The stored trait is clamped to [0, 1].
    trait_value[i] = std::clamp(alate_trait, 0.0f, 1.0f);
    lineage[i] = alate_lineage;
}

std::optional<TakenAlateQueen> Alates::take_queen(std::uint32_t id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return std::nullopt;
    columns::require_equal_lengths(*this);
    const auto i = static_cast<std::size_t>(it - ids.begin());
    // A male with this id is not removed and yields nothing.
    if (sex[i] == AlateSex::Male) return std::nullopt;
    // Copied out before the removal, because swap_remove overwrites row i with the last row.
    const TakenAlateQueen taken{id, trait_value[i], lineage[i]};
    swap_remove(i);
    return taken;
}

void Alates::swap_remove(std::size_t index) { columns::swap_remove(*this, index); }

}  // namespace zorvane::sim
