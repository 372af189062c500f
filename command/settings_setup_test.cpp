/*
 * Table-driven tests for parse_settings and parse_setup. Each ParseCase gives a name, an input
 * line and either the expected Command or the expected ParseError, and test::expect_parse_cases
 * checks every row. Expected errors carry a kind, start and end character offsets into the input,
 * a message, an option list and a suggested example. Any change to wording, list order or span
 * therefore breaks a row. The helpers build the commands and errors that repeat, so each row stays
 * a single entry.
 */
#include "command/settings_setup.hpp"

#include "command/testing/parse_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::command {
namespace {

using test::err;
using test::ParseCase;
using K = ParseErrorKind;

// Message paired with MissingArgument errors; their span starts where the absent argument would
// begin, so "settings volume" gives 15 to 15, the input's length.
constexpr std::string_view kRequired = "an argument is required";
// Message of UnexpectedArgument errors, which arise both from a trailing token and from a
// punctuation token standing where a word belongs.
constexpr std::string_view kTrailing = "remove the unexpected trailing argument";
constexpr std::string_view kCoordExample =
    "setup show";  // a coordinate fault suggests the verb's own example

// Builds the expected Settings command; nullopt for both fields matches the bare verb, and nullopt
// for the value alone matches a key given without a value.
Command settings(std::optional<std::string> key, std::optional<std::string> value) {
    return Command{Command::Settings{std::move(key), std::move(value)}};
}
Command setup(SetupAction a) { return Command{Command::Setup{std::move(a)}}; }
// Wraps a rival action twice, first in SetupAction::Rival and then in Command::Setup, matching the
// nesting parse_setup returns.
Command rival(RivalAction a) { return setup(SetupAction{SetupAction::Rival{std::move(a)}}); }
// Offsets are character positions in the input: in "settings volume master 101" the level follows
// 9 + 7 + 7 characters, giving 23 to 26.
ParseError bad_volume(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "volume must be a whole number from 0 to 100", {"<0-100>"},
        "settings volume master 80");
}
// The error has no option list and uses the bare verb as its example, whatever the key.
ParseError bad_settings_value(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "value is not valid for this settings key", {}, "settings");
}
// Used both for an absent seed and for one that fails to parse, since the parser reports them the
// same way.
ParseError bad_seed(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "world seed must be a u64 integer", {"<seed>"}, "setup seed 91");
}
// The example differs by verb: settings rows pass the example of the key involved, while setup
// rows always pass "setup show".
ParseError trailing(std::size_t start, std::size_t end, std::string_view example) {
    return err(K::UnexpectedArgument, start, end, kTrailing, {}, example);
}
// Copied from the parser's lists so that an error's option list can be compared in full; a
// reordering in the parser must be mirrored here.
const std::initializer_list<std::string_view> kBuses = {
    "master", "ambience", "fx", "ants", "predators", "music"};
const std::initializer_list<std::string_view> kActions = {"show", "mode", "species", "founding", "pacing",
    "time", "biome", "map", "seed", "nest", "rival", "start", "wizard"};
// The expected order of kSetupBiomeWords; the Biome indices in the setup rows follow it, with seed
// at 0 and wetland at 4.
const std::initializer_list<std::string_view> kBiomes = {
    "seed", "meadow", "woodland-edge", "sandy-heath", "wetland"};

