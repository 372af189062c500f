#pragma once
// The site's corpses and a colony's alates (winged reproductives), each a
// structure of arrays with stable ids.
//   if (auto q = alates.take_queen(id)) found_colony(q->trait_value, q->lineage);
// Rows move on removal: hold them by id. Corpse tables read from older records lag
// in ids, placement, carried and origin; ensure_ids repairs them before use.
#include "sim/tables/ants.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/ids.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zorvane::sim {

// Members in declared order; that order is the saved field order (carried is
// rebuilt from the ants, never saved).
struct Corpses {
    std::vector<std::uint32_t> ids;
    std::uint32_t next_id = 0;
    std::vector<TileXY> tile;
    std::vector<std::uint32_t> age;               // ticks since death
    std::vector<std::uint8_t> placement;          // 1 = laid in the midden
    std::vector<std::uint8_t> carried;            // 1 while an ant carries it
    std::vector<std::optional<ColonyId>> origin;  // the colony of the dead ant

    [[nodiscard]] std::size_t size() const { return tile.size(); }

    // Ids renumbered when out of step with the count; placement, carried and
    // origin padded up to it (0, 0, none), never shortened.
    void ensure_ids();
    void add_with_origin(std::uint16_t x, std::uint16_t y, std::optional<ColonyId> dead_ant_colony);
    void swap_remove(std::size_t index);

    static constexpr columns::Faults kFaults{"corpse table column length differs from the corpse count",
        "corpse table index past the last corpse"};

    // Every member in declared order; a new member stops the build at the binding.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [ids, next_id, tile, age, placement, carried, origin] = t;
        f(ids);
        f(next_id);
        f(tile);
        f(age);
        f(placement);
        f(carried);
        f(origin);
    }

    friend bool operator==(const Corpses&, const Corpses&) = default;
};

enum class AlateSex : std::uint8_t { Queen = 0, Male = 1 };

// A queen alate taken out of the table to found a colony.
struct TakenAlateQueen {
    std::uint32_t id = 0;
    float trait_value = 0.0f;
    std::uint32_t lineage = 0;
    friend bool operator==(const TakenAlateQueen&, const TakenAlateQueen&) = default;
};

// Members in declared order; that order is the colony record's field order.
struct Alates {
    std::vector<std::uint32_t> ids;
    std::uint32_t next_id = 0;
    std::vector<Vec2f> position;  // eighths of a tile
    std::vector<AlateSex> sex;
    std::vector<float> trait_value;  // in [0, 1]
    std::vector<std::uint32_t> lineage;

    [[nodiscard]] std::size_t size() const { return position.size(); }

    void add_with_lineage(
        AlateSex alate_sex, std::uint32_t alate_lineage, float x, float y, float alate_trait);
    // Removes and returns the first alate with this id, if it is a queen.
    std::optional<TakenAlateQueen> take_queen(std::uint32_t id);
    void swap_remove(std::size_t index);

    static constexpr columns::Faults kFaults{
        "alate table column length differs from the alate count", "alate table index past the last alate"};

    // Every member in declared order; a new member stops the build at the binding.
    template <class Self, class F>
    static void visit_members(Self& t, F&& f) {
        auto& [ids, next_id, position, sex, trait_value, lineage] = t;
        f(ids);
        f(next_id);
        f(position);
        f(sex);
        f(trait_value);
        f(lineage);
    }

    friend bool operator==(const Alates&, const Alates&) = default;
};

}  // namespace zorvane::sim
