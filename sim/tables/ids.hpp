#pragma once
// The colony id every table, record and event names its colony by, apart from
// the setups that choose it.
//   ColonyId c{1};  if (c < other) ...
// Colonies are always kept and processed in ascending id order.
#include <compare>
#include <cstdint>

namespace zorvane::sim {

struct ColonyId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(const ColonyId&, const ColonyId&) = default;
};

}  // namespace zorvane::sim
