/*
 * Checks the labels the embedded English catalogue gives to every outcome, to each plain factor
 * name and to structured factor keys, including the unknown, malformed and misspelt forms. It also
 * checks when a readout adds a two-decimal value. The last test builds a `Localiser` by hand with
 * a second selected catalogue, to show that numbers take that catalogue's separators.
 */
#include "app/localisation/localised_causal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::localisation {
namespace {

using causality::Outcome;

TEST(LocalisedOutcomeLabel, EveryOutcomeHasItsLabel) {
    // Listed in `Outcome` order: entry i is the expected label for `static_cast<Outcome>(i)`.
    const std::vector<std::string_view> labels = {
        "Action",
        "Interface transition",
        "Backend operation",
        "Diagnostic",
        "Frame sample",
        "Command applied",
        "Command rejected",
        "Task changed",
        "Role changed",
        "Brood laid",
        "Brood stage changed",
        "Infection started",
        "Infection recovered",
        "Starvation started",
        "Starvation recovered",
        "Food discovered",
        "Route abandoned",
        "Recruitment",
        "Alarm response",
        "Brood relocated",
        "Chamber avoided",
        "Ventilation",
        "Hygiene",
        "Condition impaired",
        "Condition recovered",
        "Injury",
        "Death",
        "Corpse moved",
        "Collapse",
        "Evacuation",
        "Queen laying paused",
        "Queen laying resumed",
        "Colony milestone",
        "Eclosion",
        "Predator arrival",
        "Predator departure",
        "Predator attack",
        "Predator killed",
        "Colony extinct",
        "Ecosystem extinct",
        "Weather changed",
        "Season changed",
        "Granary full",
        "Granary empty",
        "Food spoiled",
        "Dehydration started",
        "Dehydration recovered",
        "Water discovered",
        "Brood completed or lost",
        "Object used, decayed or departed",
        "Object appeared",
        "Object moved",
        "Object quantity changed",
        "Object claim changed",
    };
    // This is a fatal check, so a count mismatch stops the test before the loop reads past the end
    // of either list.
    ASSERT_EQ(labels.size(), enum_variant_count(Outcome{}));
    const Localiser& l = embedded_en_gb_localiser();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The trace gives the outcome's recorded name, so a failure points at a variant rather
        // than at an index.
        SCOPED_TRACE(causality::kOutcomeNames[i]);
        EXPECT_EQ(localised_outcome_label(l, static_cast<Outcome>(i)), labels[i]);
    }
}

struct LabelCase {
    std::string_view key;
    std::string_view label;
};

TEST(LocalisedFactorLabel, PlainFactorNames) {
    // Each recorder name is paired with its English label. Some labels differ from the name, such
    // as "crop" and "crop contents", which shows that text comes from the catalogue key, not from
    // the name.
    const std::vector<LabelCase> cases = {
        {"wind", "wind"},
        {"crop", "crop contents"},
        {"energy", "energy"},
        {"oxygen", "oxygen"},
        {"health", "health"},
        {"boldness", "boldness"},
        {"bioburden", "bioburden"},
        {"hydration", "hydration"},
        {"age ticks", "age in ticks"},
        {"condition", "condition"},
        {"organic load", "organic load"},
        {"dig target x", "dig target x"},
        {"dig target y", "dig target y"},
        {"memory ticks", "memory duration in ticks"},
        {"food target x", "food target x"},
        {"food target y", "food target y"},
        {"last quantity", "previous item quantity"},
        {"command result", "command result"},
        {"carbon dioxide", "carbon dioxide"},
        {"immune reserve", "immune reserve"},
        {"starving ticks", "starvation duration in ticks"},
        {"water target x", "water target x"},
        {"water target y", "water target y"},
        {"previous units", "previous resource units"},
        {"infection ticks", "infection duration in ticks"},
        {"care debt ticks", "care debt in ticks"},
        {"remaining units", "remaining resource units"},
        {"dehydrated ticks", "dehydration duration in ticks"},
        {"microbial pressure", "microbial pressure"},
        {"surface temperature c", "surface temperature deg C"},
    };
    const Localiser& l = embedded_en_gb_localiser();
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(localised_factor_label(l, c.key), c.label);
    }
}

