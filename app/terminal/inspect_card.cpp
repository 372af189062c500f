/*
 * Builds the Inspector result card for one ant, brood, item, predator or tile of the current frame
 * snapshot. inspect_card switches on the target's form and kind and hands the id text to one body
 * builder per target. Each builder parses the id itself, finds the entity in the frame and fills a
 * localised message template with formatted fields. A bad id, an absent entity or an off-grid tile
 * returns localised message text in place of a body. Ants are matched on both id and the context's
 * active colony, the other kinds by frame id alone. Tile reads index seven field planes and the
 * tile grid row-major and stop the process through core::fatal when any of them is too short.
 */
#include "app/terminal/inspect_card.hpp"

#include "app/terminal/query_rows.hpp"
#include "app/terminal/view_labels.hpp"
#include "command/format.hpp"
#include "command/readers.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <variant>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using localisation::MessageArg;
using terminal_ui::ResultCard;

// Indexed by an event's kind value, so the order here fixes which kind gets which label: kind 0 is
// exposure and kind 3 is reassigned.
constexpr std::array<std::string_view, 4> kAntEventKeys{"terminal.inspect.event.exposure",
    "terminal.inspect.event.impaired", "terminal.inspect.event.recovered",
    "terminal.inspect.event.reassigned"};

// A kind past the table (4 or more) gets the unknown-event text rather than an out-of-range read.
std::string_view event_label(const Localiser& l, std::uint8_t kind) {
    return l.text(kind < kAntEventKeys.size() ? kAntEventKeys[kind] : "terminal.inspect.event.unknown");
}

// "{event} / {ticks} ticks ago" per filled slot, in slot order; a slot newer than the frame
// counts as 0 ticks ago.
std::string recent_events(const protocol::AntView& a, std::uint64_t frame_tick, const Localiser& l) {
    // Entries are joined by common.detail_separator, which is placed only before the second and
    // later entries. With a frame at tick 100 and slots at ticks 50 and 100, the result reads like
    // "exposure / 50 ticks ago; recovered / 0 ticks ago".
    std::string out;
    bool any = false;
    for (const protocol::AntEventView& slot : a.recent_events) {
        // A tick of 0 marks an empty slot, so an event recorded at tick 0 is never listed.
        if (slot.tick == 0) continue;
        if (any) out += l.text("common.detail_separator");
        any = true;
        // Unsigned subtraction would wrap for a slot ahead of the frame, so such a slot is shown
        // as 0 ticks ago.
        const std::uint64_t ago = slot.tick <= frame_tick ? frame_tick - slot.tick : 0;
        const std::string ticks = l.integer(ago);
        out +=
            l.format("terminal.inspect.event_line", {{"event", event_label(l, slot.kind)}, {"ticks", ticks}});
    }
    // With no filled slot, the separate none-recorded text replaces an empty string.
    if (!any) return std::string(l.text("terminal.inspect.none_recorded"));
    return out;
}

std::string brood_class(const Localiser& l, const protocol::BroodView& b) {
    // Any stage past larva counts as pupa.
    std::string_view key;
    // The brood class is one of six keys, chosen by stage and then by the alate flag. The stage is
    // shown separately through label(), so class and stage can both appear on one line.
    switch (b.stage) {
        case protocol::BroodStageView::Egg:
            key = b.is_alate ? "terminal.inspect.brood.alate_egg" : "terminal.inspect.brood.worker_egg";
            break;
        case protocol::BroodStageView::Larva:
            key = b.is_alate ? "terminal.inspect.brood.alate_larva" : "terminal.inspect.brood.worker_larva";
            break;
        default:
            key = b.is_alate ? "terminal.inspect.brood.alate_pupa" : "terminal.inspect.brood.worker_pupa";
            break;
    }
    return std::string(l.text(key));
}

// A linear scan that returns the first element whose id equals `id`, or nullptr when none does.
// The pointer refers into the span's storage and lives only as long as that storage.
template <class View, class Id>
const View* find_by(std::span<const View> views, Id id) {
    for (const View& v : views) {
        if (v.id == id) return &v;
    }
    return nullptr;
}

}  // namespace

