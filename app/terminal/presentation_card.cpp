/*
 * Builds terminal result cards for read-only commands from one frame snapshot, changing nothing.
 * `presentation_card` formats the command into its canonical text and visits the command's form
 * with `Presenter`. The visitor builds the status, minimap and panel acknowledgement cards here,
 * hands inspect, query, explain, help and wiki to their own builders, and returns nullopt for
 * every other form. `status_card` gives the fallen-colony card when no ants remain after tick 0;
 * otherwise it fills one template with the frame's counters and `health_summary`. `minimap_text`
 * samples the tile grid into 12 × 48 cells, then stamps brood, items and ants over it in that
 * order.
 */
#include "app/terminal/presentation_card.hpp"

#include "app/runner/native_runner.hpp"
#include "app/terminal/help_card.hpp"
#include "app/terminal/inspect_card.hpp"
#include "app/terminal/query_card.hpp"
#include "app/terminal/query_rows.hpp"
#include "app/terminal/why_card.hpp"
#include "command/format.hpp"
#include "protocol/view_enums.hpp"
#include "sim/site/environment.hpp"
#include "core/fatal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

namespace zorvane::app::terminal {
namespace {

using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// By `TileMaterial` value.
constexpr std::array<char, 10> kMaterialGlyphs{' ', '.', ':', ':', ':', ':', ':', '#', '#', '='};
// The assert keeps the table in step with the enum, so adding a material without a glyph fails to
// compile; `glyph` still guards, at run time, any value outside the table.
static_assert(kMaterialGlyphs.size() == enum_variant_count(protocol::TileMaterial{}));

// By `ChartSpan` value.
constexpr std::array<std::string_view, 3> kChartSpanKeys{
    "chart.span.hours", "chart.span.days", "chart.span.months"};
// The charts overload indexes this table directly by `*charts.span`, so its length must equal the
// enum's variant count.
static_assert(kChartSpanKeys.size() == enum_variant_count(command::ChartSpan{}));

// The thresholds of the runner's condition bands.
constexpr float kImpairedHealth = 0.6f;
// Both bands are strict comparisons: an ant at exactly 0.6 health is not impaired, and one at
// exactly 0.6 bioburden is not high.
constexpr float kHighBurden = 0.6f;

// A Real world advances this many ticks per clock unit; `days_survived` divides by it before
// dividing by units per day.
constexpr std::uint64_t kRealTicksPerClockUnit = 60;

// The species code of a frame; a frame built without one names none.
[[nodiscard]] std::string_view species_code(const protocol::FrameSnapshot& frame) {
    return frame.world.species ? std::string_view(*frame.world.species) : std::string_view();
}

// Maps a material to its minimap character by enum value; a value past the table ends the program
// through `core::fatal` instead of reading out of bounds.
[[nodiscard]] char glyph(protocol::TileMaterial material) {
    const auto index = static_cast<std::size_t>(material);
    if (index >= kMaterialGlyphs.size()) core::fatal("tile material outside the minimap's glyph table");
    return kMaterialGlyphs[index];
}

// Panel commands only acknowledge, so their card always carries Success severity and a title
// looked up by key.
[[nodiscard]] ResultCard opened_card(
    std::string_view title_key, std::string body, std::string canonical, const localisation::Localiser& l) {
    return {std::string(l.text(title_key)), std::move(body), std::move(canonical), ResultSeverity::Success};
}

// Visitor over `command.form`, with one overload per command kind; `canonical` holds the formatted
// command text that ends up on the card. The visitor is a temporary used for a single visit, so
// overloads may move `canonical` out.
struct Presenter {
    const CardContext& ctx;
    std::string canonical;

    [[nodiscard]] const localisation::Localiser& l() const { return ctx.localiser; }

    std::optional<ResultCard> operator()(const command::Command::Status&) {
        return status_card(ctx, canonical);
    }

    std::optional<ResultCard> operator()(const command::Command::Minimap&) {
        const std::string species = l().species_display_name(species_code(ctx.frame));
        const std::string map = minimap_text(ctx.frame);
        return ResultCard{std::string(l().text("terminal.minimap.title")),
            l().format("terminal.minimap.body", {{"species", species}, {"map", map}}), std::move(canonical),
            ResultSeverity::Informational};
    }

    std::optional<ResultCard> operator()(const command::Command::Acts&) {
        return opened_card("terminal.acts.title", std::string(l().text("terminal.opened")), canonical, l());
    }

    std::optional<ResultCard> operator()(const command::Command::Log&) {
        return opened_card("terminal.log.title", std::string(l().text("terminal.opened")), canonical, l());
    }

    // Without a span the body is the plain acknowledgement; with one it names the span, looked up
    // through `kChartSpanKeys` by the enum value.
    std::optional<ResultCard> operator()(const command::Command::Charts& charts) {
        std::string body =
            charts.span ? l().format("terminal.opened_at",
                              {{"target", l().text(kChartSpanKeys[static_cast<std::size_t>(*charts.span)])}})
                        : std::string(l().text("terminal.opened"));
        return opened_card("terminal.charts.title", std::move(body), canonical, l());
    }

