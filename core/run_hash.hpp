#pragma once
// FNV-1a 64 over long byte streams that repeat themselves (layers of zeros, faded
// scent, flags): the same digest as core::Fnv1a64 fed the same bytes, with runs of
// a repeated 4-byte pattern folded arithmetically instead of fed byte by byte.
//   core::RunFnv1a64 h; h.write(bytes); h.write_u64_le(n); std::uint64_t d = h.value;
// Only runs inside one write() fold; how a stream is split never changes the digest.
#include "core/hash.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::core {

struct RunFnv1a64 {
    std::uint64_t value = kFnvOffset;

    void write(std::span<const std::uint8_t> bytes);
    void write_u64_le(std::uint64_t x) {
        Fnv1a64 h{value};
        h.write_u64_le(x);
        value = h.value;
    }

    // Feeds the 4 bytes of `pattern` (little-endian) k times.
    void repeat_word(std::uint32_t pattern, std::size_t k);
};

}  // namespace zorvane::core
