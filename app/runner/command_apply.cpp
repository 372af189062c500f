// Applying one queued envelope: the replay log, the command of each kind, its result and audit.
#include "app/runner/dig_mark_notes.hpp"
#include "app/runner/native_runner.hpp"
#include "app/runner/runner_text.hpp"
#include "sim/grid/tiles.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

namespace zorvane::app::runner {
namespace {

using protocol::CommandResult;
using protocol::CommandResultCode;
using protocol::EntityKind;
using protocol::EntityRef;
using protocol::TilePos;
using protocol::TransportCommand;
using sim::RelocationRejection;

// Tiles of a rectangle command whose fate differs from the rest of it: each note is filed in a
// record of its own after the command's, so that `why` of any of its tiles tells that fate.
struct TileNote {
    enum class Kind : std::uint8_t { LeftOut, Waits, Cleared };
    Kind kind = Kind::LeftOut;
    std::string factor;
    std::vector<TilePos> tiles;
};

struct Answer {
    CommandResultCode code = CommandResultCode::Applied;
    std::string message;
};

[[nodiscard]] Answer applied(std::string message) { return {CommandResultCode::Applied, std::move(message)}; }

// How each relocation refusal reads and which code it gets.
struct RejectionText {
    std::string_view reason;
    CommandResultCode code;
};
// Indexed by the RelocationRejection value cast to size_t, so the rows must stay in the enum's
// order. Each enumerator needs a row at its own position, and the array's size must cover every
// value.
constexpr std::array<RejectionText, 10> kRelocationRejections{{
    {"destination is outside this world", CommandResultCode::RejectedOutOfBounds},
    {"destination is not an open ant-farm tile", CommandResultCode::RejectedInvalidPlacement},
    {"entity is no longer present", CommandResultCode::RejectedInvalidEntity},
    {"entity handle is invalid", CommandResultCode::RejectedInvalidEntity},
    {"installed upgrades are fixed in place", CommandResultCode::RejectedInvalidEntity},
    {"relocation target is not a movable ant-farm entity", CommandResultCode::RejectedInvalidEntity},
    {"entity is currently being carried by an ant", CommandResultCode::RejectedInvalidEntity},
    {"destination is at capacity", CommandResultCode::RejectedInvalidPlacement},
    {"predators must be placed on the exposed surface (rows 0-7)",
        CommandResultCode::RejectedInvalidPlacement},
    {"predators cannot be placed in water", CommandResultCode::RejectedInvalidPlacement},
}};

// Looks up the refusal's row and puts "relocation rejected: " before its reason. For example, the
// row for a full destination reads "relocation rejected: destination is at capacity" with
// RejectedInvalidPlacement.
[[nodiscard]] Answer relocation_refused(RelocationRejection r) {
    const RejectionText& t = kRelocationRejections[static_cast<std::size_t>(r)];
    return {t.code, concat("relocation rejected: ", t.reason)};
}

// Turns a world relocation's expected result into an Answer: the given success message when it
// holds a value, else the table's refusal for its error.
[[nodiscard]] Answer relocation(std::expected<void, RelocationRejection> done, std::string_view success) {
    return done ? applied(std::string(success)) : relocation_refused(done.error());
}

// The world's refusal of a predator below its exposed surface, which is rows 0 to 7.
constexpr std::string_view kPredatorBelowSurface = "predators must be introduced on the exposed surface";

// A world intervention's own refusal: out of bounds when it says so, else a placement refusal.
// A refusal for the row says which rows would do.
[[nodiscard]] Answer world_refusal(std::string_view text) {
    // The code is chosen by substring. Any refusal text containing "outside this world" becomes
    // RejectedOutOfBounds, and every other text becomes RejectedInvalidPlacement.
    const CommandResultCode code = text.find("outside this world") != std::string_view::npos
                                       ? CommandResultCode::RejectedOutOfBounds
                                       : CommandResultCode::RejectedInvalidPlacement;
    // Only the exact text of kPredatorBelowSurface gets the suffix, so the message reads
    // "predators must be introduced on the exposed surface (rows 0-7)". Any other text passes
    // through unchanged.
    if (text == kPredatorBelowSurface) return {code, concat(text, " (rows 0-7)")};
    return {code, std::string(text)};
}

// Maps a replay log refusal to a result, choosing among the ReplayError alternatives at compile
// time. Any alternative not named here falls to the last branch, so a new error kind reads as "not
// writable by this build" until it gets a branch of its own.
[[nodiscard]] Answer replay_refusal(const replay::ReplayError& e) {
    using E = replay::ReplayError;
    return std::visit(
        [](const auto& v) -> Answer {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, E::TooManyCommands>) {
                return {CommandResultCode::RejectedInputLimit, "replay command limit reached"};
            } else if constexpr (std::is_same_v<V, E::SequenceNotIncreasing>) {
                return {CommandResultCode::RejectedSequence, "replay command sequence is not increasing"};
            } else if constexpr (std::is_same_v<V, E::InvalidScenarioPrologue> ||
                                 std::is_same_v<V, E::ScenarioTooLarge>) {
                return {CommandResultCode::Unsupported, "replay scenario context is invalid"};
            } else {
                return {CommandResultCode::Unsupported, "replay log is not writable by this build"};
            }
        },
        e.error);
}

// Costs of the upgrades numbered 1 to 6. BuyUpgrade reads the entry at number minus one, and the
// same number minus one is the upgrade's bit in owned_upgrades.
constexpr std::array<std::uint32_t, 6> kUpgradeCosts{60, 120, 120, 100, 60, 60};

// Converts a protocol ant reference into the sim's id: the protocol index and generation become
// the sim's index and serial.
[[nodiscard]] sim::AntId sim_ant(const EntityRef& ref) {
    const protocol::AntId a = protocol::ant_id_of(ref.id);
    return {a.index, a.generation};
}

// Brood, item and predator handles are narrowed to 32 bits before they reach the world. Ids above
// the 32-bit maximum are refused as invalid handles instead of being truncated into another
// entity's id.
[[nodiscard]] bool fits_u32(std::uint64_t id) { return id <= std::numeric_limits<std::uint32_t>::max(); }

// Scans the published views linearly for the id. Predator views hold the id as a plain integer,
// while the other view types wrap it in a value field, hence the compile-time branch.
template <class View>
[[nodiscard]] bool has_view(const protocol::SharedSlice<View>& views, std::uint64_t id) {
    return std::any_of(views.begin(), views.end(), [id](const View& v) {
        if constexpr (std::is_same_v<View, protocol::PredatorView>) {
            return v.id == id;
        } else {
            return v.id.value == id;
        }
    });
}

// Applies one command's form to the runner's world and its own state: the parts of the runner
// a command may change, and the frame last published for the entities a world no longer holds.
struct CommandApplier {
    // Each field refers to a piece of the runner's own state. apply_envelope builds a fresh
    // applier for every command, so anything it collects, such as notes, belongs to one command
    // only.
    sim::World& world;
    std::optional<sim::EcosystemSession>& session;
    RateGate& rate;
    protocol::OverlayField& overlay;
    // Read through load() only when checking whether brood, items and predators are still live.
    const SnapshotPublisher& published;
    // When true, time rate and weather overrides are refused, and it is the only case in which
    // ObserveWeather is accepted.
    bool real_world = false;
    // What a rectangle command found to tell of some of its tiles, for the records after its own.
    std::vector<TileNote> notes;