// A tile size of 0 is read as 1, which avoids a division by zero. sat_cast clamps the quotient
// into uint16_t range. For example, 81.0 px at size 8 gives 10.125, so tile 10; 4,000,000 px gives
// 500,000, which clamps to 65,535.
std::uint16_t pixel_to_tile(float pixels, std::uint8_t tile_size_px) {
    const float size = tile_size_px == 0 ? 1.0f : static_cast<float>(tile_size_px);
    return core::sat_cast<std::uint16_t>(pixels / size);
}

// A plane value of 0.5 gives 0.5 × 24 + 14 = 26 °C, and 0 gives 14 °C.
double plane_temperature_celsius(float plane_value) {
    const double scaled = static_cast<double>(plane_value) * 24.0;
    return scaled + 14.0;
}

std::string inspect_ant(const protocol::FrameSnapshot& frame, std::string_view id_text,
    std::uint32_t active_colony, const Localiser& l) {
    // Parses "serial:index". Text that does not parse gets the invalid-id message, which is kept
    // distinct from a well-formed id with no matching ant.
    const std::optional<protocol::AntId> id = command::parse_stable_ant_id(id_text);
    if (!id) return std::string(l.text("terminal.inspect.ant_invalid"));
    // Ant ids repeat across the colonies of a site: the id names the active colony's ant, as
    // `why` and `follow` read it, so another colony's ant of that id is never shown in its place.
    const auto ants = frame.ants.span();
    // Matching only on id could return another colony's ant of the same id first, so both id and
    // colony must agree.
    const auto found = std::find_if(ants.begin(), ants.end(),
        [&](const protocol::AntView& a) { return a.id == *id && a.colony_id == active_colony; });
    if (found == ants.end()) return std::string(l.text("terminal.inspect.ant_missing"));
    const protocol::AntView& a = *found;

    const std::string stable = stable_ant_id(a.id);
    const std::string colony = plain(a.colony_id);
    // An ant with no species passes an empty name, and species_display_name decides what to show
    // for it.
    const std::string species = l.species_display_name(a.species ? std::string_view(*a.species) : "");
    const std::string health = percent(l, a.health);
    const std::string immune = percent(l, a.immune_reserve);
    const std::string bioburden = percent(l, a.bioburden);
    const std::string energy = percent(l, a.energy);
    const std::string hydration = percent(l, a.hydration);
    const std::string crop = l.integer(a.crop);
    const std::string starving = l.integer(a.starving_ticks);
    const std::string dehydrated = l.integer(a.dehydrated_ticks);
    const std::string rest = l.integer(a.rest_ticks_left);
    const std::string boldness = l.decimal(2, static_cast<double>(a.boldness));
    const std::string lineage = plain(a.lineage_id);
    const std::string age = l.integer(a.age_ticks);
    const std::string lifespan = l.integer(a.lifespan_ticks);
    const std::string x = l.decimal(1, static_cast<double>(a.position_px.x));
    const std::string y = l.decimal(1, static_cast<double>(a.position_px.y));
    // The ant's position is in pixels, while tiles are whole grid cells, so each axis is converted
    // separately. The result can reach 65,535 for a far position, as the tests show.
    const std::string tile_x = plain(pixel_to_tile(a.position_px.x, frame.world.tile_size_px));
    const std::string tile_y = plain(pixel_to_tile(a.position_px.y, frame.world.tile_size_px));
    const std::string food_memory = l.integer(a.food_hint_ticks);
    const std::string water_memory = l.integer(a.water_hint_ticks);
    // Shown as "x,y", or as the shared none text used by the setup wizard summary.
    const std::string dig_target = a.dig_target ? plain(a.dig_target->x) + "," + plain(a.dig_target->y)
                                                : std::string(l.text("wizard.summary.none"));
    const std::string recent = recent_events(a, frame.tick, l);
    // Each key must match a placeholder in the "terminal.inspect.ant_body" template. The order and
    // the surrounding text, including the trace commands, come from that template, not from this
    // array.
    const std::array<MessageArg, 30> args{{
        {"id", stable},
        {"colony", colony},
        {"species", species},
        {"class", label(l, a.ant_class)},
        {"caste", l.text(a.is_queen ? "terminal.inspect.caste_queen" : "terminal.inspect.caste_worker")},
        {"role", label(l, a.role)},
        {"activity", label(l, a.activity)},
        {"health", health},
        {"immune", immune},
        {"bioburden", bioburden},
        {"energy", energy},
        {"hydration", hydration},
        {"crop", crop},
        {"starving", starving},
        {"dehydrated", dehydrated},
        {"rest", rest},
        {"boldness", boldness},
        {"lineage", lineage},
        {"age", age},
        {"lifespan", lifespan},
        {"x", x},
        {"y", y},
        {"tile_x", tile_x},
        {"tile_y", tile_y},
        {"brood", yes_no(l, a.carrying_brood)},
        {"corpse", yes_no(l, a.carrying_corpse)},
        {"food_memory", food_memory},
        {"water_memory", water_memory},
        {"dig_target", dig_target},
        {"recent", recent},
    }};
    return l.format("terminal.inspect.ant_body", args);
}

