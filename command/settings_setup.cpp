/*
 * Turns the token line of the settings and setup verbs into a Command or a ParseError.
 * parse_settings resolves a settings key, including the aliases scale and reduced_audio. It then
 * reads an audio bus and an optional level for volume, or a single value that is checked against
 * per-key word lists or a numeric range. parse_setup maps its second word to a SetupWord by its
 * position in kSetupActions and reads each action's arguments from token 2 on. It counts the
 * tokens each action consumed, so that one final ensure_end can refuse anything after them, while
 * setup_choice and parse_rival share the error shapes for word choices and rival sub-verbs.
 */
#include "command/settings_setup.hpp"

#include "command/numbers.hpp"
#include "command/readers.hpp"
#include "command/token_errors.hpp"
#include "core/ascii.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorvane::command {
namespace {

using Result = std::expected<Command, ParseError>;

// True when keyword_index finds `text` among `words`; the tests show the match ignores letter
// case, so "Yes" passes for autostart while the command keeps the capital.
template <std::size_t N>
[[nodiscard]] bool is_one_of(std::string_view text, const std::array<std::string_view, N>& words) {
    return keyword_index(words, text).has_value();
}

// Accepted bus names for settings volume, and also the option list shown in the missing and
// unknown bus errors, so their order is the order users see.
constexpr std::array<std::string_view, 6> kAudioBuses{
    "master", "ambience", "fx", "ants", "predators", "music"};
// motion has no on/yes spelling, so "settings motion on" is refused.
constexpr std::array<std::string_view, 3> kMotionValues{"off", "full", "reduced"};
constexpr std::array<std::string_view, 6> kContrastValues{
    "low", "high", "standard", "protanopia", "tritanopia", "deuteranopia"};
// autostart takes boolean words only; full and reduced are refused here but are accepted by
// reduced-audio below.
constexpr std::array<std::string_view, 8> kAutostartValues{
    "on", "no", "yes", "off", "enable", "enabled", "disable", "disabled"};
constexpr std::array<std::string_view, 10> kReducedAudioValues{
    "on", "no", "yes", "off", "full", "enable", "enabled", "reduced", "disable", "disabled"};

// Whether a settings key accepts a value; `key` is canonical.
[[nodiscard]] bool settings_value_accepted(std::string_view key, std::string_view value) {
    // Only text-scale reaches the numeric branch below, because parse_settings handles screen and
    // volume before calling here and settings_key yields no other key.
    if (key == "motion") return is_one_of(value, kMotionValues);
    if (key == "contrast") return is_one_of(value, kContrastValues);
    if (key == "autostart") return is_one_of(value, kAutostartValues);
    if (key == "reduced-audio") return is_one_of(value, kReducedAudioValues);
    const auto scale = read_f32(value);  // text-scale; NaN fails both comparisons
    // The range is inclusive at both ends: 0.8 and 2 pass, while 0.79 and 2.01 fail.
    return scale && *scale >= 0.8f && *scale <= 2.0f;
}

// Maps the typed key text to its canonical name; each returned view refers to a string literal
// rather than to the token, so it does not depend on the token span.
[[nodiscard]] std::optional<std::string_view> settings_key(std::string_view text) {
    for (std::string_view key : {"contrast", "motion", "autostart", "screen", "volume", "text-scale"}) {
        if (keyword_is(text, key)) return key;
    }
    // Aliases are tried after the canonical names and return the canonical spelling, so "settings
    // scale 0.8" parses with key text-scale.
    if (keyword_is(text, "scale")) return "text-scale";
    if (keyword_is(text, "reduced-audio") || keyword_is(text, "reduced_audio")) return "reduced-audio";
    return std::nullopt;
}

// Position here is the SetupWord value, because parse_setup casts the keyword_index result
// straight to the enum; a new word must be inserted at the same place as its enumerator.
constexpr std::array<std::string_view, 13> kSetupActions{"show", "mode", "species", "founding", "pacing",
    "time", "biome", "map", "seed", "nest", "rival", "start", "wizard"};
// The actions in the order of kSetupActions.
enum class SetupWord : std::uint8_t {
    Show,
    Mode,
    Species,
    Founding,
    Pacing,
    Time,
    Biome,
    Map,
    Seed,
    Nest,
    Rival,
    Start,
    Wizard
};
// Catches a word added to one list but not the other; it checks only the count, not that the names
// line up.
static_assert(static_cast<std::size_t>(SetupWord::Wizard) + 1 == kSetupActions.size());
// Used only for the option lists in rival errors; parse_rival matches each action with keyword_is
// on its own.
constexpr std::array<std::string_view, 4> kRivalActions{"list", "add", "move", "remove"};
constexpr std::string_view kSetupExample = "setup show";

// A word read at index 2 that must be one of `words`: missing and unknown values have their texts.
struct Choice {
    // Example and message used when a word is present but not among the choices; the example for
    // an absent word is passed separately, since biome suggests different ones for the two cases.
    std::string_view example;
    std::string_view message;
};
// Returns the position of the word at token 2 within `words`, so callers map choices by index; for
// example, founding claustral gives 1. A missing token yields the missing error with
// missing_example, and an unknown word yields the invalid message.
template <std::size_t N>
std::expected<std::size_t, ParseError> setup_choice(std::span<const Token> tokens,
    const std::array<std::string_view, N>& words, std::string_view missing_example, Choice invalid) {
    const Token* value = word_like_at(tokens, 2);
    if (value == nullptr) return std::unexpected(missing(tokens, 2, words, missing_example));
    const auto index = keyword_index(words, value->text);
    if (!index) return std::unexpected(invalid_value(tokens, 2, invalid.message, words, invalid.example));
    return *index;
}

// Parses the words after "setup rival" and returns the action together with the total number of
// tokens it covered, counted from the verb, for the final ensure_end in parse_setup.
std::expected<std::pair<RivalAction, std::size_t>, ParseError> parse_rival(std::span<const Token> tokens) {
    const Token* action = word_like_at(tokens, 2);
    if (action == nullptr) return std::unexpected(missing(tokens, 2, kRivalActions, "setup rival list"));
    const std::string_view word = action->text;
    // list takes no argument, so the verb, rival and list make three tokens.
    if (keyword_is(word, "list")) return std::pair{RivalAction{RivalAction::List{}}, std::size_t{3}};
    if (keyword_is(word, "add")) {
        // Any word-like token is accepted as the species name as typed; only its presence is
        // checked.
        const Token* species = word_like_at(tokens, 3);
        if (species == nullptr) {
            return std::unexpected(
                missing(tokens, 3, {"<species-name>"}, "setup rival add lasius-niger 60,40"));
        }
        auto tile = parse_coord_at(tokens, 4);
        if (!tile) return std::unexpected(std::move(tile.error()));
        // The coordinate starts at token 4 and may span several tokens, so the count adds the
        // tile->used tokens that parse_coord_at reports.
        return std::pair{RivalAction{RivalAction::Add{species->text, tile->x, tile->y}}, 4 + tile->used};
    }
    if (keyword_is(word, "move") || keyword_is(word, "remove")) {
        const bool move = keyword_is(word, "move");
        const Token* index_token = word_like_at(tokens, 3);
        // A missing index token and one that parse_u64 refuses share one InvalidValue error, so
        // "setup rival remove" reports an invalid value at the end of the line, not a missing
        // argument; the tests accept +1 and refuse -1.
        const auto index = index_token != nullptr ? parse_u64(index_token->text) : std::nullopt;
        if (!index) {
            return std::unexpected(invalid_value(tokens, 3, "rival index must be a non-negative integer",
                {"<index>"}, move ? "setup rival move 0 60,40" : "setup rival remove 0"));
        }
        // remove stops after its index, four tokens in all, while move goes on to read a
        // coordinate at token 4.
        if (!move) return std::pair{RivalAction{RivalAction::Remove{*index}}, std::size_t{4}};
        auto tile = parse_coord_at(tokens, 4);
        if (!tile) return std::unexpected(std::move(tile.error()));
        return std::pair{RivalAction{RivalAction::Move{*index, tile->x, tile->y}}, 4 + tile->used};
    }
    // Reached for any other word at token 2, such as "setup rival swap".
    return std::unexpected(
        invalid_value(tokens, 2, "unknown rival action", kRivalActions, "setup rival list"));
}

}  // namespace

