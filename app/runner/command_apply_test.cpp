/*
 * Checks how NativeRunner applies each transport command: the result code and message it answers,
 * the causal audit record it files, the world commands it queues, and what it leaves in rate,
 * overlay, points, upgrades and weather. Most tests enqueue an envelope and call
 * step_without_ticking, so commands are applied at tick 0. step_run is used where the world itself
 * must consume the queued marks or clears. Several tests change runner state through RunnerProbe
 * before applying a command. The large table test runs every row in order on a single runner, so
 * later rows depend on what earlier rows left behind.
 */
#include "app/runner/native_runner.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "replay/replay_log.hpp"
#include "sim/behavior/movers.hpp"
#include "sim/grid/tiles.hpp"
#include "sim/testing/shared_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::runner {
namespace {

using protocol::CommandResultCode;
using protocol::EntityKind;
using protocol::EntityRef;
using protocol::TilePos;
using protocol::TransportCommand;
using runner_test::envelope;

// Runs one command through a step that does not tick; its result.
protocol::CommandResult apply(NativeRunner& r, TransportCommand command) {
    // Uses one past the runner's last accepted sequence, or 1 when none has been accepted, so
    // sequences keep increasing and admission does not refuse the envelope. For example, a last
    // sequence of 7 gives 8.
    const std::uint64_t sequence = r.commands().last_sequence.value_or(0) + 1;
    // Applied here only means the envelope was admitted to the queue. The command's own result
    // comes from the step below.
    EXPECT_EQ(r.enqueue(envelope(sequence, std::move(command))).code, CommandResultCode::Applied);
    // Applies the queued command without advancing the tick, which is why the table test can
    // require tick 0 after every row.
    r.step_without_ticking();
    // Exactly one command was queued, so exactly one result is expected.
    EXPECT_EQ(r.commands().last_results.size(), 1u);
    // Falls back to a default result when the expectation above fails, so back() is never called
    // on an empty vector.
    return r.commands().last_results.empty() ? protocol::CommandResult{} : r.commands().last_results.back();
}

// Builds the reference from slot i's current index and serial, so it names the ant that lives in
// that slot now.
EntityRef ant_at(const sim::World& w, std::size_t i) {
    return protocol::ant_ref({w.ants.id[i].index, w.ants.id[i].serial});
}

// Divides the world position by 8 and truncates to get the tile. For example, x 83.5 gives tile
// 10. Callers use this to get a tile the ant already stands on.
TilePos tile_of_ant(const sim::World& w, std::size_t i) {
    return {static_cast<std::uint16_t>(w.ants.position[i].x / 8.0f),
        static_cast<std::uint16_t>(w.ants.position[i].y / 8.0f)};
}

// The first surface tile of a column that something can hold on to, at most `lowest_row` deep.
TilePos surface_tile(const sim::World& w, std::uint16_t x, std::uint16_t lowest_row) {
    // Scans downward from row 0 through lowest_row inclusive and returns the first tile that is
    // open and that is_clinging accepts.
    for (std::uint16_t y = 0; y <= lowest_row; ++y) {
        if (sim::is_open(w.site.grid.tile(x, y)) && sim::behavior::is_clinging(w.site.grid, x, y))
            return {x, y};
    }
    // Records the failure but lets the test go on, using the default position.
    ADD_FAILURE() << "no surface tile in column " << x;
    return {};
}

// Diggable tiles far apart inside the playable area.
std::vector<TilePos> diggable_tiles(const sim::World& w, std::size_t n) {
    // Collects up to n diggable walls for tests that mark single tiles far apart.
    std::vector<TilePos> out;
    // Rows 60, 97, 134 and so on, stepping by 37. The column start is offset by y % 50, so the
    // columns differ from row to row. For example, y 60 starts at x 30 and gives 30, 203 and 376;
    // the next step, 549, stops the loop.
    for (std::uint16_t y = 60; y < 300 && out.size() < n; y += 37) {
        for (std::uint16_t x = 20 + y % 50; x < 540 && out.size() < n; x += 173) {
            // Keeps only tiles that are diggable walls, so a marking of any one of them is
            // accepted.
            if (sim::is_diggable_wall(w.site.grid.tile(x, y))) out.push_back({x, y});
        }
    }
    // Fails when the default world holds fewer than n such walls along this pattern.
    EXPECT_EQ(out.size(), n);
    return out;
}

// The record a command's application filed: what it tells of some of its tiles comes after it.
causality::CausalRecord applied_record(const causality::CausalLedger& ledger) {
    // Searches newest first, because records filed after the command's own record, such as
    // command.clear_dig.cleared, may be the newest in the ledger.
    const std::vector<causality::CausalRecord> all = runner_test::all_records(ledger);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // Accepts only codes that start with "command." and end in ".applied" or ".rejected",
        // which skips per-tile records.
        if (it->code.starts_with("command.") &&
            (it->code.ends_with(".applied") || it->code.ends_with(".rejected")))
            return *it;
    }
    // Records the failure and returns an empty record, so the caller's comparison fails too.
    ADD_FAILURE() << "no command was applied";
    return {};
}

// One row of the table test: a name for the trace, a builder for the command, and the code and
// message the row expects.
struct Row {
    std::string_view name;
    // A function rather than a value, because it is called on the runner just before the row is
    // applied. This lets it read live state, such as an ant's tile or the published brood, or set
    // state through RunnerProbe.
    std::function<TransportCommand(NativeRunner&)> command;
    CommandResultCode code;
    std::string message;
};

