#pragma once
// The site's predators as a structure of arrays: ground beetles, wolf spiders and
// green woodpeckers that arrive on the surface, hunt, and leave or die.
//   std::uint32_t id = predators.add_kind(x, y, PredatorKind::WolfSpider);
// Predators are visited by index and removed by swap_remove, so a walk that removes
// row i visits i again; hold them by id across ticks.
#include "sim/tables/ants.hpp"
#include "sim/tables/columns.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim {

enum class PredatorKind : std::uint8_t { GroundBeetle = 0, WolfSpider = 1, GreenWoodpecker = 2 };

// Members in declared order; that order is the saved field order.
struct Predators {
    std::vector<std::uint32_t> ids;
    std::uint32_t next_id = 0;
    std::vector<TileXY> tile;
    std::vector<std::uint32_t> age;  // ticks on the site, 0 at arrival
    std::vector<std::uint32_t> hp;   // hit points: 4 at arrival, 5 for a wolf spider
    std::vector<PredatorKind> kind;

    [[nodiscard]] std::size_t size() const { return tile.size(); }

    std::uint32_t add_kind(std::uint16_t x, std::uint16_t y, PredatorKind predator_kind);
    void swap_remove(std::size_t index);

    static constexpr columns::Faults kFaults{"predator table column length differs from the predator count",
        "predator table index past the last predator"};

    // Every member in declared order; a new member stops the build at the binding.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [ids, next_id, tile, age, hp, kind] = t;
        f(ids);
        f(next_id);
        f(tile);
        f(age);
        f(hp);
        f(kind);
    }

    friend bool operator==(const Predators&, const Predators&) = default;
};

}  // namespace zorvane::sim
