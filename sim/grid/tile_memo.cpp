/*
 * Maps start tiles to one-based slots, each with a box of tiles that its kept result depends on;
 * slot 0 means none. follow must run before slots are read: a new move-mask version forgets all
 * slots, and otherwise each logged tile change forgets the live slots whose box contains it. add
 * reuses freed slots, and when every slot is taken it forgets all of them first. forget returns a
 * slot to the free list and clears its start's entry.
 */
#include "sim/grid/tile_memo.hpp"

#include <algorithm>
#include <optional>

namespace zorvane::sim {

void TileBox::include(std::uint16_t x, std::uint16_t y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
}

void TileMemoSlots::follow(const MoveMaskCache& masks) {
    // A new build of the masks invalidates every box, so the change log is skipped to its end.
    if (masks.version() != version_) {
        forget_all();
        version_ = masks.version();
        changes_seen_ = masks.change_count();
        return;
    }
    for (; changes_seen_ < masks.change_count(); ++changes_seen_) {
        const std::optional<std::size_t> changed = masks.changed_tile(changes_seen_);
        if (!changed) {
            // The log has moved past changes never seen here.
            forget_all();
            changes_seen_ = masks.change_count();
            return;
        }
        forget_near(*changed);
    }
}

TileBox TileMemoSlots::widened(TileBox box) const {
    const auto down = [this](std::uint16_t v) {
        // With reach 2, a box edge at 5 becomes 3 and one at 1 becomes 0; an upper edge stops at
        // the last row or column.
        return static_cast<std::uint16_t>(v > reach_ ? v - reach_ : 0);
    };
    const auto up = [this](std::uint16_t v, std::uint32_t end) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{v} + reach_, end - 1));
    };
    return {down(box.x0), down(box.y0), up(box.x1, WORLD_W), up(box.y1, WORLD_H)};
}

void TileMemoSlots::make_room() {
    // slot_of_ at full size marks that the room was already taken.
    if (slot_of_.size() == kTileCount) return;
    // Every list at its full size once, so that no later add reallocates.
    slot_of_.assign(kTileCount, 0);
    kept_.reserve(capacity_);
    free_.reserve(capacity_);
}

std::uint32_t TileMemoSlots::add(std::size_t start, TileBox box) {
    make_room();
    if (start >= kTileCount) return 0;
    // A start keeps one slot, so a new result for it frees the old slot first.
    if (slot_of_[start] != 0) forget(slot_of_[start]);
    // The cache is full: every slot becomes free and the reuse below takes one of them.
    if (free_.empty() && kept_.size() >= capacity_) forget_all();
    std::uint32_t slot = 0;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        kept_.emplace_back();
        slot = static_cast<std::uint32_t>(kept_.size());
    }
    Kept& k = kept_[slot - 1];
    k.start = static_cast<std::uint32_t>(start);
    k.box = widened(box);
    k.live = true;
    slot_of_[start] = slot;
    return slot;
}

void TileMemoSlots::widen(std::uint32_t slot, TileBox box) {
    Kept& k = kept_[slot - 1];
    const TileBox wide = widened(box);
    // Adding both corners of the widened box grows the kept box to cover the two.
    k.box.include(wide.x0, wide.y0);
    k.box.include(wide.x1, wide.y1);
}

void TileMemoSlots::forget(std::uint32_t slot) {
    Kept& k = kept_[slot - 1];
    // The live flag keeps a slot from entering free_ twice when it is forgotten again.
    if (!k.live) return;
    k.live = false;
    slot_of_[k.start] = 0;
    free_.push_back(slot);
}

void TileMemoSlots::forget_all() {
    for (std::uint32_t slot = 1; slot <= kept_.size(); ++slot) forget(slot);
}

void TileMemoSlots::forget_near(std::size_t flat) {
    const auto x = static_cast<std::uint16_t>(flat % WORLD_W);
    const auto y = static_cast<std::uint16_t>(flat / WORLD_W);
    // Every slot is checked, so a change near many starts forgets all of them.
    for (std::uint32_t slot = 1; slot <= kept_.size(); ++slot) {
        if (kept_[slot - 1].live && kept_[slot - 1].box.contains(x, y)) forget(slot);
    }
}

}  // namespace zorvane::sim