    std::optional<ResultCard> operator()(const command::Command::Inspect& inspect) {
        return inspect_card(inspect, ctx);
    }
    std::optional<ResultCard> operator()(const command::Command::Query& query) {
        return query_card(query, ctx);
    }
    std::optional<ResultCard> operator()(const command::Command::Explain& explain) {
        return explain_card(explain, ctx);
    }
    std::optional<ResultCard> operator()(const command::Command::Help& help) { return help_card(help, ctx); }
    std::optional<ResultCard> operator()(const command::Command::Wiki& wiki) { return wiki_card(wiki, ctx); }

    // Catch-all for every other command form. The exact-type overloads above are preferred over
    // this template, so only forms without an overload reach it and are declined with nullopt.
    template <class Other>
    std::optional<ResultCard> operator()(const Other&) {
        return std::nullopt;
    }
};

// A tile's cell, row-major in the 12 × 48 grid.
[[nodiscard]] std::size_t cell_of(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h) {
    const std::uint64_t column = std::min<std::uint64_t>(x * kMinimapColumns / w, kMinimapColumns - 1);
    const std::uint64_t row = std::min<std::uint64_t>(y * kMinimapRows / h, kMinimapRows - 1);
    return static_cast<std::size_t>(row * kMinimapColumns + column);
}

}  // namespace

std::optional<ResultCard> presentation_card(
    const command::Command& command, const runner::NativeRunner& runner, const localisation::Localiser& l) {
    // `frame` stays in scope for the whole call because the built context refers to `*frame`.
    const protocol::SharedFrame frame = runner.publisher().load();
    return presentation_card(command, card_context(runner, *frame, l));
}

std::optional<ResultCard> presentation_card(const command::Command& command, const CardContext& ctx) {
    // `command::format` supplies the canonical text shown on the card; the visit picks the
    // overload matching the command's alternative.
    return std::visit(Presenter{ctx, command::format(command)}, command.form);
}

std::uint64_t days_survived(std::uint64_t tick, std::optional<sim::WorldMode> mode) {
    // Example: tick 864,000 in a Real world is 864,000 / 60 = 14,400 clock units, one day. A
    // Sandbox or unknown mode counts one tick per unit. Integer division drops any partial day.
    const std::uint64_t ticks_per_unit = mode == sim::WorldMode::Real ? kRealTicksPerClockUnit : 1;
    return tick / ticks_per_unit / sim::kUnitsPerDay;
}

ResultCard status_card(const CardContext& ctx, std::string canonical) {
    const protocol::FrameSnapshot& f = ctx.frame;
    const localisation::Localiser& l = ctx.localiser;
    // An empty ant list at tick 0 is a world that has not started, so it gets the ordinary status
    // card; only after tick 0 does it mean the colony has died.
    if (f.ants.empty() && f.tick != 0) {
        const std::uint64_t days = days_survived(f.tick, ctx.setup_mode);
        return {std::string(l.text("terminal.status.extinct")),
            l.plural("terminal.status.extinct_body", days, {{"days", l.integer(days)}}), std::move(canonical),
            ResultSeverity::Warning};
    }
    // A context without a setup mode is shown as the legacy sandbox.
    const std::string_view mode = !ctx.setup_mode ? l.text("terminal.status.legacy_sandbox")
                                  : *ctx.setup_mode == sim::WorldMode::Real
                                      ? l.text("terminal.status.mode_real")
                                      : l.text("terminal.status.mode_sandbox");
    const std::string species = l.species_display_name(species_code(f));
    // `health_summary` divides by the ant count, so it is called only when the list is non-empty.
    const std::string health =
        f.ants.empty() ? std::string(l.text("terminal.status.no_live_ants")) : health_summary(f, l);
    const std::string classes = grouped_ant_classes(f.ants, l);
    const std::string population = l.integer(f.population);
    const std::string granary = l.integer(f.granary);
    const std::string points = l.integer(f.observation_points);
    // Counts the set bits of the upgrade mask: 0b101 is two owned upgrades.
    const std::string owned = l.integer(static_cast<std::uint64_t>(std::popcount(f.owned_upgrades)));
    const std::string placed = l.integer(f.placed_upgrades);
    const std::string winters = l.integer(f.winters_survived);
    const std::string eggs = l.integer(f.eggs_laid);
    const std::string workers = l.integer(f.workers_born);
    const std::string deaths = l.integer(f.deaths);
    const std::string food = l.integer(f.food_gathered);
    std::string body = l.format("terminal.status.body",
        {{"mode", mode}, {"species", species}, {"population", population}, {"granary", granary},
            {"points", points}, {"health", health}, {"classes", classes}, {"owned", owned},
            {"placed", placed}, {"winters", winters}, {"eggs", eggs}, {"workers", workers},
            {"deaths", deaths}, {"food", food}});
    return {std::string(l.text("terminal.status.title")), std::move(body), std::move(canonical),
        ResultSeverity::Informational};
}

std::string health_summary(const protocol::FrameSnapshot& frame, const localisation::Localiser& l) {
    // Sums and means in single precision, in list order, as the runner's bands see them.
    float health_sum = 0.0f;
    float burden_sum = 0.0f;
    // Starting at 1.0 means a list with no health below 1, or with only NaN healths, reports a
    // minimum of 100%.
    float minimum = 1.0f;
    std::uint64_t impaired = 0;
    std::uint64_t high_burden = 0;
    for (const protocol::AntView& ant : frame.ants) {
        health_sum += ant.health;
        burden_sum += ant.bioburden;
        // NaN compares false, so a NaN health never becomes the minimum and is never counted
        // impaired, though it turns the summed mean into NaN.
        if (!std::isnan(ant.health) && ant.health < minimum) minimum = ant.health;
        if (ant.health < kImpairedHealth) ++impaired;
        if (ant.bioburden > kHighBurden) ++high_burden;
    }
    // Precondition: a non-empty ant list, since n is the divisor below.
    const auto n = static_cast<float>(frame.ants.size());
    // Scaling the float sum before dividing keeps the runner's single-precision result: healths
    // 0.59 and 1.0 give just under 79.5, which prints as 79.
    const float mean = health_sum * 100.0f / n;
    const float burden = burden_sum / n;
    // `decimal(0, …)` prints no fractional digits; the minimum and the burden are widened to
    // double before being scaled by 100.
    const std::string mean_text = l.decimal(0, static_cast<double>(mean));
    const std::string minimum_text = l.decimal(0, static_cast<double>(minimum) * 100.0);
    const std::string impaired_text = l.integer(impaired);
    const std::string burden_text = l.decimal(0, static_cast<double>(burden) * 100.0);
    const std::string high_text = l.integer(high_burden);
    return l.format("terminal.status.health_summary",
        {{"mean", mean_text}, {"minimum", minimum_text}, {"impaired", impaired_text}, {"burden", burden_text},
            {"high_burden", high_text}});
}

std::string minimap_text(const protocol::FrameSnapshot& frame) {
    // A zero dimension is read as 1, so neither this sampling nor `cell_of` divides by zero.
    const std::uint64_t w = frame.world.width == 0 ? 1 : frame.world.width;
    const std::uint64_t h = frame.world.height == 0 ? 1 : frame.world.height;
    std::array<char, kMinimapRows * kMinimapColumns> cells{};
    const std::span<const protocol::TileMaterial> tiles = frame.world.tiles.span();
    for (std::size_t i = 0; i < kMinimapRows; ++i) {
        // Row i samples tile row i × h / 12. In a 3-tile-high world, rows 0–3 read y 0, rows 4–7
        // read y 1 and rows 8–11 read y 2.
        const std::uint64_t y = i * h / kMinimapRows;
        for (std::size_t j = 0; j < kMinimapColumns; ++j) {
            const std::uint64_t x = j * w / kMinimapColumns;
            const std::uint64_t index = y * w + x;
            // A frame without its tiles (never published so) shows open air rather than reading past them.
            const protocol::TileMaterial material =
                index < tiles.size() ? tiles[static_cast<std::size_t>(index)] : protocol::TileMaterial::Air;
            cells[i * kMinimapColumns + j] = glyph(material);
        }
    }
    // Overlays are written brood, then items, then ants, so on a shared cell an ant hides an item
    // and an item hides brood.
    for (const protocol::BroodView& brood : frame.brood)
        cells[cell_of(brood.tile.x, brood.tile.y, w, h)] = 'o';
    for (const protocol::ItemView& item : frame.items) cells[cell_of(item.tile.x, item.tile.y, w, h)] = '*';
    for (const protocol::AntView& ant : frame.ants) {
        // Ants carry pixel positions, so they are converted to tiles with the world's tile size
        // before being placed.
        const std::uint16_t x = pixel_to_tile(ant.position_px.x, frame.world.tile_size_px);
        const std::uint16_t y = pixel_to_tile(ant.position_px.y, frame.world.tile_size_px);
        cells[cell_of(x, y, w, h)] = 'a';
    }
    std::string map;
    // The reserve covers 12 rows of 48 characters plus a newline per row, one byte more than
    // needed, because no newline follows the last row.
    map.reserve(kMinimapRows * (kMinimapColumns + 1));
    for (std::size_t i = 0; i < kMinimapRows; ++i) {
        if (i > 0) map += '\n';
        map.append(cells.data() + i * kMinimapColumns, kMinimapColumns);
    }
    return map;
}

}  // namespace zorvane::app::terminal
