/*
 * Checks command::parse against tables of cases, each a line with either the exact Command it must
 * yield or the exact ParseError, down to kind, byte span, message, candidates and example. Small
 * builders at the top assemble expected commands and the refusals several cases share, and every
 * test hands its table to test::expect_parse_cases. Spans are byte offsets into the line, so a
 * missing argument shows as an empty span at the end of the line, and a trailing argument spans
 * exactly the extra token.
 */
#include "command/parse.hpp"

#include "command/testing/parse_cases.hpp"
#include "command/watch_vocabulary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::command {
namespace {

using test::entity;
using test::err;
using test::ParseCase;
using test::tile;
using test::word;
using K = ParseErrorKind;
using T = TargetKind;

// Message every MissingArgument case expects, whichever verb refuses.
constexpr std::string_view kRequired = "an argument is required";
// Message every UnexpectedArgument case expects; in these tables its candidate list is always
// empty.
constexpr std::string_view kTrailing = "remove the unexpected trailing argument";
// Example shared by save and load refusals alike, so a refused load still shows a save line.
constexpr std::string_view kSaveExample = R"(save "founding-colony")";

// Short builders that wrap each expected alternative in the Command variant the parser returns.
Command watch(WatchTarget t) { return Command{Command::Watch{std::move(t)}}; }
Command unwatch(WatchTarget t) { return Command{Command::Unwatch{std::move(t)}}; }
// A metric watch carries the canonical metric name and the entity it reads, as in `watch predator
// 3 health`.
WatchTarget metric(std::string name, T kind, std::string id) {
    return WatchTarget{WatchTarget::Metric{std::move(name), Target::Entity{kind, std::move(id)}}};
}
// A field watch holds the canonical field name, so `watch CO2` is expected as carbon-dioxide.
WatchTarget field(std::string name) { return WatchTarget{WatchTarget::Field{std::move(name)}}; }
Command time_rate(float r) { return Command{Command::Time{TimeRate{r}}}; }
// Every refused rate shares this error, and only the span of the rate token varies, e.g. `time
// 65x` gives 5..8.
ParseError bad_rate(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "time rate must be between 0x and 64x", {"<rate>x"}, "time 4x");
}
// Every refused advance count shares this text, whether it is missing, zero, too large or not a
// number.
ParseError bad_advance(std::size_t start, std::size_t end) {
    return err(K::InvalidValue, start, end, "advance count must be between 1 and 10000 ticks", {"<ticks>"},
        "advance 10");
}
ParseError bad_cause(std::size_t start, std::size_t end) {
    return err(
        K::InvalidValue, start, end, "cause id must be a positive integer", {"<record-id>"}, "pin cause 42");
}

// Verb dispatch: a line with no word in front, whether empty, blank, quoted or punctuation, is an
// EmptyCommand at 0..0, while an unmatched word is an UnknownVerb spanning that word.
TEST(Parse, DispatchesVerbsAndRefusesWhatIsNoCommand) {
    // Worked spans: `Foo bar` refuses 0..3, the verb alone, and reports it lower-cased; `inspect
    // \x01` fails at 8..9 on the control byte before the verb is judged; `log x` spans 4..5.
    // UnknownVerb offers a longer candidate list than EmptyCommand, and verbs match whole words
    // only, so `inspec` is refused.
    const std::vector<ParseCase> cases = {
        {"empty line", "",
            err(K::EmptyCommand, 0, 0, "enter a command verb", {"inspect", "query", "help"}, "help")},
        {"blank line", "   ",
            err(K::EmptyCommand, 0, 0, "enter a command verb", {"inspect", "query", "help"}, "help")},
        {"quoted first token", R"("inspect" ant 1)",
            err(K::EmptyCommand, 0, 0, "enter a command verb", {"inspect", "query", "help"}, "help")},
        {"punctuation first", "| status",
            err(K::EmptyCommand, 0, 0, "enter a command verb", {"inspect", "query", "help"}, "help")},
        {"unknown verb, lower-cased in the message", "Foo bar",
            err(K::UnknownVerb, 0, 3, "unknown command verb `foo`",
                {"inspect", "query", "overlay", "time", "help"}, "help")},
        {"a verb with a prefix is no verb", "inspec ant 1",
            err(K::UnknownVerb, 0, 6, "unknown command verb `inspec`",
                {"inspect", "query", "overlay", "time", "help"}, "help")},
        {"lexer errors come first", "inspect \x01",
            err(K::InvalidCharacter, 8, 9, "control characters are not allowed", {}, "help")},
        {"verbs ignore case, ids keep it", "INSPECT ANT W-0a",
            Command{Command::Inspect{entity(T::Ant, "W-0a")}}},
        {"no-argument verbs", "acts", Command{Command::Acts{}}},
        {"log", "log", Command{Command::Log{}}},
        {"status", "STATUS", Command{Command::Status{}}},
        {"minimap", "minimap", Command{Command::Minimap{}}},
        {"log takes nothing", "log x", err(K::UnexpectedArgument, 4, 5, kTrailing, {}, "log")},
        {"minimap takes nothing", "minimap ,", err(K::UnexpectedArgument, 8, 9, kTrailing, {}, "minimap")},
    };
    test::expect_parse_cases(cases);
}

