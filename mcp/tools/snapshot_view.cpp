/*
 * Turns one frame snapshot into the JSON objects that the snapshot and tile answers carry. Both
 * answers are built from small per-view writers (ants, brood, items, events, positions), so the
 * snapshot and the tile share an ant's summary members and the core of a brood object. Every float
 * written here goes through finite_or_null, so a NaN or infinity is written as null. tile_view
 * checks the coordinates first, then reads the material and each listed environment plane at one
 * index, and collects the ants, brood and items on that tile in frame order.
 */
#include "mcp/tools/snapshot_view.hpp"

#include "app/localisation/localised_events.hpp"
#include "app/terminal/inspect_card.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace zorvane::mcp {
namespace {

// The largest coordinate a tile position can hold.
constexpr std::uint64_t kMaxTileCoordinate = 0xFFFF;

// The twelve planes inspect_tile reports, under their answer keys (already in byte order).
struct EnvironmentPlane {
    // The name the plane's value is written under in the environment object.
    std::string_view key;
    // A pointer to the FieldViews member, so one loop in tile_view can read every plane through
    // frame.fields.*plane.
    protocol::Plane protocol::FieldViews::*plane;
};
// Only the planes listed here are reported. tile_view walks this array in order and checks each
// plane's length before reading it.
constexpr std::array<EnvironmentPlane, 12> kEnvironmentPlanes{{
    {"activity", &protocol::FieldViews::activity},
    {"carbonDioxide", &protocol::FieldViews::carbon_dioxide},
    {"microbialPressure", &protocol::FieldViews::microbial_pressure},
    {"moisture", &protocol::FieldViews::moisture},
    {"organicLoad", &protocol::FieldViews::organic_load},
    {"oxygen", &protocol::FieldViews::oxygen},
    {"pheromoneAlarm", &protocol::FieldViews::pheromone_alarm},
    {"pheromoneNest", &protocol::FieldViews::pheromone_nest},
    {"pheromoneTrail", &protocol::FieldViews::pheromone_trail},
    {"soilStress", &protocol::FieldViews::soil_stress},
    {"temperature", &protocol::FieldViews::temperature},
    {"topologyDepth", &protocol::FieldViews::topology_depth},
}};

// Writes a tile position as an {x, y} object, the form every position in these answers takes
// except an ant's pixel position.
[[nodiscard]] app::Json position_json(protocol::TilePos tile) {
    app::Json out = app::Json::object();
    out["x"] = tile.x;
    out["y"] = tile.y;
    return out;
}

[[nodiscard]] app::Json optional_position_json(const std::optional<protocol::TilePos>& tile) {
    // An absent position is written as JSON null rather than left out, so the key is present in
    // every object.
    return tile ? position_json(*tile) : app::Json(nullptr);
}

template <class T>
[[nodiscard]] app::Json optional_json(const std::optional<T>& value) {
    // Any optional scalar follows the same rule: nullopt becomes null and a value is written as it
    // stands, with no finite check, which is why item boldness goes through finite_or_null
    // separately.
    return value ? app::Json(*value) : app::Json(nullptr);
}

[[nodiscard]] app::Json ant_id_json(protocol::AntId id) {
    app::Json out = app::Json::object();
    out["generation"] = id.generation;
    out["index"] = id.index;
    return out;
}

[[nodiscard]] std::string_view biological_caste(protocol::AntClass c) {
    // Only the Queen class reads "Queen"; every other class reads "Worker".
    return c == protocol::AntClass::Queen ? "Queen" : "Worker";
}

// The members the snapshot's and the tile's ant objects share.
void put_ant_summary(app::Json& out, const protocol::AntView& a) {
    // The class label is written twice, under "caste" and "class"; a BuilderWorker reads
    // "Excavator" there. biologicalCaste says only Queen or Worker, and role is the role enum's
    // own name.
    const std::string_view label = ant_class_label(a.ant_class);
    out["activity"] = protocol::name(a.activity);
    out["biologicalCaste"] = biological_caste(a.ant_class);
    out["caste"] = label;
    out["class"] = label;
    // energy and hydration go through finite_or_null, so a NaN or infinite value is written as
    // null.
    out["energy"] = finite_or_null(a.energy);
    out["hydration"] = finite_or_null(a.hydration);
    out["id"] = ant_id_json(a.id);
    out["role"] = protocol::name(a.role);
}

[[nodiscard]] app::Json snapshot_ant_json(const protocol::AntView& a) {
    // positionPx is a two-element array, not an {x, y} object, and each axis is nulled on its own:
    // a position of (-3.0, NaN) writes [-3.0, null].
    app::Json position = app::Json::array();
    position.push_back(finite_or_null(a.position_px.x));
    position.push_back(finite_or_null(a.position_px.y));

    app::Json out = app::Json::object();
    put_ant_summary(out, a);
    out["ageTicks"] = a.age_ticks;
    out["bioburden"] = finite_or_null(a.bioburden);
    out["boldness"] = finite_or_null(a.boldness);
    out["carryingBrood"] = a.carrying_brood;
    out["carryingCorpse"] = a.carrying_corpse;
    out["colonyId"] = a.colony_id;
    out["crop"] = a.crop;
    out["dehydratedTicks"] = a.dehydrated_ticks;
    // foodHint and waterHint are null when the ant has no hint; the hint tick counts are written
    // either way.
    out["foodHint"] = optional_position_json(a.food_hint);
    out["foodHintTicks"] = a.food_hint_ticks;
    out["health"] = finite_or_null(a.health);
    out["immuneReserve"] = finite_or_null(a.immune_reserve);
    out["isQueen"] = a.is_queen;
    out["lifespanTicks"] = a.lifespan_ticks;
    out["lineageId"] = a.lineage_id;
    out["positionPx"] = std::move(position);
    out["restTicksLeft"] = a.rest_ticks_left;
    out["starvingTicks"] = a.starving_ticks;
    out["waterHint"] = optional_position_json(a.water_hint);
    out["waterHintTicks"] = a.water_hint_ticks;
    return out;
}

// The tile answer carries only the summary members, not the full ant state.
[[nodiscard]] app::Json tile_ant_json(const protocol::AntView& a) {
    app::Json out = app::Json::object();
    put_ant_summary(out, a);
    return out;
}

// The tile's brood object; the snapshot's adds the position.
[[nodiscard]] app::Json brood_json(const protocol::BroodView& b) {
    app::Json out = app::Json::object();
    out["careDebtTicks"] = b.care_debt_ticks;
    // The class comes from brood_label on the stage and the alate flag together: an alate pupa
    // reads "Alate pupa", an ordinary egg reads "Egg".
    out["class"] = brood_label(b.stage, b.is_alate);
    out["colonyId"] = b.colony_id;
    out["condition"] = finite_or_null(b.condition);
    out["id"] = b.id.value;
    out["isAlate"] = b.is_alate;
    out["stage"] = protocol::name(b.stage);
    return out;
}

// The snapshot's brood object is the tile's object plus its tile position; the tile answer leaves
// the position out because the tile itself is given.
[[nodiscard]] app::Json snapshot_brood_json(const protocol::BroodView& b) {
    app::Json out = brood_json(b);
    out["position"] = position_json(b.tile);
    return out;
}

[[nodiscard]] app::Json item_json(const protocol::ItemView& i) {
    app::Json out = app::Json::object();
    // Boldness is optional. An absent value is null, and a present non-finite one is also null
    // through finite_or_null, so an infinite boldness never reaches the output.
    out["boldness"] = i.boldness ? finite_or_null(*i.boldness) : app::Json(nullptr);
    out["claimantColonyId"] = optional_json(i.claimant_colony_id);
    // class is the item label (FoodSeed reads "Seed resource"), while kind is the enum's own name.
    out["class"] = item_label(i.kind);
    out["id"] = i.id.value;
    out["kind"] = protocol::name(i.kind);
    out["lineageId"] = optional_json(i.lineage_id);
    out["originColonyId"] = optional_json(i.origin_colony_id);
    return out;
}

[[nodiscard]] app::Json event_json(const protocol::PresentationEvent& e) {
    // subject stays null when the event has none. Otherwise it carries the entity kind's name and
    // the raw id as the event holds it.
    app::Json subject(nullptr);
    if (e.subject) {
        subject = app::Json::object();
        subject["kind"] = protocol::name(e.subject->kind);
        subject["raw"] = e.subject->id;
    }
    // The English text may be absent (a command result has none), and "text" is then null.
    std::optional<std::string> text = app::localisation::presentation_event_text(e);

    app::Json out = app::Json::object();
    // Role and predator kind take the event labels, which can differ from the enum names that
    // cause and kind are written with.
    out["antRole"] = e.role ? app::Json(event_role_label(*e.role)) : app::Json(nullptr);
    out["cause"] = protocol::name(e.cause);
    out["code"] = e.code;
    out["colonyId"] = optional_json(e.colony_id);
    out["id"] = e.id;
    out["kind"] = protocol::name(e.kind);
    out["position"] = optional_position_json(e.tile);
    out["predatorId"] = optional_json(e.predator_id);
    out["predatorKind"] =
        e.predator_kind ? app::Json(event_predator_label(*e.predator_kind)) : app::Json(nullptr);
    out["subject"] = std::move(subject);
    out["text"] = text ? app::Json(std::move(*text)) : app::Json(nullptr);
    out["tick"] = e.tick;
    return out;
}

// Writes every view of the span in order through to_json; a caller wanting only a prefix narrows
// the span first.
template <class View, class ToJson>
[[nodiscard]] app::Json array_of(std::span<const View> views, ToJson to_json) {
    app::Json out = app::Json::array();
    for (const View& v : views) out.push_back(to_json(v));
    return out;
}

// An ant stands on a tile when both pixel coordinates convert to that tile at the world's tile
// size. With 8-pixel tiles, x = 16.0 is tile 2 and 15.9 is tile 1.
[[nodiscard]] bool stands_on(const protocol::AntView& a, std::uint8_t tile_size_px, protocol::TilePos tile) {
    return app::terminal::pixel_to_tile(a.position_px.x, tile_size_px) == tile.x &&
           app::terminal::pixel_to_tile(a.position_px.y, tile_size_px) == tile.y;
}

}  // namespace

