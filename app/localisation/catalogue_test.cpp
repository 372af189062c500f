/*
 * Tests the catalogue reader and its checks against one small valid file kept on a single line.
 * Decoding faults are pinned to exact messages with line and column, so any edit to kValidFile
 * shifts the expected columns of the first table. The later tests instead edit the file as JSON
 * through with() and write it back, so there only the refusal text matters. Each table case runs
 * under SCOPED_TRACE, so a failure names its case.
 */
#include "app/localisation/catalogue.hpp"

#include "app/json/json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace zorvane::app::localisation {
namespace {

// A small valid catalogue on one line, so that faults have predictable columns.
const std::string kValidFile =
    R"({"schema":"zorvane.locale.v1","locale":"fr","display_name":"Fran\u00e7ais","direction":"ltr",)"
    R"("plural_rule":"one-other","formats":{"decimal_separator":",","grouping_separator":".",)"
    R"("grouping_size":3,"time_cycle":"h24","time_separator":":","am":"","pm":"",)"
    R"("temperature_scale":"celsius","distance_system":"metric"},"complete":true,)"
    R"("messages":{"a.b":"x","c.count.one":"{count} c","c.count.other":"{count} cs"}})";

// Only the first occurrence is replaced. When the pattern is absent, the expectation fails and
// prints the pattern, and the text comes back unchanged, so a mistyped pattern shows up as itself
// rather than only as a wrong outcome.
[[nodiscard]] std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// "ok" or the refusal text.
[[nodiscard]] std::string outcome(std::string_view text, const Catalogue* reference = nullptr) {
    // Folding both outcomes into one string lets each table case compare a single value, and a
    // failure prints the refusal text.
    const auto r = parse_catalogue(text, reference);
    return r ? "ok" : r.error().text;
}

TEST(CatalogueDecoding, AcceptsTheNamedLayout) {
    const auto c = parse_catalogue(kValidFile, nullptr);
    ASSERT_TRUE(c) << c.error().text;
    EXPECT_EQ(c->locale, "fr");
    EXPECT_EQ(c->display_name,
        "Fran\xC3\xA7"
        "ais");
    EXPECT_EQ(c->plural_rule, PluralRule::OneOther);
    EXPECT_EQ(c->decimal_separator, ",");
    EXPECT_EQ(c->grouping_separator, ".");
    EXPECT_EQ(c->grouping_size, 3);
    EXPECT_EQ(c->time_cycle, TimeCycle::H24);
    EXPECT_EQ(c->temperature_scale, TemperatureScale::Celsius);
    EXPECT_EQ(c->distance_system, DistanceSystem::Metric);
    EXPECT_EQ(c->messages.size(), 3u);
    EXPECT_EQ(outcome(kValidFile + " \n\t"), "ok");
}

TEST(CatalogueDecoding, RefusesFaultsWithTheReadersPlace) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // end is the length of the one-line kValidFile. In the trailing-text case, column end + 2 is
    // the opening brace after the added space. In the missing-member case, end - 16 is the closing
    // brace of the text shortened by the 16 characters of "complete":true, which is where the
    // reader first knows the member is absent.
    const std::size_t end = kValidFile.size();
    // A byte-order mark is not skipped; it is the unexpected character at column 1. Members are
    // checked in reading order, so a repeat whose first copy has the wrong type is refused for its
    // type, while one whose second copy is wrong is refused as a duplicate before that type is
    // looked at. A repeat with identical text is still a duplicate. Separators must be exactly one
    // character, and grouping_size must be a non-negative whole number that fits a byte.
    const Case kCases[] = {
        {"empty text", "", "invalid JSON/schema: EOF while parsing a value at line 1 column 0"},
        {"byte-order mark", "\xEF\xBB\xBF" + kValidFile,
            "invalid JSON/schema: expected value at line 1 column 1"},
        {"text after the object", kValidFile + " {}",
            "invalid JSON/schema: trailing characters at line 1 column " + std::to_string(end + 2)},
        {"not an object", "[1]",
            "invalid JSON/schema: invalid type: sequence, expected struct CatalogueFile at "
            "line 1 column 3"},
        {"missing member", replaced(kValidFile, R"("complete":true,)", ""),
            "invalid JSON/schema: missing field `complete` at line 1 column " + std::to_string(end - 16)},
        {"repeated member", replaced(kValidFile, R"("locale":"fr",)", R"("locale":"fr","locale":"de",)"),
            "invalid JSON/schema: duplicate field `locale` at line 1 column 52"},
        {"unknown member", replaced(kValidFile, R"("complete":true,)", R"("complete":true,"extra":1,)"),
            "invalid JSON/schema: unknown field `extra`, expected one of `schema`, `locale`, `display_name`, "
            "`direction`, `plural_rule`, `formats`, `complete`, `messages` at line 1 column 334"},
        {"unknown formats member", replaced(kValidFile, R"("am":"",)", R"("am":"","digits":"x",)"),
            "invalid JSON/schema: unknown field `digits`, expected one of `decimal_separator`, "
            "`grouping_separator`, `grouping_size`, `time_cycle`, `time_separator`, `am`, `pm`, "
            "`temperature_scale`, `distance_system` at line 1 column 253"},
        {"repeated formats member", replaced(kValidFile, R"("am":"",)", R"("am":"","am":"",)"),
            "invalid JSON/schema: duplicate field `am` at line 1 column 249"},
        {"missing formats member", replaced(kValidFile, R"(,"distance_system":"metric")", ""),
            "invalid JSON/schema: missing field `distance_system` at line 1 column 283"},
        {"two-character separator",
            replaced(kValidFile, R"("decimal_separator":",")", R"("decimal_separator":",,")"),
            "invalid JSON/schema: invalid value: string \",,\", expected a character at line 1 column 154"},
        {"empty separator", replaced(kValidFile, R"("time_separator":":")", R"("time_separator":"")"),
            "invalid JSON/schema: invalid value: string \"\", expected a character at line 1 column 235"},
        {"grouping size past a byte", replaced(kValidFile, R"("grouping_size":3)", R"("grouping_size":300)"),
            "invalid JSON/schema: invalid value: integer `300`, expected u8 at line 1 column 198"},
        {"negative grouping size", replaced(kValidFile, R"("grouping_size":3)", R"("grouping_size":-1)"),
            "invalid JSON/schema: invalid value: integer `-1`, expected u8 at line 1 column 197"},
        {"fractional grouping size", replaced(kValidFile, R"("grouping_size":3)", R"("grouping_size":3.0)"),
            "invalid JSON/schema: invalid type: floating point `3.0`, expected u8 at line 1 column 198"},
        {"unknown enumeration name", replaced(kValidFile, R"("one-other")", R"("dual")"),
            "invalid JSON/schema: unknown variant `dual`, expected one of `other-only`, `one-other`, "
            "`french`, "
            "`slavic`, `polish`, `czech`, `arabic` at line 1 column 113"},
        {"two-valued enumeration", replaced(kValidFile, R"("direction":"ltr")", R"("direction":"up")"),
            "invalid JSON/schema: unknown variant `up`, expected `ltr` or `rtl` at line 1 column 91"},
        {"enumeration of the wrong type", replaced(kValidFile, R"("direction":"ltr")", R"("direction":0)"),
            "invalid JSON/schema: invalid type: integer `0`, expected enum TextDirection at line 1 column "
            "88"},
        {"text of the wrong type", replaced(kValidFile, R"("locale":"fr")", R"("locale":null)"),
            "invalid JSON/schema: invalid type: null, expected a string at line 1 column 43"},
        {"flag of the wrong type", replaced(kValidFile, R"("complete":true)", R"("complete":"yes")"),
            "invalid JSON/schema: invalid type: string \"yes\", expected a boolean at line 1 column 327"},
        {"message of the wrong type", replaced(kValidFile, R"("a.b":"x")", R"("a.b":5)"),
            "invalid JSON/schema: invalid type: integer `5`, expected a string at line 1 column 346"},
        {"earlier repeat of the wrong type", replaced(kValidFile, R"("a.b":"x")", R"("a.b":5,"a.b":"x")"),
            "invalid JSON/schema: invalid type: integer `5`, expected a string at line 1 column 346"},
        {"repeated message", replaced(kValidFile, R"("a.b":"x")", R"("a.b":"x","a.b":"y")"),
            "invalid JSON/schema: duplicate field `a.b` at line 1 column 354"},
        {"repeated message of the same text",
            replaced(kValidFile, R"("c.count.other":"{count} cs")",
                R"("c.count.other":"{count} cs","c.count.other":"{count} cs")"),
            "invalid JSON/schema: duplicate field `c.count.other` at line 1 column 419"},
        {"later repeat of the wrong type", replaced(kValidFile, R"("a.b":"x")", R"("a.b":"x","a.b":5)"),
            "invalid JSON/schema: duplicate field `a.b` at line 1 column 354"},
        // A catalogue's texts are shown as written: half a surrogate pair is a fault in the file,
        // not a character to guess at.
        {"lone surrogate in a message", replaced(kValidFile, R"("a.b":"x")", R"("a.b":"x\ud83d")"),
            "invalid JSON/schema: lone surrogate in unicode escape at line 1 column 348"},
        {"formats of the wrong type", R"({"schema":"zorvane.locale.v1","formats":[]})",
            "invalid JSON/schema: invalid type: sequence, expected struct LocaleFormats at line 1 column 42"},
    };
    // Every case is decoded without a reference, so only the file's own rules apply.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.text), c.expected);
    }
}

