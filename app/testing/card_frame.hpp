/*
 * Builds a fixed FrameSnapshot with hand-picked ants, brood, items, predators, tiles and field
 * planes, and turns parsed terminal lines into read-only result cards against it. CardFrame fills
 * every view once in its constructor. context_of wraps a frame in a CardContext at the frame's own
 * tick. card_for parses a line and sends each command form to its card function. expect_card then
 * checks a card's title, body, canonical text and severity with non-fatal expectations, so every
 * mismatch is reported.
 */
#pragma once
// Test helpers of the read-only cards: a small hand-built frame with a few of every view,
// a builder for frames of chosen ants, and the dispatch the presentation builder will do.
//   const CardFrame f;  CardContext ctx = f.context();  auto card = card_for("query ants | count", ctx);
// Only for tests and benchmarks; every value of the small frame is chosen in the test that reads it.
#include "app/localisation/localiser.hpp"
#include "app/terminal/card_context.hpp"
#include "app/terminal/help_card.hpp"
#include "app/terminal/inspect_card.hpp"
#include "app/terminal/query_card.hpp"
#include "app/terminal/why_card.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"
#include "protocol/frame_snapshot.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_records.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::app::terminal::test {

// One shared string serves every ant made by worker and the world's species, so they all hold the
// same pointer.
inline const protocol::SharedString kSpecies = std::make_shared<const std::string>("lasius-niger");
// Used as the guard's energy, and negated as the builder's, so both signs of NaN reach the cards.
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A worker with round values: health, immune reserve and hydration full or half, nothing
// remembered; the fields a test cares about are set on the result.
inline protocol::AntView worker(
    std::uint32_t serial, std::uint32_t index, std::uint32_t colony, float energy) {
    // Fields not set here keep AntView's own defaults; note the id is built index first, then
    // serial.
    protocol::AntView a;
    a.species = kSpecies;
    a.id = {index, serial};
    a.colony_id = colony;
    a.energy = energy;
    a.health = 1.0f;
    a.immune_reserve = 0.5f;
    a.hydration = 1.0f;
    a.boldness = 0.5f;
    a.lifespan_ticks = 1'000;
    return a;
}

// An item of a kind on a tile; the other fields a test cares about are set on the result.
inline protocol::ItemView item_view(std::uint32_t id, protocol::ItemKind kind, protocol::TilePos tile) {
    protocol::ItemView i;
    i.id = {id};
    i.kind = kind;
    i.tile = tile;
    return i;
}

// Only the ants are filled; every other view, the tick and the world stay as FrameSnapshot's
// defaults.
inline protocol::FrameSnapshot frame_of(std::vector<protocol::AntView> ants) {
    protocol::FrameSnapshot f;
    f.ants = protocol::SharedSlice<protocol::AntView>::from_vector(std::move(ants));
    return f;
}

// Five ants of three colonies, four brood items, seven items and two predators on a 4 × 3
// world at tick 1,000.
struct CardFrame {
    protocol::FrameSnapshot frame;

