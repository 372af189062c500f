/*
 * Builds the status JSON from one frame snapshot plus a StatusInputs taken from the runner, and
 * maps view enumerations to the English labels the answers count by. Each label table is indexed
 * by its enumeration's numeric value and is checked at compile time against that enumeration's
 * variant count. label_of stops the process on a value past its table. status_view assembles every
 * key in one place, drawing on colony_json, predator_json, class_counts and health_json.
 * status_inputs supplies the values a frame does not carry.
 */
#include "mcp/tools/status_view.hpp"

#include "mcp/server/answers.hpp"
#include "app/runner/native_runner.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace zorvane::mcp {
namespace {

// Entry i is the label for AntClass value i, so reordering either the table or the enumeration
// relabels every count.
constexpr std::array<std::string_view, 8> kAntClassLabels{"Queen", "Nurse", "Excavator", "Forager", "Soldier",
    "Ventilation worker", "Sanitation worker", "Care worker"};
static_assert(kAntClassLabels.size() == enum_variant_count(protocol::AntClass{}));

constexpr std::array<std::string_view, 3> kBroodLabels{"Egg", "Larva", "Pupa"};
// This table has no assert of its own. It is indexed by the same BroodStageView values, so it must
// keep the same length and order as kBroodLabels.
constexpr std::array<std::string_view, 3> kAlateBroodLabels{"Alate egg", "Alate larva", "Alate pupa"};
static_assert(kBroodLabels.size() == enum_variant_count(protocol::BroodStageView{}));

constexpr std::array<std::string_view, 7> kItemLabels{"Seed resource", "Insect resource", "Aphid herd",
    "Corpse", "Placed upgrade", "Alate queen", "Alate male"};
static_assert(kItemLabels.size() == enum_variant_count(protocol::ItemKind{}));

constexpr std::array<std::string_view, 4> kEventRoleLabels{"Nurse", "Excavator", "Forager", "Soldier"};
static_assert(kEventRoleLabels.size() == enum_variant_count(protocol::AntRole{}));

constexpr std::array<std::string_view, 3> kEventPredatorLabels{
    "Ground beetle", "Wolf spider", "Green Woodpecker"};
static_assert(kEventPredatorLabels.size() == enum_variant_count(protocol::PredatorKindView{}));

// Health below this counts as impaired, bioburden above it as high; the bound itself as neither.
constexpr float kConditionThreshold = 0.6f;

// A value past its table comes from a frame our own code built wrong.
template <std::size_t N, class E>
[[nodiscard]] std::string_view label_of(const std::array<std::string_view, N>& labels, E value) {
    // The enumeration is used as a plain index. For example, an AntClass of value 8 fails 8 >= 8
    // and stops the process instead of reading past the array.
    const auto i = static_cast<std::size_t>(value);
    if (i >= N) core::fatal("view enumeration outside its label table");
    return labels[i];
}

// Counts per label, written in ascending byte order of the labels.
[[nodiscard]] app::Json counts_json(const std::map<std::string_view, std::uint64_t>& counts) {
    app::Json out = app::Json::object();
    for (const auto& [label, count] : counts) out[std::string(label)] = count;
    return out;
}

[[nodiscard]] app::Json health_json(const protocol::FrameSnapshot& frame) {
    app::Json out = app::Json::object();
    const std::size_t n = frame.ants.size();
    std::uint64_t impaired = 0;
    std::uint64_t high_bioburden = 0;
    // With no ants the means would be 0/0, so all three statistics are written as null while both
    // counts stay zero.
    if (n == 0) {
        out["highBioburden"] = high_bioburden;
        out["impaired"] = impaired;
        out["mean"] = nullptr;
        out["meanBioburden"] = nullptr;
        out["minimum"] = nullptr;
        return out;
    }
    // Sums in frame order from negative zero, in f32, as the view defines them.
    float health_sum = -0.0f;
    // Negative zero is the additive identity for floats, so even a single ant's -0.0 passes
    // through the sum unchanged.
    float bioburden_sum = -0.0f;
    // Starting at 1.0 caps the reported minimum. A health above 1.0 never lowers it, and if every
    // health is NaN it stays 1.0.
    float minimum = 1.0f;
    for (const protocol::AntView& a : frame.ants) {
        health_sum += a.health;
        bioburden_sum += a.bioburden;
        // NaN fails every comparison, so a NaN health is neither the minimum nor impaired. It
        // still turns health_sum into NaN, which makes the mean null.
        if (!std::isnan(a.health) && a.health < minimum) minimum = a.health;
        if (a.health < kConditionThreshold) ++impaired;
        if (a.bioburden > kConditionThreshold) ++high_bioburden;
    }
    // Converting n to float is exact only up to 2^24 ants; beyond that the divisor rounds.
    const float count = static_cast<float>(n);
    out["highBioburden"] = high_bioburden;
    out["impaired"] = impaired;
    out["mean"] = finite_or_null(health_sum / count);
    out["meanBioburden"] = finite_or_null(bioburden_sum / count);
    out["minimum"] = finite_or_null(minimum);
    return out;
}

}  // namespace

std::string_view ant_class_label(protocol::AntClass c) { return label_of(kAntClassLabels, c); }

std::string_view brood_label(protocol::BroodStageView stage, bool alate) {
    // Alate brood uses a separate table with the same indexing, so Larva with alate set gives
    // "Alate larva".
    return label_of(alate ? kAlateBroodLabels : kBroodLabels, stage);
}

std::string_view item_label(protocol::ItemKind kind) { return label_of(kItemLabels, kind); }

