#include "sim/save/buffer.hpp"

#include "sim/site/environment.hpp"
#include "sim/site/shared_ecology.hpp"
#include "sim/site/worldgen.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace zorvane::sim::save {

namespace {

// The site every loaded World is rebuilt on: one nest, the full grid. Every
// saved member then replaces what construction put there.
constexpr TileXY kRebuildNest{277, 40};

// Columns a load resizes to the ant count (cut or zero-filled), so their saved
// length does not matter.
constexpr std::array<records::LenientColumn, 13> kResizedAntColumns = {{
    {"distance_walked", records::Extent::Any},
    {"distance_carry", records::Extent::Any},
    {"food_delivered", records::Extent::Any},
    {"soil_moved", records::Extent::Any},
    {"brood_moved", records::Extent::Any},
    {"corpses_removed", records::Extent::Any},
    {"grooming_sessions", records::Extent::Any},
    {"infections_caught", records::Extent::Any},
    {"infections_survived", records::Extent::Any},
    {"drinking_visits", records::Extent::Any},
    {"trail_deposits", records::Extent::Any},
    {"alarm_deposits", records::Extent::Any},
    {"predator_kill_assists", records::Extent::Any},
}};

// Bytes per tile of a body, for reserving the writer once.
constexpr std::size_t kBodyBytesPerTile = 48;

// Tenths of a degree, rounded half away from zero, saturated; NaN gives 0.
std::optional<std::int16_t> to_tenths(std::optional<float> celsius) {
    if (!celsius) return std::nullopt;
    return core::sat_cast<std::int16_t>(std::round(*celsius * 10.0f));
}

std::optional<float> from_tenths(std::optional<std::int16_t> tenths) {
    if (!tenths) return std::nullopt;
    return static_cast<float>(*tenths) / 10.0f;
}

// The site keeps "none" as 2; a present value keeps its low bit.
std::optional<std::uint8_t> thermal_code(std::uint8_t site_byte) {
    if (site_byte == kNoThermalEvent) return std::nullopt;
    return static_cast<std::uint8_t>(site_byte & 1u);
}

std::uint8_t thermal_byte(std::optional<std::uint8_t> code) {
    if (!code) return kNoThermalEvent;
    return *code != 0 ? 1 : 0;
}

std::optional<bool> winter_code(std::uint8_t winter_override) {
    if (winter_override == kWinterNever) return false;
    if (winter_override == kWinterAlways) return true;
    return std::nullopt;
}

std::uint8_t winter_byte(std::optional<bool> code) {
    if (!code) return kWinterAuto;
    return *code ? kWinterAlways : kWinterNever;
}

template <class T>
void resize_to(std::vector<T>& column, std::size_t count) {
    column.resize(count, T{});
}

std::string wrapped(std::string inner) { return "save body decode failed: " + inner; }

// Reads a body; one that ends early is read again with a zero byte appended,
// up to kMaxZeroPadding times, so missing trailing fields read as zero.
core::Decoded<SaveSnapshot> read_body(std::span<const std::uint8_t> body) {
    {
        SaveSnapshot snapshot;
        core::Reader r(body);
        const auto status = core::read(r, snapshot);
        if (status) return snapshot;
        if (status.error().kind != core::DecodeErrorKind::UnexpectedEnd)
            return std::unexpected(status.error());
    }
    std::vector<std::uint8_t> padded(body.begin(), body.end());
    for (std::size_t appended = 1; appended <= kMaxZeroPadding; ++appended) {
        padded.push_back(0);
        SaveSnapshot snapshot;
        core::Reader r(padded);
        const auto status = core::read(r, snapshot);
        if (status) return snapshot;
        if (status.error().kind != core::DecodeErrorKind::UnexpectedEnd)
            return std::unexpected(status.error());
    }
    return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
}

}  // namespace

