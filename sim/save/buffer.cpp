/*
 * Turns a World into a save buffer and back. try_encode writes the magic, the version and then
 * every field that visit_fields yields. decode_checked checks the header, reads the body into a
 * fresh World and runs check_body. It tests column lengths before values, because the value checks
 * index the columns. decode then calls complete_loaded_world and migrate, in that order, on the
 * checked World. site_seed_of reads only the header and the first body field.
 */
#include "sim/save/buffer.hpp"

#include "sim/grid/pheromones.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace zorvane::sim::save {

namespace {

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

template <class T>
void resize_to(std::vector<T>& column, std::size_t count) {
    // Cuts a longer column, or pads a shorter one with value-initialized T. For example, 3 saved
    // entries and 5 ants gain two zeros.
    column.resize(count, T{});
}

// Gives every body-level failure one prefix so that the caller can tell it from a header error.
std::string wrapped(std::string inner) { return "save body decode failed: " + inner; }

// Reads a body into a fresh World; one that ends early is read again with a zero byte
// appended, up to kMaxZeroPadding times, so missing trailing fields read as zero.
core::Decoded<BodyGaps> read_body(std::span<const std::uint8_t> body, World& out) {
    {
        // The first attempt reads the span as given, with no copy. Each attempt uses a fresh
        // World, so the fields of a failed partial read never reach `out`.
        World world;
        core::Reader r(body);
        const auto gaps = read_body_fields(r, world);
        if (gaps) {
            out = std::move(world);
            return gaps;
        }
        // Only running out of bytes is worth a padded retry; any other decode error is returned
        // unchanged.
        if (gaps.error().kind != core::DecodeErrorKind::UnexpectedEnd) return gaps;
    }
    // A span cannot grow, so the body is copied once. Each pass appends one more zero and rereads
    // from the start. For a body two bytes short, the 1-zero pass ends early and the 2-zero pass
    // succeeds.
    std::vector<std::uint8_t> padded(body.begin(), body.end());
    for (std::size_t appended = 1; appended <= kMaxZeroPadding; ++appended) {
        padded.push_back(0);
        World world;
        core::Reader r(padded);
        const auto gaps = read_body_fields(r, world);
        if (gaps) {
            out = std::move(world);
            return gaps;
        }
        if (gaps.error().kind != core::DecodeErrorKind::UnexpectedEnd) return gaps;
    }
    // All kMaxZeroPadding (8) padded passes ran out of bytes.
    return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
}

}  // namespace

core::Decoded<BodyGaps> read_body_fields(core::Reader& r, World& world) {
    core::Decoded<void> status{};
    // visit_fields visits all 190 fields whatever happens. The status latches the first failure so
    // that later fields are skipped rather than read from a misaligned position.
    const BodyGaps gaps = visit_fields(world, [&r, &status](auto& field) {
        if (status) status = core::read(r, field);
    });
    // The gaps from a failed read are discarded; they only mean something when every field was
    // read.
    if (!status) return std::unexpected(status.error());
    return gaps;
}