std::string inspect_brood(
    std::span<const protocol::BroodView> brood, std::string_view id_text, const Localiser& l) {
    // Reads an optional "+" and a decimal that fits in 32 bits. A sign, overflow or trailing
    // letter gives the invalid-id text.
    const std::optional<std::uint32_t> id = read_frame_id(id_text);
    if (!id) return std::string(l.text("terminal.inspect.brood_invalid"));
    // Brood ids are wrapped as BroodId before comparing, so find_by compares the view's typed id.
    const protocol::BroodView* b = find_by(brood, protocol::BroodId{*id});
    if (b == nullptr) return std::string(l.text("terminal.inspect.brood_missing"));
    const std::string plain_id = plain(b->id.value);
    const std::string colony = plain(b->colony_id);
    const std::string cls = brood_class(l, *b);
    const std::string condition = percent(l, b->condition);
    const std::string care_debt = l.integer(b->care_debt_ticks);
    const std::string x = plain(b->tile.x);
    const std::string y = plain(b->tile.y);
    return l.format("terminal.inspect.brood_body",
        {{"id", plain_id}, {"colony", colony}, {"class", cls}, {"stage", label(l, b->stage)},
            {"reproductive", yes_no(l, b->is_alate)}, {"condition", condition}, {"care_debt", care_debt},
            {"x", x}, {"y", y}});
}

std::string inspect_item(
    std::span<const protocol::ItemView> items, std::string_view id_text, const Localiser& l) {
    const std::optional<std::uint32_t> id = read_frame_id(id_text);
    if (!id) return std::string(l.text("terminal.inspect.item_invalid"));
    const protocol::ItemView* i = find_by(items, protocol::ItemId{*id});
    if (i == nullptr) return std::string(l.text("terminal.inspect.item_missing"));
    const std::string plain_id = plain(i->id.value);
    const std::string x = plain(i->tile.x);
    const std::string y = plain(i->tile.y);
    // The optional parts carry their own leading space, so an absent one leaves no gap.
    std::string inheritance;
    // Inheritance is shown only when both lineage and boldness are present. A lineage without
    // boldness shows neither, as in item 13 of the tests.
    if (i->lineage_id && i->boldness) {
        const std::string lineage = plain(*i->lineage_id);
        const std::string boldness = l.decimal(2, static_cast<double>(*i->boldness));
        inheritance =
            l.format("terminal.inspect.item.inheritance", {{"lineage", lineage}, {"boldness", boldness}});
    }
    std::string claim;
    if (i->claimant_colony_id) {
        claim = l.format("terminal.inspect.item.claim", {{"colony", plain(*i->claimant_colony_id)}});
    }
    std::string origin;
    if (i->origin_colony_id) {
        origin = l.format("terminal.inspect.item.origin", {{"colony", plain(*i->origin_colony_id)}});
    }
    return l.format("terminal.inspect.item_body",
        {{"id", plain_id}, {"class", label(l, i->kind)}, {"x", x}, {"y", y}, {"inheritance", inheritance},
            {"claim", claim}, {"origin", origin}});
}

std::string inspect_predator(
    std::span<const protocol::PredatorView> predators, std::string_view id_text, const Localiser& l) {
    const std::optional<std::uint32_t> id = read_frame_id(id_text);
    if (!id) return std::string(l.text("terminal.inspect.predator_invalid"));
    // Predator ids are compared as raw integers, while brood and item ids are compared as wrapped
    // id types.
    const protocol::PredatorView* p = find_by(predators, *id);
    if (p == nullptr) return std::string(l.text("terminal.inspect.predator_missing"));
    const std::string plain_id = plain(p->id);
    const std::string x = plain(p->tile.x);
    const std::string y = plain(p->tile.y);
    const std::string hp = l.integer(p->hp);
    const std::string age = l.integer(p->age_ticks);
    return l.format("terminal.inspect.predator_body",
        {{"id", plain_id}, {"kind", label(l, p->kind)}, {"x", x}, {"y", y}, {"hp", hp}, {"age", age}});
}