    // The coordinates are unsigned, so only the upper bounds need checking. The bounds are the
    // playable area, not the whole grid.
    [[nodiscard]] bool inside(TilePos t) const {
        return t.x < world.playable_width && t.y < world.playable_height;
    }

    // Ants against the live world; brood, items and predators against the frame last published.
    [[nodiscard]] bool is_live(const EntityRef& e) const {
        switch (e.kind) {
            case EntityKind::Ant: {
                const sim::AntId a = sim_ant(e);
                // An ant counts as live only if the world's lookup by both index and serial finds
                // it.
                return world.ants.get(a.index, a.serial).has_value();
            }
            case EntityKind::Brood:
                // Because these kinds are checked against the last published frame, one created
                // since that frame reads as not live, and one removed since then still reads as
                // live.
                return has_view(published.load()->brood, e.id);
            case EntityKind::Item:
                return has_view(published.load()->items, e.id);
            case EntityKind::Predator:
                return has_view(published.load()->predators, e.id);
            case EntityKind::Tile: {
                TilePos t;
                // A tile reference is live when its id decodes to a tile and that tile lies in the
                // playable area.
                return protocol::tile_of(e.id, t) && inside(t);
            }
            case EntityKind::Colony:
                return true;
        }
        // Reached only for a kind value outside the enumerators handled above.
        return false;
    }