void complete_loaded_world(World& w, BodyGaps gaps) {
    SharedEcology& site = w.site;
    // The biome is not stored; it is derived again from the saved seed.
    site.biome = weather::biome_of_seed(site.seed);

    // Only the values travel: the parameters, the zero scratch and no auxiliary layer are a new
    // colony's (Pheromones::for_new_colony), given here without making its values only to drop them.
    const auto renew = [](PheromoneField& field, float decay, float rate) {
        // The scratch layer is zero-filled at one entry per tile, kTileCount in all.
        field.scratch = ScentLayer(kTileCount, 0.0f);
        field.decay = decay;
        field.rate = rate;
    };
    renew(w.pheromones.trail, kTrailDecay, kTrailRate);
    renew(w.pheromones.alarm, kAlarmDecay, kAlarmRate);
    renew(w.pheromones.nest, kNestDecay, kNestRate);
    w.pheromones.auxiliary.reset();

    // check_body let these columns have any saved length (kResizedAntColumns), so they are fitted
    // to the ant count here, before anything indexes them by ant.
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

    // The count is not saved; it is recounted from the loaded flags.
    w.dig_mark_count = records::count_set(w.dig_marks);

    site.corpses.ensure_ids();
    // The carried flags are cleared and then set from the ants. An ant's held corpse index at or
    // beyond the table size sets nothing.
    std::fill(site.corpses.carried.begin(), site.corpses.carried.end(), std::uint8_t{0});
    for (const std::optional<std::uint64_t>& held : w.ants.carried_corpse) {
        if (held && *held < site.corpses.carried.size())
            site.corpses.carried[static_cast<std::size_t>(*held)] = 1;
    }

    const float saved_dig_factor = w.dig_factor;
    // rebuild_nav overwrites dig_factor, so the saved value is kept aside. It is put back unless
    // the body lacked it (gaps.dig_factor).
    w.rebuild_nav();  // also recomputes dig_factor
    if (!gaps.dig_factor) w.dig_factor = saved_dig_factor;
    // pack_xy comes last, after navigation is rebuilt.
    w.pack_xy();
}

std::expected<std::vector<std::uint8_t>, std::string> try_encode(const World& world) {
    core::Writer w;
    // The reserve is an estimate: 8 header bytes plus 48 bytes per tile. A larger body still grows
    // the buffer.
    w.reserve(kHeaderBytes + kTileCount * kBodyBytesPerTile);
    w.write_raw(kMagic);
    // The version is four little-endian bytes, so kWrittenVersion (42) follows the magic as 2A 00
    // 00 00.
    w.write_u32_le(static_cast<std::uint32_t>(kWrittenVersion));
    // A growable buffer cannot fail; "save snapshot could not be encoded: {}"
    // is kept for a writer that could.
    core::write(w, world);
    return std::move(w).take();
}

std::expected<void, std::string> check_body(const World& w) {
    const SharedEcology& site = w.site;
    const std::array<std::size_t, 14> per_tile = {site.grid.tiles.size(), site.grid.moisture.size(),
        site.fields.temperature.size(), site.fields.oxygen.size(), site.fields.carbon_dioxide.size(),
        site.fields.soil_stress.size(), site.fields.organic_load.size(),
        site.fields.microbial_pressure.size(), w.pheromones.trail.values.size(),
        w.pheromones.alarm.values.size(), w.pheromones.nest.values.size(), w.dig_marks.size(),
        site.waterlogged.size(), site.waterlog_counters.size()};
    // There are fourteen per-tile lengths, and every one must equal kTileCount. The message spells
    // out only the grid and scent lengths.
    if (std::any_of(per_tile.begin(), per_tile.end(), [](std::size_t n) { return n != kTileCount; })) {
        return std::unexpected(
            "save body world-size mismatch: grid_tiles=" + std::to_string(site.grid.tiles.size()) +
            " grid_moisture=" + std::to_string(site.grid.moisture.size()) +
            " trail=" + std::to_string(w.pheromones.trail.values.size()) +
            " alarm=" + std::to_string(w.pheromones.alarm.values.size()) +
            " nest=" + std::to_string(w.pheromones.nest.values.size()) + ", expected " +
            std::to_string(kTileCount) + " (WORLD_W * WORLD_H)");
    }
    // The saved playable width and height must form a pair that map_size_of recognizes.
    if (!map_size_of(w.playable_width, w.playable_height)) {
        return std::unexpected("save body playable-size mismatch: " + std::to_string(w.playable_width) + "x" +
                               std::to_string(w.playable_height) + " is not a supported habitat size");
    }

    // Lengths first: the value checks index the columns.
    const std::array<records::Checked, 6> column_checks = {
        records::check_ant_columns(w.ants, kResizedAntColumns),
        records::check_food_columns(site.foods),
        records::check_brood_columns(w.brood),
        records::check_corpse_columns(site.corpses),
        records::check_predator_columns(site.predators),
        records::check_alate_columns(w.alates),
    };
    // All six column checks are already evaluated by the array initializer; only the first failure
    // is reported.
    for (const records::Checked& c : column_checks) {
        if (!c) return std::unexpected(wrapped(c.error()));
    }
    // These checks run only when every column length passed, because they index the columns.
    const std::array<records::Checked, 9> value_checks = {
        records::check_ant_values(w.ants),
        records::check_alate_values(w.alates),
        records::check_tiles("brood item", w.brood.tile),
        records::check_tiles("food item", site.foods.tile),
        records::check_tiles("corpse", site.corpses.tile),
        records::check_tiles("predator", site.predators.tile),
        records::check_tile("queen tile", w.queen.tile),
        records::check_tile("nest site", w.nest_site),
        records::check_alate_permille_carry(w.alate_permille_carry),
    };
    for (const records::Checked& c : value_checks) {
        if (!c) return std::unexpected(wrapped(c.error()));
    }
    return {};
}

