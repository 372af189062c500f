/*
 * Reads the arguments shared by the verb grammars. `parse_target` looks at the word at `index`:
 * "tile" passes on to `parse_coord_at`, a word from `kKindWords` must be followed by an id word,
 * and any other word becomes a bare `Target::Word`. Coordinates, stable ant ids and time rates are
 * built from the numeric helpers `parse_u16`, `parse_u32`, `parse_hex_u32` and `read_f32`; the
 * tests pin down which texts those accept or refuse. Errors come from the token error helpers with
 * this file's examples.
 */
#include "command/readers.hpp"

#include "command/numbers.hpp"
#include "command/token_errors.hpp"

#include <array>
#include <utility>

namespace zorvane::command {
namespace {

// Local names for the header's examples, so reader errors carry the same text the tests expect.
constexpr std::string_view kTargetExample = kReaderTargetExample;
constexpr std::string_view kCoordExample = kReaderCoordExample;

struct KindWord {
    std::string_view word;
    TargetKind kind;
};
// Singular and plural words per kind, and "alate(s)" maps to `Item`. The tests show that
// `keyword_is` ignores case and that no other plural, such as "broods", "queens" or "foods", is
// accepted.
constexpr auto kKindWords = std::to_array<KindWord>({
    {"ant", TargetKind::Ant},
    {"ants", TargetKind::Ant},
    {"brood", TargetKind::Brood},
    {"chamber", TargetKind::Chamber},
    {"chambers", TargetKind::Chamber},
    {"queen", TargetKind::Queen},
    {"food", TargetKind::Food},
    {"corpse", TargetKind::Corpse},
    {"corpses", TargetKind::Corpse},
    {"predator", TargetKind::Predator},
    {"predators", TargetKind::Predator},
    {"item", TargetKind::Item},
    {"items", TargetKind::Item},
    {"alate", TargetKind::Item},
    {"alates", TargetKind::Item},
    {"entity", TargetKind::Entity},
    {"entities", TargetKind::Entity},
});

}  // namespace

// Linear scan in table order; the first word that matches decides the kind.
std::optional<TargetKind> parse_entity_kind(std::string_view text) {
    for (const KindWord& k : kKindWords) {
        if (keyword_is(text, k.word)) return k.kind;
    }
    return std::nullopt;
}

// `used` counts tokens from `index`. "tile 10 , 12" uses 1 + 3 = 4 and a quoted "tile "10,12""
// uses 2. An entity uses 2 and a bare word uses 1. The id is kept as typed, with no check of its
// form.
std::expected<TargetRead, ParseError> parse_target(std::span<const Token> tokens, std::size_t index) {
    const Token* head = word_like_at(tokens, index);
    // A null head covers both the end of the line and punctuation in the word's place; both are
    // reported as a missing argument.
    if (head == nullptr) return std::unexpected(missing(tokens, index, {"ant", "tile"}, kTargetExample));
    if (keyword_is(head->text, "tile")) {
        auto coord = parse_coord_at(tokens, index + 1);
        if (!coord) return std::unexpected(std::move(coord.error()));
        return TargetRead{Target{Target::Tile{coord->x, coord->y}}, 1 + coord->used};
    }
    const auto kind = parse_entity_kind(head->text);
    // An unknown word is not an error here; the verb decides what a bare word means.
    if (!kind) return TargetRead{Target{Target::Word{head->text}}, 1};
    // Once a kind word is read, an id is required. A missing id is reported at `index + 1`.
    const Token* id = word_like_at(tokens, index + 1);
    if (id == nullptr) return std::unexpected(missing(tokens, index + 1, {"<id>"}, kTargetExample));
    return TargetRead{Target{Target::Entity{*kind, id->text}}, 2};
}

std::expected<CoordRead, ParseError> parse_coord_at(std::span<const Token> tokens, std::size_t index) {
    const Token* first = word_like_at(tokens, index);
    if (first == nullptr) return std::unexpected(missing(tokens, index, {"x,y"}, kCoordExample));
    const std::string_view text = first->text;
    // The tests show that an unquoted comma lexes as its own token, so a comma inside the word
    // means a quoted "x,y" that uses one token.
    if (const auto comma = text.find(','); comma != std::string_view::npos) {
        const auto x = parse_u16(text.substr(0, comma));
        const auto y = parse_u16(text.substr(comma + 1));
        if (x && y) return CoordRead{*x, *y, 1};
    } else if (index + 1 < tokens.size() && tokens[index + 1].kind == TokenKind::Comma) {
        const Token* second = word_like_at(tokens, index + 2);
        if (second != nullptr) {
            const auto x = parse_u16(text);
            const auto y = parse_u16(second->text);
            if (x && y) return CoordRead{*x, *y, 3};
        }
    }
    // Every failed shape ends here with one message: a half out of `u16` range, a non-number, a
    // missing second word, or no comma at all.
    return std::unexpected(invalid_value(tokens, index, "coordinate must be x,y", {"x,y"}, kCoordExample));
}

// "1:2" gives generation 1 and index 2, that is `AntId{2, 1}`. The colon form is tried first, so
// "W-1:2" fails as a decimal pair.
std::optional<protocol::AntId> parse_stable_ant_id(std::string_view text) {
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto generation = parse_u32(text.substr(0, colon));
        const auto index = parse_u32(text.substr(colon + 1));
        if (!generation || !index) return std::nullopt;
        return protocol::AntId{*index, *generation};
    }
    // Only an uppercase "W-" with at least one digit after it qualifies. This form always has
    // generation 0.
    if (text.size() > 2 && text.starts_with("W-")) {
        const auto index = parse_hex_u32(text.substr(2));
        if (!index) return std::nullopt;
        return protocol::AntId{*index, 0};
    }
    return std::nullopt;
}

// The three outcomes: the line ends at `index` (success with no value), punctuation stands there
// (an unexpected-argument error carrying the caller's example), or a word stands there (its text
// is copied).
std::expected<std::optional<std::string>, ParseError> optional_text(
    std::span<const Token> tokens, std::size_t index, std::string_view example) {
    if (index >= tokens.size()) return std::optional<std::string>{};
    if (!is_word_like(tokens[index])) return std::unexpected(unexpected_argument(tokens, index, example));
    return std::optional<std::string>{tokens[index].text};
}

// Strips at most one lowercase trailing 'x', so "4X" and "4xx" both fail in `read_f32`. Values
// from 0 to 64 are accepted, and 64 itself is included.
std::optional<TimeRate> TimeRate::parse(std::string_view text) {
    if (!text.empty() && text.back() == 'x') text.remove_suffix(1);
    const auto value = read_f32(text);
    // The comparisons are false for NaN; negative zero passes.
    if (!value || !(*value >= 0.0f && *value <= 64.0f)) return std::nullopt;
    return TimeRate{*value};
}

}  // namespace zorvane::command