SaveSnapshot SaveSnapshot::from_world(const World& w) {
    const SharedEcology& site = w.site;
    SaveSnapshot s;
    s.seed = site.seed;
    s.species = SpeciesId::LasiusNiger;
    s.colony_id = w.colony_id;
    s.clock_units = site.clock.units;
    s.tick = site.tick;
    s.grid = site.grid;
    s.fields = site.fields;
    s.ants = w.ants;
    s.trail = w.pheromones.trail.values.floats();
    s.alarm = w.pheromones.alarm.values.floats();
    s.nest = w.pheromones.nest.values.floats();
    s.rng = w.rng;
    s.foods = site.foods;
    s.nest_site = w.nest_site;
    s.granary = w.granary;
    s.brood = w.brood;
    s.queen = w.queen;
    s.queen_id = w.queen_id;
    s.dig_marks = w.dig_marks;
    s.spoil_heap = w.spoil_heap;
    s.sand_collapses = w.sand_collapses;
    s.corpses = site.corpses;
    s.corpses.carried.clear();
    s.predators = site.predators;
    s.midden_site = w.midden_site;
    s.points = w.points;
    s.points_enabled = w.points_enabled;
    s.first_egg_seen = w.first_egg_seen;
    s.first_worker_seen = w.first_worker_seen;
    s.first_trail_seen = w.first_trail_seen;
    s.first_chamber_seen = w.first_chamber_seen;
    s.first_midden_seen = w.first_midden_seen;
    s.first_dig_seen = w.first_dig_seen;
    s.first_predator_seen = w.first_predator_seen;
    s.structural_collapse_seen = w.structural_collapse_seen;
    s.winter_survived_seen = w.winter_survived_seen;
    s.first_worker_tile = w.first_worker_tile;
    s.first_trail_tile = w.first_trail_tile;
    s.first_midden_tile = w.first_midden_tile;
    s.hundreds_awarded = w.hundreds_awarded;
    s.was_winter = w.was_winter;
    s.owned_upgrades = w.owned_upgrades;
    s.placed_items = w.placed_items;
    s.alates = w.alates;
    s.alate_permille_carry = w.alate_permille_carry;
    s.winters_survived = w.winters_survived;
    s.trait_flags = w.trait_flags;
    s.last_nuptial_year = w.last_nuptial_year;
    s.nuptial_countdown = w.nuptial_countdown;
    s.eggs_laid = w.eggs_laid;
    s.soil_moved = w.soil_moved;
    s.chambers_held = w.chambers_held;
    s.larvae_hatched = w.larvae_hatched;
    s.pupae_formed = w.pupae_formed;
    s.worker_distance = w.worker_distance;
    s.queen_distance = w.queen_distance;
    s.midden_peak = w.midden_peak;
    s.grooming_sessions = w.grooming_sessions;
    s.infections_caught = w.infections_caught;
    s.infections_cured = w.infections_cured;
    s.alates_produced = w.alates_produced;
    s.nuptial_flights = w.nuptial_flights;
    s.predators_arrived = w.predators_arrived;
    s.predator_losses = w.predator_losses;
    s.trail_deposits = w.trail_deposits;
    s.alarm_deposits = w.alarm_deposits;
    s.predators_repulsed = w.predators_repulsed;
    s.drinking_visits = w.drinking_visits;
    s.food_spoiled = w.food_spoiled;
    s.longest_lived = w.longest_lived;
    s.peak_population = w.peak_population;
    s.deepest_row = w.deepest_row;
    s.workers_eclosed = w.workers_eclosed;
    s.deaths = w.deaths;
    s.food_gathered = w.food_gathered;
    s.waterlogged = site.waterlogged;
    s.waterlog_counters = site.waterlog_counters;
    s.storm_active = site.storm_active;
    s.storm_remaining = site.storm_remaining;
    s.wind = site.wind;
    s.storm_outlook = site.storm_outlook;
    s.thermal_active = site.thermal_active;
    s.thermal_type = thermal_code(site.thermal_type);
    s.thermal_remaining = site.thermal_remaining;
    if (site.forced_weather != kNoForcedWeather)
        s.forced_weather = static_cast<WeatherKind>(site.forced_weather);
    s.pending_commands = w.pending_commands;
    s.playable_width = w.playable_width;
    s.playable_height = w.playable_height;
    s.exit_column = w.exit_column;
    s.previous_granary = w.previous_granary;
    s.worker_distance_carry = w.worker_distance_carry;
    s.queen_distance_carry = w.queen_distance_carry;
    s.predator_count_mark = w.predator_count_mark;
    s.laying_pause_reported = w.laying_pause_reported;
    s.laying_resume_reported = w.laying_resume_reported;
    s.laying_paused = w.laying_paused;
    s.storm_seen = w.storm_seen;
    if (w.thermal_seen) s.thermal_seen = thermal_code(static_cast<std::uint8_t>(*w.thermal_seen));
    s.flood_risk_latched = w.flood_risk_latched;
    s.dig_factor = w.dig_factor;
    s.surface_temperature_override = to_tenths(site.surface_temperature_override);
    s.observed_temperature_mean = to_tenths(site.observed_temperature_mean);
    s.winter_override = winter_code(site.clock.winter_override);
    s.observed_hours = site.observed_hours;
    return s;
}