app::Json snapshot_view(
    const protocol::FrameSnapshot& frame, std::uint64_t requested_ants, const StatusInputs& inputs) {
    // limit is the request clamped to the cap, reported as antExportLimit; returned is further
    // clamped to the ants held. Asking 10,000 of 300 gives limit 512 and returned 300; asking 64
    // of an empty frame gives 64 and 0. The cast cannot lose bits, since returned is at most 512.
    const std::uint64_t limit = std::min(requested_ants, kSnapshotAntCap);
    const std::size_t returned = static_cast<std::size_t>(std::min<std::uint64_t>(limit, frame.ants.size()));

    app::Json world = app::Json::object();
    world["height"] = frame.world.height;
    world["maxAntsPerTile"] = frame.world.max_ants_per_tile;
    world["tileSizePx"] = frame.world.tile_size_px;
    world["width"] = frame.world.width;

    app::Json out = app::Json::object();
    out["antExportLimit"] = limit;
    // Only the first `returned` ants in frame order are written, while totalAnts counts every ant
    // and the class counts come from the whole frame.
    out["ants"] = array_of(frame.ants.span().first(returned), snapshot_ant_json);
    out["antsReturned"] = returned;
    // Brood, events and predators are written whole, with no cap.
    out["brood"] = array_of(frame.brood.span(), snapshot_brood_json);
    out["classes"] = class_counts(frame);
    out["events"] = array_of(frame.events.span(), event_json);
    out["predators"] = array_of(frame.predators.span(), predator_json);
    // The status is built from the same frame and inputs, so it agrees with every other member of
    // this answer.
    out["status"] = status_view(frame, inputs);
    out["totalAnts"] = frame.ants.size();
    out["world"] = std::move(world);
    return out;
}