// Covers canonical keys and their aliases, the case handling of keys, buses and values, the volume
// and text-scale bounds, and each kind of refusal.
TEST(Settings, KeysAndValues) {
    // Boundary rows pin the ranges: text-scale passes at 0.8 and 2 and fails at 0.79, 2.01 and
    // nan, while volume passes at 100 and fails at 101, at 256, which no longer fits a u8, and at
    // -1.
    const std::vector<ParseCase> cases = {
        {"settings alone", "settings", settings(std::nullopt, std::nullopt)},
        {"a value keeps its case", "settings contrast HIGH", settings("contrast", "HIGH"), false},
        {"a key without value", "settings Motion", settings("motion", std::nullopt)},
        {"screen", "settings screen", settings("screen", std::nullopt)},
        {"scale is text-scale", "settings scale 0.8", settings("text-scale", "0.8")},
        {"text-scale top", "settings text-scale 2", settings("text-scale", "2")},
        {"reduced_audio spelling", "settings reduced_audio full", settings("reduced-audio", "full")},
        {"motion reduced", "settings motion reduced", settings("motion", "reduced")},
        {"autostart yes", "settings autostart Yes", settings("autostart", "Yes"), false},
        {"volume", "settings volume master 80", settings("volume master", "80")},
        {"volume bus in capitals", "settings volume Master", settings("volume master", std::nullopt)},
        {"volume most", "settings volume fx 100", settings("volume fx", "100")},
        {"volume with plus keeps the text", "settings volume music +7", settings("volume music", "+7")},
        {"volume too loud", "settings volume master 101", bad_volume(23, 26)},
        {"volume negative", "settings volume master -1", bad_volume(23, 25)},
        {"volume far too loud", "settings volume master 256", bad_volume(23, 26)},
        {"volume punctuation level", "settings volume master %",
            trailing(23, 24, "settings volume master 80")},
        {"volume fifth token before the level", "settings volume master 999 x",
            trailing(27, 28, "settings volume master 80")},
        {"volume unknown bus", "settings volume voices 3",
            err(K::InvalidValue, 16, 22, "unknown audio bus", kBuses, "settings volume master 80")},
        {"volume no bus", "settings volume",
            err(K::MissingArgument, 15, 15, kRequired, kBuses, "settings volume master 80")},
        {"text-scale too small", "settings text-scale 0.79", bad_settings_value(20, 24)},
        {"text-scale too large", "settings scale 2.01", bad_settings_value(15, 19)},
        {"text-scale not finite", "settings scale nan", bad_settings_value(15, 18)},
        {"motion on", "settings motion on", bad_settings_value(16, 18)},
        {"autostart full", "settings autostart full", bad_settings_value(19, 23)},
        {"screen then more", "settings screen now", trailing(16, 19, "settings screen")},
        {"punctuation for key", "settings ,", trailing(9, 10, "settings screen")},
        {"unknown key", "settings colour red",
            err(K::InvalidValue, 9, 15, "unknown settings key",
                {"contrast", "motion", "reduced-audio", "text-scale", "autostart", "volume", "screen"},
                "settings screen")},
        {"a fourth token", "settings contrast high now", trailing(23, 26, "settings contrast high")},
        {"punctuation value", "settings contrast =", trailing(18, 19, "settings contrast high")},
    };
    test::expect_parse_cases(cases);
}

