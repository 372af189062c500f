#pragma once
// Bookkeeping for memos of searches keyed by their start tile: which tile has a
// memo in which slot, and the box of tiles each memo was worked out from. A
// memo is forgotten when a tile inside its box changes, all of them when the
// grid's move masks are another build.
//   memo.follow(grid.move_masks);  if (std::uint32_t s = memo.find(start)) use(values[s - 1]);
//   else { s = memo.add(start, box); values.resize(memo.slots()); values[s - 1] = work_out(); }
// Only sound while the grid's move masks are open: they log the changed tiles.
#include "sim/grid/tiles.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::sim {

// Inclusive bounds of the tiles a memo read.
struct TileBox {
    std::uint16_t x0 = 0;
    std::uint16_t y0 = 0;
    std::uint16_t x1 = 0;
    std::uint16_t y1 = 0;

    // The box of one tile.
    [[nodiscard]] static TileBox of(std::uint16_t x, std::uint16_t y) { return {x, y, x, y}; }
    void include(std::uint16_t x, std::uint16_t y);
    [[nodiscard]] bool contains(std::uint16_t x, std::uint16_t y) const {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
};

class TileMemoSlots {
public:
    // At most `capacity` memos; adding one more forgets them all first. A box
    // is widened by `reach` tiles on every side: how far past the tiles it
    // names a memo's value looked.
    TileMemoSlots(std::uint32_t capacity, std::uint16_t reach) : capacity_(capacity), reach_(reach) {}

    // Catches up with the masks: forgets the memos near every tile changed
    // since the last call, or all of them for another build.
    void follow(const MoveMaskCache& masks);
    // The slot (from 1) of the memo of the start tile at flat index `start`; 0 for none.
    [[nodiscard]] std::uint32_t find(std::size_t start) const {
        return start < slot_of_.size() ? slot_of_[start] : 0;
    }
    // A slot for a new memo of `start`, read from `box`. Slots are reused, so
    // value storage indexed by slot - 1 must hold slots() entries.
    std::uint32_t add(std::size_t start, TileBox box);
    // The memo in `slot` (live) was read from `box` too, as it was worked out further.
    void widen(std::uint32_t slot, TileBox box);
    // Takes the room every later add needs (the first add takes it otherwise), so that a memo
    // made ahead of its first use allocates nothing in use.
    void make_room();
    // Slots handed out so far (live or free).
    [[nodiscard]] std::size_t slots() const { return kept_.size(); }
    // The most slots ever handed out: value storage reserved to it never reallocates.
    [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
    void forget_all();

private:
    struct Kept {
        std::uint32_t start = 0;
        TileBox box;
        bool live = false;
    };

    void forget(std::uint32_t slot);
    void forget_near(std::size_t flat);
    // The box widened by the reach, inside the grid.
    [[nodiscard]] TileBox widened(TileBox box) const;

    std::uint32_t capacity_;
    std::uint16_t reach_;
    std::uint64_t version_ = 0;
    std::uint64_t changes_seen_ = 0;
    std::vector<std::uint32_t> slot_of_;  // kTileCount entries once used
    std::vector<Kept> kept_;
    std::vector<std::uint32_t> free_;
};

}  // namespace zorvane::sim