    [[nodiscard]] Answer read_only(const EntityRef& e) const {
        if (is_live(e)) return applied("read-only command accepted");
        return {CommandResultCode::RejectedInvalidEntity, "entity is no longer live"};
    }

    // Dispatches by entity kind to the world's relocation for that kind. Tile and Colony break out
    // of the switch and are refused as UnsupportedEntity.
    [[nodiscard]] std::expected<void, RelocationRejection> relocate(const EntityRef& e, TilePos to) {
        using R = RelocationRejection;
        switch (e.kind) {
            case EntityKind::Ant:
                return world.relocate_ant_to_tile(sim_ant(e), to.x, to.y);
            case EntityKind::Brood:
                if (!fits_u32(e.id)) return std::unexpected(R::InvalidHandle);
                return world.relocate_brood_to_tile(static_cast<std::uint32_t>(e.id), to.x, to.y);
            case EntityKind::Item: {
                if (!fits_u32(e.id)) return std::unexpected(R::InvalidHandle);
                // For an item, the bits from 28 up select its family and the bits under
                // kItemLocalMask give its index within that family.
                const auto local = static_cast<std::uint32_t>(e.id) & protocol::kItemLocalMask;
                switch (e.id >> 28) {
                    case static_cast<std::uint64_t>(protocol::ItemFamily::Food):
                        return world.relocate_food_to_tile(local, to.x, to.y);
                    case static_cast<std::uint64_t>(protocol::ItemFamily::Corpse):
                        return world.relocate_corpse_to_tile(local, to.x, to.y);
                    case static_cast<std::uint64_t>(protocol::ItemFamily::PlacedUpgrade):
                        return std::unexpected(
                            local < world.placed_items.size() ? R::FixedFixture : R::InvalidEntity);
                    case static_cast<std::uint64_t>(protocol::ItemFamily::Alate):
                        return world.relocate_alate_to_tile(local, to.x, to.y);
                    default:
                        return std::unexpected(R::InvalidHandle);
                }
            }
            case EntityKind::Predator:
                if (!fits_u32(e.id)) return std::unexpected(R::InvalidHandle);
                return world.relocate_predator_to_tile(static_cast<std::uint32_t>(e.id), to.x, to.y);
            case EntityKind::Tile:
            case EntityKind::Colony:
                break;
        }
        return std::unexpected(R::UnsupportedEntity);
    }

    // The columns the active colony's builders dig from the next tick on.
    [[nodiscard]] sim::ColumnRange own_ground() const {
        // With an ecosystem session the session decides the active colony's ground; without one,
        // the world's own_ground field is used.
        return session ? session->own_ground_of(world) : world.own_ground;
    }

