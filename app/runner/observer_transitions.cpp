// The transition recorders: what changed about each ant, brood item and item between the
// observer maps and a new frame, filed as causal records; and refilling the maps.
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_text.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace zorvane::app::runner {
namespace {

using causality::AuditStage;
using causality::Factor;
using causality::Outcome;
using protocol::AntView;
using protocol::EntityRef;
using protocol::FrameSnapshot;

// Fields in aggregate order: key, value, reference, weight. An empty reference means the factor is
// reported without a value to compare against.
[[nodiscard]] Factor factor(std::string key, float value, std::optional<float> reference, float weight) {
    return {std::move(key), value, reference, weight};
}

// Goes through std::uint8_t, so the factor value is the enum's underlying number. The tests show
// Feed as 3, Critical as 2, Larva as 1 and Pupa as 2.
[[nodiscard]] float index_of(auto e) { return static_cast<float>(static_cast<std::uint8_t>(e)); }

// The colony and the tile the ant stands on. The order given here does not reach the record,
// because the ledger sorts related entities by kind, then id.
[[nodiscard]] std::vector<EntityRef> ant_related(const ObservedViews& seen, const AntView& a) {
    return {protocol::colony_ref(a.colony_id), protocol::tile_ref(ant_tile(seen, a))};
}

// The layer's value at the tile, as a factor, when the tile has a reading.
void climate_factor(std::vector<Factor>& out, const ClimateReadings& climate, std::span<const float> layer,
    protocol::TilePos t, std::string key, float reference, float weight) {
    // A tile with no reading adds no factor at all. The plane test shows this for a tile that lies
    // past a plane shorter than the area.
    if (const std::optional<float> v = climate.at(layer, t))
        out.push_back(factor(std::move(key), *v, reference, weight));
}

// `dug`: the tile whose dig this change of activity completes, if any.
[[nodiscard]] std::vector<Factor> activity_factors(const ObservedViews& seen, const ClimateReadings& climate,
    const AntView& a, protocol::AntActivity previous, const std::optional<protocol::TilePos>& dug) {
    // Factors come out in the order they are pushed here, but the ledger reorders them by weight
    // and key when it files the record.
    std::vector<Factor> f;
    // The value is the index of the new activity only. The previous activity appears only in the
    // key, for example "activity Idle->Dig".
    f.push_back(factor(concat("activity ", protocol::name(previous), "->", protocol::name(a.activity)),
        index_of(a.activity), std::nullopt, 1.0f));
    f.push_back(factor("energy", a.energy, 0.3f, 0.8f));
    f.push_back(factor("boldness", a.boldness, std::nullopt, 0.35f));
    const protocol::TilePos t = ant_tile(seen, a);
    // Only Ventilate and Hygiene read the climate layers, and each reads the two layers that bear
    // on it.
    if (a.activity == protocol::AntActivity::Ventilate) {
        climate_factor(f, climate, climate.oxygen, t, "oxygen", 0.3f, 1.0f);
        climate_factor(f, climate, climate.carbon_dioxide, t, "carbon dioxide", 0.68f, 0.95f);
    }
    if (a.activity == protocol::AntActivity::Hygiene) {
        climate_factor(f, climate, climate.organic_load, t, "organic load", 0.6f, 1.0f);
        climate_factor(f, climate, climate.microbial_pressure, t, "microbial pressure", 0.55f, 0.95f);
    }
    // The completed dig's tile wins over the current target. On Dig->CarrySpoil the frame usually
    // has the target cleared already, so the tile has to come from the previous frame's target.
    if (const std::optional<protocol::TilePos> target = dug ? dug : a.dig_target) {
        f.push_back(factor("dig target x", static_cast<float>(target->x), std::nullopt, 0.8f));
        f.push_back(factor("dig target y", static_cast<float>(target->y), std::nullopt, 0.8f));
    }
    // Weather factors are added only during a storm or a thermal event. With only a thermal event,
    // the weather value is 0, as the test expects for "weather Rain".
    if (seen.storm_active || seen.thermal_active) {
        f.push_back(factor(concat("weather ", protocol::name(seen.weather)), seen.storm_active ? 1.0f : 0.0f,
            std::nullopt, 0.9f));
        f.push_back(factor("surface temperature c", seen.surface_temperature_c, std::nullopt, 0.75f));
        f.push_back(factor("wind", seen.wind, std::nullopt, 0.65f));
    }
    return f;
}

[[nodiscard]] std::vector<Factor> condition_factors(
    const AntView& a, ConditionBand previous, ConditionBand now) {
    // Mirrors the activity factors: the key names both bands, and the value is the index of the
    // new band, for example 2 for Impaired->Critical.
    return {factor(concat("condition ", name(previous), "->", name(now)), index_of(now), std::nullopt, 1.0f),
        factor("health", a.health, 0.6f, 0.95f), factor("bioburden", a.bioburden, 0.6f, 0.95f),
        factor("immune reserve", a.immune_reserve, 0.25f, 0.75f),
        factor("hydration", a.hydration, 0.32f, 0.55f), factor("energy", a.energy, 0.3f, 0.45f)};
}

[[nodiscard]] EntityRef item_subject(protocol::ItemId id) { return protocol::item_ref(id); }

// The ants a recorder walks: every one, or only those at the positions `only` names.
class AntWalk {
public:
    // With `only` null, the walk covers the whole span. Otherwise `only` holds positions into
    // `ants`, and the walk visits just those ants, in that list's order.
    AntWalk(std::span<const AntView> ants, const std::vector<std::uint32_t>* only)
        : ants_(ants), only_(only) {}
    [[nodiscard]] std::size_t size() const { return only_ != nullptr ? only_->size() : ants_.size(); }
    [[nodiscard]] const AntView& operator[](std::size_t k) const {
        return ants_[only_ != nullptr ? (*only_)[k] : k];
    }
    // After a walk's pass: the ants left out kept their values, so they count as seen.
    template <class Map>
    void finish(Map& map, std::uint64_t pass) const {
        // A full walk drops every key that was not put or touched with this pass, so an ant
        // missing from the frame loses all its history. The tests show that if it comes back with
        // the same id, it is treated as new.
        if (only_ != nullptr) {
            map.mark_all_seen(pass);
        } else {
            map.forget_unseen(pass);
        }
    }

private:
    std::span<const AntView> ants_;
    // Borrowed, not owned. The list has to outlive the walk, including the finish calls.
    const std::vector<std::uint32_t>* only_;
};

// Tile(position), then the claimant colony when there is one.
[[nodiscard]] std::vector<EntityRef> item_related(const ItemAuditState& s) {
    // Works from a stored state, so a removed item's record still names the last tile and claimant
    // the maps held for it.
    std::vector<EntityRef> related{protocol::tile_ref(s.position)};
    if (s.claimant) related.push_back(protocol::colony_ref(*s.claimant));
    return related;
}

// An item without a quantity counts as 0 units. This is why a removed AlateQueen reports "last
// quantity" 0.
[[nodiscard]] float units(const std::optional<std::uint16_t>& q) { return q ? static_cast<float>(*q) : 0.0f; }

}  // namespace

// The memories an ant's routine folded since it last filed one, as a field of the next it files.
std::vector<causality::AuditField> folded_memories_field(AntRoutine& routine) {
    std::vector<causality::AuditField> fields;
    // A zero count adds no field, so a record filed with nothing folded before it carries no
    // folded_memories entry.
    if (routine.folded_memories != 0)
        fields.push_back({"folded_memories", causality::AuditValue::u64(routine.folded_memories)});
    // The counter is cleared on every call, so each count is reported once, on the record that
    // takes the returned field.
    routine.folded_memories = 0;
    return fields;
}

namespace {

// Whether a change of activity repeats one the ant already filed in its routine.
[[nodiscard]] bool repeats_routine(AntRoutine& routine, std::uint64_t tick, protocol::AntRole role,
    protocol::AntActivity from, protocol::AntActivity to) {
    // One bit per ordered (from, to) pair of activities in the routine's `filed` set.
    constexpr std::size_t kActivities = enum_variant_count(protocol::AntActivity{});
    const auto f = static_cast<std::size_t>(from);
    const auto t = static_cast<std::size_t>(to);
    // Values outside the enum never count as repeats, so those changes are always filed, and the
    // routine is not renewed for them.
    if (f >= kActivities || t >= kActivities) return false;
    // renew runs before the lookup, so whatever it resets for this tick and role applies to this
    // very change. The tests show a new role, or kRoutineSpanTicks later, makes the whole round
    // file again.
    routine.renew(tick, role);
    // Row-major pair index. With N activities, from 2 to 5 is bit 2N+5, so each ordered pair has
    // its own bit and A->B is distinct from B->A.
    const std::size_t pair = f * kActivities + t;
    // The first sighting of a pair sets its bit and is filed. Every later sighting within the
    // routine is a repeat.
    if (routine.filed.test(pair)) return true;
    routine.filed.set(pair);
    return false;
}

}  // namespace

causality::CausalLedger& NativeRunner::colony_ledger(std::uint32_t colony) {
    // The active world's colony, and any colony when no session exists, file into the main ledger.
    if (colony == world_.colony_id.value || !session_) return record_.ledger;
    const auto parked = std::find_if(session_->parked.begin(), session_->parked.end(),
        [colony](const sim::Colony& c) { return c.colony_id.value == colony; });
    // A colony that is neither active nor parked also falls back to the main ledger.
    if (parked == session_->parked.end()) return record_.ledger;
    // Each parked colony gets its own ledger, created on first use with kRunnerLedgerCapacity.
    // try_emplace returns the existing one on later calls.
    return record_.parked_ledgers.try_emplace(colony, kRunnerLedgerCapacity).first->second;
}

void NativeRunner::record_simulation_transition(std::uint32_t colony, std::uint64_t tick, EntityRef subject,
    std::vector<EntityRef> related, AuditStage stage, Outcome outcome, std::string code, float confidence,
    std::vector<Factor> factors, std::vector<causality::AuditField> fields) {
    // The ledger is chosen first, so the cause lookup below sees only this colony's records.
    causality::CausalLedger& filed_in = colony_ledger(colony);
    causality::AuditDraft draft;
    draft.tick = tick;
    draft.subject = subject;
    draft.outcome = outcome;
    draft.factors = std::move(factors);
    // The subject's newest record becomes the sole cause, chaining each entity's records. A
    // subject with no earlier record gets no causes, as the first record in the cause test shows.
    if (auto latest = filed_in.latest(subject)) draft.causes = {*latest};
    draft.confidence = confidence;
    draft.related = std::move(related);
    draft.components = {causality::subsystem_component("simulation")};
    draft.origin = causality::AuditOrigin::Simulation;
    draft.stage = stage;
    draft.severity = causality::AuditSeverity::Information;
    draft.retention = causality::RetentionClass::Durable;
    draft.code = std::move(code);
    draft.fields = std::move(fields);
    // Once this returns, the record is the subject's latest, so a second change filed in the same
    // pass names this one as its cause.
    filed_in.record_audit(std::move(draft));
}

ClimateReadings climate_of(const FrameSnapshot& frame) {
    // The four layers are views into the frame's fields, so the readings must not outlive the
    // frame.
    return {frame.fields.oxygen.span(), frame.fields.carbon_dioxide.span(), frame.fields.organic_load.span(),
        frame.fields.microbial_pressure.span(), frame.world.width};
}

void NativeRunner::record_activity_transitions(const FrameSnapshot& frame) {
    // Calls the overload without a position list, so every ant is walked.
    record_activity_transitions(observed_views(frame), climate_of(frame));
}

void NativeRunner::record_activity_transitions(
    const ObservedViews& seen, const ClimateReadings& climate, const std::vector<std::uint32_t>* only) {
    // Every recorder takes a fresh pass number. Entries stamped with it are the ones this walk
    // saw, and finish uses that to tell stale entries apart.
    const std::uint64_t pass = ++observed_.pass;
    const AntWalk walk(seen.ants, only);
    for (std::size_t k = 0; k < walk.size(); ++k) {
        const AntView& a = walk[k];
        const AntKey key = ant_key(a);
        // put stores the new value and returns the old one, which is empty when the key is new.
        // The maps are updated before any early return, so the next frame compares against this
        // one.
        const auto previous = observed_.activity_by_ant.put(key, a.activity, pass);
        // The outer optional is empty for an unknown ant. The inner one is the dig target the ant
        // had in the last frame.
        const auto was_digging_at = observed_.dig_target_by_ant.put(key, a.dig_target, pass);
        bool fresh = false;
        // Touching stamps the routine with this pass, so a full walk's finish keeps it even when
        // nothing is filed.
        AntRoutine& routine = observed_.routine_by_ant.touch(key, pass, fresh);
        // A new ant files nothing. An unchanged activity files nothing either, even if its dig
        // target moved.
        if (!previous || *previous == a.activity) continue;
        // A dig that opened its tile is the tile's story: never folded, and filed under the
        // tile it dug in place of the one the ant stood on, which the ant's last dig opened
        // and still answers for. An ant carries spoil straight from digging only on the tick
        // its target opened (a frame carried over between ticks may still show it closed).
        std::optional<protocol::TilePos> dug;
        // Only a Dig that turns straight into CarrySpoil, with a target known from the last frame,
        // counts as opening a tile.
        if (*previous == protocol::AntActivity::Dig && a.activity == protocol::AntActivity::CarrySpoil &&
            was_digging_at && *was_digging_at)
            dug = **was_digging_at;
        // Folding applies only when no tile was dug and file_every_change is off. A folded change
        // only bumps the saturating counter.
        if (!dug && !observed_.file_every_change &&
            repeats_routine(routine, seen.tick, a.role, *previous, a.activity)) {
            routine.folded = core::sat_add(routine.folded, std::uint32_t{1});
            continue;
        }
        std::vector<causality::AuditField> fields;
        // Reports how many changes were folded since the ant's last filed activity record. For
        // example, four repeated five-step rounds give 20.
        if (routine.folded != 0)
            fields.push_back({"folded_changes", causality::AuditValue::u64(routine.folded)});
        routine.folded = 0;
        // A completed dig names the dug tile in place of the ant's own tile. That is what lets the
        // ledger answer why that tile opened.
        std::vector<EntityRef> related =
            dug ? std::vector<EntityRef>{protocol::colony_ref(a.colony_id), protocol::tile_ref(*dug)}
                : ant_related(seen, a);
        record_simulation_transition(a.colony_id, seen.tick, protocol::ant_ref(a.id), std::move(related),
            AuditStage::Changed, Outcome::TaskChanged, "simulation.ant.activity_changed", 0.9f,
            activity_factors(seen, climate, a, *previous, dug), std::move(fields));
    }
    // The three activity-side maps are all put or touched for each visited ant, so all three
    // finish together.
    walk.finish(observed_.activity_by_ant, pass);
    walk.finish(observed_.dig_target_by_ant, pass);
    walk.finish(observed_.routine_by_ant, pass);
}

void NativeRunner::record_condition_transitions(
    const ObservedViews& seen, const std::vector<std::uint32_t>* only) {
    const std::uint64_t pass = ++observed_.pass;
    const AntWalk walk(seen.ants, only);
    for (std::size_t k = 0; k < walk.size(); ++k) {
        const AntView& a = walk[k];
        bool fresh = false;
        ConditionBand& stored = observed_.condition_by_ant.touch(ant_key(a), pass, fresh);
        // New ants, and the every-change mode, take the plain band. Otherwise condition_band_after
        // starts from the stored band, so values hovering near a threshold keep it, as the
        // hovering-bioburden test shows.
        const ConditionBand band = fresh || observed_.file_every_change
                                       ? condition_band(a.health, a.bioburden)
                                       : condition_band_after(stored, a.health, a.bioburden);
        const ConditionBand previous = stored;
        stored = band;
        // A new ant only seeds its band, even if the band is impaired.
        if (fresh || previous == band) continue;
        // Any band other than Stable counts as impairment. Stable->Impaired and Impaired->Critical
        // both file Started with ConditionImpaired, and a return to Stable files Completed.
        const bool impaired = band != ConditionBand::Stable;
        record_simulation_transition(a.colony_id, seen.tick, protocol::ant_ref(a.id), ant_related(seen, a),
            impaired ? AuditStage::Started : AuditStage::Completed,
            impaired ? Outcome::ConditionImpaired : Outcome::ConditionRecovered,
            "simulation.ant.condition_changed", 1.0f, condition_factors(a, previous, band));
    }
    walk.finish(observed_.condition_by_ant, pass);
}

void NativeRunner::record_observer_transitions(
    const ObservedViews& seen, const std::vector<std::uint32_t>* only) {
    const std::uint64_t pass = ++observed_.pass;
    // Shared by the three boolean flags. A new key files nothing, true files Started and false
    // files Completed. The factors come from a callable, so they are built only when a record is
    // filed.
    const auto flag_changed = [&](const AntView& a, AntMap<bool>& map, bool now, Outcome started,
                                  Outcome ended, const char* code, auto&& factors) {
        const auto previous = map.put(ant_key(a), now, pass);
        if (!previous || *previous == now) return;
        record_simulation_transition(a.colony_id, seen.tick, protocol::ant_ref(a.id), ant_related(seen, a),
            now ? AuditStage::Started : AuditStage::Completed, now ? started : ended, code, 1.0f, factors());
    };
    const auto discovered = [&](const AntView& a, AntMap<std::optional<protocol::TilePos>>& map,
                                const std::optional<protocol::TilePos>& hint, std::uint32_t memory_ticks,
                                KnownTiles AntRoutine::*known, Outcome outcome, const char* code,
                                const char* key_x, const char* key_y) {
        const auto previous = map.put(ant_key(a), hint, pass);
        // Losing a hint, or keeping the same hint, files nothing. A new ant that already carries a
        // hint does file, because there is no previous value to match.
        if (!hint || (previous && *previous && **previous == *hint)) return;
        std::vector<causality::AuditField> fields;
        if (!observed_.file_every_change) {
            // A tile the ant already knew in its routine, forgotten and found or told again.
            if (AntRoutine* routine = observed_.routine_by_ant.find(ant_key(a))) {
                routine->renew(seen.tick, a.role);
                // learn returning false folds the discovery into a count. That happens for a tile
                // the routine already knows, and, as the eight-tile test shows, once the routine
                // has learned kRoutineTiles tiles.
                if (!(routine->*known).learn(*hint)) {
                    routine->folded_memories = core::sat_add(routine->folded_memories, std::uint32_t{1});
                    return;
                }
                // The folded count rides on this record and is cleared by folded_memories_field.
                fields = folded_memories_field(*routine);
            }
        }
        std::vector<EntityRef> related = ant_related(seen, a);
        // The hinted tile joins the ant's colony and its own tile.
        related.push_back(protocol::tile_ref(*hint));
        record_simulation_transition(a.colony_id, seen.tick, protocol::ant_ref(a.id), std::move(related),
            AuditStage::Started, outcome, code, 1.0f,
            {factor(key_x, static_cast<float>(hint->x), std::nullopt, 1.0f),
                factor(key_y, static_cast<float>(hint->y), std::nullopt, 1.0f),
                factor("memory ticks", static_cast<float>(memory_ticks), 1.0f, 0.8f)},
            std::move(fields));
    };

    const AntWalk walk(seen.ants, only);
    for (std::size_t k = 0; k < walk.size(); ++k) {
        const AntView& a = walk[k];
        // The role map is updated for every visited ant. Only a real change of role files a
        // record.
        if (const auto previous = observed_.role_by_ant.put(ant_key(a), a.role, pass);
            previous && *previous != a.role) {
            record_simulation_transition(a.colony_id, seen.tick, protocol::ant_ref(a.id),
                ant_related(seen, a), AuditStage::Changed, Outcome::RoleChanged,
                "simulation.ant.role_changed", 1.0f,
                {factor(concat("role ", protocol::name(*previous), "->", protocol::name(a.role)),
                     index_of(a.role), std::nullopt, 1.0f),
                    factor("age ticks", static_cast<float>(a.age_ticks), std::nullopt, 0.75f),
                    factor("bioburden", a.bioburden, 0.6f, 0.7f)});
        }
        flag_changed(a, observed_.infected_by_ant, a.infected, Outcome::InfectionStarted,
            Outcome::InfectionRecovered, "simulation.ant.infection_changed", [&]() -> std::vector<Factor> {
                return {factor("bioburden", a.bioburden, 0.6f, 1.0f),
                    factor("immune reserve", a.immune_reserve, 0.25f, 0.9f),
                    factor("infection ticks", static_cast<float>(a.infection_ticks), std::nullopt, 0.8f)};
            });
        // Starvation is compared as ticks > 0, so going from 4 to 9 starving ticks files nothing.
        // Only crossing zero does.
        flag_changed(a, observed_.starving_by_ant, a.starving_ticks > 0, Outcome::StarvationStarted,
            Outcome::StarvationRecovered, "simulation.ant.starvation_changed", [&]() -> std::vector<Factor> {
                return {factor("energy", a.energy, 0.0f, 1.0f),
                    factor("crop", static_cast<float>(a.crop), 0.0f, 0.9f),
                    factor("starving ticks", static_cast<float>(a.starving_ticks), 1.0f, 0.9f)};
            });
        flag_changed(a, observed_.dehydrated_by_ant, a.dehydrated_ticks > 0, Outcome::DehydrationStarted,
            Outcome::DehydrationRecovered, "simulation.ant.dehydration_changed",
            [&]() -> std::vector<Factor> {
                return {factor("hydration", a.hydration, 0.32f, 1.0f),
                    factor("dehydrated ticks", static_cast<float>(a.dehydrated_ticks), 1.0f, 0.9f)};
            });
        discovered(a, observed_.food_hint_by_ant, a.food_hint, a.food_hint_ticks, &AntRoutine::food,
            Outcome::FoodDiscovered, "simulation.ant.food_discovered", "food target x", "food target y");
        discovered(a, observed_.water_hint_by_ant, a.water_hint, a.water_hint_ticks, &AntRoutine::water,
            Outcome::WaterDiscovered, "simulation.ant.water_discovered", "water target x", "water target y");
    }
    // Every map put during the walk is finished with the same pass, so partial and full walks
    // leave the maps alike.
    walk.finish(observed_.role_by_ant, pass);
    walk.finish(observed_.infected_by_ant, pass);
    walk.finish(observed_.starving_by_ant, pass);
    walk.finish(observed_.dehydrated_by_ant, pass);
    walk.finish(observed_.food_hint_by_ant, pass);
    walk.finish(observed_.water_hint_by_ant, pass);

    // Brood is not limited by `only`. Every brood item in the frame is compared on every pass, and
    // a brood item never seen before files BroodLaid, even on the first observation.
    for (std::size_t k = 0; k < seen.brood.size(); ++k) {
        const protocol::BroodView& b = seen.brood[k];
        // put_at takes the frame position along with the key. The key alone decides which entry is
        // compared and stamped.
        const auto previous = observed_.brood_stages.put_at(k, brood_key(b), b.stage, pass);
        if (previous && *previous == b.stage) continue;
        std::vector<Factor> f;
        if (previous) {
            f.push_back(factor(concat("stage ", protocol::name(*previous), "->", protocol::name(b.stage)),
                index_of(b.stage), std::nullopt, 1.0f));
        } else {
            f.push_back(
                factor(concat("laid as ", protocol::name(b.stage)), index_of(b.stage), std::nullopt, 1.0f));
        }
        f.push_back(factor("condition", b.condition, std::nullopt, 0.9f));
        f.push_back(factor("care debt ticks", static_cast<float>(b.care_debt_ticks), 0.0f, 0.7f));
        // Brood records name only the colony and never a tile.
        record_simulation_transition(b.colony_id, seen.tick, protocol::brood_ref(b.id),
            {protocol::colony_ref(b.colony_id)}, previous ? AuditStage::Changed : AuditStage::Started,
            previous ? Outcome::BroodStageChanged : Outcome::BroodLaid,
            previous ? "simulation.brood.stage_changed" : "simulation.brood.laid", 1.0f, std::move(f));
    }
    // Returns the brood entries this pass did not stamp and drops them from the map. The test
    // shows them coming out in ascending (colony, id) order, after all stage records.
    for (const auto& [key, stage] : observed_.brood_stages.take_unseen(pass)) {
        record_simulation_transition(key.colony, seen.tick, protocol::brood_ref(key.brood),
            {protocol::colony_ref(key.colony)}, AuditStage::Completed, Outcome::BroodRemoved,
            "simulation.brood.removed", 1.0f,
            {factor(concat("last live stage ", protocol::name(stage)), index_of(stage), std::nullopt, 1.0f)});
    }

    // Items lie on the shared site or belong to the active world: their records stay with it.
    const std::uint32_t site_colony = world_.colony_id.value;
    for (std::size_t k = 0; k < seen.items.size(); ++k) {
        const protocol::ItemView& item = seen.items[k];
        const ItemAuditState now = item_audit_state(item);
        // Items are compared by id. As with brood, every item is compared on every pass.
        const auto previous = observed_.item_states.put_at(k, item.id, now, pass);
        if (previous && *previous == now) continue;  // most items, most steps: nothing to file
        std::vector<EntityRef> related = item_related(now);
        const EntityRef subject = item_subject(item.id);
        // The first sight of an item files ItemAppeared, with a "remaining units" factor only when
        // it has a quantity.
        if (!previous) {
            std::vector<Factor> f{
                factor(concat("item ", protocol::name(now.kind)), 1.0f, std::nullopt, 1.0f)};
            if (now.quantity) f.push_back(factor("remaining units", units(now.quantity), std::nullopt, 1.0f));
            record_simulation_transition(site_colony, seen.tick, subject, std::move(related),
                AuditStage::Started, Outcome::ItemAppeared, "simulation.item.appeared", 1.0f, std::move(f));
        } else if (previous->position != now.position) {
            // A move names both the new tile and the old one.
            related.push_back(protocol::tile_ref(previous->position));
            const protocol::TilePos p = previous->position;
            record_simulation_transition(site_colony, seen.tick, subject, std::move(related),
                AuditStage::Changed,
                now.kind == protocol::ItemKind::Corpse ? Outcome::CorpseMoved : Outcome::ItemMoved,
                "simulation.item.moved", 1.0f,
                {factor(concat("position (", p.x, ",", p.y, ")->(", now.position.x, ",", now.position.y, ")"),
                    1.0f, std::nullopt, 1.0f)});
        } else if (previous->quantity != now.quantity) {
            record_simulation_transition(site_colony, seen.tick, subject, std::move(related),
                AuditStage::Changed, Outcome::ItemQuantityChanged, "simulation.item.quantity_changed", 1.0f,
                {factor("previous units", units(previous->quantity), std::nullopt, 0.8f),
                    factor("remaining units", units(now.quantity), std::nullopt, 1.0f)});
        } else if (previous->claimant != now.claimant) {
            // A claim change carries no factors. The related list names the new claimant, if there
            // is one.
            record_simulation_transition(site_colony, seen.tick, subject, std::move(related),
                AuditStage::Changed, Outcome::ItemClaimChanged, "simulation.item.claim_changed", 1.0f, {});
        }
    }
    // Items left unstamped are removed, in ascending id order per the tests. Each is filed under
    // its last known tile and claimant.
    for (const auto& [id, state] : observed_.item_states.take_unseen(pass)) {
        record_simulation_transition(site_colony, seen.tick, item_subject(id), item_related(state),
            AuditStage::Completed, Outcome::ItemRemoved, "simulation.item.removed", 1.0f,
            {factor(concat("item ", protocol::name(state.kind)), 1.0f, std::nullopt, 1.0f),
                factor("last quantity", units(state.quantity), 0.0f, 0.8f)});
    }
}

void NativeRunner::rebuild_observer_history(const FrameSnapshot& frame) {
    // Refills the eight history maps straight from the frame and files nothing. The activity, dig
    // target, condition and routine maps are left untouched.
    const std::uint64_t pass = ++observed_.pass;
    observed_.role_by_ant.clear();
    observed_.infected_by_ant.clear();
    observed_.starving_by_ant.clear();
    observed_.dehydrated_by_ant.clear();
    observed_.food_hint_by_ant.clear();
    observed_.water_hint_by_ant.clear();
    observed_.brood_stages.clear();
    observed_.item_states.clear();
    // Reads frame.ants directly, not an ObservedViews. When two views share a key, the later put
    // overwrites the earlier, so the later view is kept.
    for (const AntView& a : frame.ants) {
        const AntKey key = ant_key(a);
        observed_.role_by_ant.put(key, a.role, pass);
        observed_.infected_by_ant.put(key, a.infected, pass);
        observed_.starving_by_ant.put(key, a.starving_ticks > 0, pass);
        observed_.dehydrated_by_ant.put(key, a.dehydrated_ticks > 0, pass);
        observed_.food_hint_by_ant.put(key, a.food_hint, pass);
        observed_.water_hint_by_ant.put(key, a.water_hint, pass);
    }
    for (const protocol::BroodView& b : frame.brood) observed_.brood_stages.put(brood_key(b), b.stage, pass);
    for (const protocol::ItemView& item : frame.items)
        observed_.item_states.put(item.id, item_audit_state(item), pass);
}

void NativeRunner::fill_observer_maps(const FrameSnapshot& frame) {
    rebuild_observer_history(frame);
    // A second pass, for the four maps rebuild_observer_history leaves alone.
    const std::uint64_t pass = ++observed_.pass;
    observed_.activity_by_ant.clear();
    observed_.dig_target_by_ant.clear();
    observed_.condition_by_ant.clear();
    // The routine map is emptied and not refilled, so folded counts and known tiles start over.
    // Routines are recreated by the next activity walk's touch.
    observed_.routine_by_ant.clear();
    for (const AntView& a : frame.ants) {
        observed_.activity_by_ant.put(ant_key(a), a.activity, pass);
        observed_.dig_target_by_ant.put(ant_key(a), a.dig_target, pass);
        // Uses the plain band with no hysteresis, the same as a new ant gets.
        observed_.condition_by_ant.put(ant_key(a), condition_band(a.health, a.bioburden), pass);
    }
}

}  // namespace zorvane::app::runner