// Verbs that name a subject: which kinds each accepts, where a missing or extra token is placed,
// and how cause ids are read; `explain |` treats the punctuation as a missing id and spans it,
// 8..9.
TEST(Parse, TargetVerbs) {
    const std::vector<std::string_view> inspectable = {
        "ant", "queen", "brood", "food", "corpse", "predator", "item", "tile"};
    // Kind checks span the kind word, e.g. `inspect banana` refuses 8..14 and `follow brood 7`
    // refuses 7..12, before any id is read. A missing id or destination is an empty span at the
    // line's end: `inspect ant` gives 11..11 and `relocate brood 17` gives 17..17. Kind words
    // ignore case and plural, as `follow ANTS 1:2` shows, while ids and why outcomes stay as
    // typed. Cause ids take a leading plus and reach the full 64-bit range, but zero, words and a
    // missing id are all InvalidValue, not MissingArgument.
    const std::vector<ParseCase> cases = {
        {"inspect a tile of three tokens", "inspect tile 10,12", Command{Command::Inspect{tile(10, 12)}}},
        {"inspect a quoted tile", R"(inspect tile "10,12")", Command{Command::Inspect{tile(10, 12)}}},
        {"inspect brood", "inspect brood 17", Command{Command::Inspect{entity(T::Brood, "17")}}},
        {"inspect a bare word", "inspect banana",
            err(K::InvalidValue, 8, 14, "this subject has no inspectable live identity",
                {"ant", "queen", "brood", "food", "corpse", "predator", "item", "tile"}, "inspect ant 1:0")},
        {"inspect a chamber", "inspect chamber 2",
            err(K::InvalidValue, 8, 15, "this subject has no inspectable live identity",
                {"ant", "queen", "brood", "food", "corpse", "predator", "item", "tile"}, "inspect ant 1:0")},
        {"inspect an entity", "inspect entity 2",
            err(K::InvalidValue, 8, 14, "this subject has no inspectable live identity",
                {"ant", "queen", "brood", "food", "corpse", "predator", "item", "tile"}, "inspect ant 1:0")},
        {"inspect a kind without id", "inspect ant",
            err(K::MissingArgument, 11, 11, kRequired, {"<id>"}, "inspect tile 10,12")},
        {"inspect nothing", "inspect",
            err(K::MissingArgument, 7, 7, kRequired, {"ant", "tile"}, "inspect tile 10,12")},
        {"inspect then more", "inspect ant 0:1 extra",
            err(K::UnexpectedArgument, 16, 21, kTrailing, {}, "inspect ant 1:0")},
        {"follow a queen", "follow queen 7", Command{Command::Follow{entity(T::Queen, "7")}}},
        {"follow ants", "follow ANTS 1:2", Command{Command::Follow{entity(T::Ant, "1:2")}}},
        {"follow brood", "follow brood 7",
            err(K::InvalidValue, 7, 12, "only a live ant or queen can be followed", {"ant", "queen"},
                "follow ant 1:0")},
        {"follow a tile", "follow tile 1,2",
            err(K::InvalidValue, 7, 11, "only a live ant or queen can be followed", {"ant", "queen"},
                "follow ant 1:0")},
        {"relocate a queen", "relocate queen 1:2 3,4",
            Command{Command::Relocate{entity(T::Queen, "1:2"), 3, 4}}},
        {"relocate with a quoted destination", R"(relocate food 9 "3,4")",
            Command{Command::Relocate{entity(T::Food, "9"), 3, 4}}},
        {"relocate a chamber", "relocate chamber 1 3,4",
            err(K::InvalidValue, 9, 16, "this subject cannot be picked up and moved",
                {"ant", "queen", "brood", "food", "corpse", "predator", "item"}, "relocate brood 0 276,41")},
        {"relocate a tile", "relocate tile 1,2 3,4",
            err(K::InvalidValue, 9, 13, "this subject cannot be picked up and moved",
                {"ant", "queen", "brood", "food", "corpse", "predator", "item"}, "relocate brood 0 276,41")},
        {"relocate without destination", "relocate brood 17",
            err(K::MissingArgument, 17, 17, kRequired, {"x,y"}, "relocate brood 0 276,41")},
        {"relocate then more", "relocate brood 17 1,2 3",
            err(K::UnexpectedArgument, 22, 23, kTrailing, {}, "relocate brood 0 276,41")},
        {"why without outcome", "why ant 0:1", Command{Command::Why{entity(T::Ant, "0:1"), std::nullopt}}},
        {"why with outcome as typed", "why tile 1,2 Death", Command{Command::Why{tile(1, 2), "Death"}}},
        {"why of a bare word", "why colony", Command{Command::Why{word("colony"), std::nullopt}}},
        {"why then more", "why ant 0:1 death extra",
            err(K::UnexpectedArgument, 18, 23, kTrailing, {}, "why ant 1:0 task-changed")},
        {"why with punctuation for outcome", "why ant 0:1 ,",
            err(K::UnexpectedArgument, 12, 13, kTrailing, {}, "why ant 1:0 task-changed")},
        {"pin a bare word", "pin banana", Command{Command::Pin{word("banana")}}},
        {"unpin a tile", "unpin tile 3,4", Command{Command::Unpin{tile(3, 4)}}},
        {"pin a quoted phrase", R"(pin "ant 5")", Command{Command::Pin{word("ant 5")}}},
        {"pin then more", "pin ant 0:1 x", err(K::UnexpectedArgument, 12, 13, kTrailing, {}, "pin ant 1:0")},
        {"unpin then more uses the pin example", "unpin ant 0:1 x",
            err(K::UnexpectedArgument, 14, 15, kTrailing, {}, "pin ant 1:0")},
        {"pin a cause", "pin cause 42", Command{Command::PinCause{42}}},
        {"unpin a cause in capitals with a plus", "unpin CAUSE +42", Command{Command::UnpinCause{42}}},
        {"largest cause", "pin cause 18446744073709551615",
            Command{Command::PinCause{18446744073709551615ull}}},
        {"cause alone", "pin cause", bad_cause(9, 9)},
        {"cause zero", "pin cause 0", bad_cause(10, 11)},
        {"cause not a number", "pin cause x", bad_cause(10, 11)},
        {"cause punctuation", "unpin cause ,", bad_cause(12, 13)},
        {"cause then more", "unpin cause 42 43",
            err(K::UnexpectedArgument, 15, 17, kTrailing, {}, "pin cause 42")},
        {"explain", R"(explain "r-9")", Command{Command::Explain{"r-9"}}},
        {"explain nothing", "explain",
            err(K::MissingArgument, 7, 7, kRequired, {"<cause-id>"}, "explain 42")},
        {"explain punctuation", "explain |",
            err(K::MissingArgument, 8, 9, kRequired, {"<cause-id>"}, "explain 42")},
        {"explain then more", "explain 42 43",
            err(K::UnexpectedArgument, 11, 13, kTrailing, {}, "explain 42")},
    };
    test::expect_parse_cases(cases);
}