    // The strict rectangle check of a dig marking, then one command per tile a builder of the
    // colony may ever take: a mark the dig rule never takes (in the surface band, in another
    // colony's ground) is left out, and a marking that leaves every tile out is refused. The
    // answer tells what it left out and which marked walls wait, and why.
    [[nodiscard]] Answer mark_rect(const protocol::TileRect& rect) {
        using sim::world::MarkVerdict;
        const TilePos a = rect.first;
        const TilePos b = rect.second;
        // The rectangle must be ordered first corner to second, with both corners inside the
        // playable area. Otherwise the command is refused before anything is queued.
        if (!inside(a) || a.y > b.y || a.x > b.x || !inside(b)) {
            return {CommandResultCode::RejectedOutOfBounds, "rectangle is outside the world or inverted"};
        }
        // The area is widened to 64 bits before multiplying. For example, columns 5 to 14 and rows
        // 2 to 3 give 10 × 2 = 20 tiles, which is then compared with kMaxCommandRectTiles.
        const std::uint64_t area = (std::uint64_t{b.x} - a.x + 1) * (std::uint64_t{b.y} - a.y + 1);
        if (area > kMaxCommandRectTiles) {
            return {CommandResultCode::RejectedInputLimit, "rectangle exceeds the native command tile limit"};
        }
        const sim::ColumnRange ground = own_ground();
        MarkTally tally;
        tally.colony = world.colony_id.value;
        // The tally's copy of the ground has its east edge clamped to the last playable column.
        // For example, a playable width of 80 with ground east 90 records 79.
        tally.ground = {ground.west,
            std::min<std::uint16_t>(ground.east, static_cast<std::uint16_t>(world.playable_width - 1))};
        for (std::uint32_t y = a.y; y <= b.y; ++y) {
            for (std::uint32_t x = a.x; x <= b.x; ++x) {
                const TilePos tile{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
                const MarkVerdict verdict = world.judge_dig_mark(tile.x, tile.y, ground);
                tally.add(verdict, tile);
                // Every tile is tallied under its verdict, but only tiles that are not left out
                // are queued as kCommandMarkDig for the world to take at its tick.
                if (left_out(verdict)) continue;
                world.pending_commands.push_back({sim::world::kCommandMarkDig, tile.x, tile.y, 0});
            }
        }
        // tally.tiles is indexed by verdict value. A verdict yields a note only if it has a factor
        // text and at least one tile; left-out verdicts file as LeftOut, and all others as Waits.
        for (std::size_t v = 0; v < tally.tiles.size(); ++v) {
            const auto verdict = static_cast<MarkVerdict>(v);
            std::optional<std::string> factor = mark_factor(tally, verdict);
            if (!factor || tally.tiles[v].empty()) continue;
            notes.push_back({left_out(verdict) ? TileNote::Kind::LeftOut : TileNote::Kind::Waits,
                std::move(*factor), tally.tiles[v]});
        }
        // The notes above have already been pushed, so the tiles left out are still filed even
        // when the whole marking is refused.
        if (tally.marked() == 0)
            return {CommandResultCode::RejectedInvalidPlacement, mark_refusal_text(tally)};
        return applied(mark_result_text(tally));
    }

    // A clearing covers the part of its rectangle inside the playable area (a whole-grid
    // clear names far more tiles than a marking may) and clears only what is marked
    // there, or will be once the pending commands are applied.
    [[nodiscard]] Answer clear_rect(const protocol::TileRect& rect) {
        const TilePos a = rect.first;
        const std::uint32_t width = std::min<std::uint32_t>(world.playable_width, sim::WORLD_W);
        const std::uint32_t height = std::min<std::uint32_t>(world.playable_height, sim::WORLD_H);
        // The end is exclusive and clamped to both the playable area and the grid. For example, a
        // whole-grid clear whose second corner has x of 65535 in a world 80 wide gives x_end 80. A
        // first corner beyond the end leaves the loops empty.
        const std::uint32_t x_end = std::min<std::uint32_t>(std::uint32_t{rect.second.x} + 1, width);
        const std::uint32_t y_end = std::min<std::uint32_t>(std::uint32_t{rect.second.y} + 1, height);
        const auto within = [&](std::uint32_t x, std::uint32_t y) {
            return x >= a.x && x < x_end && y >= a.y && y < y_end;
        };
        std::vector<std::uint32_t> tiles;  // flat indices
        for (std::uint32_t y = a.y; y < y_end; ++y) {
            for (std::uint32_t x = a.x; x < x_end; ++x) {
                const std::size_t i = sim::flat_index(x, y);
                // Only marks already on the grid are collected here, and each flat index at most
                // once.
                if (i < world.dig_marks.size() && world.dig_marks[i] != 0)
                    tiles.push_back(static_cast<std::uint32_t>(i));
            }
        }
        const std::size_t marked = tiles.size();
        // Marks still queued inside the clearing's range are added too, so a mark queued earlier
        // in the same tick is also cleared.
        for (const sim::world::Command& c : world.pending_commands) {
            if (c.kind == sim::world::kCommandMarkDig && within(c.x, c.y)) {
                tiles.push_back(static_cast<std::uint32_t>(sim::flat_index(c.x, c.y)));
            }
        }
        // Duplicates can arise only once queued marks have been added, so sorting and
        // deduplication run only then.
        if (tiles.size() != marked) {
            std::sort(tiles.begin(), tiles.end());
            tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
        }
        // The tiles cleared are named in a record of their own: the command's names its rectangle,
        // which for a whole-grid clear is the top rows of the grid, not the marks it clears.
        TileNote cleared{TileNote::Kind::Cleared, std::string(kDigMarkCleared), {}};
        cleared.tiles.reserve(tiles.size());
        for (const std::uint32_t i : tiles) {
            const TilePos tile{
                static_cast<std::uint16_t>(i % sim::WORLD_W), static_cast<std::uint16_t>(i / sim::WORLD_W)};
            world.pending_commands.push_back({sim::world::kCommandClearDig, tile.x, tile.y, 0});
            cleared.tiles.push_back(tile);
        }
        // A clearing that finds nothing files no note.
        if (!cleared.tiles.empty()) notes.push_back(std::move(cleared));
        // The clearing is reported as applied even when it found no tile to clear.
        return applied("dig-mark clearing queued");
    }

    // Sets the forced weather (255: natural); parked colonies hear of a change too.
    void force_weather(std::uint8_t weather) {
        // Parked colonies are told only when the override call yields a value and a session
        // exists. Each one gets a weather event at the current tick, placed at its nest site.
        if (const auto now = world.set_forced_weather_override(weather); now && session) {
            for (sim::Colony& parked : session->parked) {
                sim::idle::EventPayload payload;
                payload.colony = parked.colony_id;
                sim::idle::queue_event(parked.events, world.site.tick, sim::idle::weather_event(*now),
                    parked.nest_site.x, parked.nest_site.y, payload);
            }
        }
    }

    // Inspect and Follow change nothing; each only checks that its entity is still live.
    Answer operator()(const TransportCommand::Inspect& c) const { return read_only(c.entity); }
    Answer operator()(const TransportCommand::Follow& c) const { return read_only(c.entity); }

    Answer operator()(const TransportCommand::RelocateAnt& c) {
        // Only ant references are accepted here. RelocateEntity handles every other kind through
        // relocate.
        if (c.entity.kind != EntityKind::Ant) {
            return {CommandResultCode::RejectedInvalidEntity, "relocation target must be a live ant"};
        }
        if (!inside(c.tile))
            return {CommandResultCode::RejectedOutOfBounds, "relocation position is outside the world"};
        return relocation(
            world.relocate_ant_to_tile(sim_ant(c.entity), c.tile.x, c.tile.y), "ant relocation applied");
    }

    Answer operator()(const TransportCommand::RelocateEntity& c) {
        if (!inside(c.tile))
            return {CommandResultCode::RejectedOutOfBounds, "relocation position is outside the world"};
        return relocation(relocate(c.entity, c.tile), "entity relocation applied");
    }

    // Real mode refuses every rate, including 1x.
    Answer operator()(const TransportCommand::SetTimeRate& c) {
        if (real_world)
            return {CommandResultCode::RejectedModeLocked, "Real mode locks the simulation to 1x"};
        switch (c.rate) {
            case 0:
                // Pause is {0, 0, 1, 0}, and each whole rate r is {r, r, 1, 0}. Half speed, {0, 1,
                // 2, 0}, is the only setting whose third field is not 1.
                rate = {0, 0, 1, 0};
                return applied("simulation paused");
            case 1:
            case 2:
            case 4:
            case 8:
                rate = {c.rate, c.rate, 1, 0};
                return applied("time rate applied");
            case TransportCommand::kHalfSpeed:
                rate = {0, 1, 2, 0};
                return applied("time rate 0.5x applied");
            default:
                return {
                    CommandResultCode::Unsupported, "time rate must be one of 0x, 0.5x, 1x, 2x, 4x, or 8x"};
        }
    }

    Answer operator()(const TransportCommand::SetWeather& c) {
        if (real_world) {
            return {CommandResultCode::RejectedModeLocked,
                "Real mode keeps natural weather and rejects player overrides"};
        }
        // An absent weather value passes kNoForcedWeather, which restores natural weather.
        force_weather(c.weather ? static_cast<std::uint8_t>(*c.weather) : sim::kNoForcedWeather);
        return applied(c.weather ? "sandbox weather override applied" : "natural weather restored");
    }

    Answer operator()(const TransportCommand::SetOverlay& c) {
        // The overlay is taken as given, with no check, and is never refused.
        overlay = c.overlay;
        return applied("field overlay applied");
    }

    Answer operator()(const TransportCommand::PlaceFood& c) {
        if (!inside(c.tile))
            return {CommandResultCode::RejectedOutOfBounds, "food position is outside the world"};
        // The fourth field is 1 for an insect and 0 otherwise. Only the bounds are checked here;
        // the world judges the placement when it applies the command.
        world.pending_commands.push_back(
            {sim::world::kCommandPlaceFood, c.tile.x, c.tile.y, c.insect ? 1u : 0u});
        return applied("food placement queued");
    }

    Answer operator()(const TransportCommand::MarkDig& c) { return mark_rect(c.rect); }
    Answer operator()(const TransportCommand::ClearDig& c) { return clear_rect(c.rect); }

    Answer operator()(const TransportCommand::SetTile& c) {
        if (!inside(c.tile))
            return {CommandResultCode::RejectedOutOfBounds, "tile position is outside the world"};
        // A single tile goes through the same rectangle intervention as the brush, with both
        // corners equal.
        const sim::TileXY t{c.tile.x, c.tile.y};
        if (auto done = world.set_tile_rect_intervention(t, t, static_cast<std::uint8_t>(c.material));
            !done) {
            return world_refusal(done.error());
        }
        return applied("tile intervention applied");
    }

    Answer operator()(const TransportCommand::SetTileRect& c) {
        // Both corners are checked against the playable area, but their order is not checked here;
        // the world's answer decides that.
        if (!inside(c.rect.first) || !inside(c.rect.second)) {
            return {CommandResultCode::RejectedOutOfBounds, "tile brush extends outside the world"};
        }
        const sim::TileXY a{c.rect.first.x, c.rect.first.y};
        const sim::TileXY b{c.rect.second.x, c.rect.second.y};
        if (auto done = world.set_tile_rect_intervention(a, b, static_cast<std::uint8_t>(c.material));
            !done) {
            return world_refusal(done.error());
        }
        return applied("tile brush intervention applied");
    }

    Answer operator()(const TransportCommand::IntroducePredator& c) {
        // No bounds check happens here. Every refusal comes from the world and is mapped by
        // world_refusal, which adds the row hint for a predator placed too low.
        auto id = world.introduce_predator(c.tile.x, c.tile.y, static_cast<sim::PredatorKind>(c.predator));
        if (!id) return world_refusal(id.error());
        return applied(concat("predator ", *id, " introduced"));
    }

    Answer operator()(const TransportCommand::IntroduceDisease& c) {
        if (c.entity.kind != EntityKind::Ant) {
            return {CommandResultCode::RejectedInvalidEntity, "disease target must be a live ant"};
        }
        if (auto done = world.introduce_disease(sim_ant(c.entity)); !done) {
            // The world's refusal text becomes the message, always with RejectedInvalidEntity.
            return {CommandResultCode::RejectedInvalidEntity, std::string(done.error())};
        }
        return applied("disease introduced");
    }

    Answer operator()(const TransportCommand::IntroduceHazard& c) {
        if (auto done = world.introduce_hazard(c.tile.x, c.tile.y, c.intensity); !done) {
            return world_refusal(done.error());
        }
        return applied("environmental hazard introduced");
    }

    Answer operator()(const TransportCommand::BuyUpgrade& c) {
        // Numbers 1 to 6 are known. The || in the next test stops before the cost lookup for an
        // unknown number, so the array is never read out of range.
        const bool known = c.upgrade >= 1 && c.upgrade <= kUpgradeCosts.size();
        const std::uint32_t bit = known ? std::uint32_t{1} << (c.upgrade - 1) : 0;
        // Unknown, already owned and too few points share one code and one message. For example,
        // upgrade 2 with 150 points and bit 0b10 clear costs 120, leaving 30 points with the bit
        // set.
        if (!known || (world.owned_upgrades & bit) != 0 || world.points < kUpgradeCosts[c.upgrade - 1]) {
            return {CommandResultCode::Unsupported,
                "upgrade purchase rejected: unknown, already owned, or insufficient observation points"};
        }
        world.points -= kUpgradeCosts[c.upgrade - 1];
        world.owned_upgrades |= bit;
        return applied("upgrade purchased");
    }

    Answer operator()(const TransportCommand::PlaceUpgrade& c) {
        if (!inside(c.tile))
            return {CommandResultCode::RejectedOutOfBounds, "upgrade placement is outside the world"};
        // The world's can_place_item decides both ownership and whether the tile suits the
        // upgrade.
        if (!world.can_place_item(c.upgrade, c.tile.x, c.tile.y)) {
            return {CommandResultCode::Unsupported,
                "upgrade placement rejected: it must be owned and match the required open surface or "
                "underground "
                "tile"};
        }
        // The new item's index in placed_items is what a PlacedUpgrade item reference names, which
        // relocate then refuses as a fixed fixture.
        world.placed_items.push_back({c.upgrade, c.tile.x, c.tile.y});
        return applied("upgrade placement committed");
    }

    Answer operator()(const TransportCommand::ReplayScenario&) const {
        // A scenario context is never executed as a world command.
        return {CommandResultCode::Unsupported, "replay scenario context cannot execute as a world command"};
    }

    Answer operator()(const TransportCommand::ObserveWeather& c) {
        if (!real_world) {
            return {CommandResultCode::RejectedModeLocked, "observed weather belongs to Real worlds"};
        }
        // The air temperature arrives in tenths of a degree, so 215 becomes 21.5. The weather is
        // then forced as SetWeather does, and parked colonies are notified on a change.
        world.site.surface_temperature_override = static_cast<float>(c.air_temp_tenths_c) / 10.0f;
        force_weather(static_cast<std::uint8_t>(c.weather));
        return applied("observed weather applied");
    }
};

// What the records of a command's tile notes share with the command's own.
struct NoteContext {
    // The fields the note records copy from the command's own record. command is filled only after
    // that record has been filed.
    std::uint64_t tick = 0;
    std::uint64_t sequence = 0;
    std::string_view kind;  // the command's kind name
    causality::CausalId command;
    causality::AuditOrigin origin = causality::AuditOrigin::Operator;
    EntityRef colony;
    std::optional<std::uint64_t> recorded_at;
};

// Files the records of a command's tile notes after its own, each naming the note's tiles (in
// as many records as the related list of one takes).
void file_tile_notes(
    causality::CausalLedger& ledger, const std::vector<TileNote>& notes, const NoteContext& c) {
    using causality::AuditValue;
    for (const TileNote& note : notes) {
        // Waiting and cleared tiles count as taken and file as applied information. Left-out tiles
        // file as rejected warnings.
        const bool taken = note.kind != TileNote::Kind::LeftOut;
        const std::string_view result =
            note.kind == TileNote::Kind::Waits ? kHandedToWorldFactor : kCommandResultFactor;
        const std::string_view code = note.kind == TileNote::Kind::LeftOut ? ".left_out"
                                      : note.kind == TileNote::Kind::Waits ? ".waiting"
                                                                           : ".cleared";
        // The count is the note's whole tile total, so it is the same in every record the note is
        // split into, as is the "tiles" field.
        const auto count = static_cast<float>(note.tiles.size());
        // Tiles are filed in chunks of kMaxRelatedRectTiles + 1: the first tile is the subject and
        // the rest are related, with the colony appended last. With a limit of 4, for example, 12
        // tiles file three records holding 5, 5 and 2 tiles.
        for (std::size_t first = 0; first < note.tiles.size(); first += kMaxRelatedRectTiles + 1) {
            const std::size_t end = std::min(note.tiles.size(), first + kMaxRelatedRectTiles + 1);
            causality::AuditDraft draft;
            draft.tick = c.tick;
            draft.subject = protocol::tile_ref(note.tiles[first]);
            draft.related.reserve(end - first);
            for (std::size_t k = first + 1; k < end; ++k)
                draft.related.push_back(protocol::tile_ref(note.tiles[k]));
            draft.related.push_back(c.colony);
            draft.outcome = taken ? causality::Outcome::CommandApplied : causality::Outcome::CommandRejected;
            draft.factors = {{std::string(result), taken ? 1.0f : 0.0f, 1.0f, 1.0f},
                {note.factor, count, std::nullopt, 1.0f}};
            // Each note record names the command's record as its cause, so asking why about any of
            // these tiles leads back to the command.
            draft.causes = {c.command};
            draft.components = {causality::command_component(c.sequence)};
            draft.origin = c.origin;
            draft.stage = taken ? causality::AuditStage::Applied : causality::AuditStage::Rejected;
            draft.severity =
                taken ? causality::AuditSeverity::Information : causality::AuditSeverity::Warning;
            draft.retention = causality::RetentionClass::Durable;
            draft.code = concat("command.", c.kind, code);
            draft.fields = {
                {"sequence", AuditValue::u64(c.sequence)}, {"tiles", AuditValue::u64(note.tiles.size())}};
            draft.recorded_at = c.recorded_at;
            ledger.record_audit(std::move(draft));
        }
    }
}

}  // namespace

// The command is logged to the replay first. If logging fails, the command is not applied, and
// only its rejection is recorded. The command's audit record is filed next, then its tile notes
// with that record as their cause, and finally the result is appended to last_results.
void NativeRunner::apply_envelope(protocol::CommandEnvelope envelope) {
    using causality::AuditValue;
    CommandAuditSubjects subjects = command_audit_subjects(envelope.command, record_.active_colony);
    const std::uint64_t sequence = envelope.sequence;
    const std::uint64_t issued_at = envelope.issued_at_tick;
    const protocol::CommandSource source = envelope.source;
    const std::string kind(envelope.command.kind_name());

    Answer answer;
    std::vector<TileNote> notes;
    std::optional<std::string> replay_failure;
    // The command is copied because the envelope is moved into the replay log on the next line.
    protocol::TransportCommand command = envelope.command;
    if (auto logged = record_.replay.push(std::move(envelope)); !logged) {
        answer = replay_refusal(logged.error());
        replay_failure = replay::debug_text(logged.error());
    } else {
        // The applier is built fresh with an empty notes list, and its notes are taken out after
        // the visit.
        CommandApplier applier{world_, session_, rate_, overlay_, *publisher_, is_real_world(), {}};
        answer = std::visit(applier, command.form);
        notes = std::move(applier.notes);
    }

    const bool ok = answer.code == protocol::CommandResultCode::Applied;
    // A food placement or dig marking is only handed to the world here: its record says so, and
    // the world's verdict comes at its next tick (a refusal is filed then), which a world that
    // does not tick never gives.
    bool handed_to_world = false;
    // Only applied commands are handed on to wait for a world verdict. awaits_world then tells
    // whether this sequence is one of those left for the world's tick.
    if (ok) {
        await_world_verdict(sequence, command);
        handed_to_world = awaits_world(sequence);
    }
    causality::AuditDraft draft;
    draft.tick = world_.site.tick;
    draft.subject = subjects.subject;
    draft.related = std::move(subjects.related);
    draft.outcome = ok ? causality::Outcome::CommandApplied : causality::Outcome::CommandRejected;
    draft.factors = {{std::string(handed_to_world ? kHandedToWorldFactor : kCommandResultFactor),
        ok ? 1.0f : 0.0f, 1.0f, 1.0f}};
    // The cause is the audit that requested this command, if any; extract removes it from the map,
    // so it serves one command. Otherwise the subject's latest record is used, and if there is
    // none the cause is left empty.
    if (auto requested = commands_.requested_audits.extract(sequence)) {
        draft.causes = {requested.mapped()};
    } else if (auto latest = record_.ledger.latest(draft.subject)) {
        draft.causes = {*latest};
    }
    draft.components = {causality::command_component(sequence)};
    draft.origin = audit_origin(source);
    draft.stage = ok ? causality::AuditStage::Applied : causality::AuditStage::Rejected;
    draft.severity = ok ? causality::AuditSeverity::Information : causality::AuditSeverity::Warning;
    draft.retention = causality::RetentionClass::Durable;
    draft.code = "command." + kind + (ok ? ".applied" : ".rejected");
    draft.fields = {{"sequence", AuditValue::u64(sequence)}, {"issued_at_tick", AuditValue::u64(issued_at)},
        {"result_code", AuditValue::text(std::string(protocol::name(answer.code)))},
        {"result", AuditValue::text(answer.message)}};
    if (replay_failure)
        draft.fields.push_back({"replay_failure", AuditValue::text(std::move(*replay_failure))});
    // The wall-clock time is read once and shared by the command's record and every note record.
    draft.recorded_at = unix_millis_now(*clock_);
    NoteContext shared{draft.tick, sequence, kind, {}, draft.origin,
        protocol::colony_ref(record_.active_colony), draft.recorded_at};
    // record_audit returns the record's id, which becomes the cause of each note. This is why the
    // notes must be filed after the command's record.
    shared.command = record_.ledger.record_audit(std::move(draft));
    file_tile_notes(record_.ledger, notes, shared);
    // The message is moved only here because the audit fields above copied it first.
    commands_.last_results.push_back({sequence, answer.code, std::move(answer.message)});
}

}  // namespace zorvane::app::runner
