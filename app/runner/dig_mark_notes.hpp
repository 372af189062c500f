#pragma once
// What a dig marking tells of its tiles beyond "dig marking queued": the tiles it leaves out,
// which no builder of the colony ever takes, and the marked walls that wait, with why; and the
// texts its result and the records `why` reads of those tiles say.
//   MarkTally tally{ground, 1};  tally.add(world.judge_dig_mark(x, y, ground), {x, y});
//   if (tally.marked() == 0) refuse(mark_refusal_text(tally)); else answer(mark_result_text(tally));
// A dig-mark factor key is read as it stands, "dig mark" and all: the why card shows it so.
#include "protocol/entity_ref.hpp"
#include "sim/world/world.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {

inline constexpr std::string_view kMarkQueued = "dig marking queued";
inline constexpr std::string_view kDigMarkCleared = "dig mark cleared";

// Whether no builder of the colony ever takes a tile so judged: a marking leaves it out.
[[nodiscard]] constexpr bool left_out(sim::world::MarkVerdict verdict) {
    return verdict == sim::world::MarkVerdict::SurfaceBand || verdict == sim::world::MarkVerdict::OtherGround;
}

// The tiles of one marking by what the dig rule makes of each.
struct MarkTally {
    sim::ColumnRange ground;  // the colony's own ground, within the playable area
    std::uint32_t colony = 0;
    std::array<std::vector<protocol::TilePos>, enum_variant_count(sim::world::MarkVerdict{})>
        tiles;  // by verdict

    void add(sim::world::MarkVerdict verdict, protocol::TilePos tile) {
        tiles[static_cast<std::size_t>(verdict)].push_back(tile);
    }
    [[nodiscard]] const std::vector<protocol::TilePos>& of(sim::world::MarkVerdict verdict) const {
        return tiles[static_cast<std::size_t>(verdict)];
    }
    // The tiles handed to the world: all but those no builder of the colony ever takes.
    [[nodiscard]] std::size_t marked() const;
};

// "dig marking queued", then the tiles left out and the walls that wait, when there are any.
[[nodiscard]] std::string mark_result_text(const MarkTally& tally);
// The refusal of a marking that leaves every tile out.
[[nodiscard]] std::string mark_refusal_text(const MarkTally& tally);
// The factor a record of the tiles of one verdict carries; none for tiles with nothing to tell.
[[nodiscard]] std::optional<std::string> mark_factor(const MarkTally& tally, sim::world::MarkVerdict verdict);
// Whether a marking's result tells more than that it was queued.
[[nodiscard]] bool mark_result_tells_more(std::string_view message);

}  // namespace zorvane::app::runner