// Returns Settings with no key for the bare verb, a key alone to show one setting, or a key with
// its value text exactly as typed; the value is checked here but never converted.
Result parse_settings(std::span<const Token> tokens) {
    constexpr std::string_view screen_example = "settings screen";
    constexpr std::string_view volume_example = "settings volume master 80";
    constexpr std::string_view value_example = "settings contrast high";
    // The bare verb is valid on its own and carries neither key nor value.
    if (tokens.size() < 2) return Command{Command::Settings{}};
    const Token* key_token = word_like_at(tokens, 1);
    // A punctuation token where the key belongs is reported as an unexpected argument, as in
    // "settings ,".
    if (key_token == nullptr) return refuse(unexpected_argument(tokens, 1, screen_example));
    const auto key = settings_key(key_token->text);
    // This option list is written out rather than taken from settings_key, so a new key has to be
    // added in both places.
    if (!key) {
        return refuse(invalid_value(tokens, 1, "unknown settings key",
            {"contrast", "motion", "reduced-audio", "text-scale", "autostart", "volume", "screen"},
            screen_example));
    }
    // screen takes no value, so any token after it is trailing.
    if (*key == "screen") {
        if (auto e = ensure_end(tokens, 2, screen_example)) return refuse(std::move(*e));
        return Command{Command::Settings{std::string(*key), std::nullopt}};
    }
    if (*key == "volume") {
        const Token* bus = word_like_at(tokens, 2);
        if (bus == nullptr) return refuse(missing(tokens, 2, kAudioBuses, volume_example));
        if (!is_one_of(bus->text, kAudioBuses)) {
            return refuse(invalid_value(tokens, 2, "unknown audio bus", kAudioBuses, volume_example));
        }
        // Checked before the level, so a fifth token is reported first even when the level is also
        // bad: "settings volume master 999 x" points at x.
        if (auto e = ensure_end(tokens, 4, volume_example)) return refuse(std::move(*e));
        std::optional<std::string> level;
        // The level is optional; without it the command names the bus with no value.
        if (tokens.size() > 3) {
            const Token* level_token = word_like_at(tokens, 3);
            if (level_token == nullptr) return refuse(unexpected_argument(tokens, 3, volume_example));
            // parse_u8 fails on negatives and on values past 255, and the extra check stops at
            // 100, so 101, 256 and -1 all get the same message.
            const auto value = parse_u8(level_token->text);
            if (!value || *value > 100) {
                return refuse(invalid_value(
                    tokens, 3, "volume must be a whole number from 0 to 100", {"<0-100>"}, volume_example));
            }
            // The original text is stored, not the parsed number, so "+7" reaches the command as
            // +7.
            level = level_token->text;
        }
        // The bus is lowercased into the key, so "volume Master" becomes the key "volume master";
        // the level text is left as typed.
        return Command{Command::Settings{"volume " + core::ascii_lower(bus->text), std::move(level)}};
    }
    // Every other key takes at most one value at token 2, so a fourth token is trailing.
    if (auto e = ensure_end(tokens, 3, value_example)) return refuse(std::move(*e));
    // Without a value the canonical key alone is returned, so "settings Motion" gives the key
    // motion.
    if (tokens.size() < 3) return Command{Command::Settings{std::string(*key), std::nullopt}};
    const Token* value = word_like_at(tokens, 2);
    if (value == nullptr) return refuse(unexpected_argument(tokens, 2, value_example));
    // The value keeps its typed case in the command even though the check ignores case, and the
    // error lists no options whatever the key.
    if (!settings_value_accepted(*key, value->text)) {
        return refuse(invalid_value(tokens, 2, "value is not valid for this settings key", {}, "settings"));
    }
    return Command{Command::Settings{std::string(*key), value->text}};
}

