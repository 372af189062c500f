#pragma once
// Independent pieces of one job spread over the machine's cores: inflating the seams of a save,
// compressing archive blocks. The caller's thread works too and returns when every piece is done.
//   core::for_each_piece(blocks.size(), [&](std::size_t i) { out[i] = compress(in[i]); });
// Pieces must not share what they write: the result then never depends on the number of
// threads or on their timing. Never for the simulation, which stays on one thread.
#include <cstddef>
#include <functional>

namespace zorvane::core {

// Threads a job may use at most, the caller's included: the cores, but never more than eight.
[[nodiscard]] std::size_t worker_count();

// Runs piece(i) once for each i in [0, n), in no particular order, on up to worker_count()
// threads; a single piece, or a single core, runs on the caller's thread alone.
void for_each_piece(std::size_t n, const std::function<void(std::size_t)>& piece);

}  // namespace zorvane::core
