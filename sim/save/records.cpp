#include "sim/save/records.hpp"

#include "sim/tables/columns.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>

namespace zorvane::sim::records {

namespace {

std::unexpected<core::DecodeError> fail(core::DecodeErrorKind kind) {
    return std::unexpected(core::DecodeError{kind});
}

// One bool per flag, written a block at a time.
void write_flags(core::Writer& w, const std::vector<std::uint8_t>& column) {
    w.write_count(column.size());
    std::array<std::uint8_t, 4096> block;
    for (std::size_t start = 0; start < column.size(); start += block.size()) {
        const std::size_t n = std::min(block.size(), column.size() - start);
        for (std::size_t k = 0; k < n; ++k) block[k] = column[start + k] != 0 ? 1 : 0;
        w.write_raw(std::span<const std::uint8_t>(block.data(), n));
    }
}

void write_layer(core::Writer& w, const std::vector<float>& layer) {
    w.write_count(layer.size());
    if constexpr (std::endian::native == std::endian::little) {
        w.write_raw_in_place(
            {reinterpret_cast<const std::uint8_t*>(layer.data()), layer.size() * sizeof(float)});
    } else {
        for (const float f : layer) w.write_f32(f);
    }
}

void write_rng(core::Writer& w, const core::SimRng& rng) {
    w.write_u128(rng.state);
    w.write_u128(rng.increment);
}

std::string grid_text() {
    return "outside the " + std::to_string(WORLD_W) + " x " + std::to_string(WORLD_H) + " grid";
}

// "(a, b)": a tile, or a handle as (index, serial).
std::string pair_text(std::uint64_t x, std::uint64_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// A coordinate the saturating tile conversion would quietly turn into tile 0: NaN, minus
// infinity or anything below zero (-0 is zero). An ant standing there would pass the grid
// check and never move again.
bool below_grid(float v) { return std::isnan(v) || v < 0.0f; }

// Whether a position in eighths of a tile lies on a grid tile.
bool on_grid(Vec2f p) {
    if (below_grid(p.x) || below_grid(p.y)) return false;
    return position_to_tile(p.x) < WORLD_W && position_to_tile(p.y) < WORLD_H;
}

// The tile index of one coordinate as the error names it: the whole tiles below zero for a
// negative value ("-1" for -0.5), "NaN" and "-inf" for those.
std::string tile_coordinate_text(float v) {
    if (std::isnan(v)) return "NaN";
    if (v < 0.0f) {
        if (std::isinf(v)) return "-inf";
        return std::to_string(core::sat_cast<std::int64_t>(std::floor(v * 0.125f)));
    }
    return std::to_string(position_to_tile(v));
}

std::string tile_text(Vec2f p) {
    return "(" + tile_coordinate_text(p.x) + ", " + tile_coordinate_text(p.y) + ")";
}

// One table's column lengths against its count, in declared order; the first
// mismatch is the error.
template <class Table, std::size_t N>
Checked check_columns(const Table& table, const std::array<std::string_view, N>& names,
    std::string_view table_name, std::string_view items, std::span<const LenientColumn> lenient) {
    const std::size_t count = table.size();
    std::size_t i = 0;
    Checked result{};
    Table::visit_members(table, [&](const auto& member) {
        const std::string_view name = i < N ? names[i] : std::string_view{};
        ++i;
        if constexpr (columns::is_column_v<decltype(member)>) {
            if (!result) return;
            Extent extent = Extent::Exact;
            for (const LenientColumn& l : lenient) {
                if (l.column == name) extent = l.extent;
            }
            const std::size_t length = member.size();
            const bool fits =
                extent == Extent::Any || (extent == Extent::Exact ? length == count : length <= count);
            if (!fits) {
                result = std::unexpected(std::string(table_name) + " column " + std::string(name) + " has " +
                                         std::to_string(length) + " entries for " + std::to_string(count) +
                                         " " + std::string(items));
            }
        }
    });
    if (i != N) core::fatal("record member names out of step with their table");
    return result;
}

}  // namespace

void write_value(core::Writer& w, const FlagBytes<const std::vector<std::uint8_t>>& f) {
    write_flags(w, *f.column);
}
void write_value(core::Writer& w, const FlagBytes<std::vector<std::uint8_t>>& f) {
    write_flags(w, *f.column);
}
void write_value(core::Writer& w, const F32Layer<const std::vector<float>>& f) { write_layer(w, *f.layer); }
void write_value(core::Writer& w, const F32Layer<std::vector<float>>& f) { write_layer(w, *f.layer); }
void write_value(core::Writer& w, const F32Layer<const ScentLayer>& f) { write_layer(w, f.layer->floats()); }
void write_value(core::Writer& w, const F32Layer<ScentLayer>& f) { write_layer(w, f.layer->floats()); }
void write_value(core::Writer& w, const RngState<const core::SimRng>& s) { write_rng(w, *s.rng); }
void write_value(core::Writer& w, const RngState<core::SimRng>& s) { write_rng(w, *s.rng); }

// Read in one pass over the bytes, with the outcome of reading bool by bool: a
// bad byte among those present wins over the input ending early.
core::Decoded<void> read_value(core::Reader& r, FlagBytes<std::vector<std::uint8_t>>& f) {
    const auto count = r.read_count();
    if (!count) return std::unexpected(count.error());
    const bool complete = *count <= r.remaining();
    const std::size_t n = complete ? static_cast<std::size_t>(*count) : r.remaining();
    const auto raw = r.read_raw(n);
    if (!raw) return std::unexpected(raw.error());
    for (const std::uint8_t b : *raw) {
        if (b > 1) return fail(core::DecodeErrorKind::BadBool);
    }
    if (!complete) return fail(core::DecodeErrorKind::UnexpectedEnd);
    f.column->assign(raw->begin(), raw->end());
    return {};
}

// The bytes of a plain sequence of floats: read as one, straight into a fresh column.
core::Decoded<void> read_value(core::Reader& r, F32Layer<std::vector<float>>& f) {
    return core::read(r, *f.layer);
}

core::Decoded<void> read_value(core::Reader& r, F32Layer<ScentLayer>& f) {
    std::vector<float> layer;
    F32Layer<std::vector<float>> plain{&layer};
    if (auto st = read_value(r, plain); !st) return st;
    *f.layer = std::move(layer);
    return {};
}

core::Decoded<void> read_value(core::Reader& r, RngState<core::SimRng>& s) {
    const auto state = r.read_u128();
    if (!state) return std::unexpected(state.error());
    const auto increment = r.read_u128();
    if (!increment) return std::unexpected(increment.error());
    s.rng->state = *state;
    s.rng->increment = *increment;
    return {};
}

core::Decoded<void> read_value(core::Reader&, FlagBytes<const std::vector<std::uint8_t>>&) {
    core::fatal("a record was decoded into a read-only column");
}
core::Decoded<void> read_value(core::Reader&, F32Layer<const std::vector<float>>&) {
    core::fatal("a record was decoded into a read-only layer");
}
core::Decoded<void> read_value(core::Reader&, F32Layer<const ScentLayer>&) {
    core::fatal("a record was decoded into a read-only layer");
}
core::Decoded<void> read_value(core::Reader&, RngState<const core::SimRng>&) {
    core::fatal("a record was decoded into a read-only generator");
}

Checked check_per_tile(std::string_view name, std::size_t length) {
    if (length == kTileCount) return {};
    return std::unexpected(std::string(name) + " has " + std::to_string(length) + " entries, expected " +
                           std::to_string(kTileCount));
}

Checked check_playable_size(std::uint16_t width, std::uint16_t height) {
    if (map_size_of(width, height)) return {};
    return std::unexpected("playable size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is not a supported habitat size");
}

Checked check_ant_columns(const Ants& ants, std::span<const LenientColumn> lenient) {
    return check_columns(ants, kAntMembers, "ants", "ants", lenient);
}

// Every brood column, ids included: the tick walks the table with its length
// check before the lazy repair of the ids would run.
Checked check_brood_columns(const Brood& brood) {
    return check_columns(brood, kBroodMembers, "brood", "items", {});
}

// Alate ids are used to remove an alate before any repair, so they must be complete.
Checked check_alate_columns(const Alates& alates) {
    return check_columns(alates, kAlateMembers, "alate", "alates", {});
}

Checked check_food_columns(const Foods& foods) {
    static constexpr std::array<LenientColumn, 2> kLenient = {
        {{"ids", Extent::AtMost}, {"claimant", Extent::AtMost}}};
    return check_columns(foods, kFoodMembers, "food", "items", kLenient);
}

Checked check_corpse_columns(const Corpses& corpses) {
    static constexpr std::array<LenientColumn, 3> kLenient = {
        {{"ids", Extent::AtMost}, {"origin", Extent::AtMost}, {"carried", Extent::Any}}};
    return check_columns(corpses, kCorpseMembers, "corpse", "corpses", kLenient);
}

Checked check_predator_columns(const Predators& predators) {
    return check_columns(predators, kPredatorMembers, "predator", "predators", {});
}

Checked check_ant_values(const Ants& ants) {
    for (std::size_t i = 0; i < ants.size(); ++i) {
        if (!on_grid(ants.position[i])) {
            return std::unexpected("ant " + std::to_string(i) + " stands on tile " +
                                   tile_text(ants.position[i]) + ", " + grid_text());
        }
        // The step walked from there: a distance or heading taken from it would carry the fault on.
        if (below_grid(ants.previous_position[i].x) || below_grid(ants.previous_position[i].y)) {
            return std::unexpected("ant " + std::to_string(i) + " stood on tile " +
                                   tile_text(ants.previous_position[i]) + " before its last step, " +
                                   grid_text());
        }
        if (ants.recent_event_cursor[i] >= ants.recent_events[i].size()) {
            return std::unexpected("ant " + std::to_string(i) + " has recent_event_cursor " +
                                   std::to_string(ants.recent_event_cursor[i]) + ", not below " +
                                   std::to_string(ants.recent_events[i].size()));
        }
        // A death removes the ant its own handle names; a handle that misses its
        // row would leave a dying ant in place and its death loop never ending.
        const AntId own{static_cast<std::uint32_t>(i), ants.serial[i]};
        if (ants.id[i] != own) {
            return std::unexpected("ant " + std::to_string(i) + " has the handle " +
                                   pair_text(ants.id[i].index, ants.id[i].serial) + ", not " +
                                   pair_text(own.index, own.serial));
        }
    }
    return {};
}

Checked check_alate_values(const Alates& alates) {
    for (std::size_t i = 0; i < alates.size(); ++i) {
        if (!on_grid(alates.position[i])) {
            return std::unexpected("alate " + std::to_string(i) + " is on tile " +
                                   tile_text(alates.position[i]) + ", " + grid_text());
        }
    }
    return {};
}

Checked check_tiles(std::string_view item, std::span<const TileXY> tiles) {
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!in_grid(tiles[i].x, tiles[i].y)) {
            return std::unexpected(std::string(item) + " " + std::to_string(i) + " is on tile " +
                                   pair_text(tiles[i].x, tiles[i].y) + ", " + grid_text());
        }
    }
    return {};
}

Checked check_tile(std::string_view what, TileXY tile) {
    if (in_grid(tile.x, tile.y)) return {};
    return std::unexpected(std::string(what) + " " + pair_text(tile.x, tile.y) + " is " + grid_text());
}

// The per-mille remainder of one laying call lies in -999..999.
Checked check_alate_permille_carry(std::int32_t carry) {
    if (carry > -1000 && carry < 1000) return {};
    return std::unexpected("alate_permille_carry " + std::to_string(carry) + " is outside -999..999");
}

std::uint32_t count_set(std::span<const std::uint8_t> flags) {
    std::uint32_t n = 0;
    for (const std::uint8_t b : flags) {
        if (b != 0) n = core::sat_add(n, std::uint32_t{1});
    }
    return n;
}

}  // namespace zorvane::sim::records

namespace zorvane::sim {

// The layer's own floats, which stay in place while the record is written.
void write_value(core::Writer& w, const ScentLayer& layer) { records::write_layer(w, layer.floats()); }

core::Decoded<void> read_value(core::Reader& r, ScentLayer& layer) {
    std::vector<float> values;
    if (auto st = core::read(r, values); !st) return st;
    layer = std::move(values);
    return {};
}

}  // namespace zorvane::sim
