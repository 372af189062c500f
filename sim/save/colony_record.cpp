/*
 * Turns a Colony into its record and back, and checks what a decoded record may still get wrong.
 * serialize and deserialize pass the whole Colony to the core encoder. deserialize then recounts
 * dig_mark_count from the decoded marks and does not keep the stored value. validate runs every
 * length check, then every value check, and returns the first failure in that order.
 */
#include "sim/save/colony_record.hpp"

#include <array>
#include <utility>

namespace zorvane::sim::colony_record {

namespace {

// The session reader resizes these to the ant count after decoding.
constexpr std::array<records::LenientColumn, 3> kTrailingCounters = {{
    {"trail_deposits", records::Extent::Any},
    {"alarm_deposits", records::Extent::Any},
    {"predator_kill_assists", records::Extent::Any},
}};

// Checks both per-tile buffers of one pheromone field, values before scratch, and returns the
// first failure. The name starts the error text, so "trail" gives "trail pheromone values has ...
// entries".
records::Checked check_field(std::string_view name, const PheromoneField& field) {
    if (auto ok = records::check_per_tile(std::string(name) + " pheromone values", field.values.size());
        !ok) {
        return ok;
    }
    return records::check_per_tile(std::string(name) + " pheromone scratch", field.scratch.size());
}

}  // namespace

void serialize(core::Writer& w, const Colony& colony) { core::write(w, colony); }

core::Decoded<Colony> deserialize(core::Reader& r) {
    Colony colony;
    // The first encoding error is passed on unchanged and the partly read colony is dropped.
    if (auto status = core::read(r, colony); !status) return std::unexpected(status.error());
    // Derived: the stored count is not trusted.
    colony.dig_mark_count = records::count_set(colony.dig_marks);
    return colony;
}

std::expected<void, std::string> validate(const Colony& c) {
    // Lengths first: the value checks index the columns.
    const std::array<records::Checked, 9> length_checks = {
        records::check_playable_size(c.playable_width, c.playable_height),
        records::check_per_tile("dig_marks", c.dig_marks.size()),
        check_field("trail", c.pheromones.trail),
        check_field("alarm", c.pheromones.alarm),
        check_field("nest", c.pheromones.nest),
        c.pheromones.auxiliary
            ? records::check_per_tile("auxiliary pheromone layer", c.pheromones.auxiliary->size())
            : records::Checked{},
        records::check_ant_columns(c.ants, kTrailingCounters),
        records::check_brood_columns(c.brood),
        records::check_alate_columns(c.alates),
    };
    // All nine checks are evaluated when the array is built; this loop only picks the first
    // failure in listed order.
    for (const records::Checked& check : length_checks) {
        if (!check) return check;
    }
    // Built only after every length check has passed, and all six checks run before the loop looks
    // for the first failure.
    const std::array<records::Checked, 6> value_checks = {
        records::check_tile("nest site", c.nest_site),
        records::check_tile("queen tile", c.queen.tile),
        records::check_ant_values(c.ants),
        records::check_tiles("brood item", c.brood.tile),
        records::check_alate_values(c.alates),
        records::check_alate_permille_carry(c.alate_permille_carry),
    };
    for (const records::Checked& check : value_checks) {
        if (!check) return check;
    }
    return {};
}

}  // namespace zorvane::sim::colony_record
