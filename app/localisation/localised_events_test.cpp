/*
 * Checks the event-text and name-label functions against the embedded en-GB catalogue. Each case
 * builds an event from a bare kind through small copy-and-return builders, then compares the
 * produced text with the expected string, or with no text at all. The cases must cover every event
 * kind and every cause. Every code from 0 to 65535 is checked: each one with a text reads as that
 * text, and all others read as nothing. A final case swaps in an edited catalogue to show that the
 * selected catalogue wins, with a fallback to the reference for any missing key.
 */
#include "app/localisation/localised_events.hpp"

#include "sim/world/event_log.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::localisation {
namespace {

using protocol::AntRole;
using protocol::EntityKind;
using protocol::PredatorKindView;
using protocol::PresentationEvent;
using Cause = protocol::PresentationEventCause;
using Kind = protocol::PresentationEventKind;

// An event of a kind with nothing else set; the builders below add what a case needs.
[[nodiscard]] PresentationEvent event(Kind kind) {
    // Starts from a default event. No expected string below contains the id, the tick or the tile,
    // which shows the renderer leaves them out.
    PresentationEvent e;
    e.kind = kind;
    e.id = 99;     // never shown
    e.tick = 600;  // never shown
    e.tile = protocol::TilePos{3, 4};
    return e;
}
// Each builder takes the event by value and returns the changed copy, so the builders nest in any
// order without touching a shared event.
[[nodiscard]] PresentationEvent with_ant(PresentationEvent e, std::uint32_t generation, std::uint32_t index) {
    // The generation fills the high 32 bits and the index the low 32 bits. Generation 2 and index
    // 7 give (2 << 32) | 7, which the expected texts show as "2:7".
    e.subject = protocol::EntityRef{EntityKind::Ant, (std::uint64_t{generation} << 32) | index};
    return e;
}
[[nodiscard]] PresentationEvent with_colony(PresentationEvent e, std::uint32_t colony) {
    e.colony_id = colony;
    return e;
}
[[nodiscard]] PresentationEvent with_role(PresentationEvent e, AntRole role) {
    e.role = role;
    return e;
}
[[nodiscard]] PresentationEvent with_cause(PresentationEvent e, Cause cause) {
    e.cause = cause;
    return e;
}
[[nodiscard]] PresentationEvent with_predator(
    PresentationEvent e, std::optional<PredatorKindView> kind, std::optional<std::uint32_t> id) {
    e.predator_kind = kind;
    e.predator_id = id;
    return e;
}
[[nodiscard]] PresentationEvent with_code(PresentationEvent e, std::uint16_t code) {
    e.code = code;
    return e;
}

// An empty text means the event must produce no text at all, as command results do.
struct EventCase {
    std::string_view name;
    PresentationEvent event;
    std::optional<std::string_view> text;
};

TEST(PresentationEventText, EveryKindReadsAsItsMessage) {
    // Shared by the starvation case. It carries a subject, a colony and a role, so all three parts
    // of the sentence appear.
    const auto forager = with_role(with_colony(with_ant(event(Kind::AntDied), 2, 7), 3), AntRole::Forager);
    const auto spider = with_predator(event(Kind::PredatorArrived), PredatorKindView::WolfSpider, 4);
    const std::vector<EventCase> cases = {
        {"a milestone", with_colony(with_code(event(Kind::ColonyMilestone), 0), 1),
            "the queen laid her first egg in colony 1"},
        {"a milestone without a colony", with_code(event(Kind::ColonyMilestone), 6),
            "the colony reached a population milestone"},
        {"a world action", with_colony(with_code(event(Kind::WorldAction), 30), 2),
            "rain begins in colony 2"},
        {"a worker ecloses",
            with_role(with_colony(with_ant(event(Kind::WorkerEclosed), 0, 12), 1), AntRole::Nurse),
            "Nurse ant 0:12 in colony 1 eclosed"},
        {"an ant dies", with_cause(forager, Cause::Starvation),
            "Forager ant 2:7 in colony 3 died from starvation"},
        {"no colony, no suffix and no double blank",
            with_cause(with_role(with_ant(event(Kind::AntDied), 2, 7), AntRole::Forager), Cause::Starvation),
            "Forager ant 2:7 died from starvation"},
        {"an ant without subject or role", with_cause(event(Kind::AntDied), Cause::OldAge),
            "worker ant died from old age"},
        {"a soldier is a guard",
            with_cause(
                with_role(with_ant(event(Kind::AntDied), 1, 1), AntRole::Soldier), Cause::PredatorAttack),
            "Guard ant 1:1 died from predator attack"},
        {"the queen dies", with_cause(with_colony(with_ant(event(Kind::QueenDied), 0, 0), 1), Cause::OldAge),
            "The queen ant 0:0 in colony 1 died from old age"},
        {"a predator arrives", spider, "wolf spider #4 arrived on the surface"},
        {"a predator without a kind, even with an id",
            with_predator(event(Kind::PredatorArrived), std::nullopt, 4), "predator arrived on the surface"},
        {"a predator without an id",
            with_predator(event(Kind::PredatorDeparted), PredatorKindView::GroundBeetle, {}),
            "ground beetle left the surface"},
        {"a predator attacks",
            with_predator(with_role(with_ant(event(Kind::PredatorAttacked), 1, 5), AntRole::Builder),
                PredatorKindView::GreenWoodpecker, 1),
            "green woodpecker #1 attacked Builder ant 1:5"},
        {"a predator kills an ant",
            with_predator(with_colony(with_ant(event(Kind::PredatorKilledAnt), 0, 3), 2),
                PredatorKindView::WolfSpider, 1000),
            "wolf spider #1000 killed worker ant 0:3 in colony 2"},
        {"guards kill a predator",
            with_predator(event(Kind::PredatorKilled), PredatorKindView::GroundBeetle, 7),
            "defending guards killed ground beetle #7"},
        {"food spoils", with_colony(event(Kind::FoodSpoiled), 4), "damp spoiled food in colony 4's granary"},
        {"food spoils with no colony named", event(Kind::FoodSpoiled),
            "damp spoiled food in colony 0's granary"},
        {"a colony is lost", with_colony(event(Kind::ColonyExtinct), 1234), "colony 1234 was lost"},
        {"the last colony is lost", with_colony(event(Kind::EcosystemExtinct), 1),
            "the final colony was lost"},
        {"an applied command", with_colony(event(Kind::CommandApplied), 1), std::nullopt},
        {"a rejected command", event(Kind::CommandRejected), std::nullopt},
    };
    // Indexed by the kind's underlying value. A kind added to the protocol without a case here
    // fails the check below under its own name.
    std::vector<bool> seen(enum_variant_count(Kind{}), false);
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen[static_cast<std::size_t>(c.event.kind)] = true;
        // The localised path and the cached en-GB path must agree, so each case checks both.
        const auto text = presentation_event_text_localised(c.event, embedded_en_gb_localiser());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(presentation_event_text(c.event), text);
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(seen[i]) << protocol::kPresentationEventKindNames[i];
}

// The cause appears only in death texts. A cause that is not a way to die reads as "an unknown
// cause".
TEST(PresentationEventText, OnlyDeathsNameTheirCause) {
    struct CauseCase {
        Cause cause;
        std::string_view text;
    };
    const std::vector<CauseCase> cases = {
        {Cause::None, "an unknown cause"},
        {Cause::Eclosion, "an unknown cause"},
        {Cause::OldAge, "old age"},
        {Cause::Starvation, "starvation"},
        {Cause::Dehydration, "dehydration"},
        {Cause::HealthFailure, "physiological failure"},
        {Cause::PredatorAttack, "predator attack"},
        {Cause::RivalCombat, "rival-colony combat"},
        {Cause::PredatorLifespan, "an unknown cause"},
        {Cause::SoldierDefense, "an unknown cause"},
        {Cause::Flooding, "tunnel flooding"},
    };
    // Fails at once if a cause is added without a row here, because the table must have one row
    // per cause.
    ASSERT_EQ(cases.size(), enum_variant_count(Cause{}));
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(protocol::name(c.cause));
        // The event has no role and no colony, so the sentence falls back to "worker ant" with no
        // colony suffix.
        const auto died = with_cause(with_ant(event(Kind::AntDied), 0, 1), c.cause);
        EXPECT_EQ(presentation_event_text(died), "worker ant 0:1 died from " + std::string(c.text));
        // An eclosion names no cause, whatever the event holds.
        EXPECT_EQ(presentation_event_text(with_cause(with_ant(event(Kind::WorkerEclosed), 0, 1), c.cause)),
            "worker ant 0:1 eclosed");
    }
}

