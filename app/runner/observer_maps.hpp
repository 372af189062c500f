#pragma once
// What the runner last observed of each ant, brood item and item in its published
// frames, so that the transition recorders can file a record whenever something changes.
//   std::optional<AntRole> before = role_by_ant.put(ant_key(view), view.role, pass);
// Maps are for lookup only: nothing may depend on their iteration order. Entries not
// seen in a recorder's pass are swept afterwards; take_unseen hands them out in key order.
#include "protocol/entity_ref.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorvane::app::runner {

// An ant's condition from its health and bioburden; the index is recorded as a factor value.
enum class ConditionBand : std::uint8_t { Stable = 0, Impaired = 1, Critical = 2 };
constexpr std::uint32_t enum_variant_count(ConditionBand) { return 3; }
inline constexpr std::array<std::string_view, 3> kConditionBandNames{"Stable", "Impaired", "Critical"};
[[nodiscard]] constexpr std::string_view name(ConditionBand b) {
    return kConditionBandNames[static_cast<std::size_t>(b)];
}

// Critical before Impaired; a NaN reading matches neither and counts as Stable.
[[nodiscard]] constexpr ConditionBand condition_band(float health, float bioburden) {
    if (health <= 0.25f || bioburden >= 0.85f) return ConditionBand::Critical;
    if (bioburden > 0.6f || health < 0.6f) return ConditionBand::Impaired;
    return ConditionBand::Stable;
}

// An AntId is unique only within its colony's table, and a frame lists every colony's ants.
struct AntKey {
    std::uint32_t colony = 0;
    protocol::AntId ant{};
    friend constexpr auto operator<=>(const AntKey&, const AntKey&) = default;
};
struct BroodKey {
    std::uint32_t colony = 0;
    protocol::BroodId brood{};
    friend constexpr auto operator<=>(const BroodKey&, const BroodKey&) = default;
};

[[nodiscard]] constexpr std::size_t mix_key(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}
struct AntKeyHash {
    [[nodiscard]] std::size_t operator()(const AntKey& k) const noexcept {
        return mix_key(protocol::ant_ref_id(k.ant) ^ (std::uint64_t{k.colony} * 0x9E3779B97F4A7C15ull));
    }
};
struct BroodKeyHash {
    [[nodiscard]] std::size_t operator()(const BroodKey& k) const noexcept {
        return mix_key((std::uint64_t{k.colony} << 32) | k.brood.value);
    }
};
struct ItemIdHash {
    [[nodiscard]] std::size_t operator()(const protocol::ItemId& k) const noexcept {
        return mix_key(k.value);
    }
};

[[nodiscard]] constexpr AntKey ant_key(const protocol::AntView& a) { return {a.colony_id, a.id}; }
[[nodiscard]] constexpr BroodKey brood_key(const protocol::BroodView& b) { return {b.colony_id, b.id}; }

// The last observed state of one item.
struct ItemAuditState {
    std::optional<std::uint32_t> claimant;
    std::optional<std::uint16_t> quantity;
    protocol::TilePos position{};
    protocol::ItemKind kind = protocol::ItemKind::FoodSeed;
    friend constexpr bool operator==(const ItemAuditState&, const ItemAuditState&) = default;
};
[[nodiscard]] constexpr ItemAuditState item_audit_state(const protocol::ItemView& item) {
    return {item.claimant_colony_id, item.quantity, item.tile, item.kind};
}

// Four climate layers by tile, as row-major values `stride` to a row: a frame's cropped
// planes or the world's full-grid fields. A tile past the values has no reading.
//   ClimateReadings c = climate_of(frame);  std::optional<float> o = c.at(c.oxygen, tile);
struct ClimateReadings {
    std::span<const float> oxygen;
    std::span<const float> carbon_dioxide;
    std::span<const float> organic_load;
    std::span<const float> microbial_pressure;
    std::size_t stride = 0;

    [[nodiscard]] std::optional<float> at(std::span<const float> layer, protocol::TilePos t) const {
        const std::size_t i = std::size_t{t.x} + std::size_t{t.y} * stride;
        if (i >= layer.size()) return std::nullopt;
        return layer[i];
    }
};
[[nodiscard]] ClimateReadings climate_of(const protocol::FrameSnapshot& frame);

// The tile under an ant, from its pixel position, clamped to the frame's playable area.
[[nodiscard]] protocol::TilePos ant_tile(const protocol::FrameSnapshot& frame, const protocol::AntView& ant);

// One observer map: per key the value last seen and the recorder pass that last saw it.
template <class Key, class Value, class Hash>
class ObserverMap {
public:
    // Stores the value, marked as seen in `pass`; returns the value it replaced.
    std::optional<Value> put(const Key& key, const Value& value, std::uint64_t pass) {
        auto [it, inserted] = entries_.try_emplace(key, Entry{value, pass});
        if (inserted) return std::nullopt;
        std::optional<Value> previous = std::move(it->second.value);
        it->second = Entry{value, pass};
        return previous;
    }

    [[nodiscard]] const Value* find(const Key& key) const {
        const auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second.value;
    }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }

    // Forgets every entry that `pass` did not see.
    void forget_unseen(std::uint64_t pass) {
        std::erase_if(entries_, [pass](const auto& kv) { return kv.second.pass != pass; });
    }

    // Removes the entries that `pass` did not see and returns them in ascending key order.
    [[nodiscard]] std::vector<std::pair<Key, Value>> take_unseen(std::uint64_t pass) {
        std::vector<std::pair<Key, Value>> out;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.pass == pass) {
                ++it;
                continue;
            }
            out.emplace_back(it->first, std::move(it->second.value));
            it = entries_.erase(it);
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

    // Every (key, value), in ascending key order (tests and diagnostics).
    [[nodiscard]] std::vector<std::pair<Key, Value>> sorted_entries() const {
        std::vector<std::pair<Key, Value>> out;
        out.reserve(entries_.size());
        for (const auto& [k, e] : entries_) out.emplace_back(k, e.value);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

private:
    struct Entry {
        Value value;
        std::uint64_t pass = 0;
    };
    std::unordered_map<Key, Entry, Hash> entries_;
};

template <class Value>
using AntMap = ObserverMap<AntKey, Value, AntKeyHash>;
using BroodStageMap = ObserverMap<BroodKey, protocol::BroodStageView, BroodKeyHash>;
using ItemStateMap = ObserverMap<protocol::ItemId, ItemAuditState, ItemIdHash>;

// The ten observer maps of a runner. Read and written only by its transition recorders, which
// compare each new frame with them, and refilled whole when a colony switch or a load replaces
// what the runner shows. Never saved.
struct ObserverMaps {
    AntMap<protocol::AntActivity> activity_by_ant;
    AntMap<ConditionBand> condition_by_ant;
    AntMap<protocol::AntRole> role_by_ant;
    AntMap<bool> infected_by_ant;
    AntMap<bool> starving_by_ant;
    AntMap<bool> dehydrated_by_ant;
    AntMap<std::optional<protocol::TilePos>> food_hint_by_ant;
    AntMap<std::optional<protocol::TilePos>> water_hint_by_ant;
    BroodStageMap brood_stages;
    ItemStateMap item_states;
    // Recorder passes: an entry not marked with the current pass was not seen.
    std::uint64_t pass = 0;
};

}  // namespace zorvane::app::runner