// Verbs with one optional or fixed argument: spans, rates, tick counts and save names, and which
// check wins when two could fail.
TEST(Parse, SingleWordVerbs) {
    // Order differs by verb: `charts weeks x` reports the bad span 7..12 before the extra word,
    // while `time 99x extra` reports the extra word 9..14 before the bad rate. Rates run from 0x
    // to 64x inclusive with an optional lower-case x; `4X`, `nanx` and `0x1p3` are refused as
    // whole tokens. Advance counts run 1 to 10000, and an overflowing `99999999999` gets the same
    // refusal as 10001. Save and load names must be quoted; an empty quoted name is kept, escapes
    // arrive decoded, and a missing name is InvalidValue at 4..4. `legend ""` toggles like a bare
    // legend.
    const std::vector<ParseCase> cases = {
        {"charts without span", "charts", Command{Command::Charts{std::nullopt}}},
        {"charts in capitals", "charts DAYS", Command{Command::Charts{ChartSpan::Days}}},
        {"charts months", "charts months", Command{Command::Charts{ChartSpan::Months}}},
        {"charts weeks", "charts weeks",
            err(K::InvalidValue, 7, 12, "chart span must be hours, days, or months",
                {"hours", "days", "months"}, "charts days")},
        {"charts span judged before the trailing word", "charts weeks x",
            err(K::InvalidValue, 7, 12, "chart span must be hours, days, or months",
                {"hours", "days", "months"}, "charts days")},
        {"charts then more", "charts days x",
            err(K::UnexpectedArgument, 12, 13, kTrailing, {}, "charts days")},
        {"charts punctuation", "charts ,", err(K::UnexpectedArgument, 7, 8, kTrailing, {}, "charts days")},
        {"legend toggles", "legend", Command{Command::Legend{LegendAction::Toggle}}},
        {"legend empty quoted toggles", R"(legend "")", Command{Command::Legend{LegendAction::Toggle}}},
        {"legend hide", "legend HIDE", Command{Command::Legend{LegendAction::Hide}}},
        {"legend show", "legend show", Command{Command::Legend{LegendAction::Show}}},
        {"legend blink", "legend blink",
            err(K::InvalidValue, 7, 12, "legend action must be show or hide", {"show", "hide"},
                "legend show")},
        {"legend trailing word judged first", "legend show extra",
            err(K::UnexpectedArgument, 12, 17, kTrailing, {}, "legend show")},
        {"wiki", "wiki", Command{Command::Wiki{std::nullopt}}},
        {"wiki topic as typed", "wiki Brood", Command{Command::Wiki{"Brood"}}},
        {"wiki then more", "wiki a b", err(K::UnexpectedArgument, 7, 8, kTrailing, {}, "wiki brood")},
        {"help", "help", Command{Command::Help{std::nullopt}}},
        {"help topic as typed", "help Query", Command{Command::Help{"Query"}}},
        {"help then more", "help a b", err(K::UnexpectedArgument, 7, 8, kTrailing, {}, "help query")},
        {"help punctuation", "help ,", err(K::UnexpectedArgument, 5, 6, kTrailing, {}, "help query")},
        {"time 4x", "time 4x", time_rate(4.0f)},
        {"time without x", "time 4", time_rate(4.0f)},
        {"time half", "time 0.5x", time_rate(0.5f)},
        {"time top", "time 64x", time_rate(64.0f)},
        {"time zero", "time 0x", time_rate(0.0f)},
        {"time capital X", "time 4X", bad_rate(5, 7)},
        {"time too fast", "time 65x", bad_rate(5, 8)},
        {"time negative", "time -1x", bad_rate(5, 8)},
        {"time not a number", "time nanx", bad_rate(5, 9)},
        {"time only x", "time x", bad_rate(5, 6)},
        {"time hexadecimal", "time 0x1p3", bad_rate(5, 10)},
        {"time then more", "time 4x extra", err(K::UnexpectedArgument, 8, 13, kTrailing, {}, "time 4x")},
        {"time trailing judged before the rate", "time 99x extra",
            err(K::UnexpectedArgument, 9, 14, kTrailing, {}, "time 4x")},
        {"time nothing", "time", err(K::MissingArgument, 4, 4, kRequired, {"<rate>x"}, "time 4x")},
        {"advance", "advance 10", Command{Command::Advance{10}}},
        {"advance with plus", "advance +10", Command{Command::Advance{10}}},
        {"advance most", "advance 10000", Command{Command::Advance{10000}}},
        {"advance nothing", "advance", bad_advance(7, 7)},
        {"advance zero", "advance 0", bad_advance(8, 9)},
        {"advance too many", "advance 10001", bad_advance(8, 13)},
        {"advance far too many", "advance 99999999999", bad_advance(8, 19)},
        {"advance punctuation", "advance %", bad_advance(8, 9)},
        {"advance then more", "advance 10 x",
            err(K::UnexpectedArgument, 11, 12, kTrailing, {}, "advance 10")},
        {"save quoted", R"(save "a b")", Command{Command::Save{"a b"}}},
        {"save empty name", R"(save "")", Command{Command::Save{""}}},
        {"load keeps escapes decoded", R"(load "a\"b")", Command{Command::Load{"a\"b"}}},
        {"save UTF-8 name", "save \"caf\xC3\xA9\"", Command{Command::Save{"caf\xC3\xA9"}}},
        {"save an unquoted name", "save founding",
            err(K::InvalidValue, 5, 13, "save/load names must be double-quoted", {R"("name")"},
                kSaveExample)},
        {"load without name", "load",
            err(K::InvalidValue, 4, 4, "save/load names must be double-quoted", {R"("name")"}, kSaveExample)},
        {"load punctuation", "load ,",
            err(K::InvalidValue, 5, 6, "save/load names must be double-quoted", {R"("name")"}, kSaveExample)},
        {"save then more", R"(save "a" b)", err(K::UnexpectedArgument, 9, 10, kTrailing, {}, kSaveExample)},
    };
    test::expect_parse_cases(cases);
}

