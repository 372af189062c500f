/*
 * Appends a predator with the next id, its tile and hit points by kind, and swap-removes rows
 * through the shared column helpers.
 */
#include "sim/tables/predators.hpp"

namespace zorvane::sim {

std::uint32_t Predators::add_kind(std::uint16_t x, std::uint16_t y, PredatorKind predator_kind) {
    // The counter saturates at its maximum.
    const std::uint32_t id = columns::take_next_id(next_id);
    const std::size_t i = columns::push_row(*this);
    ids[i] = id;
    tile[i] = TileXY{x, y};
    hp[i] = predator_kind == PredatorKind::WolfSpider ? 5u : 4u;
    kind[i] = predator_kind;
    return id;
}

void Predators::swap_remove(std::size_t index) { columns::swap_remove(*this, index); }

}  // namespace zorvane::sim