World SaveSnapshot::into_world(SaveSnapshot s) {
    const std::array<TileXY, 1> nests = {kRebuildNest};
    Grid generated = worldgen::generate_with_nests_in(s.seed, nests, std::nullopt);
    World w = World::new_from_site(SharedEcology::from_grid(s.seed, std::move(generated)), kRebuildNest.x,
        kRebuildNest.y, s.seed, s.trait_flags, s.colony_id, static_cast<std::uint16_t>(WORLD_W),
        static_cast<std::uint16_t>(WORLD_H));
    SharedEcology& site = w.site;

    // A body carries no calendar: the invented one, at the saved unit count.
    Clock clock{};
    clock.mode = kClockInvented;
    clock.units = s.clock_units;
    clock.winter_override = winter_byte(s.winter_override);
    site.clock = clock;
    site.seed = s.seed;
    site.tick = s.tick;
    site.grid = std::move(s.grid);
    site.fields.restore(std::move(s.fields.temperature), std::move(s.fields.oxygen),
        std::move(s.fields.carbon_dioxide), std::move(s.fields.soil_stress), std::move(s.fields.organic_load),
        std::move(s.fields.microbial_pressure));

    w.species = s.species;
    w.ants = std::move(s.ants);
    const std::size_t ant_count = w.ants.size();
    resize_to(w.ants.distance_walked, ant_count);
    resize_to(w.ants.distance_carry, ant_count);
    resize_to(w.ants.food_delivered, ant_count);
    resize_to(w.ants.soil_moved, ant_count);
    resize_to(w.ants.brood_moved, ant_count);
    resize_to(w.ants.corpses_removed, ant_count);
    resize_to(w.ants.grooming_sessions, ant_count);
    resize_to(w.ants.infections_caught, ant_count);
    resize_to(w.ants.infections_survived, ant_count);
    resize_to(w.ants.drinking_visits, ant_count);
    resize_to(w.ants.trail_deposits, ant_count);
    resize_to(w.ants.alarm_deposits, ant_count);
    resize_to(w.ants.predator_kill_assists, ant_count);

    w.pheromones.trail.values = std::move(s.trail);
    w.pheromones.alarm.values = std::move(s.alarm);
    w.pheromones.nest.values = std::move(s.nest);
    w.rng = s.rng;
    site.foods = std::move(s.foods);
    w.nest_site = s.nest_site;
    w.granary = s.granary;
    w.brood = std::move(s.brood);
    w.queen = s.queen;
    w.queen_id = s.queen_id;
    w.dig_marks = std::move(s.dig_marks);
    w.dig_mark_count = records::count_set(w.dig_marks);
    w.spoil_heap = s.spoil_heap;
    w.sand_collapses = std::move(s.sand_collapses);

    site.corpses = std::move(s.corpses);
    site.corpses.ensure_ids();
    std::fill(site.corpses.carried.begin(), site.corpses.carried.end(), std::uint8_t{0});
    for (const std::optional<std::uint64_t>& held : w.ants.carried_corpse) {
        if (held && *held < site.corpses.carried.size())
            site.corpses.carried[static_cast<std::size_t>(*held)] = 1;
    }

    site.predators = std::move(s.predators);
    w.midden_site = s.midden_site;
    w.last_dig = std::nullopt;
    w.points = s.points;
    w.points_enabled = s.points_enabled;
    w.first_egg_seen = s.first_egg_seen;
    w.first_worker_seen = s.first_worker_seen;
    w.first_trail_seen = s.first_trail_seen;
    w.first_chamber_seen = s.first_chamber_seen;
    w.first_midden_seen = s.first_midden_seen;
    w.first_dig_seen = s.first_dig_seen;
    w.first_predator_seen = s.first_predator_seen;
    w.structural_collapse_seen = s.structural_collapse_seen;
    w.winter_survived_seen = s.winter_survived_seen;
    w.first_worker_tile = s.first_worker_tile;
    w.first_trail_tile = s.first_trail_tile;
    w.first_midden_tile = s.first_midden_tile;
    w.hundreds_awarded = s.hundreds_awarded;
    w.was_winter = s.was_winter;
    w.owned_upgrades = s.owned_upgrades;
    w.placed_items = std::move(s.placed_items);
    w.alates = std::move(s.alates);
    w.alate_permille_carry = s.alate_permille_carry;
    w.winters_survived = s.winters_survived;
    w.trait_flags = s.trait_flags;
    w.last_nuptial_year = s.last_nuptial_year;
    w.nuptial_countdown = s.nuptial_countdown;
    w.eggs_laid = s.eggs_laid;
    w.soil_moved = s.soil_moved;
    w.chambers_held = s.chambers_held;
    w.larvae_hatched = s.larvae_hatched;
    w.pupae_formed = s.pupae_formed;
    w.worker_distance = s.worker_distance;
    w.queen_distance = s.queen_distance;
    w.midden_peak = s.midden_peak;
    w.grooming_sessions = s.grooming_sessions;
    w.infections_caught = s.infections_caught;
    w.infections_cured = s.infections_cured;
    w.alates_produced = s.alates_produced;
    w.nuptial_flights = s.nuptial_flights;
    w.predators_arrived = s.predators_arrived;
    w.predator_losses = s.predator_losses;
    w.trail_deposits = s.trail_deposits;
    w.alarm_deposits = s.alarm_deposits;
    w.predators_repulsed = s.predators_repulsed;
    w.drinking_visits = s.drinking_visits;
    w.food_spoiled = s.food_spoiled;
    w.longest_lived = s.longest_lived;
    w.peak_population = s.peak_population;
    w.deepest_row = s.deepest_row;
    w.workers_eclosed = s.workers_eclosed;
    w.deaths = s.deaths;
    w.food_gathered = s.food_gathered;
    site.waterlogged = std::move(s.waterlogged);
    site.waterlog_counters = std::move(s.waterlog_counters);

    site.storm_active = s.storm_active;
    site.storm_remaining = s.storm_remaining;
    site.wind = s.wind;
    site.storm_outlook = s.storm_outlook;
    site.thermal_active = s.thermal_active;
    site.thermal_type = thermal_byte(s.thermal_type);
    site.thermal_remaining = s.thermal_remaining;
    site.forced_weather = s.forced_weather ? static_cast<std::uint8_t>(*s.forced_weather) : kNoForcedWeather;

    w.playable_width = s.playable_width;
    w.playable_height = s.playable_height;
    w.exit_column = s.exit_column;
    w.previous_granary = s.previous_granary;
    w.worker_distance_carry = s.worker_distance_carry;
    w.queen_distance_carry = s.queen_distance_carry;
    w.predator_count_mark = s.predator_count_mark;
    w.laying_pause_reported = s.laying_pause_reported;
    w.laying_resume_reported = s.laying_resume_reported;
    w.laying_paused = s.laying_paused;
    w.storm_seen = s.storm_seen;
    w.thermal_seen = std::nullopt;
    if (s.thermal_seen)
        w.thermal_seen = *s.thermal_seen != 0 ? ThermalEventType::ColdSnap : ThermalEventType::Heatwave;
    w.flood_risk_latched = s.flood_risk_latched;
    site.surface_temperature_override = from_tenths(s.surface_temperature_override);
    site.observed_temperature_mean = from_tenths(s.observed_temperature_mean);
    site.observed_hours = s.observed_hours;
    w.pending_commands = std::move(s.pending_commands);

    // Left as construction made them, but emptied: nothing of the old session's
    // last tick carries over.
    w.packed_previous_positions.clear();
    w.packed_positions.clear();
    w.changed_tiles.clear();
    w.events.clear();

    w.rebuild_nav();  // also recomputes dig_factor
    if (s.dig_factor) w.dig_factor = *s.dig_factor;
    w.pack_xy();
    return w;
}