// Watch and unwatch: field names and their other forms, metrics per subject kind, and the subjects
// that cannot be watched.
TEST(Parse, WatchAndUnwatch) {
    const std::vector<std::string_view> fields(kWatchFieldNames.begin(), kWatchFieldNames.end());
    // The refusal for a word that is neither a field nor a watchable kind spans that word, 6..14
    // for `watch pressure`.
    ParseError unknown_field =
        err(K::InvalidValue, 6, 14, "unknown habitat field or watchable subject", {}, "watch oxygen");
    // Its candidates are every name in kWatchFieldNames, filled in after it is built rather than
    // listed in the call.
    unknown_field.candidates.assign(kWatchFieldNames.begin(), kWatchFieldNames.end());
    // Other forms resolve before the command is built: `CO2` becomes carbon-dioxide and `HP`
    // becomes health, and a queen accepts the ant metrics. A metric outside its kind's list spans
    // the metric word, 14..20 in `watch brood 4 energy`, and offers that kind's metrics. Missing
    // pieces take the example of the verb typed, `unwatch predator 3 health` for `unwatch |`, but
    // a kind with no stable identity gets the watch example even under unwatch.
    const std::vector<ParseCase> cases = {
        {"a field", "watch oxygen", watch(field("oxygen"))},
        {"a field's other form", "watch CO2", watch(field("carbon-dioxide"))},
        {"a metric", "watch predator 3 health", watch(metric("health", T::Predator, "3"))},
        {"a metric's other form", "unwatch predator 3 HP", unwatch(metric("health", T::Predator, "3"))},
        {"a subject", "watch ant 1:0",
            watch(WatchTarget{WatchTarget::Entity{Target::Entity{T::Ant, "1:0"}}})},
        {"a queen takes the ant metrics", "watch queen 1 energy", watch(metric("energy", T::Queen, "1"))},
        {"no subject", "watch",
            err(K::MissingArgument, 5, 5, kRequired, {"ant", "brood", "predator", "item", "oxygen"},
                "watch predator 3 health")},
        {"no subject to unwatch", "unwatch |",
            err(K::MissingArgument, 8, 9, kRequired, {"ant", "brood", "predator", "item", "oxygen"},
                "unwatch predator 3 health")},
        {"a chamber", "watch chamber 2",
            err(K::InvalidValue, 6, 13, "this subject has no stable live identity to watch",
                {"ant", "brood", "queen", "food", "corpse", "predator", "item"}, "watch predator 3 health")},
        {"unwatch an entity keeps the watch example", "unwatch entities 2",
            err(K::InvalidValue, 8, 16, "this subject has no stable live identity to watch",
                {"ant", "brood", "queen", "food", "corpse", "predator", "item"}, "watch predator 3 health")},
        {"neither field nor subject", "watch pressure", unknown_field},
        {"kind without id", "watch ant", err(K::MissingArgument, 9, 9, kRequired, {"<id>"}, "watch ant 1:0")},
        {"kind without id to unwatch", "unwatch ant",
            err(K::MissingArgument, 11, 11, kRequired, {"<id>"}, "unwatch ant 1:0")},
        {"a metric of another kind", "watch brood 4 energy",
            err(K::InvalidValue, 14, 20, "this metric is not available for that subject",
                {"stage", "condition", "care-debt", "fed", "x", "y"}, "watch predator 3 health")},
        {"punctuation for a metric", "watch ant 1:0 ,",
            err(K::UnexpectedArgument, 14, 15, kTrailing, {}, "watch predator 3 health")},
        {"after a metric", "unwatch ant 1:0 energy x",
            err(K::UnexpectedArgument, 23, 24, kTrailing, {}, "unwatch predator 3 health")},
        {"after a field", "watch oxygen now",
            err(K::UnexpectedArgument, 13, 16, kTrailing, {}, "watch predator 3 health")},
    };
    test::expect_parse_cases(cases);
}

}  // namespace
}  // namespace zorvane::command
