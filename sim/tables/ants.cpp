/*
 * Holds the ant table's handle logic and the lookup from state to activity. Spawning takes a
 * serial from next_serial, appends a row through columns::push_row and writes the new handle into
 * the id column. get matches a handle against the serial column. kill removes a row through
 * columns::swap_remove and then rewrites the id of the row that moved, so that id[i] keeps naming
 * row i.
 */
#include "sim/tables/ants.hpp"

#include "core/fatal.hpp"

#include <algorithm>
#include <array>

namespace zorvane::sim {
namespace {

// Indexed by state value. Every entry after ReturnHomeWithFood is one below its state:
// Allogrooming (18) gives 17, the last activity.
constexpr std::array<std::uint8_t, kAntStateCount> kActivityOfState = {
    0, 1, 2, 3, 4, 5,                            // Idle .. Unload
    4,                                           // ReturnHomeWithFood shows as ReturnHome
    6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,  // FindBrood .. Allogrooming
};

}  // namespace

std::uint8_t activity_of(AntState state) {
    const auto k = static_cast<std::uint8_t>(state);
    // An AntState cast from a byte can hold any of 256 values, so the bound is checked before the
    // table is read.
    if (k >= kAntStateCount) core::fatal("ant state outside the known states");
    return kActivityOfState[k];
}

AntId Ants::spawn_with_lifespan_boldness_and_lineage_for_colony(Role ant_role, AntState ant_state,
    std::uint8_t ant_crop, std::uint32_t ant_lifespan, const AntTraits& traits, float x, float y) {
    const std::uint32_t s = next_serial;
    // The one counter that wraps: serials only need to differ from the dead
    // ant's, and 0 stays free.
    next_serial = s == 0xFFFFFFFFu ? 1u : s + 1u;

    const std::size_t i = columns::push_row(*this);
    const auto index = static_cast<std::uint32_t>(i);
    position[i] = Vec2f{x, y};
    previous_position[i] = Vec2f{x, y};
    state[i] = ant_state;
    role[i] = ant_role;
    crop[i] = ant_crop;
    id[i] = AntId{index, s};
    serial[i] = s;
    lifespan[i] = ant_lifespan;
    boldness[i] = std::clamp(traits.boldness, 0.0f, 1.0f);
    lineage[i] = traits.lineage;
    colony[i] = traits.colony;
    energy[i] = 1.0f;
    health[i] = 1.0f;
    immune_reserve[i] = 1.0f;
    hydration[i] = 1.0f;
    return AntId{index, s};
}

std::optional<std::uint32_t> Ants::get(std::uint32_t index, std::uint32_t serial_of) const {
    if (index < serial.size() && serial[index] == serial_of) return index;
    return std::nullopt;
}

void Ants::kill(std::uint32_t index, std::uint32_t serial_of) {
    if (!get(index, serial_of)) return;
    // When swap_remove returns true, another row has moved into index. Its id takes the new index
    // but keeps its serial, so the id column stays in step with row positions.
    if (columns::swap_remove(*this, index)) id[index] = AntId{index, serial[index]};
}

void Ants::restore_optional_lifetime_counters() {
    const std::size_t n = size();
    trail_deposits.resize(n, 0);
    alarm_deposits.resize(n, 0);
    predator_kill_assists.resize(n, 0);
}

}  // namespace zorvane::sim