// Covers each setup action's accepted form, its missing and invalid forms, and trailing tokens
// after actions with fixed and with variable token counts.
TEST(Setup, ActionsAndTheirArguments) {
    // Choices map to values by position: mode sandbox and not-real both give true, WETLAND gives 4
    // and standard gives 2. A missing rival index expects InvalidValue rather than
    // MissingArgument, and coordinate faults and trailing tokens both expect "setup show" as the
    // example.
    const std::vector<ParseCase> cases = {
        {"show", "setup show", setup(SetupAction{SetupAction::Show{}})},
        {"start", "setup START", setup(SetupAction{SetupAction::Start{}})},
        {"wizard", "setup wizard", setup(SetupAction{SetupAction::Wizard{}})},
        {"mode real", "setup mode real", setup(SetupAction{SetupAction::Mode{false}})},
        {"mode sandbox", "setup mode Sandbox", setup(SetupAction{SetupAction::Mode{true}})},
        {"mode not-real", "setup mode not-real", setup(SetupAction{SetupAction::Mode{true}})},
        {"species as typed", "setup species Lasius-Niger",
            setup(SetupAction{SetupAction::Species{"Lasius-Niger"}})},
        {"founding", "setup founding claustral", setup(SetupAction{SetupAction::Founding{true}})},
        {"pacing", "setup pacing quickened", setup(SetupAction{SetupAction::Pacing{true}})},
        {"time invented", "setup time invented", setup(SetupAction{SetupAction::Time{std::nullopt}})},
        {"time tick", "setup time 1440", setup(SetupAction{SetupAction::Time{1440}})},
        {"biome seed", "setup biome seed", setup(SetupAction{SetupAction::Biome{0}})},
        {"biome wetland", "setup biome WETLAND", setup(SetupAction{SetupAction::Biome{4}})},
        {"map standard", "setup map standard", setup(SetupAction{SetupAction::Map{2}})},
        {"largest seed", "setup seed 18446744073709551615",
            setup(SetupAction{SetupAction::Seed{18446744073709551615ull}})},
        {"nest", "setup nest 128,128", setup(SetupAction{SetupAction::Nest{128, 128}})},
        {"rival list", "setup rival list", rival(RivalAction{RivalAction::List{}})},
        {"rival add", "setup rival add Formica 10,20",
            rival(RivalAction{RivalAction::Add{"Formica", 10, 20}})},
        {"rival move", "setup rival move +1 3,4", rival(RivalAction{RivalAction::Move{1, 3, 4}})},
        {"rival remove", "setup rival remove 0", rival(RivalAction{RivalAction::Remove{0}})},
        {"no action", "setup", err(K::MissingArgument, 5, 5, kRequired, kActions, "setup show")},
        {"unknown action", "setup colour",
            err(K::InvalidValue, 6, 12, "unknown setup action", kActions, "setup show")},
        {"show then more", "setup show x", trailing(11, 12, "setup show")},
        {"mode missing", "setup mode",
            err(K::MissingArgument, 10, 10, kRequired, {"real", "sandbox"}, "setup mode real")},
        {"mode other", "setup mode fast",
            err(K::InvalidValue, 11, 15, "world mode must be real or sandbox", {"real", "sandbox"},
                "setup mode real")},
        {"species missing", "setup species ,",
            err(K::MissingArgument, 14, 15, kRequired, {"lasius-niger", "<species-name>"},
                "setup species lasius-niger")},
        {"founding missing", "setup founding",
            err(K::MissingArgument, 14, 14, kRequired, {"established", "claustral"},
                "setup founding established")},
        {"founding other", "setup founding solo",
            err(K::InvalidValue, 15, 19, "founding mode must be established or claustral",
                {"established", "claustral"}, "setup founding established")},
        {"pacing missing", "setup pacing",
            err(K::MissingArgument, 12, 12, kRequired, {"real", "quickened"}, "setup pacing real")},
        {"pacing other", "setup pacing slow",
            err(K::InvalidValue, 13, 17, "brood pacing must be real or quickened", {"real", "quickened"},
                "setup pacing real")},
        {"time missing", "setup time",
            err(K::MissingArgument, 10, 10, kRequired, {"invented", "<tick>"}, "setup time invented")},
        {"time negative", "setup time -5",
            err(K::InvalidValue, 11, 13, "setup time must be invented or an exact non-negative tick",
                {"invented", "<tick>"}, "setup time 1440")},
        {"biome missing", "setup biome",
            err(K::MissingArgument, 11, 11, kRequired, kBiomes, "setup biome seed")},
        {"biome other", "setup biome desert",
            err(K::InvalidValue, 12, 18, "unknown setup biome", kBiomes, "setup biome meadow")},
        {"map missing", "setup map",
            err(K::MissingArgument, 9, 9, kRequired, {"small", "medium", "standard"}, "setup map standard")},
        {"map other", "setup map huge",
            err(K::InvalidValue, 10, 14, "map size must be small, medium, or standard",
                {"small", "medium", "standard"}, "setup map standard")},
        {"seed one past the largest", "setup seed 18446744073709551616", bad_seed(11, 31)},
        {"seed missing", "setup seed", bad_seed(10, 10)},
        {"seed then more", "setup seed 1 2", trailing(13, 14, "setup show")},
        {"nest missing", "setup nest", err(K::MissingArgument, 10, 10, kRequired, {"x,y"}, kCoordExample)},
        {"nest then more", "setup nest 1,2 3", trailing(15, 16, "setup show")},
        {"rival missing", "setup rival",
            err(K::MissingArgument, 11, 11, kRequired, {"list", "add", "move", "remove"},
                "setup rival list")},
        {"rival other", "setup rival swap",
            err(K::InvalidValue, 12, 16, "unknown rival action", {"list", "add", "move", "remove"},
                "setup rival list")},
        {"rival list then more", "setup rival list x", trailing(17, 18, "setup show")},
        {"rival add without species", "setup rival add",
            err(K::MissingArgument, 15, 15, kRequired, {"<species-name>"},
                "setup rival add lasius-niger 60,40")},
        {"rival add without nest", "setup rival add x",
            err(K::MissingArgument, 17, 17, kRequired, {"x,y"}, kCoordExample)},
        {"rival move bad index", "setup rival move -1 3,4",
            err(K::InvalidValue, 17, 19, "rival index must be a non-negative integer", {"<index>"},
                "setup rival move 0 60,40")},
        {"rival remove missing index", "setup rival remove",
            err(K::InvalidValue, 18, 18, "rival index must be a non-negative integer", {"<index>"},
                "setup rival remove 0")},
        {"rival remove then more", "setup rival remove 0 1", trailing(21, 22, "setup show")},
        {"rival add then more", "setup rival add x 1,2 y", trailing(22, 23, "setup show")},
    };
    test::expect_parse_cases(cases);
}

}  // namespace
}  // namespace zorvane::command