// The valid file with some members changed, written back as JSON.
[[nodiscard]] std::string with(const std::function<void(Json&)>& change) {
    // The edited document is pretty-printed, so these cases depend on the refusal text only and
    // not on columns.
    Json doc = parse_json(kValidFile).value();
    change(doc);
    return write_json(doc, JsonStyle::Pretty).value();
}

// Each case breaks one rule, or two to show which check runs first.
TEST(CatalogueChecks, RefuseTheFirstFaultInCheckOrder) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string expected;
    };
    // Order shown here: schema, then locale code, then separator clash, grouping range, digit
    // separators, 12-hour labels, display name, completeness, blank messages, shortcuts and last
    // plural families. A tab shortcut is caught as a blank message, while a control character
    // reaches the shortcut check. The placeholder mismatch is reported on c.count.one because
    // every branch is held to the placeholders of other.
    const Case kCases[] = {
        {"wrong schema", [](Json& d) { d["schema"] = "zorvane.locale.v2"; },
            "unsupported schema zorvane.locale.v2"},
        {"wrong schema before an empty message",
            [](Json& d) {
                // An empty schema still gets the schema refusal, which ends in a bare space,
                // although the blank message would also be refused.
                d["schema"] = "";
                d["messages"]["a.b"] = " ";
            },
            "unsupported schema "},
        {"upper-case language", [](Json& d) { d["locale"] = "EN"; }, "invalid locale code EN"},
        {"equal separators", [](Json& d) { d["formats"]["grouping_separator"] = ","; },
            "decimal and grouping separators must differ"},
        {"separator clash before grouping size 0",
            [](Json& d) {
                // Both faults are present, but only the separator clash is named.
                d["formats"]["grouping_separator"] = ",";
                d["formats"]["grouping_size"] = 0;
            },
            "decimal and grouping separators must differ"},
        {"grouping size 0", [](Json& d) { d["formats"]["grouping_size"] = 0; },
            "grouping_size must be between 1 and 4"},
        {"grouping size 5", [](Json& d) { d["formats"]["grouping_size"] = 5; },
            "grouping_size must be between 1 and 4"},
        {"digit time separator", [](Json& d) { d["formats"]["time_separator"] = "1"; },
            "number and time separators cannot be digits"},
        {"digit grouping separator", [](Json& d) { d["formats"]["grouping_separator"] = "0"; },
            "number and time separators cannot be digits"},
        {"12-hour blank pm",
            [](Json& d) {
                // pm holds only spaces, so labels are trimmed before the non-empty rule. The rule
                // applies only under h12, as the 24-hour accept case with empty labels shows.
                d["formats"]["time_cycle"] = "h12";
                d["formats"]["am"] = "am";
                d["formats"]["pm"] = "  ";
            },
            "12-hour catalogues require non-empty am and pm labels"},
        {"blank display name", [](Json& d) { d["display_name"] = "\xE3\x80\x80 "; }, "display_name is empty"},
        {"incomplete", [](Json& d) { d["complete"] = false; },
            "catalogue is marked incomplete and is not player-selectable"},
        {"blank message", [](Json& d) { d["messages"]["a.b"] = " "; }, "catalogue contains an empty message"},
        {"shortcut of two letters", [](Json& d) { d["messages"]["shortcut.startup.quit"] = "qu"; },
            "shortcut.startup.quit must contain one visible keyboard character"},
        // A blank shortcut is a blank message first.
        {"shortcut that is a tab", [](Json& d) { d["messages"]["shortcut.taskbar.quit"] = "\t"; },
            "catalogue contains an empty message"},
        {"shortcut that is a control character",
            [](Json& d) { d["messages"]["shortcut.taskbar.quit"] = "\x07"; },
            "shortcut.taskbar.quit must contain one visible keyboard character"},
        {"shortcut collision ignoring case",
            [](Json& d) {
                // Both keys share the prefix shortcut.startup. The second text is trimmed and
                // compared without case, so it clashes with q.
                d["messages"]["shortcut.startup.a"] = "q";
                d["messages"]["shortcut.startup.b"] = " Q ";
            },
            "shortcut collision in shortcut.startup.: shortcut.startup.a and shortcut.startup.b use Q"},
        {"shortcut collision of Greek sigma",
            [](Json& d) {
                // Case folding reaches beyond ASCII: the two sigma forms clash.
                d["messages"]["shortcut.formicarium.a"] = "\xCF\x83";
                d["messages"]["shortcut.formicarium.b"] = "\xCE\xA3";
            },
            "shortcut collision in shortcut.formicarium.: shortcut.formicarium.a and shortcut.formicarium.b "
            "use "
            "\xCE\xA3"},
        {"unsupported plural branch", [](Json& d) { d["messages"]["c.count.few"] = "{count} c"; },
            "plural family c.count has unsupported few branch for its rule"},
        {"missing czech branch", [](Json& d) { d["plural_rule"] = "czech"; },
            "plural family c.count is missing required few branch"},
        {"plural placeholder mismatch", [](Json& d) { d["messages"]["c.count.other"] = "{count} {suffix}"; },
            "plural placeholder mismatch for c.count.one; expected {\"count\", \"suffix\"}, found "
            "{\"count\"}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(with(c.change)), c.expected);
    }
}