TEST(PresentationEventText, EveryEventCodeWithAKeyHasItsText) {
    // Codes 18 to 27 and 45 are events of their own kinds; they and every code past the last kind
    // give no milestone text.
    const std::vector<std::pair<std::uint16_t, std::string_view>> codes = {
        {0, "the queen laid her first egg"},
        {1, "the first worker eclosed"},
        {2, "the colony laid its first trail"},
        {3, "the first chamber was recognised"},
        {4, "the colony established its first midden"},
        {5, "the colony survived its first winter"},
        {6, "the colony reached a population milestone"},
        {7, "the colony completed its first excavation"},
        {8, "nuptial flight began"},
        {9, "the first predator arrived"},
        {10, "a tunnel structurally collapsed"},
        {11, "the queen paused egg laying"},
        {12, "the queen resumed egg laying"},
        {13, "water threatens the nest entrance"},
        {14, "a storm begins"},
        {15, "the storm ends"},
        {16, "a heatwave begins"},
        {17, "a cold snap begins"},
        {28, "the sky clears"},
        {29, "cloud closes over the formicarium"},
        {30, "rain begins"},
        {31, "the wind rises"},
        {32, "hot weather settles over the colony"},
        {33, "a cold snap reaches the colony"},
        {34, "spring begins"},
        {35, "summer begins"},
        {36, "autumn begins"},
        {37, "winter begins"},
        {38, "the colony's granary is full"},
        {39, "the colony's granary is empty"},
        {40, "food was placed"},
        {41, "an ant harvested food"},
        {42, "an ant delivered food to the granary"},
        {43, "the natural food cycle completed"},
        {44, "food placement was rejected"},
        {46, "an aphid herd produced honeydew"},
    };
    // One flag per possible 16-bit code. Only the codes listed above get text.
    std::vector<bool> has_text(65'536, false);
    for (const auto& [code, text] : codes) {
        SCOPED_TRACE(code);
        has_text[code] = true;
        // A milestone with no colony gives the bare text. A world action in colony 5 gets " in
        // colony 5" added to that same text.
        EXPECT_EQ(presentation_event_text(with_code(event(Kind::ColonyMilestone), code)), text);
        EXPECT_EQ(presentation_event_text(with_colony(with_code(event(Kind::WorldAction), code), 5)),
            std::string(text) + " in colony 5");
    }
    // The counter is 32-bit so it can reach 65536 and stop. A 16-bit counter would wrap to 0 and
    // never end.
    for (std::uint32_t code = 0; code < has_text.size(); ++code) {
        if (has_text[code]) continue;
        // ASSERT stops at the first code that wrongly has text, so a broken table does not report
        // thousands of failures.
        ASSERT_EQ(
            presentation_event_text(with_code(event(Kind::WorldAction), static_cast<std::uint16_t>(code))),
            std::nullopt)
            << code;
    }
}

TEST(LocalisedNames, AuthoredEventsActivitiesAndStages) {
    // Any name the tables do not know reads as "recorded factor". Both the lowercase "firstEgg"
    // and the empty name show this.
    const Localiser& l = embedded_en_gb_localiser();
    // The kinds with events of their own read as the outcome they record.
    const std::vector<std::pair<std::string_view, std::string_view>> authored = {
        {"FirstEgg", "the queen laid her first egg"},
        {"Pop100", "the colony reached a population milestone"},
        {"ColdSnapOnset", "a cold snap begins"},
        {"WorkerEclosed", "Eclosion"},
        {"AntDied", "Death"},
        {"QueenDied", "Death"},
        {"PredatorKilledAnt", "Death"},
        {"PredatorArrived", "Predator arrival"},
        {"PredatorDeparted", "Predator departure"},
        {"PredatorAttacked", "Predator attack"},
        {"PredatorKilled", "Predator killed"},
        {"ColonyExtinct", "Colony extinct"},
        {"EcosystemExtinct", "Ecosystem extinct"},
        {"FoodSpoiled", "Food spoiled"},
        {"WeatherColdSnap", "a cold snap reaches the colony"},
        {"SeasonWinter", "winter begins"},
        {"HoneydewProduced", "an aphid herd produced honeydew"},
        {"firstEgg", "recorded factor"},
        {"", "recorded factor"},
    };
    for (const auto& [name, text] : authored) {
        SCOPED_TRACE(name);
        EXPECT_EQ(localised_authored_event_debug(l, name), text);
    }
    // Every kind the simulation names has a text of its own.
    for (std::uint8_t k = 0; k < sim::idle::kEventKindCount; ++k) {
        const std::string_view name = sim::idle::event_kind_name(static_cast<sim::idle::EventKind>(k));
        SCOPED_TRACE(name);
        EXPECT_NE(localised_authored_event_debug(l, name), "recorded factor");
    }

    const std::vector<std::string_view> activities = {
        "Idle",
        "Wandering",
        "Searching the surface",
        "Feeding",
        "Returning home",
        "Unloading",
        "Finding brood",
        "Carrying brood",
        "Placing brood",
        "Feeding larva",
        "Finding a dig site",
        "Digging",
        "Carrying spoil",
        "Finding a corpse",
        "Carrying a corpse",
        "Ventilating",
        "Cleaning",
        "Allogrooming",
    };
    // The expected labels pair with the protocol names by position, so both lists must be the same
    // length and in the same order.
    ASSERT_EQ(activities.size(), protocol::kAntActivityNames.size());
    for (std::size_t i = 0; i < activities.size(); ++i) {
        SCOPED_TRACE(protocol::kAntActivityNames[i]);
        EXPECT_EQ(localised_activity_debug(l, protocol::kAntActivityNames[i]), activities[i]);
    }
    // Matching is exact: case and a trailing blank both count, so neither name is found.
    EXPECT_EQ(localised_activity_debug(l, "dig"), "recorded factor");
    EXPECT_EQ(localised_activity_debug(l, "Dig "), "recorded factor");

    EXPECT_EQ(localised_brood_stage_debug(l, "Egg"), "Egg");
    EXPECT_EQ(localised_brood_stage_debug(l, "Larva"), "Larva");
    EXPECT_EQ(localised_brood_stage_debug(l, "Pupa"), "Pupa");
    // "Adult" has no brood-stage label, and lowercase "egg" misses because matching is exact.
    EXPECT_EQ(localised_brood_stage_debug(l, "Adult"), "recorded factor");
    EXPECT_EQ(localised_brood_stage_debug(l, "egg"), "recorded factor");
}

TEST(PresentationEventText, TheSelectedCatalogueDecides) {
    // Builds a localiser by hand. The reference catalogue sits at index 0 and an edited copy at
    // index 1.
    Localiser l;
    l.catalogues.push_back(parse_embedded_catalogue());
    Catalogue own = l.catalogues[0];
    own.locale = "xx";
    // With "." as the grouping separator, a grouped colony id would show as "12.345". The expected
    // "12345" proves ids are not grouped.
    own.grouping_separator = ".";
    own.messages.insert_or_assign("world.event.colony_extinct", "colonie {colony} perdue");
    // With this key gone, the lookup must fall back to the reference catalogue at index 0.
    own.messages.erase("world.event.food_spoiled");
    l.catalogues.push_back(std::move(own));
    // Selects the edited copy, so lookups try it first.
    l.selected = 1;
    // Colony ids are never grouped; a missing message falls back to English.
    EXPECT_EQ(presentation_event_text_localised(with_colony(event(Kind::ColonyExtinct), 12345), l),
        "colonie 12345 perdue");
    EXPECT_EQ(presentation_event_text_localised(with_colony(event(Kind::FoodSpoiled), 1000), l),
        "damp spoiled food in colony 1000's granary");
    // The en-GB text ignores the selected locale.
    EXPECT_EQ(
        presentation_event_text(with_colony(event(Kind::ColonyExtinct), 12345)), "colony 12345 was lost");
}

}  // namespace
}  // namespace zorvane::app::localisation
