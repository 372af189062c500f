/*
 * Turns the spellings users type after watch and unwatch into canonical habitat-field and metric
 * names. Each vocabulary is a constant table of Forms rows. find_form scans a table for a typed
 * word, and canonical_names derives the canonical list at compile time, so listings and lookups
 * come from the same rows. A static_assert ties the field table to the header's kWatchFieldNames.
 * Both public switches send each TargetKind to the same table, so a kind's accepted words and its
 * listed names cannot drift apart.
 */
#include "command/watch_vocabulary.hpp"

#include "command/lexer.hpp"

#include <cstddef>

namespace zorvane::command {
namespace {

// A canonical name and up to three other accepted forms (empty slots match nothing).
struct Forms {
    std::string_view canonical;
    // Three slots cover the most alternates any row needs (rest-ticks uses all three); a row
    // needing a fourth would require widening this array.
    std::array<std::string_view, 3> others;
};

// Each row tries its canonical name first and then its alternates in order, and the first matching
// row wins, so an alternate equal to an earlier row's word would be shadowed. Matching goes
// through keyword_is, which the tests show ignores letter case but not separators. The result
// views the table's canonical literal, never the input: "co2" misses "carbon-dioxide" and
// "carbon_dioxide", then hits the second alternate and returns "carbon-dioxide".
template <std::size_t N>
[[nodiscard]] std::optional<std::string_view> find_form(
    const std::array<Forms, N>& table, std::string_view text) {
    for (const Forms& f : table) {
        if (keyword_is(text, f.canonical)) return f.canonical;
        for (std::string_view other : f.others) {
            // Skipping empty slots keeps an empty word from matching an unused slot; the tests
            // expect "" to find nothing.
            if (!other.empty() && keyword_is(text, other)) return f.canonical;
        }
    }
    return std::nullopt;
}

template <std::size_t N>
[[nodiscard]] constexpr std::array<std::string_view, N> canonical_names(const std::array<Forms, N>& table) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) names[i] = table[i].canonical;
    return names;
}

constexpr auto kFields = std::to_array<Forms>({
    {"moisture", {}},
    {"temperature", {}},
    {"oxygen", {}},
    {"carbon-dioxide", {"carbon_dioxide", "co2"}},
    {"soil-stress", {"soil_stress"}},
    {"organic-load", {"organic_load"}},
    {"microbial-pressure", {"microbial_pressure"}},
    {"pheromone-trail", {"pheromone_trail"}},
    {"pheromone-alarm", {"pheromone_alarm"}},
    {"pheromone-nest", {"pheromone_nest"}},
    {"activity", {}},
    {"topology-depth", {"topology_depth", "depth"}},
});
// Compilation fails if kFields differs from the header's list in order or spelling.
static_assert(canonical_names(kFields) == kWatchFieldNames);

