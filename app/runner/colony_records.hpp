#pragma once
// The colony list's rows and the refusals of creating or switching a colony.
//   auto row = runner.create_colony(seed, true);  if (!row) show(row.error().catalogue_key());
// A refusal leaves the runner as it was; the terminal shows the catalogue text of its
// kind, never the English message a SimulationRejected carries.
#include "protocol/entity_ref.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::app::runner {

// One colony of the site as observers list it.
struct ColonyRecordView {
    std::string label;  // "Colony {id}"
    std::optional<std::uint32_t> founder_lineage;
    std::uint64_t seed = 0;
    std::uint32_t id = 0;
    protocol::TilePos nest{};
    std::uint32_t population = 0;  // saturating
    bool active = false;
    bool introduced = false;  // brought in from outside rather than founded by a queen of the site
    friend bool operator==(const ColonyRecordView&, const ColonyRecordView&) = default;
};

enum class ColonyErrorKind : std::uint8_t {
    NoActiveFlight = 0,
    NoStagedQueen = 1,
    CapacityReached = 2,
    NoNestSpace = 3,
    IdentityExhausted = 4,
    SharedSessionUnavailable = 5,
    SimulationRejected = 6,
    RecordMissing = 7,
    SharedSessionRequired = 8,
    UnknownColony = 9,
};
constexpr std::uint32_t enum_variant_count(ColonyErrorKind) { return 10; }
inline constexpr std::array<std::string_view, 10> kColonyErrorNames{"NoActiveFlight", "NoStagedQueen",
    "CapacityReached", "NoNestSpace", "IdentityExhausted", "SharedSessionUnavailable", "SimulationRejected",
    "RecordMissing", "SharedSessionRequired", "UnknownColony"};
[[nodiscard]] constexpr std::string_view name(ColonyErrorKind kind) {
    return kColonyErrorNames[static_cast<std::size_t>(kind)];
}

// The catalogue message of each kind, by kind.
inline constexpr std::array<std::string_view, 10> kColonyErrorCatalogueKeys{
    "terminal.colony.error.no_active_flight",
    "terminal.colony.error.no_staged_queen",
    "terminal.colony.error.capacity_reached",
    "terminal.colony.error.no_nest_space",
    "terminal.colony.error.identity_exhausted",
    "terminal.colony.error.shared_session_unavailable",
    "terminal.colony.error.simulation_rejected",
    "terminal.colony.error.record_missing",
    "terminal.colony.error.shared_session_required",
    "terminal.colony.error.unknown_colony",
};

struct ColonyError {
    ColonyErrorKind kind = ColonyErrorKind::RecordMissing;
    std::uint32_t colony = 0;  // UnknownColony: the id asked for
    std::string message;       // SimulationRejected: the session's own English refusal

    [[nodiscard]] std::string_view catalogue_key() const {
        return kColonyErrorCatalogueKeys[static_cast<std::size_t>(kind)];
    }
    friend bool operator==(const ColonyError&, const ColonyError&) = default;
};

}  // namespace zorvane::app::runner
