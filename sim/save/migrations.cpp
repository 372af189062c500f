// The save buffer's versions and the conversions between them: the only place
// that knows which versions exist and what each step changes. A conversion runs
// on the World built from an older body, before the World is handed out.
#include "sim/save/buffer.hpp"
#include "sim/tables/columns.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace zorvane::sim::save {

namespace {

// The queen's lifespan scale of version 41, and the span a queen already past
// her scaled lifespan is given instead (7,200 simulated days).
constexpr std::uint64_t kQueenLifespanScale = 48;
constexpr std::uint64_t kQueenGraceUnits = 103'680'000;

struct Conversion {
    SaveVersion from;  // converts a World of this version to the next one
    void (*apply)(World&);
};

// In version order; each step brings a World one version forward.
constexpr std::array<Conversion, 1> kConversions = {{
    {SaveVersion::WorkerScaledQueenLifespan, &migrate_worker_scaled_queen_lifespan},
}};

}  // namespace

std::optional<SaveVersion> readable_version(std::uint32_t raw) {
    switch (raw) {
        case static_cast<std::uint32_t>(SaveVersion::WorkerScaledQueenLifespan):
            return SaveVersion::WorkerScaledQueenLifespan;
        case static_cast<std::uint32_t>(SaveVersion::QueenLifespanInClockUnits):
            return SaveVersion::QueenLifespanInClockUnits;
        default:
            return std::nullopt;
    }
}

void migrate(World& world, SaveVersion from) {
    for (const Conversion& c : kConversions) {
        if (from <= c.from) c.apply(world);
    }
}

void migrate_worker_scaled_queen_lifespan(World& world) {
    Ants& ants = world.ants;
    const AntId queen = world.queen_id;
    if (queen.index >= ants.serial.size() || ants.serial[queen.index] != queen.serial) return;
    columns::require_equal_lengths(ants);
    const std::uint64_t lifespan = ants.lifespan[queen.index];
    const std::uint64_t age = ants.age[queen.index];
    const std::uint64_t scaled = kQueenLifespanScale * lifespan;
    const std::uint64_t converted = scaled > age ? scaled : age + kQueenGraceUnits;
    ants.lifespan[queen.index] =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(converted, 0xFFFFFFFFull));
}

}  // namespace zorvane::sim::save