std::string_view event_role_label(protocol::AntRole role) { return label_of(kEventRoleLabels, role); }

std::string_view event_predator_label(protocol::PredatorKindView kind) {
    return label_of(kEventPredatorLabels, kind);
}

std::string_view world_mode_label(std::optional<sim::WorldMode> mode) {
    // status_inputs leaves mode empty when the record has no setup, and that case reads here as
    // the legacy sandbox.
    if (!mode) return "legacy-sandbox";
    return *mode == sim::WorldMode::Real ? "real" : "sandbox";
}

StatusInputs status_inputs(const app::runner::NativeRunner& runner, std::uint64_t seed) {
    StatusInputs in;
    in.seed = seed;
    // With no setup, mode stays empty, which status_view also treats as allowing time controls.
    if (runner.record().setup) in.mode = runner.record().setup->mode;
    in.active_colony = runner.record().active_colony;
    in.overlay = runner.overlay();
    in.colonies = runner.colonies();
    in.state_hash = runner.state_hash();
    return in;
}

app::Json class_counts(const protocol::FrameSnapshot& frame) {
    std::map<std::string_view, std::uint64_t> ants;
    // Map keys are views into the static label tables, so they stay valid as long as the map does.
    // Only labels that actually occur get an entry.
    for (const protocol::AntView& a : frame.ants) ++ants[ant_class_label(a.ant_class)];
    std::map<std::string_view, std::uint64_t> brood;
    for (const protocol::BroodView& b : frame.brood) ++brood[brood_label(b.stage, b.is_alate)];
    std::map<std::string_view, std::uint64_t> items;
    for (const protocol::ItemView& i : frame.items) ++items[item_label(i.kind)];
    app::Json out = app::Json::object();
    out["ants"] = counts_json(ants);
    out["brood"] = counts_json(brood);
    out["items"] = counts_json(items);
    return out;
}

app::Json colony_json(const app::runner::ColonyRecordView& row) {
    app::Json out = app::Json::object();
    out["active"] = row.active;
    // A colony without a founder lineage writes null, so every row carries the same keys.
    out["founderLineage"] = row.founder_lineage ? app::Json(*row.founder_lineage) : app::Json(nullptr);
    out["id"] = row.id;
    out["introduced"] = row.introduced;
    out["label"] = row.label;
    put_seed(out, row.seed);
    return out;
}

app::Json predator_json(const protocol::PredatorView& p) {
    app::Json position = app::Json::object();
    position["x"] = p.tile.x;
    position["y"] = p.tile.y;
    app::Json out = app::Json::object();
    out["ageTicks"] = p.age_ticks;
    out["hp"] = p.hp;
    out["id"] = p.id;
    // The kind is written with protocol::name, not event_predator_label, so a wolf spider appears
    // as "WolfSpider" here but as "Wolf spider" in event labels.
    out["kind"] = protocol::name(p.kind);
    out["position"] = std::move(position);
    return out;
}

app::Json finite_or_null(float v) {
    // Both NaN and the infinities become null, because JSON has no number for them.
    return std::isfinite(v) ? app::Json(static_cast<double>(v)) : app::Json(nullptr);
}

app::Json status_view(const protocol::FrameSnapshot& frame, const StatusInputs& inputs) {
    app::Json colonies = app::Json::array();
    for (const app::runner::ColonyRecordView& row : inputs.colonies) colonies.push_back(colony_json(row));
    app::Json predators = app::Json::array();
    for (const protocol::PredatorView& p : frame.predators) predators.push_back(predator_json(p));

    app::Json out = app::Json::object();
    out["activeColonyId"] = inputs.active_colony;
    // ants, brood and items hold bare sizes; their per-label breakdown goes under classes.
    out["ants"] = frame.ants.size();
    out["biome"] = protocol::name(frame.world.biome);
    out["brood"] = frame.brood.size();
    out["classes"] = class_counts(frame);
    out["colonies"] = std::move(colonies);
    out["colonyId"] = frame.world.colony_id;
    out["dayOfYear"] = frame.day_of_year;
    out["deaths"] = frame.deaths;
    out["foodGathered"] = frame.food_gathered;
    out["granary"] = frame.granary;
    out["health"] = health_json(frame);
    out["hourOfDay"] = frame.hour_of_day;
    out["items"] = frame.items.size();
    out["observationPoints"] = frame.observation_points;
    out["overlay"] = protocol::name(inputs.overlay);
    out["population"] = frame.population;
    out["predators"] = std::move(predators);
    out["queenReproductiveCondition"] = finite_or_null(frame.queen_reproductive_condition);
    out["revision"] = frame.revision;
    out["season"] = protocol::name(frame.season);
    put_seed(out, inputs.seed);
    // A frame without a species writes an empty string, not null.
    out["species"] = frame.world.species ? *frame.world.species : std::string();
    out["speciesProfileVersion"] = frame.world.species_profile_version;
    // The hash is written as a decimal string so that readers holding JSON numbers as doubles keep
    // all 64 bits. A value like 18000000000000000001 would otherwise round.
    out["stateHash"] = std::to_string(inputs.state_hash);
    out["tick"] = frame.tick;
    // An empty mode compares unequal to Real, so legacy worlds allow time controls just as sandbox
    // worlds do.
    out["timeControlsAllowed"] = inputs.mode != sim::WorldMode::Real;
    out["weather"] = protocol::name(frame.weather);
    out["worldMode"] = world_mode_label(inputs.mode);
    out["year"] = frame.year;
    return out;
}

}  // namespace zorvane::mcp
