/*
 * Tests the process entry. run() hands run_main temporary files as stdin, stdout and stderr, then
 * returns the status and both outputs. Parsing tests cover the accepted command-line forms and how
 * the default save directory follows its environment sources. Start-up tests cover exit status 2
 * on argument errors, build-info output, the ready line and a served ping, locale warnings with
 * escaped control bytes, and the terminate handler's exit status 101.
 */
#include "mcp/startup.hpp"

#include "mcp/build_info.hpp"
#include "mcp/command_line.hpp"
#include "mcp/save_dir.hpp"
#include "mcp/testing/temp_file.hpp"
#include "app/localisation/embedded_catalogue.hpp"
#include "core/testing/scratch_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <exception>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace zorvane::mcp {
namespace {

// status stays -1 until run_main returns.
struct Ended {
    int status = -1;
    std::string out;
    std::string err;
};

// Input defaults to empty; the three descriptors are passed in the order stdin, stdout, stderr.
[[nodiscard]] Ended run(const std::vector<std::string>& args, const std::string& input = "") {
    TempFile in(input);
    TempFile out;
    TempFile err;
    Ended r;
    r.status = run_main(args, {in.fd(), out.fd(), err.fd()});
    r.out = out.contents();
    r.err = err.contents();
    return r;
}

TEST(CommandLine, AcceptsOnlyTheThreeForms) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;  // "build-info", "serve default", "serve <dir>" or the error text
    };
    const Case kCases[] = {
        {"nothing", {}, "serve default"},
        {"build info alone", {"--build-info"}, "build-info"},
        {"save dir with a path", {"--save-dir", "/tmp/x"}, "serve /tmp/x"},
        {"save dir named like an option", {"--save-dir", "--build-info"}, "serve --build-info"},
        {"save dir alone", {"--save-dir"}, "--save-dir requires a path"},
        {"build info then more", {"--build-info", "--save-dir", "/tmp/x"}, "unknown argument: --build-info"},
        {"save dir and two more", {"--save-dir", "/a", "/b"}, "unknown argument: --save-dir"},
        {"equals form", {"--save-dir=/tmp/x"}, "unknown argument: --save-dir=/tmp/x"},
        {"case matters", {"--Build-Info"}, "unknown argument: --Build-Info"},
        {"path first", {"/tmp/x", "--save-dir"}, "unknown argument: /tmp/x"},
        {"invalid UTF-8 shown as U+FFFD", {"--x\xFF"}, "unknown argument: --x\xEF\xBF\xBD"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto cl = parse_command_line(c.args);
        std::string got;
        if (!cl) {
            got = cl.error();
        } else if (cl->mode == RunMode::BuildInfo) {
            got = "build-info";
        } else {
            got = cl->save_dir ? "serve " + cl->save_dir->string() : "serve default";
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Sources are tried in order: XDG_DATA_HOME, then HOME under .local/share, then the working
// directory with a warning, then a relative path.
TEST(SaveDir, DefaultsFollowTheEnvironment) {
    struct Case {
        const char* name;
        SaveDirSources sources;
        std::string path;
        std::string diagnostic;  // "" for none
    };
    const Case kCases[] = {
        {"XDG_DATA_HOME first", {"/xdg", "/home/u", std::filesystem::path("/cwd")}, "/xdg/Zorvane/saves", ""},
        {"HOME next", {std::nullopt, "/home/u", std::filesystem::path("/cwd")},
            "/home/u/.local/share/Zorvane/saves", ""},
        {"relative values are taken as given", {"rel", std::nullopt, std::filesystem::path("/cwd")},
            "rel/Zorvane/saves", ""},
        {"working directory with a warning", {std::nullopt, std::nullopt, std::filesystem::path("/cwd")},
            "/cwd/Zorvane/saves",
            "XDG_DATA_HOME and HOME were unavailable; using the process working directory as the final "
            "fallback"},
        {"relative directory as a last resort",
            {std::nullopt, std::nullopt, std::unexpected(std::string("No such file or directory"))},
            "./Zorvane/saves",
            "XDG_DATA_HOME and HOME were unavailable; the process working directory could not be resolved "
            "(No such file "
            "or directory); using a relative directory"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const SaveDirChoice choice = default_save_dir_from(c.sources);
        EXPECT_EQ(choice.path.string(), c.path);
        EXPECT_EQ(choice.diagnostic.value_or(""), c.diagnostic);
    }
}

// A ping is offered on stdin, but nothing is served after an argument error: stdout stays empty.
TEST(Startup, ArgumentErrorsExitWithStatusTwo) {
    const Ended r = run({"--save-dir"}, "{\"id\":1,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zorvane-mcp argument error: --save-dir requires a path\n");
}

TEST(Startup, BuildInfoPrintsOneLineAndNothingElse) {
    const Ended r = run({"--build-info"}, "{\"id\":1,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::regex form(
        R"re(\{"arch":"x86_64","commit":"[0-9a-f]{40}","component":"zorvane-mcp","os":"linux","profile":"(release|debug)","schema":"zorvane\.build-info\.v1"\}\n)re");
    EXPECT_TRUE(std::regex_match(r.out, form)) << r.out;
    EXPECT_EQ(r.out, app::write_json(build_info_json(), app::JsonStyle::Compact).value() + "\n");
}

TEST(Startup, AnnouncesTheSaveDirectoryAndServes) {
    // The \xFF byte in the path is shown as U+FFFD in the ready line; the directory is neither
    // tested nor created.
    const Ended r = run({"--save-dir", "/nonexistent/\xFFsaves"}, "{\"id\":1,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "zorvane-mcp ready; save_dir=/nonexistent/\xEF\xBF\xBDsaves\n");
    // The ping is answered with an empty result, showing the request loop ran after the ready
    // line.
    EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    EXPECT_FALSE(std::filesystem::exists("/nonexistent"));
}

// Points XDG_DATA_HOME elsewhere for the scope.
class DataHome {
public:
    // The previous value is saved so the destructor can restore it; setenv's last argument 1
    // overwrites any existing value.
    explicit DataHome(const std::filesystem::path& dir) {
        if (const char* value = std::getenv("XDG_DATA_HOME")) previous_ = value;
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;
    // Restores the saved value, or unsets the variable if it had none.
    ~DataHome() {
        if (previous_) {
            ::setenv("XDG_DATA_HOME", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

private:
    // nullopt means XDG_DATA_HOME was unset on entry.
    std::optional<std::string> previous_;
};

// XDG_DATA_HOME points at a scratch home, so the localiser reads <home>/Zorvane/locales, where two
// bad files wait.
TEST(Startup, ReportsEveryRefusedLocaleFileOnItsOwnLine) {
    core::ScratchDir home;
    const auto locales = home.path() / "Zorvane" / "locales";
    std::filesystem::create_directories(locales);
    // A catalogue right in all but one key given twice.
    app::Json doc = app::parse_json(app::localisation::embedded_en_gb_catalogue_text()).value();
    doc["locale"] = "fr";
    doc["display_name"] = "Francais";
    std::string repeated = app::write_json(doc, app::JsonStyle::Compact).value();
    // Compact output has no space after the colon, so the 12-byte "\"messages\":{" is found and a
    // second common.yes is put in front of the existing one.
    repeated.replace(repeated.find("\"messages\":{"), 12, "\"messages\":{\"common.yes\":\"oui\",");
    core::write_file(locales / "fr.json", repeated);
    // The LF in this file name must come out as \x0A in its warning.
    core::write_file(locales / "a\nb.json", "{}");

    const DataHome data_home(home.path());
    const Ended r = run({"--save-dir", "/nonexistent"}, "{\"id\":1,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    const std::string warning = "zorvane-mcp locale warning: " + locales.string();
    // Each refused file gets its own warning line after the ready line, with the a\nb.json one
    // before fr.json.
    const std::string first =
        "zorvane-mcp ready; save_dir=/nonexistent\n" + warning +
        "/a\\x0Ab.json: invalid JSON/schema: missing field `schema` at line 1 column 2\n" + warning +
        "/fr.json: invalid JSON/schema: duplicate field `common.yes` at line 1 column ";
    ASSERT_TRUE(r.err.starts_with(first)) << r.err;
    // The column of the duplicate is not pinned: only digits and then a newline.
    const std::string column = r.err.substr(first.size());
    EXPECT_TRUE(std::regex_match(column, std::regex("[0-9]+\n"))) << r.err;
}

// Nothing in the server throws on outside input, so an exception that escapes (a
// misused JSON value, a failed allocation) is a broken invariant and must end like one,
// not with the runtime's abort.
TEST(StartupDeathTest, AnEscapedExceptionEndsWithTheInvariantStatus) {
    // EXPECT_EXIT runs the block in a child process; the handler ends it through core::fatal,
    // which must exit with 101 and print the message.
    EXPECT_EXIT(
        {
            treat_escaped_exceptions_as_fatal();
            std::terminate();
        },
        ::testing::ExitedWithCode(101), "zorvane-mcp stopped on an exception nothing handled");
}

}  // namespace
}  // namespace zorvane::mcp