std::expected<CheckedBody, std::string> decode_checked(std::span<const std::uint8_t> bytes) {
    core::Reader header(bytes);
    const auto magic = header.read_raw(kMagic.size());
    const auto raw_version = header.read_u32_le();
    // Either read fails when the buffer holds fewer than kHeaderBytes (8) bytes.
    if (!magic || !raw_version) {
        return std::unexpected("save buffer too short: got " + std::to_string(bytes.size()) +
                               " bytes, need at least " + std::to_string(kHeaderBytes));
    }
    if (!std::equal(kMagic.begin(), kMagic.end(), magic->begin())) {
        return std::unexpected(std::string("save buffer magic mismatch (expected b\"AFRM\")"));
    }
    // readable_version maps the raw number to a SaveVersion; a number this build does not read
    // gives no value.
    const std::optional<SaveVersion> version = readable_version(*raw_version);
    if (!version) {
        return std::unexpected(
            "unsupported save version " + std::to_string(*raw_version) + " (this build reads " +
            std::to_string(static_cast<std::uint32_t>(SaveVersion::WorkerScaledQueenLifespan)) + " and " +
            std::to_string(static_cast<std::uint32_t>(kWrittenVersion)) + ")");
    }
    CheckedBody checked;
    checked.version = *version;
    // The body starts right after the 8-byte header. Padding and error wrapping happen inside
    // read_body and here.
    auto gaps = read_body(bytes.subspan(kHeaderBytes), checked.world);
    if (!gaps) return std::unexpected(wrapped(std::string(gaps.error().text())));
    checked.gaps = *gaps;
    // Checks run on the read World before any rebuilding, so complete_loaded_world only ever sees
    // checked lengths and positions.
    if (auto ok = check_body(checked.world); !ok) return std::unexpected(std::move(ok.error()));
    return checked;
}

std::optional<std::uint64_t> site_seed_of(std::span<const std::uint8_t> bytes) {
    core::Reader r(bytes);
    const auto magic = r.read_raw(kMagic.size());
    const auto raw_version = r.read_u32_le();
    // These are the same header tests as decode_checked, condensed to a yes or no.
    if (!magic || !raw_version || !std::equal(kMagic.begin(), kMagic.end(), magic->begin()) ||
        !readable_version(*raw_version))
        return std::nullopt;
    std::uint64_t seed = 0;
    // The seed is field 1 of the body, so it directly follows the header. Nothing after it is read
    // or checked.
    if (!core::read(r, seed)) return std::nullopt;
    return seed;
}

std::expected<World, std::string> decode(std::span<const std::uint8_t> bytes) {
    auto checked = decode_checked(bytes);
    if (!checked) return std::unexpected(std::move(checked.error()));
    World world = std::move(checked->world);
    // Rebuilding comes before migration, so conversions see a completed World at the saved
    // version's values.
    complete_loaded_world(world, checked->gaps);
    migrate(world, checked->version);
    return world;
}

}  // namespace zorvane::sim::save