TEST(LocalisedFactorLabel, StructuredKeys) {
    // These cases cover the edges of each rule: an unknown name on either side of an arrow, a
    // prefix without an arrow, a second arrow, case and trailing spaces, the last "#" in predator
    // keys, and "roles", which looks like a prefix but does not match one.
    const std::vector<LabelCase> cases = {
        {"role Nurse->Forager", "role: Nurse to Forager"},
        {"role Builder->Soldier", "role: Builder to Guard"},
        {"role Nurse->Queen", "role: Nurse to recorded factor"},
        {"role Nurse", "role changed"},
        {"role ", "role changed"},
        {"activity Idle->Dig", "activity: Idle to Digging"},
        {"activity CarryBrood->PlaceBrood", "activity: Carrying brood to Placing brood"},
        {"activity Idle", "activity changed"},
        {"activity ", "activity changed"},
        {"activity Idle->Dig->Feed", "activity: Idle to recorded factor"},
        {"condition Stable->Critical", "condition: stable to critical"},
        {"condition Impaired->Stable", "condition: impaired to stable"},
        {"condition Stable", "condition changed"},
        {"weather Rain", "weather: RAIN"},
        {"weather ColdSnap", "weather: COLD SNAP"},
        {"weather Snow", "weather: recorded factor"},
        {"laid as Egg", "brood stage: Egg"},
        {"stage Larva->Pupa", "brood stage: Larva to Pupa"},
        {"stage Egg", "brood stage changed"},
        {"cause None", "event cause: an unknown cause"},
        {"cause Whatever", "event cause: an unknown cause"},
        {"cause Eclosion", "event cause: eclosion"},
        {"cause PredatorLifespan", "event cause: the predator's natural lifespan"},
        {"cause SoldierDefense", "event cause: guard defence"},
        {"cause Flooding", "event cause: tunnel flooding"},
        {"authored event FirstEgg", "authored event: the queen laid her first egg"},
        {"authored event AntDied", "authored event: Death"},
        {"authored event Nothing", "authored event: recorded factor"},
        {"last live stage Pupa", "last live brood stage: Pupa"},
        {"last live stage pupa", "last live brood stage: recorded factor"},
        {"position (3,4)->(5,6)", "position: (3,4) to (5,6)"},
        {"position (3,4)", "recorded factor"},
        {"item FoodSeed", "item kind: plant matter resource"},
        {"item Honeydew", "item kind: aphid herd"},
        {"item PlacedUpgrade", "item kind: placed upgrade"},
        {"item Pebble", "item kind: recorded factor"},
        {"predator GreenWoodpecker #12", "green woodpecker #12"},
        {"predator WolfSpider", "wolf spider #?"},
        {"predator  GroundBeetle  #  7 ", "ground beetle #7"},
        {"predator Wolf#Spider #3", "recorded factor #3"},
        {"predator ", "recorded factor #?"},
        {"food memory from 0:12", "food memory from ant 0:12"},
        {"food memory from ", "food memory from ant "},
        {"Energy", "recorded factor"},
        {"energy ", "recorded factor"},
        {"", "recorded factor"},
        {"roles Nurse->Forager", "recorded factor"},
    };
    const Localiser& l = embedded_en_gb_localiser();
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(localised_factor_label(l, c.key), c.label);
    }
}

TEST(LocalisedFactorReadout, ValuesFollowLabelsThatDoNotCarryOne) {
    struct ReadoutCase {
        std::string_view key;
        float value;
        std::string_view readout;
    };
    // A key whose label already names its value drops the number. The rest get "=" and two
    // decimals, with a sign on negative zero and the value 0.125 shown as "0.12".
    const std::vector<ReadoutCase> cases = {
        {"energy", 0.25f, "energy=0.25"},
        {"health", -0.5f, "health=-0.50"},
        {"health", -0.0f, "health=-0.00"},
        {"age ticks", 12345.0f, "age in ticks=12,345.00"},
        {"weather Rain", 1.0f, "weather: RAIN=1.00"},
        {"food memory from 3", 2.0f, "food memory from ant 3=2.00"},
        {"position (3,4)", 1.0f, "recorded factor=1.00"},
        {"activity Idle", 1.0f, "activity changed=1.00"},
        {"Energy", 0.125f, "recorded factor=0.12"},
        {"role Nurse->Forager", 7.0f, "role: Nurse to Forager"},
        {"position (3,4)->(5,6)", 1.0f, "position: (3,4) to (5,6)"},
        {"laid as Egg", 1.0f, "brood stage: Egg"},
        {"last live stage Larva", 1.0f, "last live brood stage: Larva"},
        {"authored event Pop100", 1.0f, "authored event: the colony reached a population milestone"},
        {"cause OldAge", 1.0f, "event cause: old age"},
        {"predator WolfSpider #2", 1.0f, "wolf spider #2"},
        {"item Corpse", 1.0f, "item kind: corpse"},
        {"command result", 0.5f, "result: applied"},
        {"command result", 1.0f, "result: applied"},
        {"command result", 0.49f, "result: rejected"},
        {"command result", std::numeric_limits<float>::quiet_NaN(), "result: rejected"},
        {"command handed to world", 1.0f, "result: handed to the world for its next tick"},
        // What a marking told of a tile is read as filed, whatever its count.
        {"dig mark waits: no open tile lies beside it yet", 40.0f,
            "dig mark waits: no open tile lies beside it yet"},
        {"dig mark cleared", 2.0f, "dig mark cleared"},
        {"dig marks", 2.0f, "recorded factor=2.00"},
    };
    const Localiser& l = embedded_en_gb_localiser();
    for (const ReadoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        EXPECT_EQ(localised_factor_readout(l, c.key, c.value), c.readout);
    }
}

// Catalogue 0 is the embedded English one. A copy under "xx" swaps both separators and overrides
// only the energy label, so "health" keeps the copied English text.
TEST(LocalisedFactorReadout, TheSelectedCatalogueFormatsTheNumber) {
    Localiser l;
    l.catalogues.push_back(parse_embedded_catalogue());
    Catalogue own = l.catalogues[0];
    own.locale = "xx";
    own.decimal_separator = ",";
    own.grouping_separator = ".";
    own.messages.insert_or_assign("causal.factor.energy", "Energie");
    l.catalogues.push_back(std::move(own));
    // Selecting index 1 makes both the labels and the number format come from the "xx" copy:
    // 1234.5 becomes "1.234,50".
    l.selected = 1;
    EXPECT_EQ(localised_factor_readout(l, "energy", 1234.5f), "Energie=1.234,50");
    EXPECT_EQ(localised_factor_readout(l, "health", -0.5f), "health=-0,50");
}

}  // namespace
}  // namespace zorvane::app::localisation