std::expected<app::Json, std::string> tile_view(
    const protocol::FrameSnapshot& frame, std::uint64_t x, std::uint64_t y) {
    // The 16-bit checks come first, x before y, so a failing axis names itself, and both must pass
    // before the grid test. For example, (70,000, 70,000) reads "x is outside the world", while
    // (65,535, 65,535) in a 3 × 2 world reads "tile is outside the world".
    if (x > kMaxTileCoordinate) return std::unexpected(std::string("x is outside the world"));
    if (y > kMaxTileCoordinate) return std::unexpected(std::string("y is outside the world"));
    if (x >= frame.world.width || y >= frame.world.height) {
        return std::unexpected(std::string("tile is outside the world"));
    }
    // Both coordinates are at most 0xFFFF after the first two checks, so the narrowing keeps every
    // bit.
    const protocol::TilePos tile{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
    // A row-major index: y full rows of width tiles, then x. In a 3 × 2 world, tile (2, 1) is
    // index 5, and that one index reads the material and every plane.
    const std::size_t i = static_cast<std::size_t>(y) * frame.world.width + static_cast<std::size_t>(x);
    // A tile list shorter than the grid means a broken frame, and the process ends rather than
    // answering.
    if (i >= frame.world.tiles.size()) core::fatal("a frame plane holds fewer values than its tiles");

    app::Json environment = app::Json::object();
    for (const EnvironmentPlane& p : kEnvironmentPlanes) {
        const protocol::Plane& plane = frame.fields.*p.plane;
        // Each plane is checked on its own, so one short plane ends the process even when the
        // others are whole.
        if (i >= plane.size()) core::fatal("a frame plane holds fewer values than its tiles");
        environment[std::string(p.key)] = finite_or_null(plane[i]);
    }

    app::Json ants = app::Json::array();
    // Occupants are found by scanning the whole frame in order: ants by their pixel position,
    // brood and items by their tile field.
    for (const protocol::AntView& a : frame.ants) {
        if (stands_on(a, frame.world.tile_size_px, tile)) ants.push_back(tile_ant_json(a));
    }
    app::Json brood = app::Json::array();
    for (const protocol::BroodView& b : frame.brood) {
        if (b.tile == tile) brood.push_back(brood_json(b));
    }
    app::Json items = app::Json::array();
    for (const protocol::ItemView& it : frame.items) {
        if (it.tile == tile) items.push_back(item_json(it));
    }
    app::Json occupancy = app::Json::object();
    occupancy["ants"] = std::move(ants);
    occupancy["brood"] = std::move(brood);
    occupancy["items"] = std::move(items);
    // maxAnts is the frame's per-tile maximum, written even when the tile holds nothing.
    occupancy["maxAnts"] = frame.world.max_ants_per_tile;

    app::Json out = app::Json::object();
    out["environment"] = std::move(environment);
    // The material is read from the same index i that the planes were read at.
    out["material"] = protocol::name(frame.world.tiles[i]);
    out["occupancy"] = std::move(occupancy);
    out["position"] = position_json(tile);
    out["tick"] = frame.tick;
    return out;
}

}  // namespace zorvane::mcp