// Each case here is the permitted counterpart of a refusal above.
TEST(CatalogueChecks, AcceptWhatTheRulesAllow) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    const Case kCases[] = {
        {"24-hour without labels", [](Json&) {}},
        {"time separator equal to the decimal one", [](Json& d) { d["formats"]["time_separator"] = ","; }},
        {"digit of another script", [](Json& d) { d["formats"]["grouping_separator"] = "\xD9\xA3"; }},
        {"multi-byte separator", [](Json& d) { d["formats"]["grouping_separator"] = "\xE2\x80\xAF"; }},
        {"trimmed shortcut", [](Json& d) { d["messages"]["shortcut.startup.quit"] = " q "; }},
        {"same shortcut under two prefixes",
            [](Json& d) {
                // Collisions are looked for only within one prefix, so the same letter under
                // startup and taskbar passes.
                d["messages"]["shortcut.startup.quit"] = "q";
                d["messages"]["shortcut.taskbar.quit"] = "q";
            }},
        {"dotted I is no i",
            [](Json& d) {
                d["messages"]["shortcut.startup.a"] = "i";
                d["messages"]["shortcut.startup.b"] = "\xC4\xB0";
            }},
        {"placeholders compared as sets", [](Json& d) { d["messages"]["c.count.one"] = "{count} {count}"; }},
        {"polish branches",
            [](Json& d) {
                // Polish needs few and many beside one and other, and the added branches carry
                // other's {count} placeholder.
                d["plural_rule"] = "polish";
                d["messages"]["c.count.few"] = "{count} c";
                d["messages"]["c.count.many"] = "{count} c";
            }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(with(c.change)), "ok");
    }
}

