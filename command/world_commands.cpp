/*
 * Parses the arguments of the world-editing verbs overlay, mark, food, tile, weather, upgrade,
 * introduce and colony into Command values. Each parser reads argument tokens by position from
 * index 1 through shared readers such as word_like_at and parse_coord_at. A coordinate read
 * reports how many tokens it used, and the next position is computed from that count. Any failure
 * returns a refusal carrying the offending index, the accepted candidates and an example line.
 * Success comes only after ensure_end confirms that nothing trails the last argument.
 */
#include "command/world_commands.hpp"

#include "command/numbers.hpp"
#include "command/readers.hpp"
#include "command/token_errors.hpp"
#include "core/ascii.hpp"

#include <cstddef>
#include <limits>
#include <string>
#include <utility>

namespace zorvane::command {
namespace {

using Result = std::expected<Command, ParseError>;

// Shown as candidates when the overlay field is missing or unknown. The hyphenated spellings still
// parse because parse_overlay turns hyphens into underscores.
constexpr std::array<std::string_view, 14> kOverlayCandidates{"none", "moisture", "temperature", "oxygen",
    "carbon-dioxide", "soil-stress", "organic-load", "microbial-pressure", "pheromone", "pheromone-trail",
    "pheromone-alarm", "pheromone-nest", "activity", "depth"};

struct OverlayWord {
    std::string_view word;
    std::uint8_t choice;
};
// Words are stored with underscores only, since input hyphens are converted before comparison.
// Several words share a choice: "pheromone" and "trails" select 10, separate from the three
// single-pheromone choices 7 to 9, while none, off and clear all select kOverlayNone.
constexpr auto kOverlayWords = std::to_array<OverlayWord>({
    {"moisture", 0},
    {"temperature", 1},
    {"temp", 1},
    {"oxygen", 2},
    {"carbon_dioxide", 3},
    {"co2", 3},
    {"soil_stress", 4},
    {"stress", 4},
    {"organic_load", 5},
    {"organic", 5},
    {"microbial_pressure", 6},
    {"microbes", 6},
    {"pheromone_trail", 7},
    {"trail", 7},
    {"pheromone_alarm", 8},
    {"alarm", 8},
    {"pheromone_nest", 9},
    {"nest", 9},
    {"trails", 10},
    {"pheromone", 10},
    {"activity", 11},
    {"paths", 11},
    {"topology_depth", 12},
    {"depth", 12},
    {"none", kOverlayNone},
    {"off", kOverlayNone},
    {"clear", kOverlayNone},
});

struct UpgradeWord {
    std::string_view word;
    std::uint8_t kind;
};
// Kinds run from 1 to 6, each reachable by its digit or by name. Lookup uses keyword_is without
// separator folding, so both "time-lapse" and "timelapse" are listed.
constexpr auto kUpgradeKindWords = std::to_array<UpgradeWord>({
    {"1", 1},
    {"2", 2},
    {"3", 3},
    {"4", 4},
    {"5", 5},
    {"6", 6},
    {"feeder", 1},
    {"seed-feeder", 1},
    {"heater", 2},
    {"heater-mat", 2},
    {"humidifier", 3},
    {"time-lapse", 4},
    {"timelapse", 4},
    {"goggles", 5},
    {"pheromone-goggles", 5},
    {"thermal", 6},
    {"thermal-view", 6},
});

// Two corners at `index`, read one after the other.
struct Corners {
    CoordRead first;
    CoordRead second;
    // The combined count lets the caller place its end check directly after the second corner.
    [[nodiscard]] std::size_t used() const { return first.used + second.used; }
};
// The second corner starts where the first one stopped, so corners that span different numbers of
// tokens still line up. The first error encountered ends the read.
std::expected<Corners, ParseError> parse_corners(std::span<const Token> tokens, std::size_t index) {
    auto first = parse_coord_at(tokens, index);
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = parse_coord_at(tokens, index + first->used);
    if (!second) return std::unexpected(std::move(second.error()));
    return Corners{*first, *second};
}

// Shared by several refusals of their verbs, so those errors show one consistent example.
constexpr std::string_view kMarkExample = "mark excavate rect 281,94 295,102";
constexpr std::string_view kFoodExample = "food 300,7 insect";
constexpr std::string_view kIntroduceExample = "introduce predator ground-beetle 300,7";

}  // namespace

// Lowers ASCII capitals and turns every hyphen into an underscore before an exact comparison, so
// separators are interchangeable here, unlike in the keyword_is lookups. For example,
// "Pheromone-Trail" becomes "pheromone_trail" and selects 7, while "co-2" becomes "co_2" and
// matches nothing.
std::optional<std::uint8_t> parse_overlay(std::string_view text) {
    std::string folded = core::ascii_lower(text);
    for (char& c : folded) {
        if (c == '-') c = '_';
    }
    for (const OverlayWord& w : kOverlayWords) {
        if (folded == w.word) return w.choice;
    }
    return std::nullopt;
}

Result parse_overlay_command(std::span<const Token> tokens) {
    constexpr std::string_view example = "overlay none";
    const Token* field = word_like_at(tokens, 1);
    if (field == nullptr) return refuse(missing(tokens, 1, kOverlayCandidates, example));
    // The trailing-token check runs before the field is validated, so "overlay foo bar" is refused
    // for the extra token rather than for the unknown field.
    if (auto e = ensure_end(tokens, 2, example)) return refuse(std::move(*e));
    const auto choice = parse_overlay(field->text);
    if (!choice)
        return refuse(invalid_value(tokens, 1, "unknown overlay field", kOverlayCandidates, example));
    return Command{Command::Overlay{*choice}};
}

Result parse_mark(std::span<const Token> tokens) {
    const Token* action = word_like_at(tokens, 1);
    if (action == nullptr) return refuse(missing(tokens, 1, {"excavate", "clear"}, kMarkExample));
    if (keyword_is(action->text, "clear")) {
        // clear takes no arguments, so anything at index 2 is refused.
        if (tokens.size() > 2) return refuse(unexpected_argument(tokens, 2, "mark clear"));
        // The corner fields are unused when clearing and are zeroed.
        return Command{Command::Mark{true, 0, 0, 0, 0}};
    }
    const Token* rect = word_like_at(tokens, 2);
    // A wrong action and a missing or wrong third word all produce the same refusal, which points
    // at index 1 even when the fault lies at index 2.
    if (!keyword_is(action->text, "excavate") || rect == nullptr || !keyword_is(rect->text, "rect")) {
        return refuse(
            invalid_value(tokens, 1, "mark requires `excavate rect`", {"excavate rect"}, kMarkExample));
    }
    // Corners start at index 3, after mark, excavate and rect.
    auto corners = parse_corners(tokens, 3);
    if (!corners) return refuse(std::move(corners.error()));
    if (auto e = ensure_end(tokens, 3 + corners->used(), kMarkExample)) return refuse(std::move(*e));
    return Command{
        Command::Mark{false, corners->first.x, corners->first.y, corners->second.x, corners->second.y}};
}

Result parse_food(std::span<const Token> tokens) {
    auto tile = parse_coord_at(tokens, 1);
    if (!tile) return refuse(std::move(tile.error()));
    std::size_t next = 1 + tile->used;
    bool insect = false;
    // An optional word after the coordinate must be insect. A following token that is not
    // word-like is left to the end check.
    if (const Token* tag = word_like_at(tokens, next)) {
        if (!keyword_is(tag->text, "insect")) {
            return refuse(invalid_value(
                tokens, next, "food accepts only the optional `insect` tag", {"insect"}, kFoodExample));
        }
        insect = true;
        ++next;
    }
    if (auto e = ensure_end(tokens, next, kFoodExample)) return refuse(std::move(*e));
    return Command{Command::Food{insect, tile->x, tile->y}};
}

Result parse_tile(std::span<const Token> tokens) {
    constexpr std::string_view example = "tile tunnel 120,80";
    const Token* material_token = word_like_at(tokens, 1);
    if (material_token == nullptr) return refuse(missing(tokens, 1, {"<material>"}, example));
    // The material's position in kTileMaterialWords is cast straight to protocol::TileMaterial, so
    // that list's order must match the enum.
    const auto material = keyword_index(kTileMaterialWords, material_token->text);
    if (!material)
        return refuse(invalid_value(tokens, 1, "unknown tile material", kTileMaterialWords, example));
    const auto kind = static_cast<protocol::TileMaterial>(*material);

    // A rect keyword at index 2 switches to a two-corner TileRect read from index 3; otherwise a
    // single coordinate is read at index 2.
    if (const Token* rect = word_like_at(tokens, 2); rect != nullptr && keyword_is(rect->text, "rect")) {
        auto corners = parse_corners(tokens, 3);
        if (!corners) return refuse(std::move(corners.error()));
        if (auto e = ensure_end(tokens, 3 + corners->used(), "tile tunnel rect 120,80 128,88")) {
            return refuse(std::move(*e));
        }
        return Command{Command::TileRect{
            kind, corners->first.x, corners->first.y, corners->second.x, corners->second.y}};
    }
    auto tile = parse_coord_at(tokens, 2);
    if (!tile) return refuse(std::move(tile.error()));
    if (auto e = ensure_end(tokens, 2 + tile->used, example)) return refuse(std::move(*e));
    return Command{Command::Tile{kind, tile->x, tile->y}};
}

Result parse_weather(std::span<const Token> tokens) {
    const Token* word = word_like_at(tokens, 1);
    if (word == nullptr) return refuse(missing(tokens, 1, {"natural", "clear", "rain"}, "weather natural"));
    const auto choice = keyword_index(kWeatherWords, word->text);
    if (!choice)
        return refuse(invalid_value(tokens, 1, "unknown weather condition", kWeatherWords, "weather rain"));
    // Unlike overlay, the word is validated before the end check, so an unknown word is reported
    // even when more tokens follow. The word's list position becomes the weather choice directly.
    if (auto e = ensure_end(tokens, 2, "weather rain")) return refuse(std::move(*e));
    return Command{Command::Weather{static_cast<std::uint8_t>(*choice)}};
}

Result parse_upgrade(std::span<const Token> tokens) {
    constexpr std::string_view buy_example = "upgrade buy feeder";
    constexpr std::string_view place_example = "upgrade place humidifier 42,76";
    const Token* action = word_like_at(tokens, 1);
    if (action == nullptr) return refuse(missing(tokens, 1, {"buy", "place"}, buy_example));
    const Token* kind_token = word_like_at(tokens, 2);
    if (kind_token == nullptr)
        return refuse(missing(tokens, 2, {"feeder", "heater", "humidifier"}, buy_example));
    // The kind is resolved before the action is examined. So "upgrade sell" is refused as missing
    // a kind, and only "upgrade sell feeder" reaches the action error.
    std::optional<std::uint8_t> kind;
    for (const UpgradeWord& w : kUpgradeKindWords) {
        if (keyword_is(kind_token->text, w.word)) {
            kind = w.kind;
            break;
        }
    }
    // The candidates come from kUpgradeWords, not from the lookup table above.
    if (!kind) return refuse(invalid_value(tokens, 2, "unknown upgrade", kUpgradeWords, buy_example));

    if (keyword_is(action->text, "place")) {
        auto tile = parse_coord_at(tokens, 3);
        if (!tile) return refuse(std::move(tile.error()));
        if (auto e = ensure_end(tokens, 3 + tile->used, place_example)) return refuse(std::move(*e));
        return Command{Command::Upgrade{true, *kind, tile->x, tile->y}};
    }
    if (keyword_is(action->text, "buy")) {
        if (auto e = ensure_end(tokens, 3, buy_example)) return refuse(std::move(*e));
        // Buying carries no tile, so the coordinates are zero.
        return Command{Command::Upgrade{false, *kind, 0, 0}};
    }
    return refuse(
        invalid_value(tokens, 1, "upgrade action must be buy or place", {"buy", "place"}, place_example));
}

Result parse_introduce(std::span<const Token> tokens) {
    const Token* what = word_like_at(tokens, 1);
    if (what == nullptr)
        return refuse(missing(tokens, 1, {"predator", "disease", "hazard"}, kIntroduceExample));

    if (keyword_is(what->text, "predator")) {
        const Token* kind_token = word_like_at(tokens, 2);
        if (kind_token == nullptr) return refuse(missing(tokens, 2, kPredatorWords, kIntroduceExample));
        // As with the tile material, the predator word's list position is cast directly to
        // protocol::PredatorKindView.
        const auto kind = keyword_index(kPredatorWords, kind_token->text);
        if (!kind)
            return refuse(
                invalid_value(tokens, 2, "unknown predator kind", kPredatorWords, kIntroduceExample));
        auto tile = parse_coord_at(tokens, 3);
        if (!tile) return refuse(std::move(tile.error()));
        if (auto e = ensure_end(tokens, 3 + tile->used, kIntroduceExample)) return refuse(std::move(*e));
        return Command{Command::Introduce{Intervention{
            Intervention::Predator{static_cast<protocol::PredatorKindView>(*kind), tile->x, tile->y}}}};
    }

    if (keyword_is(what->text, "disease")) {
        constexpr std::string_view example = "introduce disease ant 2:1";
        auto target = parse_target(tokens, 2);
        if (!target) return refuse(std::move(target.error()));
        // Only an entity target of kind Ant passes; a queen, any other kind or any non-entity
        // target form is refused at index 2.
        const auto* entity = std::get_if<Target::Entity>(&target->target.form);
        if (entity == nullptr || entity->kind != TargetKind::Ant) {
            return refuse(
                invalid_value(tokens, 2, "disease target must be a live ant", {"ant <id>"}, example));
        }
        if (auto e = ensure_end(tokens, 2 + target->used, example)) return refuse(std::move(*e));
        return Command{Command::Introduce{Intervention{Intervention::Disease{std::move(target->target)}}}};
    }

    if (keyword_is(what->text, "hazard")) {
        constexpr std::string_view example = "introduce hazard 276,41 50";
        auto tile = parse_coord_at(tokens, 2);
        if (!tile) return refuse(std::move(tile.error()));
        const std::size_t at = 2 + tile->used;
        const Token* level = word_like_at(tokens, at);
        // A missing token and a non-number both yield no intensity and get the same refusal.
        // parse_u8 bounds the value to a byte, and the check then narrows it to 1..100, so 0 and
        // 150 are refused while the example's 50 passes.
        const auto intensity = level != nullptr ? parse_u8(level->text) : std::nullopt;
        if (!intensity || *intensity < 1 || *intensity > 100) {
            return refuse(
                invalid_value(tokens, at, "hazard intensity must be 1..100", {"<intensity>"}, example));
        }
        if (auto e = ensure_end(tokens, at + 1, example)) return refuse(std::move(*e));
        return Command{Command::Introduce{Intervention{Intervention::Hazard{tile->x, tile->y, *intensity}}}};
    }

    return refuse(invalid_value(
        tokens, 1, "unknown intervention", {"predator", "disease", "hazard"}, kIntroduceExample));
}

Result parse_colony(std::span<const Token> tokens) {
    constexpr std::string_view example = "colony list";
    const Token* action = word_like_at(tokens, 1);
    if (action == nullptr) {
        return refuse(missing(tokens, 1, {"list", "found", "introduce", "switch", "add"}, example));
    }
    // rest records where the arguments of the chosen action end, so a single end check after the
    // branches covers every action; its error example is always "colony list".
    ColonyAction result;
    std::size_t rest = 0;
    const std::string_view word = action->text;
    if (keyword_is(word, "list")) {
        result.form = ColonyAction::List{};
        rest = 2;
    } else if (keyword_is(word, "found") || keyword_is(word, "introduce") || keyword_is(word, "switch")) {
        const bool is_switch = keyword_is(word, "switch");
        const std::string_view value_example = keyword_is(word, "found")       ? "colony found 42"
                                               : keyword_is(word, "introduce") ? "colony introduce 42"
                                                                               : "colony switch 1";
        const Token* number = word_like_at(tokens, 2);
        // A missing token and a non-numeric word produce the same refusal.
        const auto value = number != nullptr ? parse_u64(number->text) : std::nullopt;
        if (!value) {
            return refuse(invalid_value(
                tokens, 2, "colony value must be a non-negative integer", {"<number>"}, value_example));
        }
        if (is_switch) {
            // Switch ids must fit in 32 bits, so 4294967296 is refused, while found and introduce
            // keep the full 64-bit value.
            if (*value > std::numeric_limits<std::uint32_t>::max()) {
                return refuse(
                    invalid_value(tokens, 2, "colony id is too large", {"<colony-id>"}, "colony switch 1"));
            }
            result.form = ColonyAction::Switch{static_cast<std::uint32_t>(*value)};
        } else if (keyword_is(word, "found")) {
            result.form = ColonyAction::Found{*value};
        } else {
            result.form = ColonyAction::Introduce{*value};
        }
        rest = 3;
    } else if (keyword_is(word, "add")) {
        const Token* species = word_like_at(tokens, 2);
        if (species == nullptr) {
            return refuse(missing(tokens, 2, {"<species-name>"}, "colony add lasius-niger 60,40"));
        }
        auto tile = parse_coord_at(tokens, 3);
        if (!tile) return refuse(std::move(tile.error()));
        // The species word is stored as typed, with no validation at this stage.
        result.form = ColonyAction::Add{species->text, tile->x, tile->y};
        rest = 3 + tile->used;
    } else {
        return refuse(invalid_value(
            tokens, 1, "unknown colony action", {"list", "found", "introduce", "switch", "add"}, example));
    }
    if (auto e = ensure_end(tokens, rest, example)) return refuse(std::move(*e));
    return Command{Command::Colony{std::move(result)}};
}

}  // namespace zorvane::command
