#pragma once
// What the runner last observed of each ant, brood item and item in its published
// frames, so that the transition recorders can file a record whenever something changes.
//   std::optional<AntRole> before = role_by_ant.put(ant_key(view), view.role, pass);
// Ants are held flat by colony and slot, brood and items in hash maps used for lookup only.
// Entries not seen in a recorder's pass are swept afterwards; take_unseen hands them out in key order.
#include "app/frames/observed_views.hpp"
#include "protocol/entity_ref.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <bitset>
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

// The band of an ant last seen in `previous`: a worse band is entered as the plain rule says,
// but a better one only with a margin past the threshold, so that a reading hovering at a
// threshold marks one change and not one every few ticks. Back to Stable only at bioburden
// <= 0.55 and health >= 0.65; out of Critical only at bioburden <= 0.8 and health >= 0.3.
[[nodiscard]] constexpr ConditionBand condition_band_after(
    ConditionBand previous, float health, float bioburden) {
    const ConditionBand plain = condition_band(health, bioburden);
    if (plain >= previous) return plain;
    if (previous == ConditionBand::Critical && (health < 0.3f || bioburden > 0.8f))
        return ConditionBand::Critical;
    if (plain == ConditionBand::Stable && (bioburden > 0.55f || health < 0.65f))
        return ConditionBand::Impaired;
    return plain;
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
[[nodiscard]] protocol::TilePos ant_tile(const ObservedViews& seen, const protocol::AntView& ant);

// One observer map: per key the value last seen and the recorder pass that last saw it.
template <class Key, class Value, class Hash>
class ObserverMap {
public:
    // Stores the value, marked as seen in `pass`; returns the value it replaced.
    std::optional<Value> put(const Key& key, const Value& value, std::uint64_t pass) {
        auto [it, inserted] = entries_.try_emplace(key, Entry{value, 0});
        return replace(it->second, inserted, value, pass);
    }
    // The same for the k-th entity of a frame: frames list mostly the same entities in the same
    // order, so the entry found at k in the last walk is tried before the hash.
    std::optional<Value> put_at(std::size_t k, const Key& key, const Value& value, std::uint64_t pass) {
        Entry* entry = k < order_.size() && order_[k].first == key ? order_[k].second : nullptr;
        bool inserted = false;
        if (entry == nullptr) {
            auto [it, made] = entries_.try_emplace(key, Entry{value, 0});
            entry = &it->second;
            inserted = made;
        }
        if (next_order_.size() <= k) next_order_.resize(k + 1);
        next_order_[k] = {key, entry};
        return replace(*entry, inserted, value, pass);
    }

    [[nodiscard]] const Value* find(const Key& key) const {
        const auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second.value;
    }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        order_.clear();
        next_order_.clear();
        seen_ = 0;
    }
    void reserve(std::size_t n) { entries_.reserve(n); }

    // Forgets every entry that `pass` did not see.
    void forget_unseen(std::uint64_t pass) {
        if (!all_seen(pass))
            std::erase_if(entries_, [pass](const auto& kv) { return kv.second.pass != pass; });
        end_walk();
    }

    // Removes the entries that `pass` did not see and returns them in ascending key order.
    [[nodiscard]] std::vector<std::pair<Key, Value>> take_unseen(std::uint64_t pass) {
        std::vector<std::pair<Key, Value>> out;
        if (!all_seen(pass)) {
            for (auto it = entries_.begin(); it != entries_.end();) {
                if (it->second.pass == pass) {
                    ++it;
                    continue;
                }
                out.emplace_back(it->first, std::move(it->second.value));
                it = entries_.erase(it);
            }
            std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        end_walk();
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

    std::optional<Value> replace(Entry& entry, bool inserted, const Value& value, std::uint64_t pass) {
        if (seen_pass_ != pass) {
            seen_pass_ = pass;
            seen_ = 0;
        }
        if (entry.pass != pass) ++seen_;
        entry.pass = pass;
        if (inserted) return std::nullopt;
        std::optional<Value> previous = std::move(entry.value);
        entry.value = value;
        return previous;
    }
    // Every entry was seen in the pass: nothing to sweep.
    [[nodiscard]] bool all_seen(std::uint64_t pass) const {
        return seen_pass_ == pass && seen_ == entries_.size();
    }
    // The walk's order becomes the one the next walk tries first. Only seen entries are in it,
    // and only unseen ones were erased: every pointer it holds is live (map nodes never move).
    void end_walk() {
        order_.swap(next_order_);
        next_order_.clear();
    }

    std::unordered_map<Key, Entry, Hash> entries_;
    std::vector<std::pair<Key, Entry*>> order_;
    std::vector<std::pair<Key, Entry*>> next_order_;
    std::uint64_t seen_pass_ = 0;
    std::size_t seen_ = 0;
};

// An observer map of ants, held flat by ant slot within each colony: an ant's entry is found by
// its colony and slot index without hashing, and a slot holds one ant at a time, so a new
// generation in a slot is a new ant (no previous value) and the old one is gone with it.
template <class Value>
class AntSlots {
public:
    // Stores the value, marked as seen in `pass`; returns the value it replaced.
    std::optional<Value> put(const AntKey& key, const Value& value, std::uint64_t pass) {
        ++writes_;
        Slot& slot = slot_for(key);
        mark_seen(slot, pass);
        if (slot.pass == kEmpty) {
            ++size_;
            slot = Slot{value, key.ant.generation, pass};
            return std::nullopt;
        }
        if (slot.generation != key.ant.generation) {
            slot = Slot{value, key.ant.generation, pass};
            return std::nullopt;
        }
        std::optional<Value> previous = std::move(slot.value);
        slot.value = value;
        slot.pass = pass;
        return previous;
    }
    // The entry of a key, made empty (a default value, no previous) when there is none, and
    // marked as seen in `pass`; `fresh` tells whether it was made. For values updated in place.
    Value& touch(const AntKey& key, std::uint64_t pass, bool& fresh) {
        ++writes_;
        Slot& slot = slot_for(key);
        mark_seen(slot, pass);
        fresh = slot.pass == kEmpty || slot.generation != key.ant.generation;
        if (slot.pass == kEmpty) ++size_;
        if (fresh) slot = Slot{Value{}, key.ant.generation, pass};
        slot.pass = pass;
        return slot.value;
    }

    [[nodiscard]] const Value* find(const AntKey& key) const {
        for (const Colony& c : colonies_) {
            if (c.id != key.colony) continue;
            if (key.ant.index >= c.slots.size()) return nullptr;
            const Slot& slot = c.slots[key.ant.index];
            if (slot.pass == kEmpty || slot.generation != key.ant.generation) return nullptr;
            return &slot.value;
        }
        return nullptr;
    }
    [[nodiscard]] Value* find(const AntKey& key) {
        return const_cast<Value*>(std::as_const(*this).find(key));
    }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    void clear() {
        ++writes_;
        colonies_.clear();
        size_ = 0;
        last_ = 0;
        seen_ = 0;
    }
    // Slots grow with the colonies' tables; nothing to set aside ahead.
    void reserve(std::size_t) {}

    // Counts every entry as seen in `pass`, as if each had been put again unchanged: for a walk
    // that passed over the entries it knew to hold their values still. Call it after the walk's
    // own puts of that pass.
    void mark_all_seen(std::uint64_t pass) {
        seen_pass_ = pass;
        seen_ = size_;
    }
    // How many calls have changed or may have changed the map (puts, touches, sweeps, clears).
    [[nodiscard]] std::uint64_t writes() const { return writes_; }

    // Forgets every entry that `pass` did not see.
    void forget_unseen(std::uint64_t pass) {
        if (seen_pass_ == pass && seen_ == size_) return;  // every entry seen: nothing to sweep
        ++writes_;
        for (Colony& c : colonies_) {
            for (Slot& slot : c.slots) {
                if (slot.pass == kEmpty || slot.pass == pass) continue;
                slot = Slot{};
                --size_;
            }
        }
    }

    // Removes the entries that `pass` did not see and returns them in ascending key order.
    [[nodiscard]] std::vector<std::pair<AntKey, Value>> take_unseen(std::uint64_t pass) {
        std::vector<std::pair<AntKey, Value>> out;
        if (seen_pass_ == pass && seen_ == size_) return out;
        ++writes_;
        for (Colony& c : colonies_) {
            for (std::size_t i = 0; i < c.slots.size(); ++i) {
                Slot& slot = c.slots[i];
                if (slot.pass == kEmpty || slot.pass == pass) continue;
                out.emplace_back(
                    AntKey{c.id, {static_cast<std::uint32_t>(i), slot.generation}}, std::move(slot.value));
                slot = Slot{};
                --size_;
            }
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

    // Every (key, value), in ascending key order (tests and diagnostics).
    [[nodiscard]] std::vector<std::pair<AntKey, Value>> sorted_entries() const {
        std::vector<std::pair<AntKey, Value>> out;
        for (const Colony& c : colonies_) {
            for (std::size_t i = 0; i < c.slots.size(); ++i) {
                const Slot& slot = c.slots[i];
                if (slot.pass != kEmpty)
                    out.emplace_back(
                        AntKey{c.id, {static_cast<std::uint32_t>(i), slot.generation}}, slot.value);
            }
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }

private:
    // Passes count from 1, so 0 marks a slot that holds no ant.
    static constexpr std::uint64_t kEmpty = 0;
    // Far above any ant table; a frame is built from the world, so a larger index is a fault.
    static constexpr std::uint32_t kMaxSlots = std::uint32_t{1} << 24;
    struct Slot {
        Value value{};
        std::uint32_t generation = 0;
        std::uint64_t pass = kEmpty;
    };
    struct Colony {
        std::uint32_t id = 0;
        std::vector<Slot> slots;
    };

    // Counts the entries a pass has seen, so that a sweep after a pass that saw them all is skipped.
    void mark_seen(const Slot& slot, std::uint64_t pass) {
        if (seen_pass_ != pass) {
            seen_pass_ = pass;
            seen_ = 0;
        }
        if (slot.pass != pass) ++seen_;
    }

    Slot& slot_for(const AntKey& key) {
        // A frame lists each colony's ants together: the last colony found is nearly always it.
        if (last_ >= colonies_.size() || colonies_[last_].id != key.colony) {
            last_ = 0;
            while (last_ < colonies_.size() && colonies_[last_].id != key.colony) ++last_;
            if (last_ == colonies_.size()) {
                // Ascending colony ids, so that walks hand entries out in key order.
                const auto at = std::find_if(
                    colonies_.begin(), colonies_.end(), [&](const Colony& c) { return c.id > key.colony; });
                const auto inserted = colonies_.insert(at, Colony{key.colony, {}});
                last_ = static_cast<std::size_t>(inserted - colonies_.begin());
            }
        }
        std::vector<Slot>& slots = colonies_[last_].slots;
        if (key.ant.index >= slots.size()) {
            if (key.ant.index >= kMaxSlots)
                core::fatal("an observed ant's slot must lie inside its ant table");
            slots.resize(std::max<std::size_t>(key.ant.index + 1, slots.size() * 2));
        }
        return slots[key.ant.index];
    }

    std::vector<Colony> colonies_;
    std::size_t size_ = 0;
    std::size_t last_ = 0;
    std::uint64_t seen_pass_ = 0;
    std::size_t seen_ = 0;
    std::uint64_t writes_ = 0;
};

template <class Value>
using AntMap = AntSlots<Value>;
using BroodStageMap = ObserverMap<BroodKey, protocol::BroodStageView, BroodKeyHash>;
using ItemStateMap = ObserverMap<protocol::ItemId, ItemAuditState, ItemIdHash>;

// Routine repetition: what an ant repeats says nothing new and is counted, not filed. A change
// of activity it already filed in its current routine is folded; so is a food or water tile it
// was already told of or found in it, and every new one past the first kRoutineTiles (in a
// crowded nest, memories of many food tiles pass from ant to ant all day). The routine begins
// anew when the ant's role changes and a day after it began, so each kind of change an ant
// makes, and the first tiles it learns, are filed at least once a day.
inline constexpr std::uint64_t kRoutineSpanTicks = 14'400;
inline constexpr std::size_t kRoutineTiles = 8;
struct KnownTiles {
    std::array<protocol::TilePos, kRoutineTiles> tiles{};
    std::uint8_t count = 0;

    [[nodiscard]] bool holds(protocol::TilePos t) const {
        return std::find(tiles.begin(), tiles.begin() + count, t) != tiles.begin() + count;
    }
    // Whether learning the tile is news worth filing: a tile not known yet, while the routine
    // has room for it.
    [[nodiscard]] bool learn(protocol::TilePos t) {
        if (count == kRoutineTiles || holds(t)) return false;
        tiles[count++] = t;
        return true;
    }
};
struct AntRoutine {
    std::bitset<std::size_t{18} * 18> filed;  // (previous, current) activity pairs filed
    KnownTiles food;
    KnownTiles water;
    std::uint64_t began = 0;  // the tick the routine began
    protocol::AntRole role = protocol::AntRole::Nurse;
    std::uint32_t folded = 0;           // activity changes folded since the ant's last filed one
    std::uint32_t folded_memories = 0;  // food and water memories folded since the last one filed
    bool open = false;                  // a routine has begun

    // Begins a new routine when none is open or the open one is over (another role, a day
    // gone, a clock set back).
    void renew(std::uint64_t tick, protocol::AntRole now) {
        if (open && role == now && tick >= began && tick - began < kRoutineSpanTicks) return;
        const std::uint32_t still_folded = folded;
        const std::uint32_t still_folded_memories = folded_memories;
        *this = AntRoutine{};
        folded = still_folded;
        folded_memories = still_folded_memories;
        began = tick;
        role = now;
        open = true;
    }
};

// What the transition recorders compare of one ant: an ant whose marks are all as the last walk
// left them has nothing to file and changes no map but for being seen.
struct AntMark {
    AntKey key;
    std::optional<protocol::TilePos> dig_target;
    std::optional<protocol::TilePos> food_hint;
    std::optional<protocol::TilePos> water_hint;
    protocol::AntActivity activity = protocol::AntActivity::Idle;
    protocol::AntRole role = protocol::AntRole::Nurse;
    ConditionBand band = ConditionBand::Stable;  // as the condition map holds it after the walk
    bool infected = false;
    bool starving = false;
    bool dehydrated = false;
    friend constexpr bool operator==(const AntMark&, const AntMark&) = default;
};
[[nodiscard]] constexpr AntMark ant_mark(const AntWatch& w, ConditionBand band) {
    return {{w.colony_id, w.id}, w.dig_target, w.food_hint, w.water_hint, w.activity, w.role, band,
        w.infected, w.starving, w.dehydrated};
}

// The observer maps of a runner. Read and written only by its transition recorders, which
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
    // Each ant's routine, kept beside activity_by_ant.
    AntMap<AntRoutine> routine_by_ant;
    // The tile each ant was digging at, kept beside activity_by_ant: the frame in which a dig
    // opens its tile no longer names it.
    AntMap<std::optional<protocol::TilePos>> dig_target_by_ant;
    // Recorder passes: an entry not marked with the current pass was not seen.
    std::uint64_t pass = 0;
    // Files every change as it comes, routine repetition included: what a ledger held before
    // changes were folded, for comparing the two. Not saved.
    bool file_every_change = false;
    // Where a step that publishes no frame writes the views its recorders read.
    ObservedViewBuffers views;
    // Each ant's marks in the order of the last walk of all three ant recorders, and the maps'
    // write count when it ended. While no other write came between, the next walk over the same
    // ants in the same order visits only those whose marks changed (`changed`, by position).
    std::vector<AntMark> marks;
    std::uint64_t marks_writes = 0;
    bool marks_kept = false;
    std::vector<std::uint32_t> changed;

    // The write counts of every ant map, summed.
    [[nodiscard]] std::uint64_t ant_map_writes() const {
        return activity_by_ant.writes() + condition_by_ant.writes() + role_by_ant.writes() +
               infected_by_ant.writes() + starving_by_ant.writes() + dehydrated_by_ant.writes() +
               food_hint_by_ant.writes() + water_hint_by_ant.writes() + routine_by_ant.writes() +
               dig_target_by_ant.writes();
    }
};

// Which ants the next walk of the three ant recorders must visit, from every ant's watched values
// in frame order: true when the maps hold what the last walk left and the same ants stand in the
// same order, `changed` then naming the positions whose marks changed (and their marks renewed);
// false when the walk must visit every ant.
[[nodiscard]] bool pick_changed_ants(ObserverMaps& maps, std::span<const AntWatch> watches);
// After the walk: every ant's marks, from its watched values and the band the condition map now
// holds (after a walk over every ant), and the maps' write count the next walk compares.
void keep_marks(ObserverMaps& maps, std::span<const AntWatch> watches, bool quick);

}  // namespace zorvane::app::runner