// Wraps the parsed SetupAction in Command::Setup; each failing step's ParseError is passed through
// refuse.
Result parse_setup(std::span<const Token> tokens) {
    const Token* action_token = word_like_at(tokens, 1);
    if (action_token == nullptr) return refuse(missing(tokens, 1, kSetupActions, kSetupExample));
    const auto action = keyword_index(kSetupActions, action_token->text);
    if (!action)
        return refuse(invalid_value(tokens, 1, "unknown setup action", kSetupActions, kSetupExample));

    SetupAction result;
    std::size_t used = 3;  // verb, action and one value, for most actions
    // Every enumerator has a case, and each case either sets result.form or returns, so the form
    // is set when the switch ends; used is overwritten only where an action consumes other than
    // three tokens.
    switch (static_cast<SetupWord>(*action)) {
        case SetupWord::Show:
            result.form = SetupAction::Show{};
            used = 2;
            break;
        case SetupWord::Start:
            result.form = SetupAction::Start{};
            used = 2;
            break;
        case SetupWord::Wizard:
            result.form = SetupAction::Wizard{};
            used = 2;
            break;
        case SetupWord::Mode: {
            // not-real is accepted as a third spelling but left out of the suggestions; any index
            // other than 0 gives Mode{true}, so sandbox and not-real both map to true.
            constexpr std::array<std::string_view, 3> words{"real", "sandbox", "not-real"};
            const Token* value = word_like_at(tokens, 2);
            if (value == nullptr) return refuse(missing(tokens, 2, {"real", "sandbox"}, "setup mode real"));
            const auto index = keyword_index(words, value->text);
            if (!index) {
                return refuse(invalid_value(
                    tokens, 2, "world mode must be real or sandbox", {"real", "sandbox"}, "setup mode real"));
            }
            result.form = SetupAction::Mode{*index != 0};
            break;
        }
        case SetupWord::Species: {
            // Species is any word-like token, kept in its typed case; a punctuation token counts
            // as missing, as "setup species ," shows in the tests.
            const Token* value = word_like_at(tokens, 2);
            if (value == nullptr) {
                return refuse(
                    missing(tokens, 2, {"lasius-niger", "<species-name>"}, "setup species lasius-niger"));
            }
            result.form = SetupAction::Species{value->text};
            break;
        }
        case SetupWord::Founding: {
            constexpr std::array<std::string_view, 2> words{"established", "claustral"};
            constexpr std::string_view example = "setup founding established";
            auto index = setup_choice(
                tokens, words, example, {example, "founding mode must be established or claustral"});
            if (!index) return refuse(std::move(index.error()));
            // claustral is index 1, so Founding{true} means claustral and established gives false.
            result.form = SetupAction::Founding{*index == 1};
            break;
        }
        case SetupWord::Pacing: {
            constexpr std::array<std::string_view, 2> words{"real", "quickened"};
            constexpr std::string_view example = "setup pacing real";
            auto index =
                setup_choice(tokens, words, example, {example, "brood pacing must be real or quickened"});
            if (!index) return refuse(std::move(index.error()));
            // quickened is index 1, so Pacing{true} means quickened and real gives false.
            result.form = SetupAction::Pacing{*index == 1};
            break;
        }
        case SetupWord::Time: {
            const Token* value = word_like_at(tokens, 2);
            if (value == nullptr)
                return refuse(missing(tokens, 2, {"invented", "<tick>"}, "setup time invented"));
            // invented is tested before the number and maps to an empty tick; any other text must
            // parse as a u64, so "setup time 1440" gives 1440 and "-5" is refused.
            if (keyword_is(value->text, "invented")) {
                result.form = SetupAction::Time{std::nullopt};
            } else if (const auto tick = parse_u64(value->text)) {
                result.form = SetupAction::Time{*tick};
            } else {
                return refuse(
                    invalid_value(tokens, 2, "setup time must be invented or an exact non-negative tick",
                        {"invented", "<tick>"}, "setup time 1440"));
            }
            break;
        }
        case SetupWord::Biome: {
            // The missing example "setup biome seed" differs from the invalid one "setup biome
            // meadow". The order of kSetupBiomeWords sets the index, so wetland is 4 in the tests.
            auto index = setup_choice(
                tokens, kSetupBiomeWords, "setup biome seed", {"setup biome meadow", "unknown setup biome"});
            if (!index) return refuse(std::move(index.error()));
            result.form = SetupAction::Biome{static_cast<std::uint8_t>(*index)};
            break;
        }
        case SetupWord::Map: {
            constexpr std::string_view example = "setup map standard";
            // The index into kSetupMapWords becomes the map value, so standard gives 2 in the
            // tests.
            auto index = setup_choice(
                tokens, kSetupMapWords, example, {example, "map size must be small, medium, or standard"});
            if (!index) return refuse(std::move(index.error()));
            result.form = SetupAction::Map{static_cast<std::uint8_t>(*index)};
            break;
        }
        case SetupWord::Seed: {
            const Token* value = word_like_at(tokens, 2);
            // An absent seed and an unparsable one share a single InvalidValue error. The full u64
            // range is accepted: 18446744073709551615 passes and one more is refused.
            const auto seed = value != nullptr ? parse_u64(value->text) : std::nullopt;
            if (!seed) {
                return refuse(invalid_value(
                    tokens, 2, "world seed must be a u64 integer", {"<seed>"}, "setup seed 91"));
            }
            result.form = SetupAction::Seed{*seed};
            break;
        }
        case SetupWord::Nest: {
            // The coordinate may span several tokens, so used is recomputed from parse_coord_at
            // rather than left at three.
            auto tile = parse_coord_at(tokens, 2);
            if (!tile) return refuse(std::move(tile.error()));
            result.form = SetupAction::Nest{tile->x, tile->y};
            used = 2 + tile->used;
            break;
        }
        case SetupWord::Rival: {
            auto rival = parse_rival(tokens);
            if (!rival) return refuse(std::move(rival.error()));
            result.form = SetupAction::Rival{std::move(rival->first)};
            // parse_rival reports its own total token count, which replaces the default of three.
            used = rival->second;
            break;
        }
    }
    // One trailing check covers every action and always suggests kSetupExample, so extra tokens
    // after a seed, nest or rival action point to "setup show" rather than to that action's
    // example.
    if (auto e = ensure_end(tokens, used, kSetupExample)) return refuse(std::move(*e));
    return Command{Command::Setup{std::move(result)}};
}

}  // namespace zorvane::command
