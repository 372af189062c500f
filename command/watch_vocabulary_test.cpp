/*
 * Checks the watch vocabulary: field lookup folds case but keeps separators distinct, metric
 * lookup depends on the subject kind, table sizes match, and every canonical name maps back to
 * itself.
 */
#include "command/watch_vocabulary.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::command {
namespace {

using T = TargetKind;

TEST(WatchVocabulary, FieldsFoldCaseButNotSeparators) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> field;
    };
    // The negative cases cover a word that is only part of a name, a space in place of a
    // separator, an unlisted hyphenated form and the empty word.
    const Case cases[] = {
        {"oxygen", "oxygen"},
        {"CO2", "carbon-dioxide"},
        {"carbon_dioxide", "carbon-dioxide"},
        {"Depth", "topology-depth"},
        {"Soil_Stress", "soil-stress"},
        {"PHEROMONE-NEST", "pheromone-nest"},
        {"pressure", std::nullopt},
        {"soil stress", std::nullopt},
        {"co-2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(canonical_watch_field(c.text), c.field);
    }
    for (std::string_view name : kWatchFieldNames) EXPECT_EQ(canonical_watch_field(name), name);
}

TEST(WatchVocabulary, MetricsDependOnTheSubjectKind) {
    struct Case {
        T kind;
        std::string_view text;
        std::optional<std::string_view> metric;
    };
    // rest_ticks_left is listed only with underscores, so its hyphenated form fails. Brood has no
    // energy metric, and Chamber and Entity accept nothing.
    const Case cases[] = {
        {T::Ant, "Caste", "class"},
        {T::Ant, "food_hint", "food-memory"},
        {T::Ant, "defence", "predator-assists"},
        {T::Ant, "rest_ticks_left", "rest-ticks"},
        {T::Ant, "rest-ticks-left", std::nullopt},
        {T::Ant, "", std::nullopt},
        {T::Queen, "energy", "energy"},
        {T::Brood, "energy", std::nullopt},
        {T::Brood, "health", "condition"},
        {T::Predator, "hp", "health"},
        {T::Predator, "species", "kind"},
        {T::Food, "units", "quantity"},
        {T::Corpse, "origin-colony", "origin"},
        {T::Item, "claimant_colony", "claimant"},
        {T::Chamber, "x", std::nullopt},
        {T::Entity, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(canonical_watch_metric(c.kind, c.text), c.metric);
    }
    // The sizes follow the table rows: 36 ant metrics, 5 predator metrics and 9 item metrics, the
    // last reached through Food.
    EXPECT_EQ(watch_metric_names(T::Ant).size(), 36u);
    EXPECT_EQ(watch_metric_names(T::Queen).front(), "energy");
    EXPECT_EQ(watch_metric_names(T::Predator).size(), 5u);
    EXPECT_EQ(watch_metric_names(T::Food).size(), 9u);
    EXPECT_TRUE(watch_metric_names(T::Chamber).empty());
    // Every canonical name reads back as itself.
    for (T kind : {T::Ant, T::Brood, T::Queen, T::Food, T::Corpse, T::Predator, T::Item}) {
        for (std::string_view name : watch_metric_names(kind))
            EXPECT_EQ(canonical_watch_metric(kind, name), name);
    }
}

}  // namespace
}  // namespace zorvane::command
