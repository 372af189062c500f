/*
 * Turns an ant's pixel position into a clamped tile, and decides which ants the next recorder walk
 * must revisit by comparing their watched values with the marks kept after the last walk. Those
 * marks count only while no ant map has been written since keep_marks ran.
 */
#include "app/runner/observer_maps.hpp"

#include "core/saturating.hpp"

#include <cmath>

namespace zorvane::app::runner {
namespace {

// floor(px / size) clamped to 0..extent − 1 (0 for an empty extent).
[[nodiscard]] std::uint16_t tile_axis(float px, float size, std::uint16_t extent) {
    // Example: px 17 with size 8 floors 2.125 to tile 2, while -0.5 floors to -1 and the clamp
    // lifts it to 0.
    const std::int64_t tile = core::sat_cast<std::int64_t>(std::floor(px / size));
    const std::int64_t last = extent == 0 ? 0 : std::int64_t{extent} - 1;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(tile, 0, last));
}

}  // namespace

protocol::TilePos ant_tile(const protocol::FrameSnapshot& frame, const protocol::AntView& ant) {
    return ant_tile(observed_views(frame), ant);
}

protocol::TilePos ant_tile(const ObservedViews& seen, const protocol::AntView& ant) {
    // A tile size of 0 is taken as 1, so the division stays finite and positions count as tiles.
    const float size = seen.tile_size_px == 0 ? 1.0f : static_cast<float>(seen.tile_size_px);
    return {tile_axis(ant.position_px.x, size, seen.width), tile_axis(ant.position_px.y, size, seen.height)};
}

// Most ants keep every value the recorders compare from one tick to the next.
bool pick_changed_ants(ObserverMaps& maps, std::span<const AntWatch> watches) {
    maps.changed.clear();
    const std::size_t n = watches.size();
    // Any ant-map write since keep_marks, another ant count or file_every_change makes the kept
    // marks unusable, and every ant must be walked.
    if (!maps.marks_kept || maps.file_every_change || maps.marks_writes != maps.ant_map_writes() ||
        maps.marks.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (maps.marks[i].key != AntKey{watches[i].colony_id, watches[i].id}) return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const AntWatch& w = watches[i];
        AntMark& kept = maps.marks[i];
        // The band the condition map will hold: from the one it holds, as its recorder takes it.
        const AntMark now = ant_mark(w, condition_band_after(kept.band, w.health, w.bioburden));
        // An ant whose marks are unchanged is skipped; a changed one has its mark renewed here, so
        // the quick path of keep_marks need not rebuild it.
        if (now == kept) continue;
        kept = now;
        maps.changed.push_back(static_cast<std::uint32_t>(i));
    }
    return true;
}

void keep_marks(ObserverMaps& maps, std::span<const AntWatch> watches, bool quick) {
    if (!quick) {
        maps.marks.resize(watches.size());
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const AntWatch& w = watches[i];
            const ConditionBand* band = maps.condition_by_ant.find({w.colony_id, w.id});
            maps.marks[i] = ant_mark(w, band != nullptr ? *band : ConditionBand::Stable);
        }
    }
    // Taken after the walk's own writes, which also count, so the next pick sees exactly the
    // writes made since.
    maps.marks_writes = maps.ant_map_writes();
    maps.marks_kept = true;
}

}  // namespace zorvane::app::runner
