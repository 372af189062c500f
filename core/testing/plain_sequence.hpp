#pragma once
// A counted sequence read as its encoding reads, one element and one verdict at a time: what
// core::read's whole-column paths are held to, element for element and error for error.
//   auto st = core::testing::read_sequence_plain(r, items);  // beside core::read(r2, items2)
// Slow on purpose; tests only.
#include "core/encoding.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace zorvane::core::testing {

template <class E, class A>
[[nodiscard]] Decoded<void> read_sequence_plain(Reader& r, std::vector<E, A>& out) {
    const auto count = r.read_count();
    if (!count) return std::unexpected(count.error());
    std::vector<E, A> items(out.get_allocator());
    reserve_for_count(items, *count, r);
    for (std::uint64_t i = 0; i < *count; ++i) {
        E item{};
        if (auto st = read(r, item); !st) return st;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
}

}  // namespace zorvane::core::testing
