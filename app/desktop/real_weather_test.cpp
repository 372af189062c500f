/*
 * Tests for the real-weather cache. The parser tests feed text straight to parse_cache and check
 * two things: that both record forms come back in file order, and that any fault anywhere gives
 * std::nullopt rather than a partial list. The fixture tests point a DesktopEnvironment at a
 * scratch home whose data directory exists, write the cache file there, and call load_cache. Those
 * cover the 16 MiB limit, files that are not regular, and a HOME that is unset, empty or relative.
 * Between the two groups, application_data_dir is checked on its own for how it turns HOME into a
 * path or an error text.
 */
#include "app/desktop/real_weather.hpp"

#include "core/testing/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace zorvane::app::real_weather {
namespace {

using core::ScratchDir;
using core::write_file;
using protocol::WeatherView;

using Hours = std::vector<HourWeather>;

// Each case must parse and compare equal element by element, so order, duplicates and the integer
// extremes must all survive unchanged.
TEST(RealWeatherCache, ReadsEitherRecordFormInFileOrder) {
    struct Case {
        const char* name;
        std::string text;
        Hours expected;
    };
    const Case kCases[] = {
        {"one object", R"([{"unix_hour": 490000, "weather": "Rain", "air_temp_tenths_c": -15}])",
            {{490000, WeatherView::Rain, -15}}},
        {"keys in any order, extra keys ignored",
            R"([{"source": "station", "air_temp_tenths_c": 215, "unix_hour": 7, "weather": "ColdSnap", "x": null}])",
            {{7, WeatherView::ColdSnap, 215}}},
        {"an ignored value may nest, even holding the record's keys",
            R"([{"meta": {"weather": [1, {"unix_hour": 2}], "weather": "Rain"}, "unix_hour": 1, "weather": "Wind",
              "air_temp_tenths_c": 0, "meta": true}])",
            {{1, WeatherView::Wind, 0}}},
        {"array form", R"([[490001, "Heatwave", 301]])", {{490001, WeatherView::Heatwave, 301}}},
        {"weather as a one-key object",
            R"([{"unix_hour": 3, "weather": {"Overcast": null}, "air_temp_tenths_c": 1},
              [4, {"Clear": null}, 2]])",
            {{3, WeatherView::Overcast, 1}, {4, WeatherView::Clear, 2}}},
        {"file order kept, nothing merged", R"([[9, "Rain", 1], [2, "Clear", 5], [9, "Rain", 1]])",
            {{9, WeatherView::Rain, 1}, {2, WeatherView::Clear, 5}, {9, WeatherView::Rain, 1}}},
        {"white space around", " \t\r\n[ [0, \"Clear\", 0] ]\n\n ", {{0, WeatherView::Clear, 0}}},
        {"empty array", "[]", {}},
        {"integer bounds",
            R"([[-9223372036854775808, "Clear", -32768], [9223372036854775807, "Clear", 32767], [-0, "Clear", -0]])",
            {{INT64_MIN, WeatherView::Clear, -32768}, {INT64_MAX, WeatherView::Clear, 32767},
                {0, WeatherView::Clear, 0}}},
    };
    // SCOPED_TRACE tags a failure with the case name, and ASSERT stops this test at the first case
    // that does not parse, before the value is dereferenced.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto hours = parse_cache(c.text);
        ASSERT_TRUE(hours.has_value());
        EXPECT_EQ(*hours, c.expected);
    }
}