// Every row shares one runner, so state carries over from row to row. The introduced predator
// makes the next introduction exceed the limit and lets predator 0 be inspected afterward, the
// first infection makes the second one a duplicate, and the purchase of upgrade 2 both blocks a
// second purchase and allows its placement.
TEST(CommandApply, EveryKindAnswersWithItsCodeAndMessage) {
    NativeRunner r = runner_test::default_runner();
    const std::uint16_t width = r.world().playable_width;
    const std::uint16_t height = r.world().playable_height;
    // The ant in slot 1, read again on each call, so it stays current after relocations.
    const auto live = [](NativeRunner& n) { return ant_at(n.world(), 1); };
    const auto stale = [](NativeRunner& n) {
        EntityRef e = ant_at(n.world(), 1);
        // Adds 1 << 32 to the id, so it no longer equals the id of the ant now in slot 1. The
        // table expects that id to be rejected as no longer live.
        e.id += std::uint64_t{1} << 32;
        return e;
    };
    using C = CommandResultCode;
    const Row rows[] = {
        {"inspect a live ant",
            [&](NativeRunner& n) { return TransportCommand{TransportCommand::Inspect{live(n)}}; }, C::Applied,
            "read-only command accepted"},
        {"follow a live ant",
            [&](NativeRunner& n) { return TransportCommand{TransportCommand::Follow{live(n)}}; }, C::Applied,
            "read-only command accepted"},
        {"inspect an ant whose slot moved on",
            [&](NativeRunner& n) { return TransportCommand{TransportCommand::Inspect{stale(n)}}; },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"inspect an ant past the table",
            [](NativeRunner&) {
                // Index 90000 is expected to lie past the ant table, so the lookup fails rather
                // than reaching a slot.
                return TransportCommand{TransportCommand::Inspect{protocol::ant_ref({90'000, 1})}};
            },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"inspect the last tile of the world",
            [&](NativeRunner&) {
                // The last in-bounds tile, width - 1 and height - 1, is accepted. The next row
                // uses x equal to width, one past the edge, and is rejected.
                return TransportCommand{TransportCommand::Inspect{protocol::tile_ref(
                    {static_cast<std::uint16_t>(width - 1), static_cast<std::uint16_t>(height - 1)})}};
            },
            C::Applied, "read-only command accepted"},
        {"inspect a tile just outside",
            [&](NativeRunner&) {
                return TransportCommand{TransportCommand::Inspect{protocol::tile_ref({width, 0})}};
            },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"inspect a tile id beyond any tile",
            [](NativeRunner&) {
                // A tile id of 1 << 40 is expected to match no tile at all.
                return TransportCommand{
                    TransportCommand::Inspect{{EntityKind::Tile, std::uint64_t{1} << 40}}};
            },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"inspect any colony",
            [](NativeRunner&) {
                // Colony 42 is still accepted, so inspecting a colony does not check that it
                // exists.
                return TransportCommand{TransportCommand::Inspect{protocol::colony_ref(42)}};
            },
            C::Applied, "read-only command accepted"},
        {"inspect brood of the published frame",
            [](NativeRunner& n) {
                // Takes the first brood id from the published frame, so the row needs at least one
                // brood in that frame.
                return TransportCommand{
                    TransportCommand::Inspect{protocol::brood_ref(n.publisher().load()->brood[0].id)}};
            },
            C::Applied, "read-only command accepted"},
        {"inspect unknown brood",
            [](NativeRunner&) {
                return TransportCommand{TransportCommand::Inspect{protocol::brood_ref({999'999})}};
            },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"inspect unknown item",
            [](NativeRunner&) {
                // Item ids in this table carry a class from bit 28 up. Class 1 is used for food,
                // as in the missing-food row, and 4321 is an index expected to name no item.
                return TransportCommand{TransportCommand::Inspect{{EntityKind::Item, (1u << 28) + 4'321}}};
            },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"inspect unknown predator",
            [](NativeRunner&) {
                // No predator has been introduced yet, so predator 0 is rejected here. The later
                // row that inspects it after an introduction expects Applied.
                return TransportCommand{TransportCommand::Inspect{protocol::predator_ref(0)}};
            },
            C::RejectedInvalidEntity, "entity is no longer live"},
        {"relocate_ant of a tile",
            [](NativeRunner&) {
                // relocate_ant takes only ant references, so a tile reference is rejected before
                // the target position is examined.
                return TransportCommand{TransportCommand::RelocateAnt{protocol::tile_ref({1, 1}), {2, 2}}};
            },
            C::RejectedInvalidEntity, "relocation target must be a live ant"},
        {"relocate_ant outside",
            [&](NativeRunner& n) {
                // A target x equal to width is one past the edge and is rejected as out of bounds.
                return TransportCommand{TransportCommand::RelocateAnt{live(n), {width, 0}}};
            },
            C::RejectedOutOfBounds, "relocation position is outside the world"},
        {"relocate_ant of a stale ant",
            [&](NativeRunner& n) {
                // The destination is the ant's own in-bounds tile, so only the stale reference can
                // cause the rejection.
                return TransportCommand{TransportCommand::RelocateAnt{stale(n), tile_of_ant(n.world(), 1)}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity is no longer present"},
        {"relocate_ant into rock",
            [&](NativeRunner& n) {
                // Tile 5, 300 is expected to be solid ground. The same tile is used for set_tile
                // and introduce_hazard below.
                return TransportCommand{TransportCommand::RelocateAnt{live(n), {5, 300}}};
            },
            C::RejectedInvalidPlacement, "relocation rejected: destination is not an open ant-farm tile"},
        {"relocate_ant onto its own tile",
            [&](NativeRunner& n) {
                // Moving the ant onto the tile it already occupies is still reported as applied.
                return TransportCommand{TransportCommand::RelocateAnt{live(n), tile_of_ant(n.world(), 1)}};
            },
            C::Applied, "ant relocation applied"},
        {"relocate_entity outside",
            [&](NativeRunner& n) {
                // relocate_entity checks bounds first: y equal to height is one row past the
                // bottom.
                return TransportCommand{TransportCommand::RelocateEntity{live(n), {0, height}}};
            },
            C::RejectedOutOfBounds, "relocation position is outside the world"},
        {"relocate_entity of an ant",
            [&](NativeRunner& n) {
                // relocate_entity also accepts ants, and answers with its own message.
                return TransportCommand{TransportCommand::RelocateEntity{live(n), tile_of_ant(n.world(), 1)}};
            },
            C::Applied, "entity relocation applied"},
        {"relocate_entity of a tile",
            [](NativeRunner&) {
                // Tiles and colonies are rejected as not movable, a different message from the one
                // for an invalid handle.
                return TransportCommand{TransportCommand::RelocateEntity{protocol::tile_ref({3, 3}), {4, 4}}};
            },
            C::RejectedInvalidEntity,
            "relocation rejected: relocation target is not a movable ant-farm entity"},
        {"relocate_entity of a colony",
            [](NativeRunner&) {
                return TransportCommand{TransportCommand::RelocateEntity{protocol::colony_ref(1), {4, 4}}};
            },
            C::RejectedInvalidEntity,
            "relocation rejected: relocation target is not a movable ant-farm entity"},
        {"relocate_entity of an item of class 0",
            [](NativeRunner&) {
                // Id 7 has class 0 in the bits from 28 up, and the test expects that class to be
                // refused as an invalid handle before any lookup.
                return TransportCommand{TransportCommand::RelocateEntity{{EntityKind::Item, 7}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity handle is invalid"},
        {"relocate_entity of an item of class 5",
            [](NativeRunner&) {
                // Class 5 is likewise refused as an invalid handle.
                return TransportCommand{
                    TransportCommand::RelocateEntity{{EntityKind::Item, (5u << 28) + 1}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity handle is invalid"},
        {"relocate_entity of an item id above 32 bits",
            [](NativeRunner&) {
                // Item ids wider than 32 bits are refused as invalid handles. The next two rows
                // apply the same rule to brood and predator ids.
                return TransportCommand{
                    TransportCommand::RelocateEntity{{EntityKind::Item, (1ull << 32) + 1}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity handle is invalid"},
        {"relocate_entity of a brood id above 32 bits",
            [](NativeRunner&) {
                return TransportCommand{
                    TransportCommand::RelocateEntity{{EntityKind::Brood, 1ull << 32}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity handle is invalid"},
        {"relocate_entity of a predator id above 32 bits",
            [](NativeRunner&) {
                return TransportCommand{
                    TransportCommand::RelocateEntity{{EntityKind::Predator, 1ull << 32}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity handle is invalid"},
        {"relocate_entity of a missing food item",
            [&](NativeRunner& n) {
                // The destination is a surface tile in column 100, within the top 21 rows, so only
                // the missing food item can cause the rejection.
                return TransportCommand{TransportCommand::RelocateEntity{
                    {EntityKind::Item, (1u << 28) + 77'777}, surface_tile(n.world(), 100, 20)}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity is no longer present"},
        {"relocate_entity of an installed upgrade",
            [](NativeRunner& n) {
                // Installs three upgrades, so class-3 index 2 names an existing one. The test
                // expects it to be refused because it is fixed in place.
                RunnerProbe::world(n).placed_items = {{1, 10, 10}, {1, 11, 10}, {1, 12, 10}};
                return TransportCommand{
                    TransportCommand::RelocateEntity{{EntityKind::Item, (3u << 28) + 2}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: installed upgrades are fixed in place"},
        {"relocate_entity of an upgrade index past the installed ones",
            [](NativeRunner& n) {
                // Leaves only two installed upgrades, so index 2 is past the end and is reported
                // as not present. These two upgrades stay in the world for the brush row further
                // down.
                RunnerProbe::world(n).placed_items = {{1, 10, 10}, {1, 11, 10}};
                return TransportCommand{
                    TransportCommand::RelocateEntity{{EntityKind::Item, (3u << 28) + 2}, {4, 4}}};
            },
            C::RejectedInvalidEntity, "relocation rejected: entity is no longer present"},
        {"set_time_rate 3", [](NativeRunner&) { return TransportCommand{TransportCommand::SetTimeRate{3}}; },
            C::Unsupported, "time rate must be one of 0x, 0.5x, 1x, 2x, 4x, or 8x"},
        {"set_time_rate 0", [](NativeRunner&) { return TransportCommand{TransportCommand::SetTimeRate{0}}; },
            C::Applied, "simulation paused"},
        {"set_time_rate 4", [](NativeRunner&) { return TransportCommand{TransportCommand::SetTimeRate{4}}; },
            C::Applied, "time rate applied"},
        {"set_time_rate half",
            [](NativeRunner&) { return TransportCommand{TransportCommand::SetTimeRate{255}}; }, C::Applied,
            "time rate 0.5x applied"},
        {"set_weather Rain",
            [](NativeRunner&) {
                // A sandbox world accepts a weather override. The next row, with no weather given,
                // restores natural weather.
                return TransportCommand{TransportCommand::SetWeather{protocol::WeatherView::Rain}};
            },
            C::Applied, "sandbox weather override applied"},
        {"set_weather natural",
            [](NativeRunner&) { return TransportCommand{TransportCommand::SetWeather{}}; }, C::Applied,
            "natural weather restored"},
        {"set_overlay",
            [](NativeRunner&) {
                // Oxygen is the overlay the final checks expect to remain, since no later row
                // changes it.
                return TransportCommand{TransportCommand::SetOverlay{protocol::OverlayField::Oxygen}};
            },
            C::Applied, "field overlay applied"},
        {"place_food outside",
            [&](NativeRunner&) {
                // Food placement is bounds-checked first: x equal to width is outside.
                return TransportCommand{TransportCommand::PlaceFood{{width, 3}, false}};
            },
            C::RejectedOutOfBounds, "food position is outside the world"},
        {"place_food",
            [](NativeRunner&) {
                // Queues a world command and changes no tiles during this step.
                return TransportCommand{TransportCommand::PlaceFood{{100, 10}, true}};
            },
            C::Applied, "food placement queued"},
        {"mark_dig with the first corner outside",
            [&](NativeRunner&) {
                // Both corners lie outside, and the rejection is expected to be an out-of-bounds
                // one rather than an input-limit one.
                return TransportCommand{TransportCommand::MarkDig{{{width, 0}, {width, 0}}}};
            },
            C::RejectedOutOfBounds, "rectangle is outside the world or inverted"},
        {"mark_dig inverted",
            [](NativeRunner&) {
                // x runs from 9 down to 8, an inverted rectangle. It is rejected with the same
                // code and message as an outside rectangle.
                return TransportCommand{TransportCommand::MarkDig{{{9, 9}, {8, 9}}}};
            },
            C::RejectedOutOfBounds, "rectangle is outside the world or inverted"},
        {"mark_dig of the whole area",
            [&](NativeRunner&) {
                // The whole playable area is in bounds but exceeds the tile limit.
                return TransportCommand{TransportCommand::MarkDig{{{0, 0},
                    {static_cast<std::uint16_t>(width - 1), static_cast<std::uint16_t>(height - 1)}}}};
            },
            C::RejectedInputLimit, "rectangle exceeds the native command tile limit"},
        {"mark_dig of 65 x 64",
            [](NativeRunner&) {
                // Columns 0 to 64 and rows 100 to 163 make 65 x 64 = 4160 tiles, over the 4096
                // limit.
                return TransportCommand{TransportCommand::MarkDig{{{0, 100}, {64, 163}}}};
            },
            C::RejectedInputLimit, "rectangle exceeds the native command tile limit"},
        {"mark_dig of 64 x 64",
            [](NativeRunner&) {
                // 64 x 64 = 4096 tiles is accepted, so the limit includes 4096. All 4096 tiles are
                // expected to be walls with no open neighbour yet.
                return TransportCommand{TransportCommand::MarkDig{{{0, 100}, {63, 163}}}};
            },
            C::Applied,
            "dig marking queued; of its 4096 walls, 0 may be dug now and 4096 wait: 4096 with no open tile "
            "beside them yet"},
        {"clear_dig of the whole grid",
            [](NativeRunner&) {
                // Corners of 65535 lie far past the world, yet clearing is accepted. Unlike
                // marking, clearing applies no bounds rejection.
                return TransportCommand{TransportCommand::ClearDig{{{0, 0}, {65'535, 65'535}}}};
            },
            C::Applied, "dig-mark clearing queued"},
        {"set_tile outside",
            [&](NativeRunner&) {
                // y equal to height is one row past the bottom.
                return TransportCommand{TransportCommand::SetTile{{0, height}, protocol::TileMaterial::Clay}};
            },
            C::RejectedOutOfBounds, "tile position is outside the world"},
        {"set_tile deep underground",
            [](NativeRunner&) {
                // Painting clay over the solid tile 5, 300 is allowed even though that tile is
                // deep underground.
                return TransportCommand{TransportCommand::SetTile{{5, 300}, protocol::TileMaterial::Clay}};
            },
            C::Applied, "tile intervention applied"},
        {"set_tile_rect with a corner outside",
            [&](NativeRunner&) {
                // The brush is rejected when either corner lies outside.
                return TransportCommand{
                    TransportCommand::SetTileRect{{{0, 0}, {width, 0}}, protocol::TileMaterial::Clay}};
            },
            C::RejectedOutOfBounds, "tile brush extends outside the world"},
        {"set_tile_rect over 70 x 70 tiles",
            [](NativeRunner&) {
                // 70 x 70 = 4900 tiles is over 4096. Here the oversize brush gets
                // RejectedInvalidPlacement, not the input-limit code that mark_dig uses.
                return TransportCommand{
                    TransportCommand::SetTileRect{{{0, 200}, {69, 269}}, protocol::TileMaterial::Clay}};
            },
            C::RejectedInvalidPlacement, "tile brush area exceeds 4096 tiles"},
        {"set_tile_rect over an upgrade",
            [](NativeRunner&) {
                // The rectangle 9 to 12 covers the upgrades installed by the relocate_entity rows
                // above, so the brush is refused.
                return TransportCommand{
                    TransportCommand::SetTileRect{{{9, 9}, {12, 12}}, protocol::TileMaterial::Clay}};
            },
            C::RejectedInvalidPlacement, "an installed upgrade occupies the tile brush area"},
        {"set_tile_rect deep underground",
            [](NativeRunner&) {
                // The corners are given in reverse order, 12, 290 to 10, 288, and the brush is
                // still applied. Unlike mark_dig, the brush does not treat reversed corners as an
                // error.
                return TransportCommand{
                    TransportCommand::SetTileRect{{{12, 290}, {10, 288}}, protocol::TileMaterial::Stone}};
            },
            C::Applied, "tile brush intervention applied"},
        {"introduce_predator outside",
            [&](NativeRunner&) {
                // Predator positions are bounds-checked first.
                return TransportCommand{
                    TransportCommand::IntroducePredator{{width, 2}, protocol::PredatorKindView::WolfSpider}};
            },
            C::RejectedOutOfBounds, "predator position is outside this world"},
        {"introduce_predator underground",
            [](NativeRunner&) {
                // Row 200 lies outside the surface band of rows 0 to 7 named in the message.
                return TransportCommand{
                    TransportCommand::IntroducePredator{{50, 200}, protocol::PredatorKindView::WolfSpider}};
            },
            C::RejectedInvalidPlacement, "predators must be introduced on the exposed surface (rows 0-7)"},
        {"introduce_predator on the surface",
            [](NativeRunner& n) {
                // Picks a clinging surface tile in column 60 within rows 0 to 7. The first
                // predator is expected to receive id 0.
                return TransportCommand{TransportCommand::IntroducePredator{
                    surface_tile(n.world(), 60, 7), protocol::PredatorKindView::WolfSpider}};
            },
            C::Applied, "predator 0 introduced"},
        {"introduce_predator past the limit",
            [](NativeRunner& n) {
                // A single active predator is already expected to fill the site's limit, so a
                // second one, of another kind, is refused.
                return TransportCommand{TransportCommand::IntroducePredator{
                    surface_tile(n.world(), 70, 7), protocol::PredatorKindView::GroundBeetle}};
            },
            C::RejectedInvalidPlacement, "the site already has the maximum active predators"},
        {"inspect the introduced predator",
            [](NativeRunner&) {
                // The predator introduced two rows earlier now exists, so the same reference the
                // earlier row rejected is accepted here.
                return TransportCommand{TransportCommand::Inspect{protocol::predator_ref(0)}};
            },
            C::Applied, "read-only command accepted"},
        {"introduce_disease of a tile",
            [](NativeRunner&) {
                // Disease targets must be ant references.
                return TransportCommand{TransportCommand::IntroduceDisease{protocol::tile_ref({1, 1})}};
            },
            C::RejectedInvalidEntity, "disease target must be a live ant"},
        {"introduce_disease of a stale ant",
            [&](NativeRunner& n) { return TransportCommand{TransportCommand::IntroduceDisease{stale(n)}}; },
            C::RejectedInvalidEntity, "ant is no longer live"},
        {"introduce_disease",
            [&](NativeRunner& n) { return TransportCommand{TransportCommand::IntroduceDisease{live(n)}}; },
            C::Applied, "disease introduced"},
        {"introduce_disease twice",
            [&](NativeRunner& n) { return TransportCommand{TransportCommand::IntroduceDisease{live(n)}}; },
            C::RejectedInvalidEntity, "ant is already infected"},
        {"introduce_hazard outside",
            [&](NativeRunner&) {
                // Hazard positions are bounds-checked before their intensity.
                return TransportCommand{TransportCommand::IntroduceHazard{{width, 0}, 50}};
            },
            C::RejectedOutOfBounds, "hazard position is outside this world"},
        {"introduce_hazard of intensity 0",
            [&](NativeRunner& n) {
                // An intensity of 0 falls below the 1 to 100 range and is refused even on the
                // ant's own tile.
                return TransportCommand{TransportCommand::IntroduceHazard{tile_of_ant(n.world(), 1), 0}};
            },
            C::RejectedInvalidPlacement, "hazard intensity must be 1..100"},
        {"introduce_hazard in rock",
            [](NativeRunner&) {
                // Tile 5, 300 is not reachable habitat.
                return TransportCommand{TransportCommand::IntroduceHazard{{5, 300}, 50}};
            },
            C::RejectedInvalidPlacement, "hazards must be introduced in reachable ant habitat"},
        {"introduce_hazard",
            [&](NativeRunner& n) {
                // The ant's own tile counts as reachable habitat, so the hazard is introduced.
                return TransportCommand{TransportCommand::IntroduceHazard{tile_of_ant(n.world(), 1), 50}};
            },
            C::Applied, "environmental hazard introduced"},
        {"buy_upgrade of an unknown kind",
            [](NativeRunner&) { return TransportCommand{TransportCommand::BuyUpgrade{7}}; }, C::Unsupported,
            "upgrade purchase rejected: unknown, already owned, or insufficient observation points"},
        {"buy_upgrade with 119 points",
            [](NativeRunner& n) {
                // One point below the price that the next row shows to be enough for upgrade 2.
                RunnerProbe::world(n).points = 119;
                return TransportCommand{TransportCommand::BuyUpgrade{2}};
            },
            C::Unsupported,
            "upgrade purchase rejected: unknown, already owned, or insufficient observation points"},
        {"buy_upgrade with 120 points",
            [](NativeRunner& n) {
                // With exactly 120 points the purchase succeeds, so 120 is the lowest amount that
                // suffices.
                RunnerProbe::world(n).points = 120;
                return TransportCommand{TransportCommand::BuyUpgrade{2}};
            },
            C::Applied, "upgrade purchased"},
        {"buy_upgrade again",
            [](NativeRunner& n) {
                // Points are plentiful here, so the refusal can only come from the upgrade already
                // being owned. Because the refusal deducts nothing, the final check still finds
                // 1000 points.
                RunnerProbe::world(n).points = 1'000;
                return TransportCommand{TransportCommand::BuyUpgrade{2}};
            },
            C::Unsupported,
            "upgrade purchase rejected: unknown, already owned, or insufficient observation points"},
        {"place_upgrade outside",
            [&](NativeRunner&) {
                return TransportCommand{TransportCommand::PlaceUpgrade{2, {width, 0}}};
            },
            C::RejectedOutOfBounds, "upgrade placement is outside the world"},
        {"place_upgrade not owned",
            [&](NativeRunner& n) {
                // Upgrade 3 was never bought, so placing it is refused even on an open tile.
                return TransportCommand{TransportCommand::PlaceUpgrade{3, tile_of_ant(n.world(), 1)}};
            },
            C::Unsupported,
            "upgrade placement rejected: it must be owned and match the required open surface or underground "
            "tile"},
        {"place_upgrade owned",
            [&](NativeRunner& n) {
                // Upgrade 2, bought above, is placed on the tile under ant 1.
                return TransportCommand{TransportCommand::PlaceUpgrade{2, tile_of_ant(n.world(), 1)}};
            },
            C::Applied, "upgrade placement committed"},
        {"observe_weather outside a Real world",
            [](NativeRunner&) {
                // The default world is not in Real mode, so observed weather is locked out.
                return TransportCommand{TransportCommand::ObserveWeather{protocol::WeatherView::Rain, 125}};
            },
            C::RejectedModeLocked, "observed weather belongs to Real worlds"},
    };
    // Rows are applied in array order, which the carried-over state described above requires.
    for (const Row& row : rows) {
        // Labels any failure with the row's name.
        SCOPED_TRACE(row.name);
        // Builds the command just before it is applied, so the builder sees the state left by
        // earlier rows.
        const protocol::CommandResult result = apply(r, row.command(r));
        // Compares code names rather than enum values, so a failure prints readable codes.
        EXPECT_EQ(protocol::name(result.code), protocol::name(row.code));
        EXPECT_EQ(result.message, row.message);
        // The newest command record must match the row's outcome, rejected rows included.
        const causality::CausalRecord audit = applied_record(r.record().ledger);
        // Takes the kind from the newest replay entry. Every row, refused or applied, is appended
        // to the replay log, as the size check at the end confirms.
        const std::string kind(r.record().replay.commands.back().command.kind_name());
        EXPECT_EQ(audit.code,
            "command." + kind + (row.code == CommandResultCode::Applied ? ".applied" : ".rejected"));
        // No command in the table advances the simulation tick.
        EXPECT_EQ(r.tick(), 0u);
    }
    // The rate left by the last set_time_rate row, which uses value 255 for 0.5x. Rejected rows
    // leave it unchanged.
    EXPECT_EQ(r.rate(), (RateGate{0, 1, 2, 0}));
    // The Oxygen overlay from the set_overlay row is still in place.
    EXPECT_EQ(r.overlay(), protocol::OverlayField::Oxygen);
    // 1000 points remain from the last row that set points, because its refused purchase deducted
    // nothing.
    EXPECT_EQ(r.world().points, 1'000u);
    // The mask holds only the single successful purchase of upgrade 2.
    EXPECT_EQ(r.world().owned_upgrades, 0b10u);
    // One replay entry per row, refused rows included.
    EXPECT_EQ(r.record().replay.commands.size(), std::size(rows));
}

// Follows one rejected command from its request audit to its result audit and to the event in the
// published frame.
TEST(CommandApply, TheCommandAuditNamesItsRequestAsCauseAndCarriesTheResult) {
    NativeRunner r = runner_test::default_runner();
    (void)r.enqueue(envelope(4, TransportCommand{TransportCommand::PlaceFood{{554, 3}, false}},
        protocol::CommandSource::Automation, 0));
    // Enqueueing files a request record keyed by the envelope's sequence. at() throws if none was
    // filed for sequence 4.
    const causality::CausalId requested = r.commands().requested_audits.at(4);
    // The step applies the command and removes its request entry. The result record is still
    // expected at tick 0.
    r.step_run(1, false);
    EXPECT_TRUE(r.commands().requested_audits.empty());
    const auto audits = runner_test::records_with_code(r.record().ledger, "command.place_food.rejected");
    ASSERT_EQ(audits.size(), 1u);
    const causality::CausalRecord& a = audits[0];
    // The result record names the request record as its only cause.
    EXPECT_EQ(a.causes, (std::vector<causality::CausalId>{requested}));
    EXPECT_EQ(a.tick, 0u);
    // The subject is the requested tile, 554, 3, even though that tile lies outside the world.
    EXPECT_EQ(a.subject, protocol::tile_ref({554, 3}));
    EXPECT_EQ(a.outcome, causality::Outcome::CommandRejected);
    EXPECT_EQ(a.stage, causality::AuditStage::Rejected);
    EXPECT_EQ(a.severity, causality::AuditSeverity::Warning);
    // Carries the Automation source given to the envelope.
    EXPECT_EQ(a.origin, causality::AuditOrigin::Automation);
    EXPECT_EQ(a.factors, (std::vector<causality::Factor>{{"command result", 0.0f, 1.0f, 1.0f}}));
    // Four fields in this order: sequence, issued tick, the code's name, and the message. The next
    // test reads a fifth field at index 4.
    EXPECT_EQ(a.fields, (std::vector<causality::AuditField>{{"sequence", causality::AuditValue::u64(4)},
                            {"issued_at_tick", causality::AuditValue::u64(0)},
                            {"result_code", causality::AuditValue::text("RejectedOutOfBounds")},
                            {"result", causality::AuditValue::text("food position is outside the world")}}));
    // Marks that the record was stamped with a recording time.
    EXPECT_TRUE(a.recorded_at.has_value());
    // The frame carries the step's results.
    const protocol::SharedFrame f = r.publisher().load();
    ASSERT_FALSE(f->events.empty());
    // The frame's newest event id combines the command sequence 4 with the command event bit.
    EXPECT_EQ(f->events.back().id, 4u | protocol::kCommandEventIdBit);
}

// Shows that a command the replay log refuses is never applied, and that the refusal is recorded
// with the log's reason.
TEST(CommandApply, AnEnvelopeTheReplayLogRefusesIsNotApplied) {
    NativeRunner r = runner_test::default_runner();
    // Only admission refuses a scenario; one that reached the queue meets the log's rule.
    RunnerProbe::commands(r).queue.push_back(
        envelope(3, TransportCommand{TransportCommand::ReplayScenario{{1}}}));
    r.step_without_ticking();
    ASSERT_EQ(r.commands().last_results.size(), 1u);
    // A refused replay entry is reported as Unsupported, with the sequence 3 taken from the
    // envelope.
    EXPECT_EQ(r.commands().last_results[0],
        (protocol::CommandResult{3, CommandResultCode::Unsupported, "replay scenario context is invalid"}));
    const causality::CausalRecord audit = runner_test::newest_with_prefix(r.record().ledger, "command.");
    // A refused entry carries five fields, the fifth naming the replay failure.
    ASSERT_EQ(audit.fields.size(), 5u);
    EXPECT_EQ(audit.fields[4],
        (causality::AuditField{"replay_failure", causality::AuditValue::text("InvalidScenarioPrologue")}));

    // A full log refuses everything, unapplied.
    RunnerProbe::record(r).replay.commands.resize(replay::kMaxReplayCommands);
    // Counts the queued world commands, so the test can show that the refused food placement
    // queued nothing.
    const std::uint64_t marks = r.world().pending_commands.size();
    (void)r.enqueue(envelope(9, TransportCommand{TransportCommand::PlaceFood{{100, 10}, false}}));
    r.step_without_ticking();
    EXPECT_EQ(r.commands().last_results[0],
        (protocol::CommandResult{9, CommandResultCode::RejectedInputLimit, "replay command limit reached"}));
    EXPECT_EQ(r.world().pending_commands.size(), marks);
    // The audit's last field names the log-full failure.
    EXPECT_EQ(runner_test::newest_with_prefix(r.record().ledger, "command.").fields.back(),
        (causality::AuditField{"replay_failure", causality::AuditValue::text("TooManyCommands")}));

    // A sequence below the log's last one (from an earlier issuer) meets the log's order.
    RunnerProbe::record(r).replay.commands.resize(1);
    RunnerProbe::record(r).replay.commands[0].sequence = 50;
    // Clears the runner's last sequence, so admission accepts sequence 10 even though the log's
    // last entry is 50.
    RunnerProbe::commands(r).last_sequence.reset();
    (void)r.enqueue(
        envelope(10, TransportCommand{TransportCommand::SetOverlay{protocol::OverlayField::Oxygen}}));
    r.step_without_ticking();
    // The log refuses 10 because it is below 50.
    EXPECT_EQ(r.commands().last_results[0], (protocol::CommandResult{10, CommandResultCode::RejectedSequence,
                                                "replay command sequence is not increasing"}));
    // The overlay remains None, showing that the refused command had no effect.
    EXPECT_EQ(r.overlay(), protocol::OverlayField::None);
}

// Checks the world commands that place_food and mark_dig leave in the world's pending queue.
TEST(CommandApply, PlaceFoodAndMarkDigQueueWorldCommands) {
    NativeRunner r = runner_test::default_runner();
    // Empties the queue, so indices below start from a known state.
    RunnerProbe::world(r).pending_commands.clear();
    EXPECT_EQ(apply(r, TransportCommand{TransportCommand::PlaceFood{{100, 10}, true}}).code,
        CommandResultCode::Applied);
    ASSERT_EQ(r.world().pending_commands.size(), 1u);
    // The pending command is kind 1 at 100, 10. Its last field, 1, corresponds to the true flag in
    // the placement.
    EXPECT_EQ(r.world().pending_commands[0], (sim::world::Command{1, 100, 10, 1}));
    EXPECT_EQ(apply(r, TransportCommand{TransportCommand::MarkDig{{{0, 100}, {63, 163}}}}).code,
        CommandResultCode::Applied);
    // A 64 x 64 marking queues one kind-2 command for each of its 4096 tiles, after the food
    // command.
    ASSERT_EQ(r.world().pending_commands.size(), 1u + 4'096u);
    // Tiles are queued row by row with x varying fastest: 0, 100, then 1, 100, and ending at 63,
    // 163.
    EXPECT_EQ(r.world().pending_commands[1], (sim::world::Command{2, 0, 100, 0}));
    EXPECT_EQ(r.world().pending_commands[2], (sim::world::Command{2, 1, 100, 0}));
    EXPECT_EQ(r.world().pending_commands.back(), (sim::world::Command{2, 63, 163, 0}));
}

// Shows that a whole-grid clear covers both marks already in the world and marks queued earlier in
// the same step, one clear per tile.
TEST(CommandApply, AWholeGridClearQueuesOneClearPerMarkedTileAndLeavesNoMark) {
    NativeRunner r = runner_test::default_runner();
    // Five far-apart diggable walls, each marked on its own.
    const std::vector<TilePos> tiles = diggable_tiles(r.world(), 5);
    std::uint64_t sequence = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        (void)r.enqueue(
            envelope(++sequence, TransportCommand{TransportCommand::MarkDig{{tiles[k], tiles[k]}}}));
    }
    // A ticking step lets the world turn the three queued marks into dig marks.
    r.step_run(1, true);
    ASSERT_EQ(r.world().dig_mark_count, 3u);

    // Two more marks still pending when the clear arrives in the same step.
    for (std::size_t k = 3; k < 5; ++k) {
        (void)r.enqueue(
            envelope(++sequence, TransportCommand{TransportCommand::MarkDig{{tiles[k], tiles[k]}}}));
    }
    (void)r.enqueue(
        envelope(++sequence, TransportCommand{TransportCommand::ClearDig{{{0, 0}, {65'535, 65'535}}}}));
    // Two marks and the clear are applied in one step, with the marks ahead of the clear in the
    // queue.
    r.step_without_ticking();
    ASSERT_EQ(r.commands().last_results.back().message, "dig-mark clearing queued");
    std::size_t clears = 0;
    // Counts clear commands among the pending world commands.
    for (const sim::world::Command& c : r.world().pending_commands)
        clears += c.kind == sim::world::kCommandClearDig;
    // Five clears: three for the marks already in the world and two for the marks still pending.
    EXPECT_EQ(clears, 5u);

    // Ticking lets the world apply the two pending marks and then the five clears.
    r.step_run(1, true);
    EXPECT_EQ(r.world().dig_mark_count, 0u);
    // No tile in the mark grid still holds a mark.
    EXPECT_EQ(std::count(r.world().dig_marks.begin(), r.world().dig_marks.end(), 1), 0);

    // A clear of a corner of the world touches only its marks.
    (void)r.enqueue(envelope(++sequence, TransportCommand{TransportCommand::MarkDig{{tiles[0], tiles[0]}}}));
    (void)r.enqueue(envelope(++sequence, TransportCommand{TransportCommand::MarkDig{{tiles[4], tiles[4]}}}));
    // Both new marks reach the world in this ticking step.
    r.step_run(1, true);
    ASSERT_EQ(r.world().dig_mark_count, 2u);
    (void)r.enqueue(envelope(++sequence, TransportCommand{TransportCommand::ClearDig{{tiles[0], tiles[0]}}}));
    r.step_run(1, true);
    EXPECT_EQ(r.world().dig_mark_count, 1u);
    // The remaining mark is at the flat index of tiles[4].
    EXPECT_EQ(r.world().dig_marks[sim::flat_index(tiles[4].x, tiles[4].y)], 1);
}

// A dig marking over the rectangle from a to b.
TransportCommand mark(TilePos a, TilePos b) { return {TransportCommand::MarkDig{{a, b}}}; }

// A tile brush painting the rectangle from a to b with the given material.
TransportCommand paint(TilePos a, TilePos b, protocol::TileMaterial material) {
    return {TransportCommand::SetTileRect{{a, b}, material}};
}

// The newest record naming a tile, and its factor keys.
std::vector<std::string> why_factors(const NativeRunner& r, TilePos tile) {
    // Asks the ledger for the newest record about the tile at the current tick, with no outcome
    // filter.
    const causality::WhyAnswer answer =
        r.record().ledger.why({protocol::tile_ref(tile), r.tick(), causality::kNoOutcomeFilter});
    std::vector<std::string> keys;
    // No answer gives an empty list, which is also how a test shows that a tile was never named.
    if (!answer) return keys;
    for (const causality::Factor& f : answer->factors) keys.push_back(f.key);
    return keys;
}

// Colony 1 nests at x 40 and colony 2 at x 100, so colony 1's builders dig columns 0-70 alone. A
// gallery in row 80 runs from x 50 to 60; west of the nest, a room in rows 80-84 holds a pillar,
// and clay fills rows 22-25 of columns 29-31.
TEST(CommandApply, AMarkingLeavesOutWhatNoBuilderTakesAndSaysWhichWallsWait) {
    // shared_setup(5, 2) sets up the two colonies the comment above relies on.
    auto made = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(5, 2), runner_test::fixed_clock());
    // The setup must build a runner before anything is painted.
    ASSERT_TRUE(made.has_value());
    NativeRunner& r = *made;
    using protocol::TileMaterial;
    // The gallery: tunnel tiles from 50 to 60 in row 80.
    ASSERT_EQ(apply(r, paint({50, 80}, {60, 80}, TileMaterial::Tunnel)).code, CommandResultCode::Applied);
    // The room: tunnel from columns 20 to 26 over rows 80 to 84.
    ASSERT_EQ(apply(r, paint({20, 80}, {26, 84}, TileMaterial::Tunnel)).code, CommandResultCode::Applied);
    // The pillar: one clay tile at 23, 82, with the room's open tiles around it.
    ASSERT_EQ(apply(r, paint({23, 82}, {23, 82}, TileMaterial::Clay)).code, CommandResultCode::Applied);
    // Clay filling columns 29 to 31 in rows 22 to 25.
    ASSERT_EQ(apply(r, paint({29, 22}, {31, 25}, TileMaterial::Clay)).code, CommandResultCode::Applied);

    using C = CommandResultCode;
    const std::string ground = "colony 1 digs only its own ground, columns 0-70";
    // The common start of every message that refuses a whole marking.
    const std::string never = "dig marking rejected: the rectangle lies in ";
    struct Case {
        std::string_view name;
        TransportCommand command;
        CommandResultCode code;
        std::string message;
        // Counts the world commands the marking queued, which is the number of tiles left after
        // the left-out ones.
        std::size_t marked;  // world commands queued
    };
    // Worked examples: straddling the line covers x 61 to 72, or 12 tiles. Tiles 71 and 72 lie
    // past column 70 and are left out. Of the 10 walls that remain, 61 touches the gallery's end
    // at 60 and may be dug now, while 62 to 70 wait. From the band down, 30, 23 is in the surface
    // band and 30, 24 is clay with no open neighbour.
    const Case cases[] = {
        {"wholly past the line", mark({75, 80}, {80, 81}), C::RejectedInvalidPlacement,
            never + "another colony's ground; " + ground, 0},
        {"wholly in the surface band", mark({30, 20}, {31, 23}), C::RejectedInvalidPlacement,
            never + "rows 0-23, which builders never dig", 0},
        {"in the band and past the line, nothing left", mark({71, 23}, {72, 24}), C::RejectedInvalidPlacement,
            never + "rows 0-23, which builders never dig, and in another colony's ground; " + ground, 0},
        {"straddling the line from the gallery's end", mark({61, 80}, {72, 80}), C::Applied,
            "dig marking queued; left out: 2 tiles in another colony's ground (" + ground +
                "); of its 10 walls, 1 may be dug now and 9 wait: 9 with no open tile beside them yet",
            10},
        {"from the band down into the ground", mark({30, 23}, {30, 24}), C::Applied,
            "dig marking queued; left out: 1 tile in rows 0-23, which builders never dig; of its 1 wall, 0 "
            "may "
            "be dug now and 1 waits: 1 with no open tile beside it yet",
            1},
        {"the pillar in the room", mark({23, 82}, {23, 82}), C::Applied,
            "dig marking queued; of its 1 wall, 0 may be dug now and 1 waits: 1 whose dig would leave an "
            "open "
            "tile without a foothold",
            1},
        {"the gallery's ceiling, every wall a dig may take", mark({50, 79}, {52, 79}), C::Applied,
            "dig marking queued", 3},
        {"the gallery itself, which the world will not mark", mark({50, 80}, {52, 80}), C::Applied,
            "dig marking queued", 3},
    };
    // Cases run in order on one runner. Each one's count is measured from the queue size just
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue size before the case is applied.
        const std::size_t before = r.world().pending_commands.size();
        const protocol::CommandResult result = apply(r, c.command);
        EXPECT_EQ(protocol::name(result.code), protocol::name(c.code));
        EXPECT_EQ(result.message, c.message);
        // The difference gives how many tiles this case alone handed to the world.
        EXPECT_EQ(r.world().pending_commands.size() - before, c.marked);
    }
    // Only the colony's own columns were handed over.
    for (const sim::world::Command& c : r.world().pending_commands) {
        if (c.kind == sim::world::kCommandMarkDig) {
            EXPECT_LE(c.x, 70u);
        }
    }

    // `why` of a tile tells what the marking made of it, in a record of its own.
    const std::string handed(kHandedToWorldFactor);
    // The factor key for tiles the marking refused or left out.
    const std::string refused(kCommandResultFactor);
    // Tile 77, 81 lies in the wholly refused rectangle. Its record gives the result factor and the
    // other colony's ground as the reason.
    EXPECT_EQ(why_factors(r, {77, 81}),
        (std::vector<std::string>{
            refused, "dig mark left out: the tile lies in another colony's ground; " + ground}));
    // Tile 72, 23 lies both in the surface band and past the line. Its record names only the band.
    EXPECT_EQ(why_factors(r, {72, 23}),
        (std::vector<std::string>{refused, "dig mark left out: builders never dig rows 0-23"}));
    // The pillar was handed to the world, and its record says why it waits.
    EXPECT_EQ(why_factors(r, {23, 82}),
        (std::vector<std::string>{
            handed, "dig mark waits: its dig would leave an open tile without a foothold"}));
    // Tile 66, 80 lies in the straddling run, beyond tile 61, which touches the gallery, so it has
    // no open neighbour yet.
    EXPECT_EQ(why_factors(r, {66, 80}),
        (std::vector<std::string>{handed, "dig mark waits: no open tile lies beside it yet"}));
    // A wall a dig may take, and a tile the world will judge, keep the marking's own record.
    EXPECT_EQ(why_factors(r, {61, 80}), (std::vector<std::string>{handed}));
    // Tile 51, 79 is in the gallery's ceiling. The gallery tiles themselves are left for the world
    // to judge.
    EXPECT_EQ(why_factors(r, {51, 79}), (std::vector<std::string>{handed}));
}

// A clearing names the tiles whose marks it clears, marked or still on their way to the world,
// and no other: its own record names the rectangle it was given, which for a whole-grid clear
// is the top rows of the grid.
TEST(CommandApply, AClearingNamesTheTilesItClears) {
    // Tile pattern from diggable_tiles, marked one tile at a time.
    NativeRunner r = runner_test::default_runner();
    const std::vector<TilePos> tiles = diggable_tiles(r.world(), 3);
    // These use sequences 1 and 2, so the envelopes below continue from 3.
    ASSERT_EQ(apply(r, mark(tiles[0], tiles[0])).code, CommandResultCode::Applied);
    ASSERT_EQ(apply(r, mark(tiles[1], tiles[1])).code, CommandResultCode::Applied);
    // Ticking turns the two queued marks into world marks.
    r.step_run(1, true);
    ASSERT_EQ(r.world().dig_mark_count, 2u);
    (void)r.enqueue(envelope(3, mark(tiles[2], tiles[2])));
    (void)r.enqueue(envelope(4, TransportCommand{TransportCommand::ClearDig{{{0, 0}, {65'535, 65'535}}}}));
    // The mark at tiles[2] is still pending when the clear is applied in this same step.
    r.step_without_ticking();
    for (const TilePos t : tiles) {
        SCOPED_TRACE(t.x);
        // Each tile, whether marked already or still pending, has its own cleared record.
        const auto cleared =
            r.record().ledger.why({protocol::tile_ref(t), r.tick(), causality::kNoOutcomeFilter});
        ASSERT_TRUE(cleared);
        EXPECT_EQ(cleared->code, "command.clear_dig.cleared");
        EXPECT_EQ(why_factors(r, t),
            (std::vector<std::string>{std::string(kCommandResultFactor), "dig mark cleared"}));
    }
    // A wall that held no mark is not named.
    const TilePos unmarked{static_cast<std::uint16_t>(tiles[0].x + 1), tiles[0].y};
    EXPECT_TRUE(why_factors(r, unmarked).empty());
    // Ticking applies the third mark and then the clears, leaving no mark.
    r.step_run(1, true);
    EXPECT_EQ(r.world().dig_mark_count, 0u);
}

// Real mode refuses rate changes and weather overrides but applies an observed weather reading and
// passes it to the parked colony.
TEST(CommandApply, RealWorldsLockTheRateAndWeatherButTakeObservedWeather) {
    sim::WorldSetup setup = sim::ecosystem_test::shared_setup(5, 2);
    // Switches the shared setup to Real mode before the runner is built.
    setup.mode = sim::WorldMode::Real;
    auto r = NativeRunner::from_setup(setup, runner_test::fixed_clock());
    ASSERT_TRUE(r.has_value());
    // 255 stands for 0.5x, so the loop covers pause, 1x, 8x and half speed. Even 1x is refused.
    for (const int rate : {0, 1, 8, 255}) {
        SCOPED_TRACE(rate);
        const protocol::CommandResult result =
            apply(*r, TransportCommand{TransportCommand::SetTimeRate{static_cast<std::uint8_t>(rate)}});
        EXPECT_EQ(result.code, CommandResultCode::RejectedModeLocked);
        EXPECT_EQ(result.message, "Real mode locks the simulation to 1x");
    }
    EXPECT_EQ(apply(*r, TransportCommand{TransportCommand::SetWeather{protocol::WeatherView::Rain}}).message,
        "Real mode keeps natural weather and rejects player overrides");
    // The rate stays at its default after all the refusals.
    EXPECT_EQ(r->rate(), RateGate{});

    const sim::WeatherKind natural = r->world().site.current_weather();
    // Picks an observed weather that differs from the current one: ColdSnap when the current
    // weather is Heatwave, otherwise Heatwave.
    const auto observed = natural == sim::WeatherKind::Heatwave ? protocol::WeatherView::ColdSnap
                                                                : protocol::WeatherView::Heatwave;
    // Event count of the first parked colony before the observation.
    const std::size_t parked_events = r->session()->parked[0].events.size();
    const protocol::CommandResult result =
        apply(*r, TransportCommand{TransportCommand::ObserveWeather{observed, -35}});
    EXPECT_EQ(result.code, CommandResultCode::Applied);
    EXPECT_EQ(result.message, "observed weather applied");
    EXPECT_EQ(r->world().site.surface_temperature_override, -3.5f);
    // Compared as raw bytes, so the protocol's weather values and the simulation's weather kinds
    // must use the same numbering.
    EXPECT_EQ(
        static_cast<std::uint8_t>(r->world().site.current_weather()), static_cast<std::uint8_t>(observed));
    // The parked colony heard of the change, under its own id at its own nest.
    ASSERT_EQ(r->session()->parked[0].events.size(), parked_events + 1);
    const sim::idle::Event& e = r->session()->parked[0].events.back();
    // The event kind is the parked colony's weather event for the observed weather.
    EXPECT_EQ(e.kind, sim::idle::weather_event(static_cast<sim::WeatherKind>(observed)));
    EXPECT_EQ(e.colony, r->session()->parked[0].colony_id);
    EXPECT_EQ(e.x, r->session()->parked[0].nest_site.x);
    // The event is stamped with the runner's current tick.
    EXPECT_EQ(e.tick, r->tick());
}

// In a sandbox, a weather override reaches each parked colony only when the weather actually
// changes.
TEST(CommandApply, SandboxWeatherReachesParkedColoniesOnlyWhenItChanges) {
    // shared_setup(5, 3) leaves colonies 2 and 3 parked, as the checks below show.
    auto r = NativeRunner::from_setup(sim::ecosystem_test::shared_setup(5, 3), runner_test::fixed_clock());
    ASSERT_TRUE(r.has_value());
    // Chooses a weather different from the current one: Wind if it is already raining, otherwise
    // Rain.
    const auto target = r->world().site.current_weather() == sim::WeatherKind::Rain
                            ? protocol::WeatherView::Wind
                            : protocol::WeatherView::Rain;
    const std::size_t before = r->session()->parked[1].events.size();
    EXPECT_EQ(apply(*r, TransportCommand{TransportCommand::SetWeather{target}}).message,
        "sandbox weather override applied");
    // Each parked colony receives the event under its own colony id.
    EXPECT_EQ(r->session()->parked[0].events.back().colony, sim::ColonyId{2});
    EXPECT_EQ(r->session()->parked[1].events.back().colony, sim::ColonyId{3});
    ASSERT_EQ(r->session()->parked[1].events.size(), before + 1);
    // The same weather again changes nothing anywhere.
    const std::size_t active_events = r->world().events.size();
    // Repeating the same override is still reported as applied.
    EXPECT_EQ(apply(*r, TransportCommand{TransportCommand::SetWeather{target}}).message,
        "sandbox weather override applied");
    // Neither parked colony receives a second event.
    EXPECT_EQ(r->session()->parked[1].events.size(), before + 1);
    // The active world's events are unchanged as well.
    EXPECT_EQ(r->world().events.size(), active_events);
}

}  // namespace
}  // namespace zorvane::app::runner
