/*
 * Turns a simulation world, and the parked colonies of an ecosystem session, into the views a
 * frame carries. snapshot_from_world fills a FrameSnapshot piece by piece: events with command
 * results, ants, brood, predators, items, tiles, field planes, clock, rivals and colony values.
 * Tiles and planes can be taken whole from a carried-over frame, or shared with the previous frame
 * where they are equal. Throughout, the active colony's ants and brood come first and each parked
 * colony's follow in session order. chart_reading, watch_ants, the index-based write_ant_view and
 * observed_views all rely on that same order, so a flat ant index means the same ant everywhere.
 */
#include "app/frames/frame_builder.hpp"

#include "app/frames/frame_planes.hpp"
#include "protocol/entity_ref.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_enums.hpp"
#include "protocol/view_records.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/site/environment.hpp"
#include "sim/tables/columns.hpp"
#include "sim/tables/species.hpp"
#include "sim/world/event_log.hpp"
#include "core/fatal.hpp"
#include "core/random.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace zorvane::app {

namespace {

using protocol::AntActivity;
using protocol::AntClass;
using protocol::AntRole;
using protocol::AntView;
using protocol::BroodView;
using protocol::EntityKind;
using protocol::EntityRef;
using protocol::FrameSnapshot;
using protocol::ItemFamily;
using protocol::ItemKind;
using protocol::ItemView;
using protocol::Plane;
using protocol::PredatorView;
using protocol::PresentationEvent;
using protocol::PresentationEventCause;
using protocol::PresentationEventKind;
using protocol::SharedSlice;
using protocol::SharedString;
using protocol::SliceWriter;
using protocol::TilePos;

// The entry of a column, or the fallback where a table read from an older record lags.
template <class T>
T at_or(const std::vector<T>& column, std::size_t i, T fallback = T{}) {
    return i < column.size() ? column[i] : fallback;
}

// Sizes beyond 32 bits clamp to the largest uint32, so 5'000'000'000 becomes 4294967295.
std::uint32_t saturated_u32(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

TilePos tile_pos(sim::TileXY t) { return {t.x, t.y}; }

std::optional<TilePos> tile_pos(const std::optional<sim::TileXY>& t) {
    if (!t) return std::nullopt;
    return tile_pos(*t);
}

// The family's id bits ORed over the table's own id.
std::uint32_t family_id(ItemFamily family, std::uint32_t id) {
    // The family goes in the top four bits and the table id in the low 28. For example, a family
    // value of 2 with id 5 gives 0x20000005.
    return id | (static_cast<std::uint32_t>(family) << 28);
}

// ---- Events ---------------------------------------------------------------

// Presentation kind by simulation event kind: milestones, then the life and predator
// events, weather, season and granary milestones, food actions, the queen's death, honeydew.
constexpr std::array<PresentationEventKind, sim::idle::kEventKindCount> kEventPresentation = [] {
    // Every slot starts as ColonyMilestone. Only the indices set below get another kind, so 0 to
    // 17 and 28 to 39, and any slot from 47 up to the table's size, stay milestones.
    std::array<PresentationEventKind, sim::idle::kEventKindCount> k{};
    for (auto& v : k) v = PresentationEventKind::ColonyMilestone;
    k[18] = PresentationEventKind::WorkerEclosed;
    k[19] = PresentationEventKind::AntDied;
    k[20] = PresentationEventKind::PredatorArrived;
    k[21] = PresentationEventKind::PredatorDeparted;
    k[22] = PresentationEventKind::PredatorAttacked;
    k[23] = PresentationEventKind::PredatorKilledAnt;
    k[24] = PresentationEventKind::PredatorKilled;
    k[25] = PresentationEventKind::ColonyExtinct;
    k[26] = PresentationEventKind::EcosystemExtinct;
    k[27] = PresentationEventKind::FoodSpoiled;
    for (std::size_t i = 40; i <= 44; ++i) k[i] = PresentationEventKind::WorldAction;
    k[45] = PresentationEventKind::QueenDied;
    k[46] = PresentationEventKind::WorldAction;
    return k;
}();

// Causes are cast straight across in event_view, which only works while both enumerations have the
// same count.
static_assert(sim::idle::kEventCauseCount == protocol::kPresentationEventCauseNames.size(),
    "event causes keep their numbering in the views");

constexpr std::uint8_t kSubjectFood = 1;

// Builds one log event's view. Out-of-range kinds, causes, predator kinds and roles each fall back
// to a default instead of being cast blindly.
PresentationEvent event_view(const sim::idle::Event& e, std::uint32_t world_colony) {
    PresentationEvent p;
    p.id = e.key;
    p.tick = e.tick;
    p.tile = TilePos{e.x, e.y};
    const auto kind = static_cast<std::size_t>(e.kind);
    // The raw kind is kept as the code even when the kind has fallen back to ColonyMilestone.
    p.code = static_cast<std::uint16_t>(kind);
    p.kind =
        kind < kEventPresentation.size() ? kEventPresentation[kind] : PresentationEventKind::ColonyMilestone;
    const auto cause = static_cast<std::size_t>(e.cause);
    p.cause = cause < sim::idle::kEventCauseCount ? static_cast<PresentationEventCause>(cause)
                                                  : PresentationEventCause::None;
    // The predator id is copied only when the kind is a known one; otherwise both fields keep
    // their defaults.
    if (e.predator_kind < protocol::kPredatorKindViewNames.size()) {
        p.predator_kind = static_cast<protocol::PredatorKindView>(e.predator_kind);
        p.predator_id = e.predator_id;
    }
    // A valid role means the event names an ant, and that takes precedence over any subject code.
    const bool names_ant = e.ant_role < protocol::kAntRoleNames.size();
    if (names_ant) {
        p.role = static_cast<AntRole>(e.ant_role);
        p.subject = protocol::ant_ref({e.ant.index, e.ant.serial});
    } else if (e.subject_kind == kSubjectFood) {
        // Events name food only (code 1); any other subject code names nothing.
        p.subject = EntityRef{EntityKind::Item, family_id(ItemFamily::Food, e.subject_id)};
    }
    // The colony is the event's own colony if set, else the named ant's colony, else the world's
    // colony.
    if (e.colony) {
        p.colony_id = e.colony->value;
    } else if (names_ant) {
        p.colony_id = e.ant_colony.value;
    } else {
        p.colony_id = world_colony;
    }
    return p;
}

// A command result's view: the id is the sequence with kCommandEventIdBit set, the tick is the one
// passed in, and the tile is left at its default.
PresentationEvent result_view(const protocol::CommandResult& r, std::uint64_t tick) {
    PresentationEvent p;
    p.id = r.sequence | protocol::kCommandEventIdBit;
    p.tick = tick;
    p.code = static_cast<std::uint16_t>(r.code);
    p.kind = r.code == protocol::CommandResultCode::Applied ? PresentationEventKind::CommandApplied
                                                            : PresentationEventKind::CommandRejected;
    return p;
}

// The results of the step, of which the newest 64 stay, after as many events of the log as
// the rest of the 64 slots hold: the newest notable events, then, in the slots those leave,
// the newest routine ones. The chosen events keep the log's order, oldest first, so the
// list reads as it happened whatever a slot was chosen for.
SharedSlice<PresentationEvent> event_views(
    const sim::World& world, const std::vector<protocol::CommandResult>& results) {
    const sim::idle::EventLog& log = world.events;
    // At most kFrameEventLimit results are kept, and the loop at the end takes the last
    // from_results of them, which are the newest.
    const std::size_t from_results = std::min(results.size(), kFrameEventLimit);
    // Log events get only the slots the results leave. With a limit of 64 and 4 results, the log
    // gets 60.
    const std::size_t budget = kFrameEventLimit - from_results;
    // Walking back from the newest: every notable event up to the budget, and the newest
    // routine ones, of which only as many stay as the notable events leave room for.
    std::array<std::size_t, kFrameEventLimit> notable{};
    std::array<std::size_t, kFrameEventLimit> routine{};
    std::size_t notables = 0;
    std::size_t routines = 0;
    // The walk stops as soon as the notable slots are full, or when the log runs out.
    for (std::size_t i = log.size(); i > 0 && notables < budget; --i) {
        if (!sim::idle::is_routine(log[i - 1].kind)) {
            notable[notables++] = i - 1;
        } else if (routines < budget) {
            routine[routines++] = i - 1;
        }
    }
    // The routine list was filled newest first, so trimming it from the end drops its oldest
    // entries. For example, with a budget of 60, 10 notable and 60 routine found, 50 routine stay.
    routines = std::min(routines, budget - notables);
    SliceWriter<PresentationEvent> out(notables + routines + from_results);
    std::size_t slot = 0;
    // Both lists run newest first: merge them from their ends, oldest first.
    while (notables > 0 || routines > 0) {
        const bool take_notable =
            routines == 0 || (notables > 0 && notable[notables - 1] < routine[routines - 1]);
        const std::size_t i = take_notable ? notable[--notables] : routine[--routines];
        out[slot++] = event_view(log[i], world.colony_id.value);
    }
    // Results follow all log events, in their own order.
    for (std::size_t k = results.size() - from_results; k < results.size(); ++k)
        out[slot++] = result_view(results[k], world.site.tick);
    return std::move(out).finish();
}

// ---- Ants and brood ---------------------------------------------------------

AntClass class_of(bool is_queen, AntActivity activity, AntRole role) {
    // A queen ranks above everything. Ventilation, hygiene and allogrooming then decide the class
    // whatever the role. Otherwise the role decides, and a role value outside the switch falls
    // back to NurseWorker.
    if (is_queen) return AntClass::Queen;
    switch (activity) {
        case AntActivity::Ventilate:
            return AntClass::VentilationWorker;
        case AntActivity::Hygiene:
            return AntClass::SanitationWorker;
        case AntActivity::Allogrooming:
            return AntClass::CareWorker;
        default:
            break;
    }
    switch (role) {
        case AntRole::Nurse:
            return AntClass::NurseWorker;
        case AntRole::Builder:
            return AntClass::BuilderWorker;
        case AntRole::Forager:
            return AntClass::ForagerWorker;
        case AntRole::Soldier:
            return AntClass::SoldierWorker;
    }
    return AntClass::NurseWorker;
}

bool queen_alive(const sim::Ants& ants, sim::AntId queen) {
    return ants.get(queen.index, queen.serial).has_value();
}

// Ant i of a colony's table into `a`; `queen_here` tells whether it is the colony's living queen.
void write_ant_view(
    const sim::Ants& ants, std::size_t i, bool queen_here, const SharedString& species, AntView& a) {
    // The four recent events form a ring with a cursor. Slot k is read from (r + 3 - k) % 4, so
    // with r = 1 the slots read are 0, 3, 2 and 1: backwards from the one just before the cursor.
    const std::array<sim::RecentAntEvent, 4>& ring = ants.recent_events[i];
    const std::size_t r = ants.recent_event_cursor[i];
    for (std::size_t k = 0; k < 4; ++k) {
        const sim::RecentAntEvent& e = ring[(r + 3 - k) % 4];
        a.recent_events[k] = {e.tick, e.kind};
    }
    a.species = species;
    a.id = {ants.id[i].index, ants.id[i].serial};
    a.previous_position_px = {ants.previous_position[i].x, ants.previous_position[i].y};
    a.position_px = {ants.position[i].x, ants.position[i].y};
    a.distance_walked = ants.distance_walked[i];
    a.food_delivered = ants.food_delivered[i];
    a.soil_moved = ants.soil_moved[i];
    a.brood_moved = ants.brood_moved[i];
    a.corpses_removed = ants.corpses_removed[i];
    a.grooming_sessions = ants.grooming_sessions[i];
    a.infections_caught = ants.infections_caught[i];
    a.infections_survived = ants.infections_survived[i];
    a.drinking_visits = ants.drinking_visits[i];
    a.trail_deposits = ants.trail_deposits[i];
    a.alarm_deposits = ants.alarm_deposits[i];
    a.predator_assists = ants.predator_kill_assists[i];
    a.energy = ants.energy[i];
    a.health = ants.health[i];
    a.immune_reserve = ants.immune_reserve[i];
    a.infection_ticks = ants.infection_ticks[i];
    a.bioburden = ants.bioburden[i];
    a.hydration = ants.hydration[i];
    a.starving_ticks = ants.starving_ticks[i];
    a.dehydrated_ticks = ants.dehydrated_ticks[i];
    a.rest_ticks_left = ants.rest_ticks[i];
    a.boldness = ants.boldness[i];
    a.lineage_id = ants.lineage[i];
    a.colony_id = ants.colony[i].value;
    a.age_ticks = ants.age[i];
    a.lifespan_ticks = ants.lifespan[i];
    a.food_hint_ticks = ants.food_memory_ticks[i];
    a.water_hint_ticks = ants.water_memory_ticks[i];
    a.food_hint = tile_pos(ants.food_memory[i]);
    a.water_hint = tile_pos(ants.water_memory[i]);
    a.dig_target = tile_pos(ants.dig_target[i]);
    a.crop = ants.crop[i];
    // The activity is derived from the ant's state, not stored apart from it.
    a.activity = static_cast<AntActivity>(sim::activity_of(ants.state[i]));
    a.role = static_cast<AntRole>(ants.role[i]);
    a.is_queen = queen_here;
    // The class is computed after is_queen, activity and role are set, because it reads all three.
    a.ant_class = class_of(a.is_queen, a.activity, a.role);
    a.infected = ants.infected[i] != 0;
    a.carrying_brood = ants.carried_brood[i].has_value();
    a.carrying_corpse = ants.carried_corpse[i].has_value();
}

// One colony's ants, in table order, into out[0 .. ants.size()).
void write_ant_views(const sim::Ants& ants, sim::AntId queen, const SharedString& species, AntView* out) {
    // The column lengths are checked before any column is indexed by i.
    sim::columns::require_equal_lengths(ants);
    // The queen's liveness is checked once per colony. Only the row at her index is flagged, and
    // only while she lives.
    const bool alive = queen_alive(ants, queen);
    for (std::size_t i = 0; i < ants.size(); ++i)
        write_ant_view(ants, i, alive && i == queen.index, species, out[i]);
}

// The watched values of ant i, each taken as write_ant_view takes it.
AntWatch watch_of(const sim::Ants& ants, std::size_t i) {
    // These are the same fields and tests as ant_watch applies to an AntView, so a watch built
    // from the world equals one built from the frame's view of that ant.
    AntWatch w;
    w.id = {ants.id[i].index, ants.id[i].serial};
    w.colony_id = ants.colony[i].value;
    w.dig_target = tile_pos(ants.dig_target[i]);
    w.food_hint = tile_pos(ants.food_memory[i]);
    w.water_hint = tile_pos(ants.water_memory[i]);
    w.activity = static_cast<AntActivity>(sim::activity_of(ants.state[i]));
    w.role = static_cast<AntRole>(ants.role[i]);
    w.health = ants.health[i];
    w.bioburden = ants.bioburden[i];
    w.infected = ants.infected[i] != 0;
    w.starving = ants.starving_ticks[i] > 0;
    w.dehydrated = ants.dehydrated_ticks[i] > 0;
    return w;
}

SharedString species_text(sim::SpeciesId species) {
    // Each call builds a new shared string, which all ants of one colony then share.
    return std::make_shared<const std::string>(sim::to_string(species));
}

SharedSlice<AntView> ant_views(
    const sim::World& world, std::span<const sim::Colony> parked, const SharedString& species) {
    // The slice is sized for every colony first. The active colony fills rows from 0 and each
    // parked colony follows at a running offset.
    std::size_t total = world.ants.size();
    for (const sim::Colony& c : parked) total += c.ants.size();
    SliceWriter<AntView> out(total);
    // The active colony uses the caller's species string; parked colonies get their own species
    // text.
    write_ant_views(world.ants, world.queen_id, species, out.data());
    std::size_t at = world.ants.size();
    for (const sim::Colony& c : parked) {
        write_ant_views(c.ants, c.queen_id, species_text(c.species), out.data() + at);
        at += c.ants.size();
    }
    return std::move(out).finish();
}

protocol::BroodStageView brood_stage(const sim::Brood& brood, std::size_t i) {
    // A missing stage entry reads as the stage enumeration's zero value.
    return static_cast<protocol::BroodStageView>(at_or(brood.stage, i));
}

void write_brood_views(const sim::Brood& brood, BroodView* out) {
    for (std::size_t i = 0; i < brood.size(); ++i) {
        BroodView& b = out[i];
        // A brood item with no stored id uses its row index as its id.
        b.id = {at_or(brood.ids, i, static_cast<std::uint32_t>(i))};
        b.tile = tile_pos(brood.tile[i]);
        b.colony_id = at_or(brood.colony, i).value;
        b.condition = at_or(brood.reserve, i);
        b.care_debt_ticks = at_or(brood.care_debt, i);
        b.stage = brood_stage(brood, i);
        b.is_alate = at_or(brood.alate, i) != 0;
        b.fed = at_or(brood.fed, i) != 0;
    }
}

SharedSlice<BroodView> brood_views(const sim::World& world, std::span<const sim::Colony> parked) {
    std::size_t total = world.brood.size();
    for (const sim::Colony& c : parked) total += c.brood.size();
    SliceWriter<BroodView> out(total);
    write_brood_views(world.brood, out.data());
    std::size_t at = world.brood.size();
    for (const sim::Colony& c : parked) {
        write_brood_views(c.brood, out.data() + at);
        at += c.brood.size();
    }
    return std::move(out).finish();
}

// ---- Site tables ------------------------------------------------------------

SharedSlice<PredatorView> predator_views(const sim::Predators& p) {
    SliceWriter<PredatorView> out(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Predators with no stored id use their row index too. Missing hp, age and kind entries
        // fall back to zero values.
        out[i] = PredatorView{at_or(p.ids, i, static_cast<std::uint32_t>(i)), tile_pos(p.tile[i]),
            at_or(p.hp, i), at_or(p.age, i), static_cast<protocol::PredatorKindView>(at_or(p.kind, i))};
    }
    return std::move(out).finish();
}

// Ticks after which a corpse counts as fully decayed.
constexpr float kCorpseDecayTicks = 4'800.0f;

// Alate positions are in eighths of a tile. For example, 83 eighths floors to tile 10, which is
// then clamped to extent - 1, and an extent of 0 clamps to 0.
std::uint16_t clamp_tile(float eighths, std::uint16_t extent) {
    const std::uint64_t last = extent == 0 ? 0 : extent - 1u;
    return static_cast<std::uint16_t>(
        std::min(core::sat_cast<std::uint64_t>(std::floor(eighths / 8.0f)), last));
}

std::size_t item_count(const sim::World& world) {
    const sim::Alates& alates = world.alates;
    // Alates count only up to the shortest of the four columns read for them. write_item_views
    // applies the same minimum, so the count matches the rows written.
    const std::size_t alate_count = std::min(
        {alates.position.size(), alates.sex.size(), alates.trait_value.size(), alates.lineage.size()});
    return world.site.foods.size() + world.site.corpses.size() + world.placed_items.size() + alate_count;
}

// The items into out[0 .. item_count(world)), each written over a default view.
void write_item_views(const sim::World& world, ItemView* out) {
    // The items are written as foods, corpses, placed upgrades, then alates, and item_count sums
    // the same four parts.
    const sim::Foods& foods = world.site.foods;
    const sim::Corpses& corpses = world.site.corpses;
    const sim::Alates& alates = world.alates;
    const std::size_t alate_count = std::min(
        {alates.position.size(), alates.sex.size(), alates.trait_value.size(), alates.lineage.size()});
    std::size_t at = 0;
    for (std::size_t i = 0; i < foods.size(); ++i) {
        ItemView& v = out[at++];
        // Each slot is reset first, because observed_views reuses its buffer and a slot could
        // still hold another item's fields.
        v = ItemView{};
        v.id = {family_id(ItemFamily::Food, at_or(foods.ids, i, static_cast<std::uint32_t>(i)))};
        v.tile = tile_pos(foods.tile[i]);
        v.kind = static_cast<ItemKind>(at_or(foods.kind, i));
        // With no amount entry, the quantity stays at its default.
        if (i < foods.amount.size()) v.quantity = foods.amount[i];
        if (const std::optional<sim::ColonyId> c = at_or(foods.claimant, i)) v.claimant_colony_id = c->value;
    }
    for (std::size_t i = 0; i < corpses.size(); ++i) {
        ItemView& v = out[at++];
        v = ItemView{};
        v.id = {family_id(ItemFamily::Corpse, at_or(corpses.ids, i, static_cast<std::uint32_t>(i)))};
        v.tile = tile_pos(corpses.tile[i]);
        v.kind = ItemKind::Corpse;
        // Decay rises linearly with age: 2400 ticks gives 0.5, and 4800 ticks or more gives 1.
        v.decay = std::min(static_cast<float>(at_or(corpses.age, i)) / kCorpseDecayTicks, 1.0f);
        if (const std::optional<sim::ColonyId> c = at_or(corpses.origin, i)) v.origin_colony_id = c->value;
    }
    for (std::size_t i = 0; i < world.placed_items.size(); ++i) {
        ItemView& v = out[at++];
        v = ItemView{};
        // Placed upgrades have no id column, so their index in the list is their id.
        v.id = {family_id(ItemFamily::PlacedUpgrade, static_cast<std::uint32_t>(i))};
        v.tile = {world.placed_items[i].x, world.placed_items[i].y};
        v.kind = ItemKind::PlacedUpgrade;
    }
    for (std::size_t i = 0; i < alate_count; ++i) {
        ItemView& v = out[at++];
        v = ItemView{};
        v.id = {family_id(ItemFamily::Alate, at_or(alates.ids, i, static_cast<std::uint32_t>(i)))};
        v.tile = {clamp_tile(alates.position[i].x, world.playable_width),
            clamp_tile(alates.position[i].y, world.playable_height)};
        // Any sex other than Queen is shown as a male alate.
        v.kind = alates.sex[i] == sim::AlateSex::Queen ? ItemKind::AlateQueen : ItemKind::AlateMale;
        v.lineage_id = alates.lineage[i];
        v.boldness = alates.trait_value[i];
    }
}

SharedSlice<ItemView> item_views(const sim::World& world) {
    SliceWriter<ItemView> out(item_count(world));
    write_item_views(world, out.data());
    return std::move(out).finish();
}

// ---- Rivals -------------------------------------------------------------------

// Parked colonies by colony id, session order among equal ids.
std::vector<const sim::Colony*> by_colony_id(std::span<const sim::Colony> parked) {
    std::vector<const sim::Colony*> order;
    order.reserve(parked.size());
    for (const sim::Colony& c : parked) order.push_back(&c);
    // A stable sort keeps parked colonies with equal ids in session order.
    std::stable_sort(order.begin(), order.end(),
        [](const sim::Colony* a, const sim::Colony* b) { return a->colony_id < b->colony_id; });
    return order;
}

// Returns the first of the frame's rival scents with that colony id, or null when there is no
// frame or no match.
const protocol::RivalPheromones* previous_scent(const FrameSnapshot* previous, std::uint32_t colony_id) {
    if (previous == nullptr) return nullptr;
    for (const protocol::RivalPheromones& r : previous->rival_pheromones) {
        if (r.colony_id == colony_id) return &r;
    }
    return nullptr;
}

// A whole-grid copy of a scent field, or the previous frame's equal one.
Plane whole_field(const std::vector<float>& values, const Plane* previous) {
    // Rival fields cover the full grid, not the playable area, so the full grid's dimensions are
    // passed.
    return snapshot_world_field(values, previous, static_cast<std::uint16_t>(kFullGridWidth),
        static_cast<std::uint16_t>(kFullGridHeight));
}

// A carried-over frame hands each rival's scents on when it had them; a new rival's are built.
void write_rivals(FrameSnapshot& f, std::span<const sim::Colony> parked, const FrameSnapshot* carry_over,
    const FrameSnapshot* previous) {
    // Rivals and their scents come out in colony-id order, and the two slices share the same index
    // for each colony.
    const std::vector<const sim::Colony*> order = by_colony_id(parked);
    SliceWriter<protocol::RivalSummary> rivals(order.size());
    SliceWriter<protocol::RivalPheromones> scents(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        const sim::Colony& c = *order[k];
        rivals[k] = {std::string(sim::to_string(c.species)), c.colony_id.value, saturated_u32(c.ants.size())};
        // A carried-over frame's scents for this colony are copied as they are, and no field is
        // rebuilt.
        if (const protocol::RivalPheromones* kept = previous_scent(carry_over, c.colony_id.value)) {
            scents[k] = *kept;
            continue;
        }
        // Otherwise the fields are built, each offered the previous frame's plane of the same
        // colony for sharing.
        const protocol::RivalPheromones* before = previous_scent(previous, c.colony_id.value);
        scents[k] = {whole_field(c.pheromones.trail.values, before != nullptr ? &before->trail : nullptr),
            whole_field(c.pheromones.alarm.values, before != nullptr ? &before->alarm : nullptr),
            c.colony_id.value};
    }
    f.rivals = std::move(rivals).finish();
    f.rival_pheromones = std::move(scents).finish();
}

// ---- Tiles and planes -----------------------------------------------------------

void write_planes(FrameSnapshot& f, const sim::World& world, bool tiles_built,
    const FrameSnapshot* carry_over, const FrameSnapshot* previous) {
    // A carried-over frame supplies every plane, so nothing is rebuilt from the world.
    if (carry_over != nullptr) {
        f.fields = carry_over->fields;
        return;
    }
    const std::uint16_t w = world.playable_width;
    const std::uint16_t h = world.playable_height;
    const sim::SharedEcology& site = world.site;
    const protocol::FieldViews* before = previous != nullptr ? &previous->fields : nullptr;
    // Maps a FieldViews member to the previous frame's plane, or to null when there is no previous
    // frame.
    auto prior = [before](Plane protocol::FieldViews::*plane) {
        return before != nullptr ? &(before->*plane) : nullptr;
    };
    using FV = protocol::FieldViews;

    // The activity plane is built from the ants already written to f, so ant_views must run before
    // write_planes.
    f.fields.activity = activity_plane(f.ants.span(), prior(&FV::activity), w, h);
    // Tiles that were shared mean an unchanged grid, and so an unchanged depth.
    f.fields.topology_depth =
        tiles_built ? topology_depth_plane(site.grid.tiles, w, h) : previous->fields.topology_depth;
    const sim::EnvironmentalFields& env = site.fields;
    f.fields.moisture = snapshot_world_field(site.grid.moisture, prior(&FV::moisture), w, h);
    f.fields.temperature = snapshot_world_field(env.temperature, prior(&FV::temperature), w, h);
    f.fields.oxygen = snapshot_world_field(env.oxygen, prior(&FV::oxygen), w, h);
    f.fields.carbon_dioxide = snapshot_world_field(env.carbon_dioxide, prior(&FV::carbon_dioxide), w, h);
    f.fields.soil_stress = snapshot_world_field(env.soil_stress, prior(&FV::soil_stress), w, h);
    f.fields.organic_load = snapshot_world_field(env.organic_load, prior(&FV::organic_load), w, h);
    f.fields.microbial_pressure =
        snapshot_world_field(env.microbial_pressure, prior(&FV::microbial_pressure), w, h);
    f.fields.pheromone_trail =
        snapshot_world_field(world.pheromones.trail.values, prior(&FV::pheromone_trail), w, h);
    f.fields.pheromone_alarm =
        snapshot_world_field(world.pheromones.alarm.values, prior(&FV::pheromone_alarm), w, h);
    f.fields.pheromone_nest =
        snapshot_world_field(world.pheromones.nest.values, prior(&FV::pheromone_nest), w, h);
    f.fields.waterlogged =
        snapshot_flag_field(site.waterlogged, before != nullptr ? &before->waterlogged : nullptr, w, h);
}

// The tiles of the playable area and whether they had to be built. A carried-over frame
// takes the previous frame's without a look; otherwise they are shared only when equal.
SharedSlice<protocol::TileMaterial> tile_materials(
    const sim::World& world, const FrameSnapshot* carry_over, const FrameSnapshot* previous, bool& built) {
    const std::uint16_t w = world.playable_width;
    const std::uint16_t h = world.playable_height;
    // Tiles are reused only when both frames are given. A carry-over without a previous frame
    // falls through and builds the tiles.
    if (carry_over != nullptr && previous != nullptr) {
        built = false;
        return previous->world.tiles;
    }
    // The previous tiles are offered for comparison only when the playable size is unchanged.
    const bool comparable = carry_over == nullptr && previous != nullptr && previous->world.width == w &&
                            previous->world.height == h;
    return snapshot_tile_materials(
        world.site.grid.tiles, comparable ? &previous->world.tiles : nullptr, w, h, built);
}

// ---- Clock ------------------------------------------------------------------------

std::uint8_t daylight_phase(std::uint32_t hour) {
    // Hours 6 to 8 give 0, 9 to 14 give 1, 15 to 17 give 2, and every other hour gives 3.
    if (hour >= 6 && hour <= 8) return 0;
    if (hour >= 9 && hour <= 14) return 1;
    if (hour >= 15 && hour <= 17) return 2;
    return 3;
}

// Seconds of a known new moon, and the synodic month in days.
constexpr double kNewMoonSeconds = 947'182'440.0;
constexpr double kSynodicMonthDays = 29.530588853;

float moon_phase(const sim::Clock& clock) {
    // An invented clock counts days modulo 30: day 45 gives 15/30 = 0.5.
    if (clock.mode == sim::kClockInvented) {
        return static_cast<float>((clock.units / sim::kUnitsPerDay) % 30) / 30.0f;
    }
    // A wall clock counts synodic months since the reference new moon, and the fractional part is
    // the phase. About 14.77 days later gives roughly 0.5.
    const double months =
        (static_cast<double>(clock.wall_seconds()) - kNewMoonSeconds) / 86'400.0 / kSynodicMonthDays;
    const double fraction = months - std::floor(months);
    const float phase = static_cast<float>(fraction);
    // A fraction a rounding step below a whole cycle is the next new moon.
    return phase < 1.0f ? phase : 0.0f;
}

void write_clock(FrameSnapshot& f, const sim::World& world) {
    const sim::SharedEcology& site = world.site;
    const sim::Clock& clock = site.clock;
    const std::uint32_t hour = clock.hour_of_day();
    f.hour_of_day = static_cast<std::uint8_t>(hour);
    f.daylight_phase = daylight_phase(hour);
    f.thermal_active = site.thermal_active;
    f.tick = site.tick;
    f.clock_units = clock.units;
    // The day of the year and the year are clamped to 65535 before they are narrowed to 16 bits.
    f.day_of_year = static_cast<std::uint16_t>(std::min<std::uint64_t>(clock.day_of_year(), 65'535));
    f.year = static_cast<std::uint16_t>(std::min<std::uint64_t>(clock.units / sim::kUnitsPerYear, 65'535));
    f.season = static_cast<protocol::SeasonView>(clock.season());
    f.weather = static_cast<protocol::WeatherView>(site.current_weather());
    f.moon_phase = moon_phase(clock);
    f.storm_active = site.storm_active;
    f.wind = site.wind;
    f.storm_outlook = site.storm_outlook;
    f.surface_temperature_c = world.surface_temperature_c();
}

// ---- Colony values ----------------------------------------------------------------

constexpr std::int64_t kEntranceReach = 12;

struct EntranceWindow {
    std::uint32_t water = 0;
    float moisture = 0.0f;
};

EntranceWindow entrance_window(const sim::World& world) {
    const sim::Grid& grid = world.site.grid;
    // The window is 25 by 25 tiles centred on the nest site, so at most 625 tiles.
    const std::int64_t ex = world.nest_site.x;
    const std::int64_t ey = world.nest_site.y;
    std::uint32_t tiles = 0;
    std::uint32_t water = 0;
    float moisture = 0.0f;
    for (std::int64_t y = ey - kEntranceReach; y <= ey + kEntranceReach; ++y) {
        for (std::int64_t x = ex - kEntranceReach; x <= ex + kEntranceReach; ++x) {
            // Tiles off the grid are skipped and do not count towards the average.
            if (!sim::in_grid(x, y)) continue;
            const std::size_t i = sim::flat_index(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            ++tiles;
            // A missing tile entry counts as stone, so it is never water. A missing moisture entry
            // adds 0 but still counts as a tile.
            if (at_or(grid.tiles, i, sim::Tile::Stone) == sim::Tile::Water) ++water;
            moisture += at_or(grid.moisture, i);
        }
    }
    // The result is mean moisture over the in-grid tiles, or 0 when none are in the grid.
    return {water, tiles == 0 ? 0.0f : moisture / static_cast<float>(tiles)};
}

void write_entrance_window(FrameSnapshot& f, const sim::World& world) {
    const EntranceWindow window = entrance_window(world);
    f.entrance_water_tiles = window.water;
    f.entrance_moisture = window.moisture;
}

void write_colony_values(FrameSnapshot& f, const sim::World& world, bool alive) {
    f.population = saturated_u32(world.ants.size());
    f.granary = world.granary;
    f.observation_points = world.points;
    f.owned_upgrades = world.owned_upgrades;
    f.winters_survived = world.winters_survived;
    f.eggs_laid = world.eggs_laid;
    f.workers_born = world.workers_eclosed;
    f.deaths = world.deaths;
    f.food_gathered = world.food_gathered;
    // The order of these values fixes their indices. chart_reading reads worker_distance at 4 and
    // queen_distance at 5.
    f.colony_statistics = {world.soil_moved, world.chambers_held, world.larvae_hatched, world.pupae_formed,
        world.worker_distance, world.queen_distance, world.midden_peak, world.grooming_sessions,
        world.infections_caught, world.infections_cured, world.alates_produced, world.nuptial_flights,
        world.predators_arrived, world.predator_losses, world.trail_deposits, world.alarm_deposits,
        world.predators_repulsed, world.drinking_visits, world.food_spoiled};
    // The queen's laying drive follows her nourishment; that is her condition.
    f.queen_reproductive_condition = world.queen.nourishment;
    f.placed_upgrades = static_cast<std::uint16_t>(std::min<std::size_t>(world.placed_items.size(), 65'535));
    f.queen_alive = alive;
    // A dead queen is treated as age 0, which gives queen_maturity's floor of 200.
    f.queen_maturity = alive ? queen_maturity(world.ants.age[world.queen_id.index]) : queen_maturity(0);
}

SharedSlice<protocol::TileRect> dirty_tiles(const sim::World& world) {
    const std::vector<sim::TileXY>& changed = world.changed_tiles;
    // Only the newest kFrameDirtyTileLimit changes are kept, in their stored order, each as a
    // one-tile rectangle.
    const std::size_t n = std::min(changed.size(), kFrameDirtyTileLimit);
    SliceWriter<protocol::TileRect> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const TilePos t = tile_pos(changed[changed.size() - n + k]);
        out[k] = {t, t};
    }
    return std::move(out).finish();
}

}  // namespace

// Maturity stays at 200 through the first year. It then rises along 3t² - 2t³ over four years,
// scaled by 1800, to 2000. Halfway, at age 15'552'000, the curve is 1/2, giving 1100. The cubic
// reaches about 1.6e25, which is why it is computed in 128 bits.
std::uint32_t queen_maturity(std::uint32_t age_units) {
    constexpr std::uint64_t kOneYear = 5'184'000;
    constexpr std::uint64_t kSpan = 20'736'000;  // four years
    const std::uint64_t t = std::min(age_units > kOneYear ? age_units - kOneYear : 0, kSpan);
    const core::u128 wide = t;
    const core::u128 rise = wide * wide * (3 * kSpan - 2 * wide) * 1'800;
    const core::u128 scale = core::u128{kSpan} * kSpan * kSpan;
    return 200 + static_cast<std::uint32_t>(rise / scale);
}

FrameSnapshot snapshot_from_world(const sim::World& world, const sim::EcosystemSession* session,
    std::uint64_t revision, std::vector<protocol::CommandResult> results, const FrameSnapshot* carry_over,
    const FrameSnapshot* previous) {
    // Without a session there are no parked colonies, and every part covers the active colony
    // alone.
    const std::span<const sim::Colony> parked =
        session != nullptr ? std::span<const sim::Colony>(session->parked) : std::span<const sim::Colony>();
    FrameSnapshot f;
    SharedString species = species_text(world.species);

    // Events are built first, from the log and the step's results.
    f.events = event_views(world, results);
    const bool alive = queen_alive(world.ants, world.queen_id);
    f.ants = ant_views(world, parked, species);
    f.brood = brood_views(world, parked);
    f.predators = predator_views(world.site.predators);
    f.items = item_views(world);

    // tile_materials overwrites this flag, and write_planes uses it to decide whether depth is
    // rebuilt.
    bool tiles_built = true;
    // The tiles must come before the planes, because write_planes reads tiles_built, and f.ants
    // must already be set for the activity plane.
    f.world.tiles = tile_materials(world, carry_over, previous, tiles_built);
    write_planes(f, world, tiles_built, carry_over, previous);
    write_clock(f, world);

    // The species string moves into the frame only after ant_views has handed it to every active
    // ant.
    f.world.species = std::move(species);
    f.world.colony_id = world.colony_id.value;
    f.world.width = world.playable_width;
    f.world.height = world.playable_height;
    f.world.biome = static_cast<protocol::BiomeView>(world.site.biome);

    write_rivals(f, parked, carry_over, previous);
    write_entrance_window(f, world);
    write_colony_values(f, world, alive);
    f.dirty_tiles = dirty_tiles(world);
    f.revision = revision;
    return f;
}

namespace {

// A brood item counted by its stage, as a chart sample counts it.
void count_stage(ChartReading& r, protocol::BroodStageView stage) {
    // Any stage other than larva or pupa counts as an egg.
    if (stage == protocol::BroodStageView::Larva) {
        ++r.larvae;
    } else if (stage == protocol::BroodStageView::Pupa) {
        ++r.pupae;
    } else {
        ++r.eggs;
    }
}

}  // namespace

// Takes a chart sample from a finished frame. The world overload below counts the same values
// directly.
ChartReading chart_reading(const FrameSnapshot& frame) {
    ChartReading r;
    r.tick = frame.tick;
    r.population = frame.population;
    r.granary = frame.granary;
    // The frame's brood already includes the parked colonies, which the world overload adds
    // itself.
    for (const BroodView& b : frame.brood) count_stage(r, b.stage);
    r.predators = saturated_u32(frame.predators.size());
    for (const AntView& a : frame.ants) {
        if (a.infected) ++r.infected;
        r.energy += a.energy;
        r.health += a.health;
        r.hydration += a.hydration;
    }
    r.ants = frame.ants.size();
    r.entrance_moisture = frame.entrance_moisture;
    // Indices 4 and 5 are worker_distance and queen_distance, in the order write_colony_values
    // fills the statistics.
    r.worker_distance = frame.colony_statistics[4];
    r.queen_distance = frame.colony_statistics[5];
    return r;
}

// Gives the same reading as chart_reading of the frame this world would build, without building
// one. It walks the same colonies in the same order and recomputes the entrance moisture.
ChartReading chart_reading(const sim::World& world, const sim::EcosystemSession* session) {
    const std::span<const sim::Colony> parked =
        session != nullptr ? std::span<const sim::Colony>(session->parked) : std::span<const sim::Colony>();
    ChartReading r;
    r.tick = world.site.tick;
    r.population = saturated_u32(world.ants.size());
    r.granary = world.granary;
    const auto brood = [&r](const sim::Brood& b) {
        for (std::size_t i = 0; i < b.size(); ++i) count_stage(r, brood_stage(b, i));
    };
    brood(world.brood);
    for (const sim::Colony& c : parked) brood(c.brood);
    r.predators = saturated_u32(world.site.predators.size());
    // The frame's order: the active colony's ants, then each parked colony's.
    const auto ants = [&r](const sim::Ants& a) {
        sim::columns::require_equal_lengths(a);
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a.infected[i] != 0) ++r.infected;
            r.energy += a.energy[i];
            r.health += a.health[i];
            r.hydration += a.hydration[i];
        }
        r.ants += a.size();
    };
    ants(world.ants);
    for (const sim::Colony& c : parked) ants(c.ants);
    r.entrance_moisture = entrance_window(world).moisture;
    r.worker_distance = world.worker_distance;
    r.queen_distance = world.queen_distance;
    return r;
}

// Copies the watched fields of a view. The starving and dehydrated flags are true for any positive
// tick count.
AntWatch ant_watch(const AntView& a) {
    AntWatch w;
    w.id = a.id;
    w.colony_id = a.colony_id;
    w.dig_target = a.dig_target;
    w.food_hint = a.food_hint;
    w.water_hint = a.water_hint;
    w.activity = a.activity;
    w.role = a.role;
    w.health = a.health;
    w.bioburden = a.bioburden;
    w.infected = a.infected;
    w.starving = a.starving_ticks > 0;
    w.dehydrated = a.dehydrated_ticks > 0;
    return w;
}

// The vector is cleared and refilled, active colony first and then each parked colony, so the
// watch at index k matches frame ant k.
void watch_ants(const sim::World& world, const sim::EcosystemSession* session, std::vector<AntWatch>& out) {
    out.clear();
    const auto watch = [&out](const sim::Ants& ants) {
        sim::columns::require_equal_lengths(ants);
        for (std::size_t i = 0; i < ants.size(); ++i) out.push_back(watch_of(ants, i));
    };
    watch(world.ants);
    if (session != nullptr) {
        for (const sim::Colony& c : session->parked) watch(c.ants);
    }
}

// Writes the view of ant k in the frame's flat order. Each colony's size is subtracted until k
// falls inside one, and an index past the last ant is fatal. The species is left empty.
void write_ant_view(
    const sim::World& world, const sim::EcosystemSession* session, std::size_t k, protocol::AntView& out) {
    const auto write = [&](const sim::Ants& ants, sim::AntId queen) {
        sim::columns::require_equal_lengths(ants);
        // The index is compared first, so the queen lookup runs only for her row.
        const bool queen_here = k == queen.index && queen_alive(ants, queen);
        write_ant_view(ants, k, queen_here, SharedString{}, out);
    };
    if (k < world.ants.size()) return write(world.ants, world.queen_id);
    k -= world.ants.size();
    if (session != nullptr) {
        for (const sim::Colony& c : session->parked) {
            if (k < c.ants.size()) return write(c.ants, c.queen_id);
            k -= c.ants.size();
        }
    }
    core::fatal("an ant view asked for past the last ant of the site");
}

// Fills reusable buffers with the ant, brood and item views and returns them with a few site
// values. Brood and items are rewritten every call.
ObservedViews observed_views(const sim::World& world, const sim::EcosystemSession* session,
    ObservedViewBuffers& buffers, const std::vector<std::uint32_t>* ants_at) {
    const std::span<const sim::Colony> parked =
        session != nullptr ? std::span<const sim::Colony>(session->parked) : std::span<const sim::Colony>();
    std::size_t ants = world.ants.size();
    std::size_t brood = world.brood.size();
    for (const sim::Colony& c : parked) {
        ants += c.ants.size();
        brood += c.brood.size();
    }
    // Resizing keeps existing entries, so a buffer that stays the same size keeps the views it
    // held.
    buffers.ants.resize(ants);
    buffers.brood.resize(brood);
    buffers.items.resize(item_count(world));
    const SharedString no_species;
    // Without an index list, every ant is rewritten. With one, only the listed ants are written,
    // and every other entry keeps what the buffer already held.
    if (ants_at == nullptr) {
        write_ant_views(world.ants, world.queen_id, no_species, buffers.ants.data());
    } else {
        // Each listed index goes through the flat-order lookup, which stops the program for an
        // index past the last ant.
        for (const std::uint32_t k : *ants_at) write_ant_view(world, session, k, buffers.ants[k]);
    }
    write_brood_views(world.brood, buffers.brood.data());
    std::size_t ant_at = world.ants.size();
    std::size_t brood_at = world.brood.size();
    for (const sim::Colony& c : parked) {
        if (ants_at == nullptr) write_ant_views(c.ants, c.queen_id, no_species, buffers.ants.data() + ant_at);
        write_brood_views(c.brood, buffers.brood.data() + brood_at);
        ant_at += c.ants.size();
        brood_at += c.brood.size();
    }
    // Items are fully rewritten, with each slot reset before it is filled.
    write_item_views(world, buffers.items.data());

    const sim::SharedEcology& site = world.site;
    ObservedViews v;
    v.ants = buffers.ants;
    v.brood = buffers.brood;
    v.items = buffers.items;
    v.tick = site.tick;
    v.width = world.playable_width;
    v.height = world.playable_height;
    v.weather = static_cast<protocol::WeatherView>(site.current_weather());
    v.storm_active = site.storm_active;
    v.thermal_active = site.thermal_active;
    v.surface_temperature_c = world.surface_temperature_c();
    v.wind = site.wind;
    return v;
}

}  // namespace zorvane::app