// Thirty-six rows, shared by Ant and Queen. Short alternates such as "food", "soil" and "trail"
// map to the counters whose canonical names begin with those words.
constexpr auto kAntMetrics = std::to_array<Forms>({
    {"energy", {}},
    {"health", {}},
    {"hydration", {}},
    {"crop", {}},
    {"starving-ticks", {"starving_ticks", "starving"}},
    {"dehydrated-ticks", {"dehydrated_ticks", "dehydrated"}},
    {"rest-ticks", {"rest_ticks", "rest", "rest_ticks_left"}},
    {"infected", {}},
    {"infection-ticks", {"infection_ticks", "infection"}},
    {"bioburden", {"burden"}},
    {"immune-reserve", {"immune_reserve", "immune"}},
    {"activity", {}},
    {"role", {}},
    {"class", {"caste"}},
    {"species", {}},
    {"colony", {"colony-id", "colony_id"}},
    {"lineage", {"lineage-id", "lineage_id"}},
    {"age", {}},
    {"boldness", {}},
    {"carrying-brood", {"carrying_brood"}},
    {"carrying-corpse", {"carrying_corpse"}},
    {"food-memory", {"food_memory", "food-hint", "food_hint"}},
    {"water-memory", {"water_memory", "water-hint", "water_hint"}},
    {"dig-target", {"dig_target"}},
    {"distance-walked", {"distance_walked", "distance"}},
    {"food-delivered", {"food_delivered", "food"}},
    {"soil-moved", {"soil_moved", "soil"}},
    {"brood-moved", {"brood_moved", "brood"}},
    {"corpses-removed", {"corpses_removed", "corpses"}},
    {"grooming-sessions", {"grooming_sessions", "grooming"}},
    {"infections-caught", {"infections_caught", "infections"}},
    {"infections-survived", {"infections_survived"}},
    {"drinking-visits", {"drinking_visits", "drinking"}},
    {"trail-deposits", {"trail_deposits", "trail"}},
    {"alarm-deposits", {"alarm_deposits", "alarm"}},
    {"predator-assists", {"predator_assists", "defence"}},
});
// For brood, "health" is accepted as an alternate for condition.
constexpr auto kBroodMetrics = std::to_array<Forms>({
    {"stage", {}},
    {"condition", {"health"}},
    {"care-debt", {"care_debt"}},
    {"fed", {}},
    {"x", {}},
    {"y", {}},
});
constexpr auto kPredatorMetrics = std::to_array<Forms>({
    {"kind", {"species"}},
    {"health", {"hp"}},
    {"age", {}},
    {"x", {}},
    {"y", {}},
});
// One table serves Food, Corpse and Item subjects alike.
constexpr auto kItemMetrics = std::to_array<Forms>({
    {"kind", {"type"}},
    {"quantity", {"units"}},
    {"decay", {}},
    {"boldness", {}},
    {"lineage", {}},
    {"claimant", {"claimant-colony", "claimant_colony"}},
    {"origin", {"origin-colony", "origin_colony"}},
    {"x", {}},
    {"y", {}},
});

// Namespace-scope constexpr arrays give the spans returned by watch_metric_names static storage.
constexpr auto kAntMetricNames = canonical_names(kAntMetrics);
constexpr auto kBroodMetricNames = canonical_names(kBroodMetrics);
constexpr auto kPredatorMetricNames = canonical_names(kPredatorMetrics);
constexpr auto kItemMetricNames = canonical_names(kItemMetrics);

}  // namespace

std::optional<std::string_view> canonical_watch_field(std::string_view text) {
    return find_form(kFields, text);
}

// Ant and Queen share one table, and Food, Corpse and Item share another; Chamber and Entity
// accept no metric at all.
std::optional<std::string_view> canonical_watch_metric(TargetKind kind, std::string_view text) {
    switch (kind) {
        case TargetKind::Ant:
        case TargetKind::Queen:
            return find_form(kAntMetrics, text);
        case TargetKind::Brood:
            return find_form(kBroodMetrics, text);
        case TargetKind::Predator:
            return find_form(kPredatorMetrics, text);
        case TargetKind::Food:
        case TargetKind::Corpse:
        case TargetKind::Item:
            return find_form(kItemMetrics, text);
        case TargetKind::Chamber:
        case TargetKind::Entity:
            return std::nullopt;
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

// Mirrors canonical_watch_metric case for case, so every listed name reads back as itself; Chamber
// and Entity get an empty span.
std::span<const std::string_view> watch_metric_names(TargetKind kind) {
    switch (kind) {
        case TargetKind::Ant:
        case TargetKind::Queen:
            return kAntMetricNames;
        case TargetKind::Brood:
            return kBroodMetricNames;
        case TargetKind::Predator:
            return kPredatorMetricNames;
        case TargetKind::Food:
        case TargetKind::Corpse:
        case TargetKind::Item:
            return kItemMetricNames;
        case TargetKind::Chamber:
        case TargetKind::Entity:
            return {};
    }
    return {};
}

}  // namespace zorvane::command
