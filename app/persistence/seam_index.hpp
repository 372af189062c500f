#pragma once
// The index of a save container's seams, written behind its zlib stream, where a reader that
// knows nothing of it never looks: a reader that finds it inflates the runs between the seams
// on every core.
//   append_seam_index(container, compressor_seams, stream_length);
//   if (auto index = find_seam_index(container)) auto runs = core::inflate_seams(index->stream, ...);
// The index is only a hint: whatever it says, core::inflate_seams checks against the stream.
#include "core/zlib_stream.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::app::persistence {

struct SeamIndex {
    std::span<const std::uint8_t> stream;  // the zlib stream, exactly: it ends where the index begins
    std::vector<core::StreamSeam> seams;
};

// Appends the index of a container whose last `stream_length` bytes are its zlib stream.
void append_seam_index(std::vector<std::uint8_t>& container, std::span<const core::StreamSeam> seams,
    std::uint64_t stream_length);

// The index behind the stream of a container (its 16-byte header included), when one is there,
// reads whole and lists its seams in order, inside the stream and no more densely than
// core::max_seams allows; none for a container written without one. A listing too dense is
// refused from its count, before a seam of it is read.
[[nodiscard]] std::optional<SeamIndex> find_seam_index(std::span<const std::uint8_t> container);

}  // namespace zorvane::app::persistence
