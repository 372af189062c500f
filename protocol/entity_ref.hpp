#pragma once
// How the whole system names one thing in the simulation: an ant, brood item,
// item, tile, colony or predator, and the tile coordinates commands carry.
//   protocol::EntityRef ref = protocol::tile_ref({10, 12});  core::write(w, ref);
// Plain values with no owned data. The id convention per kind is fixed: every
// producer and consumer builds ids through the helpers below.
#include "core/encoding.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zorvane::protocol {

// The names are printed by the MCP tools; their order is the encoded index.
enum class EntityKind : std::uint8_t { Ant = 0, Brood = 1, Item = 2, Tile = 3, Colony = 4, Predator = 5 };
constexpr std::uint32_t enum_variant_count(EntityKind) { return 6; }
inline constexpr std::array<std::string_view, 6> kEntityKindNames{
    "Ant", "Brood", "Item", "Tile", "Colony", "Predator"};
[[nodiscard]] constexpr std::string_view name(EntityKind k) {
    return kEntityKindNames[static_cast<std::size_t>(k)];
}

struct EntityRef {
    EntityKind kind = EntityKind::Ant;
    std::uint64_t id = 0;
    friend constexpr bool operator==(const EntityRef&, const EntityRef&) = default;
};

template <core::RecordOf<EntityRef> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [kind, id] = r;
    v(kind);
    v(id);
}

// The protocol's ant handle: the simulation's (index, serial) under other names.
struct AntId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    friend constexpr auto operator<=>(const AntId&, const AntId&) = default;
};
struct BroodId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(const BroodId&, const BroodId&) = default;
};
struct ItemId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(const ItemId&, const ItemId&) = default;
};

template <core::RecordOf<AntId> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [index, generation] = r;
    v(index);
    v(generation);
}
template <core::RecordOf<BroodId> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [value] = r;
    v(value);
}
template <core::RecordOf<ItemId> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [value] = r;
    v(value);
}

// A tile of the fixed grid.
struct TilePos {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend constexpr auto operator<=>(const TilePos&, const TilePos&) = default;
};
template <core::RecordOf<TilePos> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [x, y] = r;
    v(x);
    v(y);
}

// An inclusive rectangle; producers store the smaller x and y in `first`.
struct TileRect {
    TilePos first;
    TilePos second;
    friend constexpr bool operator==(const TileRect&, const TileRect&) = default;
};
template <core::RecordOf<TileRect> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [first, second] = r;
    v(first);
    v(second);
}

// Item families, stored in bits 28..31 of an item id.
enum class ItemFamily : std::uint8_t { Food = 1, Corpse = 2, PlacedUpgrade = 3, Alate = 4 };
inline constexpr std::uint32_t kItemLocalMask = (std::uint32_t{1} << 28) - 1;

[[nodiscard]] constexpr std::uint64_t ant_ref_id(AntId a) {
    return (std::uint64_t{a.generation} << 32) | a.index;
}
[[nodiscard]] constexpr AntId ant_id_of(std::uint64_t id) {
    return {static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32)};
}
[[nodiscard]] constexpr std::uint64_t tile_ref_id(TilePos t) { return t.x + 65'536ull * t.y; }
[[nodiscard]] constexpr std::uint32_t item_id(ItemFamily family, std::uint32_t local) {
    return (static_cast<std::uint32_t>(family) << 28) | (local & kItemLocalMask);
}

[[nodiscard]] constexpr EntityRef ant_ref(AntId a) { return {EntityKind::Ant, ant_ref_id(a)}; }
[[nodiscard]] constexpr EntityRef brood_ref(BroodId b) { return {EntityKind::Brood, b.value}; }
[[nodiscard]] constexpr EntityRef item_ref(ItemId i) { return {EntityKind::Item, i.value}; }
[[nodiscard]] constexpr EntityRef tile_ref(TilePos t) { return {EntityKind::Tile, tile_ref_id(t)}; }
[[nodiscard]] constexpr EntityRef colony_ref(std::uint32_t colony) { return {EntityKind::Colony, colony}; }
[[nodiscard]] constexpr EntityRef predator_ref(std::uint32_t id) { return {EntityKind::Predator, id}; }

// The tile a Tile reference names, when its id is one.
[[nodiscard]] constexpr bool tile_of(std::uint64_t id, TilePos& out) {
    if (id >= 65'536ull * 65'536ull) return false;
    out = {static_cast<std::uint16_t>(id % 65'536), static_cast<std::uint16_t>(id / 65'536)};
    return true;
}

}  // namespace zorvane::protocol

// References key hash maps (lookup only: nothing may depend on their order).
template <>
struct std::hash<zorvane::protocol::EntityRef> {
    std::size_t operator()(const zorvane::protocol::EntityRef& r) const noexcept {
        std::uint64_t x = r.id * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(r.kind);
        x ^= x >> 29;
        return static_cast<std::size_t>(x);
    }
};