// Every text here holds at least one fault, and the whole result must be std::nullopt, including
// the case where a good record comes before the bad one.
TEST(RealWeatherCache, AnyFaultDiscardsTheWholeFile) {
    struct Case {
        const char* name;
        std::string text;
    };
    // A valid object-form record, used to build the cases that add one fault around it.
    const std::string good = R"({"unix_hour": 1, "weather": "Rain", "air_temp_tenths_c": 2})";
    const Case kCases[] = {
        {"empty text", ""},
        {"only blanks", "  \n"},
        {"an object instead of an array", good},
        {"a number", "1"},
        {"trailing character", "[" + good + "]x"},
        {"second value", "[] []"},
        {"byte-order mark", "\xEF\xBB\xBF[]"},
        {"unclosed array", "[" + good},
        {"trailing comma", "[" + good + ",]"},
        {"a bad record after a good one", "[" + good + ", 5]"},
        {"temperature beyond 16 bits",
            R"([{"unix_hour": 1, "weather": "Rain", "air_temp_tenths_c": 40000}])"},
        {"temperature below 16 bits", R"([[1, "Rain", -32769]])"},
        {"hour beyond 64 bits signed", R"([[9223372036854775808, "Rain", 0]])"},
        {"hour beyond 64 bits", R"([[18446744073709551616, "Rain", 0]])"},
        {"hour below 64 bits signed", R"([[-9223372036854775809, "Rain", 0]])"},
        {"fractional temperature", R"([[1, "Rain", 21.5]])"},
        {"integral value written as a fraction", R"([[1.0, "Rain", 0]])"},
        {"exponent", R"([[1e3, "Rain", 0]])"},
        {"number too large for a double", R"([[1e999, "Rain", 0]])"},
        {"unknown weather", R"([[1, "Snow", 0]])"},
        {"weather name in another case", R"([[1, "rain", 0]])"},
        {"weather as index", R"([[1, 2, 0]])"},
        {"weather null", R"([[1, null, 0]])"},
        {"hour as text", R"([["1", "Rain", 0]])"},
        {"hour as boolean", R"([[true, "Rain", 0]])"},
        {"missing key", R"([{"unix_hour": 1, "weather": "Rain"}])"},
        {"repeated key", R"([{"unix_hour": 1, "weather": "Rain", "air_temp_tenths_c": 2, "unix_hour": 3}])"},
        {"repeated weather",
            R"([{"weather": "Rain", "unix_hour": 1, "weather": "Rain", "air_temp_tenths_c": 2}])"},
        {"two values in the array form", R"([[1, "Rain"]])"},
        {"four values in the array form", R"([[1, "Rain", 0, 0]])"},
        {"empty record array", "[[]]"},
        {"empty record object", "[{}]"},
        {"weather object without a key", R"([[1, {}, 0]])"},
        {"weather object with two keys", R"([[1, {"Rain": null, "Wind": null}, 0]])"},
        {"weather object value not null", R"([[1, {"Rain": 1}, 0]])"},
        {"weather object unknown name", R"([[1, {"Snow": null}, 0]])"},
        {"weather as an array", R"([[1, ["Rain"], 0]])"},
        {"nested record", "[[[1, \"Rain\", 0]]]"},
        {"invalid UTF-8 in an ignored string",
            "[{\"x\": \"\xFF\", \"unix_hour\": 1, \"weather\": \"Rain\", "
            "\"air_temp_tenths_c\": 2}]"},
        {"comment", "[/* none */]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_cache(c.text), std::nullopt);
    }
}

// The nesting is 100000 levels of empty arrays. Inside the ignored "deep" member it must be
// skipped and the record kept. As the record itself it is not a valid record, so the text is
// rejected.
TEST(RealWeatherCache, DeepNestingInsideAnIgnoredMemberIsReadWithoutRecursion) {
    const std::size_t depth = 100000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    const std::string text =
        R"([{"deep": )" + nested + R"(, "unix_hour": 1, "weather": "Rain", "air_temp_tenths_c": 2}])";
    EXPECT_EQ(parse_cache(text), (Hours{{1, WeatherView::Rain, 2}}));
    // Here the nested arrays sit where a record must be, so the same depth must give std::nullopt.
    EXPECT_EQ(parse_cache("[" + nested + "]"), std::nullopt);
}

// The temperature is stored in tenths: 215 gives 21.5 and -15 gives -1.5, both exact in float.
TEST(RealWeatherCache, TemperatureIsTenthsOfADegree) {
    EXPECT_EQ(air_temp_c({0, WeatherView::Rain, 215}), 21.5f);
    EXPECT_EQ(air_temp_c({0, WeatherView::Rain, -15}), -1.5f);
}

// The directory is HOME plus .local/share/Zorvane, with a trailing slash on HOME not doubled.
// Unset, empty and non-UTF-8 HOME share one error text, and a relative HOME gets another.
TEST(RealWeatherCache, TheDataDirectoryComesFromAnAbsoluteHomeOnly) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case kCases[] = {
        {"home", "/home/a", "/home/a/.local/share/Zorvane"},
        {"home with a trailing slash", "/home/a/", "/home/a/.local/share/Zorvane"},
        {"unset", std::nullopt, "HOME not set"},
        {"empty", "", "HOME not set"},
        {"not UTF-8", "/home/\xFF", "HOME not set"},
        {"relative", "home/a", "HOME is not an absolute path"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DesktopEnvironment env;
        env.home = c.home;
        env.xdg_config_home = "/elsewhere";  // never consulted here
        const auto dir = application_data_dir(env);
        // Either the path string or the error text is compared against the same expected column.
        EXPECT_EQ(dir ? dir->string() : dir.error(), c.expected);
    }
}

// HOME is a fresh scratch directory per test. SetUp creates the data directory, so each test only
// has to write or shape the cache file itself.
class RealWeatherFile : public ::testing::Test {
protected:
    ScratchDir home_;
    DesktopEnvironment env_{home_.path().string(), std::nullopt, std::string("/usr/bin/zorvane-mcp")};
    std::filesystem::path data_dir_ = home_.path() / ".local" / "share" / "Zorvane";
    // This is the same name as kCacheFileName, spelled out so the test also checks where
    // load_cache looks.
    std::filesystem::path cache_ = data_dir_ / "real-weather.json";

    void SetUp() override { std::filesystem::create_directories(data_dir_); }
};

TEST_F(RealWeatherFile, LoadsTheCacheFromTheDataDirectory) {
    write_file(cache_, R"([{"unix_hour": 490000, "weather": "Rain", "air_temp_tenths_c": -15}])");
    EXPECT_EQ(load_cache(env_), (Hours{{490000, WeatherView::Rain, -15}}));
}

// Each case leaves something other than a readable, well-formed regular file at the cache path,
// and each must read as the empty list.
TEST_F(RealWeatherFile, GivesTheEmptyListForAnythingButAReadableRegularFile) {
    struct Case {
        const char* name;
        void (*prepare)(const std::filesystem::path& cache);
    };
    const Case kCases[] = {
        {"no file", [](const auto&) {}},
        {"empty file", [](const auto& p) { write_file(p, ""); }},
        {"malformed file", [](const auto& p) { write_file(p, "[[1, \"Rain\", 0]"); }},
        {"a directory", [](const auto& p) { std::filesystem::create_directory(p); }},
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The path is cleared first, because an earlier case may have left a file, a directory or
        // a FIFO there.
        std::filesystem::remove_all(cache_);
        c.prepare(cache_);
        EXPECT_EQ(load_cache(env_), Hours{});
    }
}

TEST_F(RealWeatherFile, ReadsAtMost16MiB) {
    const std::string record = R"([[5, "Wind", 12])";
    // The record text is 16 bytes, so 16777216 - 16 - 1 = 16777199 spaces plus the closing bracket
    // make exactly 16 MiB, which must still load.
    std::string text = record + std::string(kCacheFileLimitBytes - record.size() - 1, ' ') + "]";
    ASSERT_EQ(text.size(), kCacheFileLimitBytes);
    write_file(cache_, text);
    EXPECT_EQ(load_cache(env_), (Hours{{5, WeatherView::Wind, 12}}));
    // One byte over the limit, and the same content now gives the empty list.
    text += ' ';
    write_file(cache_, text);
    EXPECT_EQ(load_cache(env_), Hours{});
}

// The cache is valid. Only HOME changes between cases, so any empty result comes from the home
// check alone.
TEST_F(RealWeatherFile, AnUnusableHomeReadsNothing) {
    write_file(cache_, R"([[5, "Wind", 12]])");
    // From the home's parent, the relative HOME names the very directory that holds the cache.
    core::WorkingDirectory parent(home_.path().parent_path());
    // The three cases are unset, empty, and the home's own directory name, which is relative but
    // resolves to the right place from the current directory.
    const std::optional<std::string> kHomes[] = {std::nullopt, "", home_.path().filename().string()};
    for (const auto& home : kHomes) {
        SCOPED_TRACE(home.value_or("(unset)"));
        // Copying env_ keeps every other field as in the passing test.
        DesktopEnvironment env = env_;
        env.home = home;
        EXPECT_EQ(load_cache(env), Hours{});
    }
}

}  // namespace
}  // namespace zorvane::app::real_weather