std::expected<std::vector<std::uint8_t>, std::string> try_encode(const World& world) {
    const SaveSnapshot snapshot = SaveSnapshot::from_world(world);
    core::Writer w;
    w.reserve(kHeaderBytes + kTileCount * kBodyBytesPerTile);
    w.write_raw(kMagic);
    w.write_u32_le(static_cast<std::uint32_t>(kWrittenVersion));
    // A growable buffer cannot fail; "save snapshot could not be encoded: {}"
    // is kept for a writer that could.
    core::write(w, snapshot);
    return std::move(w).take();
}

std::expected<void, std::string> check_snapshot(const SaveSnapshot& s) {
    const std::array<std::size_t, 14> per_tile = {s.grid.tiles.size(), s.grid.moisture.size(),
        s.fields.temperature.size(), s.fields.oxygen.size(), s.fields.carbon_dioxide.size(),
        s.fields.soil_stress.size(), s.fields.organic_load.size(), s.fields.microbial_pressure.size(),
        s.trail.size(), s.alarm.size(), s.nest.size(), s.dig_marks.size(), s.waterlogged.size(),
        s.waterlog_counters.size()};
    if (std::any_of(per_tile.begin(), per_tile.end(), [](std::size_t n) { return n != kTileCount; })) {
        return std::unexpected(
            "save body world-size mismatch: grid_tiles=" + std::to_string(s.grid.tiles.size()) +
            " grid_moisture=" + std::to_string(s.grid.moisture.size()) +
            " trail=" + std::to_string(s.trail.size()) + " alarm=" + std::to_string(s.alarm.size()) +
            " nest=" + std::to_string(s.nest.size()) + ", expected " + std::to_string(kTileCount) +
            " (WORLD_W * WORLD_H)");
    }
    if (!map_size_of(s.playable_width, s.playable_height)) {
        return std::unexpected("save body playable-size mismatch: " + std::to_string(s.playable_width) + "x" +
                               std::to_string(s.playable_height) + " is not a supported habitat size");
    }

    // Lengths first: the value checks index the columns.
    const std::array<records::Checked, 6> column_checks = {
        records::check_ant_columns(s.ants, kResizedAntColumns),
        records::check_food_columns(s.foods),
        records::check_brood_columns(s.brood),
        records::check_corpse_columns(s.corpses),
        records::check_predator_columns(s.predators),
        records::check_alate_columns(s.alates),
    };
    for (const records::Checked& c : column_checks) {
        if (!c) return std::unexpected(wrapped(c.error()));
    }
    const std::array<records::Checked, 9> value_checks = {
        records::check_ant_values(s.ants),
        records::check_alate_values(s.alates),
        records::check_tiles("brood item", s.brood.tile),
        records::check_tiles("food item", s.foods.tile),
        records::check_tiles("corpse", s.corpses.tile),
        records::check_tiles("predator", s.predators.tile),
        records::check_tile("queen tile", s.queen.tile),
        records::check_tile("nest site", s.nest_site),
        records::check_alate_permille_carry(s.alate_permille_carry),
    };
    for (const records::Checked& c : value_checks) {
        if (!c) return std::unexpected(wrapped(c.error()));
    }
    return {};
}

