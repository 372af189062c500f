#pragma once
// Scenario setups: the records a world is started from and their validation.
//   if (auto err = setup.validate(); !err) report(to_string(err.error()));
// Validation is pure and reports only the first problem, in a fixed check order.
#include <compare>
#include <cstdint>

namespace zorvane::sim {

// Colonies are always kept and processed in ascending id order.
struct ColonyId {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(const ColonyId&, const ColonyId&) = default;
};

enum class BroodPacing : std::uint8_t { Real = 0, Quickened = 1 };

enum class WorldMode : std::uint8_t { Real = 0, Sandbox = 1 };

}  // namespace zorvane::sim