TEST(CatalogueChecks, ShortcutsOnTheirOwn) {
    // Called directly, the shortcut check words its refusal of a tab without "visible". The full
    // parse never reaches that text, because its empty-message check fires first.
    EXPECT_EQ(validate_shortcut_families(MessageMap{{"shortcut.taskbar.quit", "\t"}}).error().text,
        "shortcut.taskbar.quit must contain one keyboard character");
    // A key ending in the prefix's dot is still treated as a shortcut.
    EXPECT_EQ(validate_shortcut_families(MessageMap{{"shortcut.startup.", "ab"}}).error().text,
        "shortcut.startup. must contain one visible keyboard character");
    // Neither key is checked: shortcut.startupx has no second dot after shortcut., and shortcuts.
    // is another prefix.
    EXPECT_EQ(validate_shortcut_families(MessageMap{{"shortcut.startupx", "ab"}, {"shortcuts.a", "ab"}})
                  .has_value(),
        true);
    // The bytes on either side of x do not count against the one-character rule.
    EXPECT_EQ(validate_shortcut_families(MessageMap{{"shortcut.taskbar.a", "\xC2\x85x\xC2\xA0"}}).has_value(),
        true);
}

TEST(CatalogueChecks, LocaleCodes) {
    // Script and region subtags may come in either order, so en-GB-Latn passes.
    for (const char* code : {"en", "fil", "en-GB", "sr-Latn-RS", "zh-Hant", "en-GB-Latn"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(is_valid_locale_code(code));
    }
    // Refused: wrong case in any subtag, underscores, numeric regions such as 419, empty subtags
    // at either end or in the middle, one- or four-letter languages, and letters beyond ASCII.
    for (const char* code : {"EN", "en-gb", "en_GB", "es-419", "en-", "-en", "en--GB", "", "e", "engl",
             "en-Gb", "en-LATN", "\xC3\xA9n"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(is_valid_locale_code(code));
    }
}

TEST(CatalogueParity, HoldsLocaleFilesToTheReference) {
    // The reference differs from kValidFile in its locale and in a.b, which gains a {name}
    // placeholder for the cases to keep or drop.
    const Catalogue reference = parse_catalogue(with([](Json& d) {
        d["locale"] = "en-GB";
        d["messages"]["a.b"] = "Hello {name}";
    }),
        nullptr)
                                    .value();
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string expected;
    };
    // Only plain keys are compared as key sets: a locale with another plural rule may add few and
    // many keys the reference lacks. Plural family names are compared first, so erasing both
    // c.count branches gives the family mismatch and not a key mismatch. Placeholder-like text
    // that is no placeholder, such as {} or {deux mots}, may be added freely. Missing and unknown
    // keys are listed sorted.
    const Case kCases[] = {
        {"translation", [](Json& d) { d["messages"]["a.b"] = "Bonjour {name}, {} {deux mots}"; }, "ok"},
        {"another plural rule",
            [](Json& d) {
                d["messages"]["a.b"] = "Witaj {name}";
                d["plural_rule"] = "polish";
                for (const char* c : {"one", "few", "many", "other"})
                    d["messages"][std::string("c.count.") + c] = "{count}";
            },
            "ok"},
        {"extra plain key",
            [](Json& d) {
                // a.b keeps the reference's text, so only the extra key differs.
                d["messages"]["a.b"] = "Hello {name}";
                d["messages"]["z.extra"] = "x";
            },
            "message-key mismatch; missing [], unknown [z.extra]"},
        {"missing and unknown keys",
            [](Json& d) {
                // a.b is removed and a.a and a.c are added, so the refusal lists both groups, each
                // sorted.
                d["messages"].erase("a.b");
                d["messages"]["a.c"] = "x";
                d["messages"]["a.a"] = "x";
            },
            "message-key mismatch; missing [a.b], unknown [a.a, a.c]"},
        {"missing plural family",
            [](Json& d) {
                d["messages"].erase("c.count.one");
                d["messages"].erase("c.count.other");
            },
            "plural-family mismatch; expected {\"c.count\"}, found {}"},
        {"dropped placeholder", [](Json& d) { d["messages"]["a.b"] = "Bonjour"; },
            "placeholder mismatch for a.b; expected {\"name\"}, found {}"},
        {"plural branches unlike the reference",
            [](Json& d) {
                // Every Polish branch uses {n} instead of {count}. few is named because it sorts
                // first among the branches.
                d["messages"]["a.b"] = "Hello {name}";
                d["plural_rule"] = "polish";
                for (const char* c : {"one", "few", "many", "other"})
                    d["messages"][std::string("c.count.") + c] = "{n}";
            },
            "placeholder mismatch for c.count.few; expected {\"count\"}, found {\"n\"}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(with(c.change), &reference), c.expected);
    }
}

TEST(CatalogueParts, PlaceholdersPluralPartsAndSets) {
    // Repeated names collapse into one set entry, and digits and underscores are allowed in names.
    EXPECT_EQ(placeholders("{count} of {name_2} and {count}"), (NameSet{"count", "name_2"}));
    // None of these yields a name: empty braces, a space, doubled braces, nested or unclosed
    // braces, and letters beyond ASCII.
    for (const char* none :
        {"", "{}", "{two words}", "{{count}}", "{a{b}", "{open", "close}", "{caf\xC3\xA9}"}) {
        SCOPED_TRACE(none);
        EXPECT_TRUE(placeholders(none).empty());
    }
    // A stray closing brace and an unclosed opening one do not hide the well-formed names before
    // them.
    EXPECT_EQ(placeholders("{a}{b}}{c"), (NameSet{"a", "b"}));

    const auto parts = plural_parts("chart.sample_count.one");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->family, "chart.sample_count");
    EXPECT_EQ(parts->category, "one");
    // The family may be empty. Categories are matched case-sensitively and need a dot before them,
    // and b is no category.
    EXPECT_EQ(plural_parts(".one")->family, "");
    EXPECT_FALSE(plural_parts("x.Other"));
    EXPECT_FALSE(plural_parts("other"));
    EXPECT_FALSE(plural_parts("a.b"));

    // b.c has only a few branch, which still makes it a family. Under one-other it lacks one,
    // while a is complete.
    MessageMap m{{"a.one", "x"}, {"a.other", "x"}, {"b.c.few", "y"}, {"plain", "z"}};
    EXPECT_EQ(plural_family_names(m), (NameSet{"a", "b.c"}));
    EXPECT_EQ(validate_plural_families(m, PluralRule::OneOther).error().text,
        "plural family b.c is missing required one branch");
    // With no plural keys, even a rule with many categories finds no family and answers an empty
    // set.
    EXPECT_EQ(validate_plural_families(MessageMap{{"plain", "z"}}, PluralRule::Arabic).value(), NameSet{});

    EXPECT_EQ(write_name_set({}), "{}");
    EXPECT_EQ(write_name_set({"count", "name"}), R"({"count", "name"})");
    // Quotes and backslashes inside names are escaped with a backslash.
    EXPECT_EQ(write_name_set({"a\"b", "c\\d"}), R"({"a\"b", "c\\d"})");
}

}  // namespace
}  // namespace zorvane::app::localisation