    CardFrame() {
        using protocol::AntActivity;
        using protocol::AntClass;
        using protocol::AntRole;
        std::vector<protocol::AntView> ants;

        // Serial 1, index 0, colony 1; recent_events slots 0 and 2 are set and slot 1 keeps its
        // default, and the event at 1,200 lies after the frame's tick of 1,000.
        protocol::AntView queen = worker(1, 0, 1, 0.875f);
        queen.ant_class = AntClass::Queen;
        queen.is_queen = true;
        queen.immune_reserve = 0.9f;
        queen.bioburden = 0.1f;
        queen.hydration = 0.5f;
        queen.boldness = 0.25f;
        queen.lineage_id = 3;
        queen.age_ticks = 12'345;
        queen.lifespan_ticks = 100'000;
        queen.food_hint_ticks = 7;
        queen.water_hint_ticks = 9;
        queen.crop = 4;
        queen.position_px = {81.0f, 23.5f};
        queen.dig_target = protocol::TilePos{10, 12};
        queen.carrying_brood = true;
        queen.recent_events[0] = {950, 0};
        queen.recent_events[2] = {1'200, 2};
        ants.push_back(queen);

        // Index 17 with serial 2 in colony 2, so slice position and id index differ; its position
        // has a negative x and a very large y.
        protocol::AntView forager = worker(2, 17, 2, 0.15f);
        forager.ant_class = AntClass::ForagerWorker;
        forager.role = AntRole::Forager;
        forager.activity = AntActivity::SurfaceSearch;
        forager.health = 0.5f;
        forager.lineage_id = 10;
        forager.age_ticks = 50;
        forager.starving_ticks = 1'500;
        forager.position_px = {-3.0f, 4'000'000.0f};
        ants.push_back(forager);

        // No class or role is set, so both keep AntView's defaults; it shares lineage 3 with the
        // queen but sits in colony 10.
        protocol::AntView nurse = worker(1, 2, 10, 0.2f);
        nurse.activity = AntActivity::FeedLarva;
        nurse.health = 0.6f;
        nurse.lineage_id = 3;
        nurse.age_ticks = 60;
        ants.push_back(nurse);

        // Energy is NaN and bioburden is negative zero, so formatting of both special floats is
        // exercised.
        protocol::AntView guard = worker(1, 3, 1, kNaN);
        guard.ant_class = AntClass::SoldierWorker;
        guard.role = AntRole::Soldier;
        guard.health = 0.75f;
        guard.bioburden = -0.0f;
        guard.lineage_id = 2;
        guard.age_ticks = 70;
        ants.push_back(guard);

        // Energy is NaN with the sign bit set; lineage 1,234 is wider than the other ants'
        // lineages.
        protocol::AntView builder = worker(1, 4, 2, -kNaN);
        builder.ant_class = AntClass::BuilderWorker;
        builder.role = AntRole::Builder;
        builder.activity = AntActivity::Dig;
        builder.health = 0.5f;
        builder.lineage_id = 1'234;
        builder.age_ticks = 80;
        ants.push_back(builder);
        // The slice keeps push order: queen, forager, nurse, guard, builder.
        frame.ants = protocol::SharedSlice<protocol::AntView>::from_vector(std::move(ants));

        using protocol::BroodStageView;
        // Each entry fills BroodView's members in declaration order; ids are 5, 7, 9 and 11.
        frame.brood = protocol::SharedSlice<protocol::BroodView>::from_vector({
            {{5}, {3, 4}, 1, 0.875f, 12, BroodStageView::Egg, false, false},
            {{7}, {0, 1}, 10, 0.25f, 60, BroodStageView::Larva, true, false},
            {{9}, {2, 2}, 2, 0.5f, 1'234, BroodStageView::Pupa, false, false},
            {{11}, {1, 0}, 1, 0.1f, 0, BroodStageView::Egg, false, false},
        });

        using protocol::ItemKind;
        std::vector<protocol::ItemView> items;
        items.push_back(item_view(3, ItemKind::FoodSeed, {1, 1}));
        items.back().quantity = 30;
        items.back().claimant_colony_id = 2;
        // Tile (10, 3) lies past the world's width of 4 and height of 3.
        items.push_back(item_view(7, ItemKind::Corpse, {10, 3}));
        items.back().decay = 0.4f;
        items.push_back(item_view(8, ItemKind::Corpse, {2, 0}));
        items.back().decay = 0.25f;
        items.back().origin_colony_id = 2;
        items.push_back(item_view(12, ItemKind::AlateQueen, {3, 1}));
        items.back().lineage_id = 3;
        items.back().boldness = 0.75f;
        items.push_back(item_view(13, ItemKind::AlateMale, {3, 2}));
        items.back().lineage_id = 4;
        items.push_back(item_view(14, ItemKind::Honeydew, {0, 0}));
        items.back().quantity = 5;
        items.back().claimant_colony_id = 10;
        items.push_back(item_view(15, ItemKind::PlacedUpgrade, {2, 1}));
        frame.items = protocol::SharedSlice<protocol::ItemView>::from_vector(std::move(items));

        // Each entry fills PredatorView's members in declaration order.
        frame.predators = protocol::SharedSlice<protocol::PredatorView>::from_vector({
            {2, {4, 0}, 1'234, 50, protocol::PredatorKindView::GroundBeetle},
            {1, {1, 2}, 5, 10, protocol::PredatorKindView::WolfSpider},
        });

        // context_of reads this tick as the context's current tick.
        frame.tick = 1'000;
        frame.world.species = kSpecies;
        frame.world.width = 4;
        frame.world.height = 3;
        using protocol::TileMaterial;
        // Twelve materials, one per tile of the 4 × 3 world, written four to a line.
        frame.world.tiles = protocol::SharedSlice<TileMaterial>::from_vector({
            TileMaterial::Air,
            TileMaterial::Grass,
            TileMaterial::Grass,
            TileMaterial::Air,  //
            TileMaterial::Topsoil,
            TileMaterial::Tunnel,
            TileMaterial::Clay,
            TileMaterial::Sand,  //
            TileMaterial::Stone,
            TileMaterial::Water,
            TileMaterial::Subsoil,
            TileMaterial::Chamber,
        });
        // Each plane holds 12 values, one per tile, all zero except the first and last; for
        // example moisture becomes 1.0, then ten zeros, then 0.25.
        const auto plane = [](float first, float last) {
            std::vector<float> v(12, 0.0f);
            v.front() = first;
            v.back() = last;
            return protocol::Plane::from_vector(std::move(v));
        };
        frame.fields.moisture = plane(1.0f, 0.25f);
        frame.fields.temperature = plane(-0.25f, 0.5f);
        frame.fields.oxygen = plane(0.21f, 0.5f);
        frame.fields.carbon_dioxide = plane(0.0f, 0.004f);
        frame.fields.soil_stress = plane(0.0f, 1.0f);
        frame.fields.organic_load = plane(0.0f, 0.125f);
        frame.fields.microbial_pressure = plane(0.0f, -0.5f);
    }
};

// A context on the frame with the en-GB localiser and no ledger.
inline CardContext context_of(const protocol::FrameSnapshot& frame) {
    // No ledger is passed; the frame's tick becomes the context's tick.
    return {frame, localisation::embedded_en_gb_localiser(), nullptr, frame.tick, 1, std::nullopt};
}

// The card the presentation builder gives a parsed line, or the why route's; a line that does
// not parse fails the test.
inline terminal_ui::ResultCard card_for(const command::Command& c, const CardContext& ctx) {
    // Only one alternative of the form variant can hold, so the first get_if that matches picks
    // the card function.
    if (const auto* q = std::get_if<command::Command::Query>(&c.form)) return query_card(*q, ctx);
    if (const auto* i = std::get_if<command::Command::Inspect>(&c.form)) return inspect_card(*i, ctx);
    if (const auto* e = std::get_if<command::Command::Explain>(&c.form)) return explain_card(*e, ctx);
    if (const auto* h = std::get_if<command::Command::Help>(&c.form)) return help_card(*h, ctx);
    if (const auto* w = std::get_if<command::Command::Wiki>(&c.form)) return wiki_card(*w, ctx);
    if (const auto* y = std::get_if<command::Command::Why>(&c.form)) {
        // why_card can return no card; then a non-fatal failure is recorded and the test goes on
        // with an empty card.
        if (auto card = why_card(*y, ctx)) return *card;
        ADD_FAILURE() << "the why target did not read";
        return {};
    }
    // Forms with no read-only card fail here, naming the verb so the message shows which command
    // reached this branch.
    ADD_FAILURE() << "no read-only card answers " << command::verb_of(c);
    return {};
}

inline terminal_ui::ResultCard card_for(std::string_view line, const CardContext& ctx) {
    // A line that does not parse gives a default card after the failure, so a following
    // expect_card also reports mismatches rather than the test stopping.
    const auto parsed = command::parse(line);
    if (!parsed) {
        ADD_FAILURE() << "does not parse: " << line;
        return {};
    }
    return card_for(*parsed, ctx);
}

// A whole expected card, canonical text included.
struct ExpectedCard {
    // The views must point at text that outlives the comparison, such as string literals.
    std::string_view title;
    std::string_view body;
    // An empty optional means the card must carry no canonical text at all.
    std::optional<std::string_view> canonical;
    terminal_ui::ResultSeverity severity = terminal_ui::ResultSeverity::Informational;
};

inline void expect_card(const terminal_ui::ResultCard& card, const ExpectedCard& want) {
    EXPECT_EQ(card.title, want.title);
    EXPECT_EQ(card.body, want.body);
    // Converts the expected view to an owned string so both sides have the same optional type; an
    // empty expectation requires the card's canonical to be empty too.
    EXPECT_EQ(card.canonical, want.canonical ? std::optional<std::string>(*want.canonical) : std::nullopt);
    EXPECT_EQ(card.severity, want.severity);
}

}  // namespace zorvane::app::terminal::test
