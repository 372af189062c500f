#pragma once
// The detailed views of one published frame: the snapshot (the status view, the world's size,
// a bounded sample of ants with their whole state, every brood item, predator and event with
// its English text) and one tile (material, the twelve field values and its occupants).
//   app::Json s = snapshot_view(*frame, 64, status_inputs(runner, seed));
// Pure: both read only the frame and inputs handed in, so one frame serves the whole answer.
// Event texts are always en-GB, whatever locale the terminal uses.
#include "mcp/tools/status_view.hpp"
#include "app/json/json.hpp"
#include "protocol/frame_snapshot.hpp"

#include <cstdint>
#include <expected>
#include <string>

namespace zorvane::mcp {

// No snapshot writes more ant objects than this, whatever it is asked for.
inline constexpr std::uint64_t kSnapshotAntCap = 512;

// The first min(requested, 512) ants of the frame in frame order; everything else whole.
[[nodiscard]] app::Json snapshot_view(
    const protocol::FrameSnapshot& frame, std::uint64_t requested_ants, const StatusInputs& inputs);

// The tile at (x, y), or the English refusal: "x is outside the world", "y is outside the
// world" (each past 16 bits, x checked first) or "tile is outside the world".
[[nodiscard]] std::expected<app::Json, std::string> tile_view(
    const protocol::FrameSnapshot& frame, std::uint64_t x, std::uint64_t y);

}  // namespace zorvane::mcp