std::string inspect_tile(
    const protocol::FrameSnapshot& frame, std::uint16_t x, std::uint16_t y, const Localiser& l) {
    const std::size_t width = frame.world.width;
    // Coordinates are checked before the index is formed, so an off-grid x cannot wrap into the
    // next row. On the 4-by-3 test grid, both 4,0 and 0,3 are rejected.
    if (x >= width || y >= frame.world.height) return std::string(l.text("terminal.inspect.tile_outside"));
    // Row-major index: tile 3,2 on a 4-wide grid is 2 × 4 + 3 = 11.
    const std::size_t i = std::size_t{y} * width + x;
    const protocol::FieldViews& f = frame.fields;
    // Every plane is checked before any value is read, so a short plane stops the process here
    // instead of being read out of range below.
    for (const protocol::Plane* plane : {&f.moisture, &f.temperature, &f.oxygen, &f.carbon_dioxide,
             &f.soil_stress, &f.organic_load, &f.microbial_pressure}) {
        if (i >= plane->size()) core::fatal("a frame plane holds fewer values than its tiles");
    }
    // The tile grid gets the same length check and the same fatal message as the planes.
    if (i >= frame.world.tiles.size()) core::fatal("a frame plane holds fewer values than its tiles");
    const auto two = [&l](float v) { return l.decimal(2, static_cast<double>(v)); };
    const std::string px = plain(x);
    const std::string py = plain(y);
    const std::string moisture = two(f.moisture[i]);
    // Temperature is the only field converted to degrees; every other plane is printed raw at two
    // decimals.
    const std::string temperature = l.temperature(2, plane_temperature_celsius(f.temperature[i]));
    const std::string oxygen = two(f.oxygen[i]);
    const std::string co2 = two(f.carbon_dioxide[i]);
    const std::string soil = two(f.soil_stress[i]);
    const std::string organic = two(f.organic_load[i]);
    const std::string microbial = two(f.microbial_pressure[i]);
    return l.format("terminal.inspect.tile_body",
        {{"x", px}, {"y", py}, {"material", label(l, frame.world.tiles[i])}, {"moisture", moisture},
            {"temperature", temperature}, {"oxygen", oxygen}, {"co2", co2}, {"soil", soil},
            {"organic", organic}, {"microbial", microbial}});
}

ResultCard inspect_card(const command::Command::Inspect& inspect, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    const protocol::FrameSnapshot& frame = ctx.frame;
    // Kept as the body for chamber, generic-entity and word targets, which no branch below
    // replaces.
    std::string body(l.text("terminal.inspect.supported_targets"));  // chambers, entities, other words
    if (const auto* tile = std::get_if<command::Target::Tile>(&inspect.target.form)) {
        body = inspect_tile(frame, tile->x, tile->y, l);
    } else if (const auto* entity = std::get_if<command::Target::Entity>(&inspect.target.form)) {
        // Ant and Queen share one lookup, so "inspect queen" can show a worker. Food, Corpse and
        // Item all search the same item list by id alone, so "inspect food 7" finds a corpse.
        switch (entity->kind) {
            case command::TargetKind::Ant:
            case command::TargetKind::Queen:
                body = inspect_ant(frame, entity->id, ctx.active_colony, l);
                break;
            case command::TargetKind::Brood:
                body = inspect_brood(frame.brood.span(), entity->id, l);
                break;
            case command::TargetKind::Food:
            case command::TargetKind::Corpse:
            case command::TargetKind::Item:
                body = inspect_item(frame.items.span(), entity->id, l);
                break;
            case command::TargetKind::Predator:
                body = inspect_predator(frame.predators.span(), entity->id, l);
                break;
            case command::TargetKind::Chamber:
            case command::TargetKind::Entity:
                break;
        }
    }
    // The card is Informational even when the body reports a failure. The canonical line is
    // rebuilt from the command, so it keeps the typed kind, such as "food".
    return {std::string(l.text("terminal.inspect.title")), std::move(body),
        command::format(command::Command{inspect}), terminal_ui::ResultSeverity::Informational};
}

}  // namespace zorvane::app::terminal