std::expected<CheckedSnapshot, std::string> decode_snapshot(std::span<const std::uint8_t> bytes) {
    core::Reader header(bytes);
    const auto magic = header.read_raw(kMagic.size());
    const auto raw_version = header.read_u32_le();
    if (!magic || !raw_version) {
        return std::unexpected("save buffer too short: got " + std::to_string(bytes.size()) +
                               " bytes, need at least " + std::to_string(kHeaderBytes));
    }
    if (!std::equal(kMagic.begin(), kMagic.end(), magic->begin())) {
        return std::unexpected(std::string("save buffer magic mismatch (expected b\"AFRM\")"));
    }
    const std::optional<SaveVersion> version = readable_version(*raw_version);
    if (!version) {
        return std::unexpected(
            "unsupported save version " + std::to_string(*raw_version) + " (this build reads " +
            std::to_string(static_cast<std::uint32_t>(SaveVersion::WorkerScaledQueenLifespan)) + " and " +
            std::to_string(static_cast<std::uint32_t>(kWrittenVersion)) + ")");
    }
    auto snapshot = read_body(bytes.subspan(kHeaderBytes));
    if (!snapshot) return std::unexpected(wrapped(std::string(snapshot.error().text())));
    if (auto ok = check_snapshot(*snapshot); !ok) return std::unexpected(std::move(ok.error()));
    return CheckedSnapshot{std::move(*snapshot), *version};
}

std::expected<World, std::string> decode(std::span<const std::uint8_t> bytes) {
    auto checked = decode_snapshot(bytes);
    if (!checked) return std::unexpected(std::move(checked.error()));
    World world = SaveSnapshot::into_world(std::move(checked->snapshot));
    migrate(world, checked->version);
    return world;
}

}  // namespace zorvane::sim::save
