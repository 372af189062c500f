// Loading catalogues from locale directories: the order, the warnings, the reserved
// locales and the choice of the saved locale.
#include "app/json/json.hpp"
#include "app/localisation/embedded_catalogue.hpp"
#include "app/localisation/localiser.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zorvane::app::localisation {
namespace {

namespace fs = std::filesystem;

// A valid locale file: the embedded catalogue under another locale and display name.
[[nodiscard]] std::string locale_file(const std::string& locale, const std::string& display_name) {
    Json doc = parse_json(embedded_en_gb_catalogue_text()).value();
    doc["locale"] = locale;
    doc["display_name"] = display_name;
    // "common.yes" gains the locale, so "de" answers "yes (de)". A test can then tell which
    // catalogue `text()` used, since the embedded English one answers plain "yes".
    doc["messages"]["common.yes"] = "yes (" + locale + ")";
    return write_json(doc, JsonStyle::Compact).value();
}

class LocaleLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The root combines the process id with the test name, so separate tests and processes
        // never share a tree. Clearing it first removes anything left by a run that stopped before
        // `TearDown`.
        root_ =
            fs::temp_directory_path() / ("zorvane-locales-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        first_ = root_ / "first";
        second_ = root_ / "second";
        // Both directories exist before each test, and `load()` passes them in this order, first
        // then second.
        fs::create_directories(first_);
        fs::create_directories(second_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, const std::string& bytes) {
        // Binary mode writes the bytes unchanged, including the invalid UTF-8 that some tests
        // depend on.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    [[nodiscard]] Localiser load(std::optional<std::string_view> saved = std::nullopt) const {
        const std::vector<fs::path> dirs{first_, second_};
        return Localiser::load_from_directories(dirs, saved);
    }

    // Lists the locales in catalogue order; index 0 is always the embedded English one in these
    // expectations.
    [[nodiscard]] static std::vector<std::string> locales(const Localiser& l) {
        std::vector<std::string> out;
        for (const Catalogue& c : l.catalogues) out.push_back(c.locale);
        return out;
    }

    fs::path root_;
    fs::path first_;
    fs::path second_;
};

// Without any files, or with directories that do not exist, only the embedded catalogue loads and
// no warning is raised. A path that is not a directory is handled differently, in a later test.
TEST_F(LocaleLoading, WithoutCataloguesOnlyEnglishIsLoaded) {
    const Localiser none = Localiser::load_from_directories({}, std::nullopt);
    EXPECT_EQ(locales(none), std::vector<std::string>{"en-GB"});
    EXPECT_TRUE(none.warnings.empty());
    EXPECT_EQ(none.selected, 0u);

    // A saved "en-GB" selects the embedded catalogue without a warning, because that locale is
    // always present.
    const std::vector<fs::path> missing{root_ / "nowhere", root_ / "also-nowhere"};
    const Localiser quiet = Localiser::load_from_directories(missing, std::string_view("en-GB"));
    EXPECT_EQ(locales(quiet), std::vector<std::string>{"en-GB"});
    EXPECT_TRUE(quiet.warnings.empty());
    EXPECT_EQ(quiet.text("common.yes"), "yes");
}

TEST_F(LocaleLoading, ReadsOnlyFilesNamedJsonInNameOrder) {
    // The upper-case extension, the bare ".json", the name with no extension and the ".bak" suffix
    // are all skipped without any warning.
    write(first_ / "catalogue.JSON", locale_file("de", "Deutsch"));
    write(first_ / ".json", locale_file("de", "Deutsch"));
    write(first_ / "fr", locale_file("fr",
                             "Fran\xC3\xA7"
                             "ais"));
    write(first_ / "fr.json.bak", locale_file("fr",
                                      "Fran\xC3\xA7"
                                      "ais"));
    write(first_ / "b.json", locale_file("fr",
                                 "Fran\xC3\xA7"
                                 "ais (b)"));
    write(first_ / "a.json", locale_file("fr",
                                 "Fran\xC3\xA7"
                                 "ais (a)"));
    write(second_ / "fr.json", locale_file("fr",
                                   "Fran\xC3\xA7"
                                   "ais (second)"));
    // "a.json" is read before "b.json" even though it was written later, so files go in name
    // order. The first "fr" is kept, and every later "fr", in either directory, gets a warning.
    const Localiser l = load();
    EXPECT_EQ(locales(l), (std::vector<std::string>{"en-GB", "fr"}));
    EXPECT_EQ(l.catalogues[1].display_name,
        "Fran\xC3\xA7"
        "ais (a)");
    EXPECT_EQ(
        l.warnings, (std::vector<std::string>{(first_ / "b.json").string() + ": duplicate locale fr ignored",
                        (second_ / "fr.json").string() + ": duplicate locale fr ignored"}));
}

TEST_F(LocaleLoading, ReservedEnglishAndInvalidFiles) {
    // The two layout-probe locales are rejected, and so is "en-GB" on disk. Only the English file
    // is rejected silently: "b.json" has no warning.
    write(first_ / "a.json", locale_file("en-XA", "Pseudo"));
    write(first_ / "b.json", locale_file("en-GB", "English again"));
    write(first_ / "c.json", "{}");
    write(first_ / "d.json", locale_file("ar-XB", "Pseudo RTL"));
    std::string invalid_probe = locale_file("en-XA", "Pseudo");
    // The length 15 matches "\"complete\":true", so exactly that member of the compact text is
    // rewritten, making an otherwise valid catalogue incomplete.
    invalid_probe.replace(invalid_probe.find("\"complete\":true"), 15, "\"complete\":false");
    write(second_ / "a.json", invalid_probe);
    // A byte that is not valid UTF-8 inside the document fails as a read error, before any schema
    // check.
    write(second_ / "bad-utf8.json", "{\"schema\":\"\xFF\"}");
    const Localiser l = load();
    EXPECT_EQ(locales(l), std::vector<std::string>{"en-GB"});
    EXPECT_EQ(l.warnings,
        (std::vector<std::string>{
            (first_ / "a.json").string() + ": reserved layout-probe locale en-XA ignored",
            (first_ / "c.json").string() + ": invalid JSON/schema: missing field `schema` at line 1 column 2",
            (first_ / "d.json").string() + ": reserved layout-probe locale ar-XB ignored",
            (second_ / "a.json").string() + ": catalogue is marked incomplete and is not player-selectable",
            (second_ / "bad-utf8.json").string() +
                ": could not read catalogue: stream did not contain valid UTF-8"}));
    // English on disk never replaces the embedded text.
    EXPECT_EQ(l.text("common.yes"), "yes");
}

TEST_F(LocaleLoading, OrdersByDisplayNameAndSelectsTheSavedLocale) {
    // Three files in the first directory and one in the second show that sorting spans
    // directories: after English, the catalogues are ordered by display name.
    write(first_ / "de.json", locale_file("de", "Deutsch"));
    write(first_ / "cy.json", locale_file("cy", "Cymraeg"));
    write(first_ / "es.json", locale_file("es", "Espa\xC3\xB1ol"));
    write(second_ / "eu.json", locale_file("eu", "euskara"));
    const Localiser plain = load();
    EXPECT_EQ(locales(plain), (std::vector<std::string>{"en-GB", "cy", "de", "es", "eu"}));
    EXPECT_EQ(plain.selected, 0u);
    EXPECT_TRUE(plain.warnings.empty());

    const Localiser german = load(std::string_view("de"));
    // Index 2 is "de" in the sorted list, since en-GB is 0 and cy is 1. Its marked "yes (de)"
    // proves which text is used.
    EXPECT_EQ(german.selected, 2u);
    EXPECT_EQ(german.text("common.yes"), "yes (de)");
    EXPECT_TRUE(german.warnings.empty());

    // An unavailable saved locale falls back to index 0 and leaves one warning; no catalogue is
    // dropped.
    const Localiser unknown = load(std::string_view("xx"));
    EXPECT_EQ(unknown.selected, 0u);
    EXPECT_EQ(unknown.warnings, std::vector<std::string>{"saved locale xx is unavailable; using en-GB"});
}

TEST_F(LocaleLoading, TheSameDirectoryTwiceReportsEachFileOnce) {
    write(first_ / "fr.json", locale_file("fr",
                                  "Fran\xC3\xA7"
                                  "ais"));
    // The directory is listed twice, so the second pass meets "fr.json" again and reports it as a
    // duplicate, in a single warning.
    const std::vector<fs::path> dirs{first_, first_};
    const Localiser l = Localiser::load_from_directories(dirs, std::nullopt);
    EXPECT_EQ(locales(l), (std::vector<std::string>{"en-GB", "fr"}));
    EXPECT_EQ(l.warnings,
        std::vector<std::string>{(first_ / "fr.json").string() + ": duplicate locale fr ignored"});
}

TEST_F(LocaleLoading, NeitherPipesNorHugeFilesAreRead) {
    // If the loader opened this pipe for reading, the test would hang; the expected warning shows
    // it is rejected as not a regular file.
    ASSERT_EQ(::mkfifo((first_ / "pipe.json").c_str(), 0600), 0);
    { std::ofstream huge(first_ / "huge.json", std::ios::binary); }
    // The 20 MiB size (20 * 1024 * 1024 bytes) is above the limit of 16777216 bytes given in the
    // warning, and the file is never read.
    fs::resize_file(first_ / "huge.json", 20u * 1024 * 1024);
    fs::create_directory(first_ / "folder.json");
    const Localiser l = load();
    EXPECT_EQ(locales(l), std::vector<std::string>{"en-GB"});
    // The warnings come in file-name order, so folder, huge and pipe, whichever check failed.
    EXPECT_EQ(
        l.warnings, (std::vector<std::string>{
                        (first_ / "folder.json").string() + ": could not read catalogue: not a regular file",
                        (first_ / "huge.json").string() +
                            ": could not read catalogue: file is larger than the limit of 16777216 bytes",
                        (first_ / "pipe.json").string() + ": could not read catalogue: not a regular file"}));
}

TEST_F(LocaleLoading, DirectoriesThatCannotBeListedAreReported) {
    // A regular file given as a locale directory cannot be listed, and the warning includes the
    // system's reason.
    write(root_ / "plain-file", "x");
    const std::vector<fs::path> dirs{root_ / "plain-file"};
    const Localiser l = Localiser::load_from_directories(dirs, std::nullopt);
    EXPECT_EQ(l.warnings, std::vector<std::string>{"could not inspect locale directory " +
                                                   (root_ / "plain-file").string() + ": Not a directory"});
}

TEST_F(LocaleLoading, PathsInWarningsAreShownAsText) {
    // The file name holds a byte that is not valid text. The expected warning shows it already
    // converted, not copied raw.
    write(first_ / "\xFF.json", "{}");
    const Localiser l = load();
    ASSERT_EQ(l.warnings.size(), 1u);
    EXPECT_EQ(l.warnings[0], first_.string() +
                                 "/\xEF\xBF\xBD.json: invalid JSON/schema: missing field `schema` at "
                                 "line 1 column 2");
}

TEST(LocaleDirectories, FollowTheEnvironment) {
    struct Case {
        const char* name;
        LocaleEnvironment env;
        std::vector<fs::path> expected;
    };
    // Each environment lists the executable path, the data-home variable and the home directory,
    // in that order.
    const Case kCases[] = {
        {"executable and data home", {fs::path("/opt/z/bin/zorvane-mcp"), "/data", "/home/u"},
            {"/opt/z/bin/locales", "/data/Zorvane/locales"}},
        {"empty data home is relative and wins over home",
            {fs::path("/opt/z/bin/zorvane-mcp"), "", "/home/u"}, {"/opt/z/bin/locales", "Zorvane/locales"}},
        {"home without data home", {std::nullopt, std::nullopt, "/home/u"},
            {"/home/u/.local/share/Zorvane/locales"}},
        {"no executable path, no variables", {std::nullopt, std::nullopt, std::nullopt}, {}},
        {"executable without a parent", {fs::path("zorvane-mcp"), std::nullopt, std::nullopt}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locale_directories(c.env), c.expected);
    }
}

TEST(LocaleDirectories, ComeFromTheProcess) {
    // The old value is copied into a string first, because a later `setenv` may overwrite the
    // storage `getenv` returned.
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    // An empty but set variable must stay distinct from an unset one. `from_process` reports ""
    // and not nothing, which makes the last directory relative.
    ASSERT_EQ(::setenv("XDG_DATA_HOME", "", 1), 0);
    const LocaleEnvironment env = LocaleEnvironment::from_process();
    EXPECT_EQ(env.xdg_data_home, std::optional<std::string>(""));
    ASSERT_TRUE(env.executable);
    // The executable path comes from the running process, so this expects the test binary's own
    // name.
    EXPECT_EQ(env.executable->filename(), "app_tests");
    EXPECT_EQ(locale_directories(env).back(), fs::path("Zorvane/locales"));
    // The variable is restored or removed, so later tests see the environment they started with.
    if (previous != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

}  // namespace
}  // namespace zorvane::app::localisation
