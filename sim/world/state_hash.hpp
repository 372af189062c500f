#pragma once
// The World's state hash is FNV-1a over 8 little-endian bytes per scalar, in the
// one order of state_hash_stream.hpp; this header adds the length of that byte
// stream, the floor the hash is measured against.
//   std::uint64_t h = w.state_hash();  std::size_t n = world::state_hash_stream_length(w);
// The hash never allocates and never draws: it folds runs of repeated values
// arithmetically, yet gives exactly the digest of the plain byte stream.
#include "sim/world/world.hpp"

#include <cstddef>

namespace zorvane::sim::world {

// Bytes the state hash digests for this World (8 per scalar).
[[nodiscard]] std::size_t state_hash_stream_length(const World& w);

}  // namespace zorvane::sim::world
