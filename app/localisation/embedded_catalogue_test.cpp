/*
 * Tests the embedded en-GB catalogue as the reference for every locale file. Its decoded fields,
 * message counts per first key segment, plural families and shortcut groups are pinned to fixed
 * numbers, so adding or removing a message means updating these tables. A translated copy made
 * from the embedded JSON shows what a locale file must keep. Two tests read files under
 * ZORVANE_SOURCE_DIR: one compares a collected message file with the catalogue, and the other
 * scans program sources for key literals.
 */
#include "app/localisation/embedded_catalogue.hpp"

#include "app/json/json.hpp"
#include "app/localisation/catalogue.hpp"
#include "app/localisation/localiser.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace zorvane::app::localisation {
namespace {

namespace fs = std::filesystem;

// The embedded file with every text changed but its placeholders, as a translator would.
[[nodiscard]] Json translated_copy() {
    // Shortcuts are skipped because a wrapped shortcut would break the one-character rule. The
    // added characters hold no braces, so every placeholder set stays equal to the reference's.
    Json doc = parse_json(embedded_en_gb_catalogue_text()).value();
    doc["locale"] = "fr";
    doc["display_name"] =
        "Fran\xC3\xA7"
        "ais";
    for (auto& [key, text] : doc["messages"].items()) {
        if (!key.starts_with("shortcut.")) text = "\xC2\xAB" + text.get<std::string>() + "\xC2\xBB";
    }
    return doc;
}

[[nodiscard]] std::string written(const Json& doc) { return write_json(doc, JsonStyle::Compact).value(); }

TEST(EmbeddedCatalogue, HasTheDocumentedShape) {
    const Catalogue c = parse_embedded_catalogue();
    EXPECT_EQ(c.locale, "en-GB");
    EXPECT_EQ(c.display_name, "English (United Kingdom)");
    EXPECT_EQ(c.direction, TextDirection::Ltr);
    EXPECT_EQ(c.plural_rule, PluralRule::OneOther);
    EXPECT_EQ(c.decimal_separator, ".");
    EXPECT_EQ(c.grouping_separator, ",");
    EXPECT_EQ(c.grouping_size, 3);
    EXPECT_EQ(c.time_cycle, TimeCycle::H24);
    EXPECT_EQ(c.time_separator, ":");
    EXPECT_EQ(c.am, "am");
    EXPECT_EQ(c.pm, "pm");
    EXPECT_EQ(c.temperature_scale, TemperatureScale::Celsius);
    EXPECT_EQ(c.distance_system, DistanceSystem::Metric);

    // Message counts keyed by the text before the first dot. The size assertion below catches an
    // entry added to or dropped from the table itself.
    const std::map<std::string, std::size_t> kFamilySizes{
        {"terminal", 728},
        {"wizard", 165},
        {"causal", 112},
        {"formicarium", 109},
        {"settings", 101},
        {"world", 64},
        {"legend", 64},
        {"chart", 61},
        {"ant", 32},
        {"tile", 20},
        {"audit", 16},
        {"common", 12},
        {"weather", 7},
        {"brood", 6},
        {"unit", 2},
        {"number", 2},
        {"ribbon", 262},
        {"qol", 227},
        {"card", 214},
        {"accessibility", 139},
        {"startup", 116},
        {"starter_help", 87},
        {"watch", 81},
        {"game_menu", 63},
        {"lineage", 50},
        {"upgrade", 50},
        {"log", 42},
        {"controls", 35},
        {"status", 35},
        {"debug", 32},
        {"notice", 30},
        {"codex", 24},
        {"command", 22},
        {"weather_panel", 21},
        {"input", 20},
        {"confirmation", 19},
        {"away", 17},
        {"notebook", 17},
        {"clock", 15},
        {"overlay", 15},
        {"tooltip", 15},
        {"shortcut", 14},
        {"sky", 11},
        {"extinction", 9},
        {"title", 9},
        {"inspector", 7},
        {"tray", 7},
        {"window", 6},
        {"panel", 5},
        {"taskbar", 5},
        {"inspection", 4},
        {"season", 4},
        {"time", 4},
    };
    ASSERT_EQ(kFamilySizes.size(), 53u);
    std::map<std::string, std::size_t> sizes;
    std::size_t plain = 0;
    for (const auto& [key, text] : c.messages) {
        ++sizes[key.substr(0, key.find('.'))];
        if (!plural_parts(key)) ++plain;
    }
    EXPECT_EQ(sizes, kFamilySizes);
    // Of the 3234 messages, 3194 are plain. The other 40 are the one and other branches of the 20
    // plural families that one-other requires.
    EXPECT_EQ(c.messages.size(), 3234u);
    EXPECT_EQ(plain, 3194u);

    const NameSet families = plural_family_names(c.messages);
    EXPECT_EQ(families.size(), 20u);
    // This is a sample of families the code reads by name; the set holds 20.
    for (const char* read :
        {"terminal.persistence.restored_offline", "terminal.query.count", "terminal.query.entity_count",
            "terminal.status.extinct_body", "terminal.world_started_real_body",
            "terminal.world_started_sandbox_body", "chart.sample_count", "terminal.world_started_body",
            "wizard.rivals.heading", "terminal.persistence.history_left_out"}) {
        SCOPED_TRACE(read);
        EXPECT_TRUE(families.contains(read));
    }
    std::map<std::string, int> shortcuts;
    // Shortcut keys are grouped by everything up to the last dot, the prefix within which
    // collisions are checked. The counts 4, 7 and 3 add up to the table's 14 shortcut messages.
    for (const auto& [key, text] : c.messages) {
        if (key.starts_with("shortcut.")) ++shortcuts[key.substr(0, key.rfind('.') + 1)];
    }
    EXPECT_EQ(shortcuts, (std::map<std::string, int>{{"shortcut.formicarium.", 4}, {"shortcut.startup.", 7},
                             {"shortcut.taskbar.", 3}}));
    // The same letter appears under two prefixes, which the collision rule allows.
    EXPECT_EQ(c.messages.at("shortcut.startup.quit"), "q");
    EXPECT_EQ(c.messages.at("shortcut.taskbar.quit"), "q");
}

TEST(EmbeddedCatalogue, IsItsOwnValidReference) {
    const Catalogue c = parse_embedded_catalogue();
    // Parsing the text again with its own decoding as reference must pass every parity check and
    // yield the same messages.
    const auto again = parse_catalogue(embedded_en_gb_catalogue_text(), &c);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(again->messages, c.messages);
}

TEST(EmbeddedCatalogue, SetsTheContractForLocaleFiles) {
    const Catalogue reference = parse_embedded_catalogue();
    Json doc = translated_copy();
    const auto translated = parse_catalogue(written(doc), &reference);
    ASSERT_TRUE(translated) << translated.error().text;
    EXPECT_EQ(translated->messages.size(), reference.messages.size());

    Json missing = doc;
    // Dropping one plain key is refused with that key named and nothing unknown.
    missing["messages"].erase("ribbon.colony.colony_list");
    EXPECT_EQ(parse_catalogue(written(missing), &reference).error().text,
        "message-key mismatch; missing [ribbon.colony.colony_list], unknown []");

    // Polish needs four branches in every family; the reference's two are not enough.
    Json polish = doc;
    polish["plural_rule"] = "polish";
    EXPECT_EQ(parse_catalogue(written(polish), &reference).error().text,
        "plural family card.history_count is missing required few branch");
    // Copying each family's other text into few and many satisfies both the Polish rule and the
    // reference's placeholders.
    for (const std::string& family : plural_family_names(reference.messages)) {
        const Json other = polish["messages"][family + ".other"];
        for (const char* category : {"few", "many"}) polish["messages"][family + "." + category] = other;
    }
    const auto four = parse_catalogue(written(polish), &reference);
    ASSERT_TRUE(four) << four.error().text;
}

[[nodiscard]] std::string read_source(const fs::path& path) {
    // Reads the whole file as bytes, without newline translation.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(EmbeddedCatalogue, HoldsEveryCollectedMessageVerbatim) {
    // The collected file maps keys to texts, and all 706 must appear in the catalogue with
    // identical text.
    const fs::path source = fs::path(ZORVANE_SOURCE_DIR) / "app/localisation/en_gb/read_messages.json";
    const auto collected = parse_json(read_source(source));
    ASSERT_TRUE(collected) << collected.error().text;
    const Catalogue c = parse_embedded_catalogue();
    ASSERT_EQ(collected->size(), 706u);
    for (const auto& [key, text] : collected->items()) {
        SCOPED_TRACE(key);
        const auto it = c.messages.find(key);
        ASSERT_NE(it, c.messages.end());
        EXPECT_EQ(it->second, text.get<std::string>());
    }
}

// Every dotted literal of the program's sources that starts with a catalogue family must
// be a message or a plural family of the embedded catalogue. (A literal ending in a full
// stop, a prefix that code completes, does not match the pattern.)
TEST(EmbeddedCatalogue, HoldsEveryKeyTheCodeNames) {
    const Catalogue c = parse_embedded_catalogue();
    const NameSet plural_families = plural_family_names(c.messages);
    std::set<std::string> families;
    for (const auto& [key, text] : c.messages) families.insert(key.substr(0, key.find('.')));
    // Segments after the first may hold digits. The literal must fill the whole quoted string.
    const std::regex literal(R"re("([a-z_]+(?:\.[a-z0-9_]+)+)")re");
    std::size_t checked = 0;
    for (const char* library : {"app", "mcp"}) {
        const fs::path root = fs::path(ZORVANE_SOURCE_DIR) / library;
        // A library directory that does not exist is skipped rather than failed.
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            const bool source = name.ends_with(".cpp") || name.ends_with(".hpp");
            // Test sources are excluded, so fixture keys such as shortcut.startup.a in the
            // catalogue tests are not held to the embedded catalogue.
            if (!entry.is_regular_file() || !source || name.ends_with("_test.cpp")) continue;
            const std::string text = read_source(entry.path());
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal);
                 it != std::sregex_iterator(); ++it) {
                const std::string key = (*it)[1];
                // File names such as settings.json are no keys.
                if (!families.contains(key.substr(0, key.find('.'))) || key.ends_with(".json")) continue;
                SCOPED_TRACE(entry.path().string() + ": " + key);
                ++checked;
                // A literal passes either as a full message key or as a plural family name without
                // its branch.
                EXPECT_TRUE(c.messages.contains(key) || plural_families.contains(key));
            }
        }
    }
    EXPECT_GE(checked, 5u);  // the localiser's own keys at least
}

}  // namespace
}  // namespace zorvane::app::localisation
