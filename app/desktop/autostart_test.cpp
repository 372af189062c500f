/*
 * Checks the autostart functions as text transforms and against a real scratch home. Table tests
 * feed get_autostart_path, desktop_exec_path and Error::display fixed inputs and compare the
 * display text from outcome. The AutostartEntry fixture points HOME at a fresh ScratchDir with
 * XDG_CONFIG_HOME unset, so its entry lives in scratch/.config/autostart; those tests drive
 * enable, disable and status in sequence and list the directory to prove no temporary is left. The
 * last test reads the real process environment.
 */
#include "app/desktop/autostart.hpp"

#include "core/testing/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>

namespace zorvane::app::autostart {
namespace {

using core::entry_names;
using core::read_file;
using core::ScratchDir;
using core::write_file;
using Names = std::set<std::string>;

// The executable need not exist: enable and status only write and compare its path.
[[nodiscard]] DesktopEnvironment environment(std::optional<std::string> home, std::optional<std::string> xdg,
    std::string executable = "/usr/bin/zorvane-mcp") {
    return DesktopEnvironment{std::move(home), std::move(xdg), std::move(executable)};
}

// "ok: <value>" or the error's display text.
template <class T>
[[nodiscard]] std::string outcome(const std::expected<T, Error>& r) {
    if (!r) return r.error().display();
    if constexpr (std::is_void_v<T>) {
        return "ok";
    } else if constexpr (std::is_same_v<T, bool>) {
        return *r ? "ok: enabled" : "ok: not enabled";
    } else {
        return "ok: " + *r;
    }
}

TEST(AutostartPath, PrefersAUsableConfigHomeThenHome) {
    struct Case {
        const char* name;
        std::optional<std::string> home;
        std::optional<std::string> xdg;
        std::string expected;
    };
    // Trailing slashes vanish because path's operator/ adds no second separator; an empty HOME
    // still counts and gives a relative path, while a non-UTF-8 HOME is dropped whole.
    const Case kCases[] = {
        {"config home", "/home/a", "/tmp/cfg", "/tmp/cfg/autostart/zorvane.desktop"},
        {"config home with trailing slash", "/home/a", "/tmp/cfg/", "/tmp/cfg/autostart/zorvane.desktop"},
        {"empty config home", "/home/a", "", "/home/a/.config/autostart/zorvane.desktop"},
        {"unset config home", "/home/a", std::nullopt, "/home/a/.config/autostart/zorvane.desktop"},
        {"config home not UTF-8", "/home/a", "/tmp/\xFF", "/home/a/.config/autostart/zorvane.desktop"},
        {"home with trailing slash", "/home/a/", std::nullopt, "/home/a/.config/autostart/zorvane.desktop"},
        {"empty home", "", std::nullopt, ".config/autostart/zorvane.desktop"},
        {"home not UTF-8", "/home/\xFF", std::nullopt, "autostart/zorvane.desktop"},
        {"neither", std::nullopt, std::nullopt, "autostart/zorvane.desktop"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get_autostart_path(environment(c.home, c.xdg)).string(), c.expected);
    }
}

TEST(AutostartExec, QuotesThePathForTheExecKey) {
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    // The Path prefix joined to kUnrepresentablePath.
    const std::string refused =
        "Path error: Executable path cannot be represented in a Desktop Entry Exec key";
    // Raw strings show the exact bytes written: the dollar case holds two backslashes, the
    // backslash case four. The C1 case passes the UTF-8 test and is refused by is_control.
    const Case kCases[] = {
        {"plain", "/opt/app_1/run-me.bin", R"(ok: "/opt/app_1/run-me.bin")"},
        {"blank", "/opt/my app/run", R"(ok: "/opt/my app/run")"},
        {"double quote", "/opt/a\"b", R"(ok: "/opt/a\"b")"},
        {"backquote", "/opt/a`b", R"(ok: "/opt/a\`b")"},
        {"dollar", "/opt/a$b", R"(ok: "/opt/a\\$b")"},
        {"backslash", "/opt/a\\b", R"(ok: "/opt/a\\\\b")"},
        {"percent", "/opt/100%", R"(ok: "/opt/100%%")"},
        {"other characters unchanged", "/opt/caf\xC3\xA9/'x';&", "ok: \"/opt/caf\xC3\xA9/'x';&\""},
        {"equals sign", "/opt/a=b", refused},
        {"tab", "/opt/a\tb", refused},
        {"line feed", "/opt/a\nb", refused},
        {"DEL", "/opt/a\x7F", refused},
        {"C1 control", "/opt/a\xC2\x9B", refused},
        {"not UTF-8", "/opt/a\xFF", refused},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(desktop_exec_path(c.path)), c.expected);
    }
}

TEST(AutostartError, DisplaysItsKindBeforeItsText) {
    EXPECT_EQ((Error{ErrorKind::Io, "Permission denied"}).display(), "IO error: Permission denied");
    EXPECT_EQ((Error{ErrorKind::Registry, "x"}).display(), "Registry error: x");
    EXPECT_EQ((Error{ErrorKind::Path, "y"}).display(), "Path error: y");
}

// Each test gets a new scratch home; dir_ and entry_ are where env_ must put the entry.
class AutostartEntry : public ::testing::Test {
protected:
    ScratchDir home_;
    // Members start in declaration order, so home_ exists before env_ and dir_ read its path.
    DesktopEnvironment env_ = environment(home_.path().string(), std::nullopt);
    std::filesystem::path dir_ = home_.path() / ".config" / "autostart";
    std::filesystem::path entry_ = dir_ / "zorvane.desktop";
};

TEST_F(AutostartEntry, EnableWritesTheWholeEntryAndStatusFindsIt) {
    // Nothing exists yet, not even the directory, and entry_exists reports that as false.
    EXPECT_EQ(outcome(status(env_)), "ok: not enabled");
    ASSERT_EQ(outcome(enable(env_)), "ok");
    EXPECT_EQ(read_file(entry_),
        "[Desktop Entry]\nType=Application\nName=Zorvane\nExec=\"/usr/bin/zorvane-mcp\"\n"
        "X-GNOME-Autostart-enabled=true\n");
    // Only the entry is listed, so the temporary was renamed, not left behind.
    EXPECT_EQ(entry_names(dir_), (Names{"zorvane.desktop"}));
    EXPECT_EQ(outcome(status(env_)), "ok: enabled");
    ASSERT_EQ(outcome(disable(env_)), "ok");
    EXPECT_EQ(outcome(status(env_)), "ok: not enabled");
    EXPECT_EQ(outcome(disable(env_)), "ok");  // nothing to do
}

TEST_F(AutostartEntry, EnableReplacesAnotherExecutablesEntry) {
    // Same home and so the same entry path; only the Exec line differs.
    const DesktopEnvironment other = environment(env_.home, std::nullopt, "/opt/other/zorvane-mcp");
    ASSERT_EQ(outcome(enable(other)), "ok");
    EXPECT_EQ(outcome(status(env_)), "ok: not enabled");
    EXPECT_EQ(outcome(status(other)), "ok: enabled");
    ASSERT_EQ(outcome(enable(env_)), "ok");
    EXPECT_EQ(outcome(status(env_)), "ok: enabled");
    EXPECT_EQ(outcome(status(other)), "ok: not enabled");
    EXPECT_EQ(entry_names(dir_), (Names{"zorvane.desktop"}));
}

TEST_F(AutostartEntry, StatusMatchesTheExecLineExactly) {
    struct Case {
        const char* name;
        std::string executable;
        std::string entry;
        std::string expected;
    };
    // A line counts only when it equals the Exec line exactly, blanks and all; the last two cases
    // fail on the executable, after the entry has been read.
    const Case kCases[] = {
        {"quoted line", "/opt/my app/run", "[Desktop Entry]\nExec=\"/opt/my app/run\"\n", "ok: enabled"},
        {"bare line for a plain path", "/opt/app_1/run-me.bin", "Exec=/opt/app_1/run-me.bin\n",
            "ok: enabled"},
        {"no bare line for a path with a blank", "/opt/my app/run", "Exec=/opt/my app/run\n",
            "ok: not enabled"},
        {"carriage return and line feed", "/usr/bin/z", "Type=Application\r\nExec=\"/usr/bin/z\"\r\n",
            "ok: enabled"},
        {"last line without line feed", "/usr/bin/z", "Type=Application\nExec=\"/usr/bin/z\"", "ok: enabled"},
        {"carriage return without line feed stays", "/usr/bin/z", "Exec=\"/usr/bin/z\"\r", "ok: not enabled"},
        {"trailing blank after the quote", "/usr/bin/z", "Exec=\"/usr/bin/z\" \n", "ok: not enabled"},
        {"leading blank", "/usr/bin/z", " Exec=\"/usr/bin/z\"\n", "ok: not enabled"},
        {"other keys are not looked at", "/usr/bin/z", "Hidden=true\nExec=/usr/bin/z\n", "ok: enabled"},
        {"empty entry", "/usr/bin/z", "", "ok: not enabled"},
        {"entry not UTF-8", "/usr/bin/z", "Exec=/usr/bin/z\n\xFF\n",
            "IO error: stream did not contain valid UTF-8"},
        {"executable with an equals sign", "/opt/a=b", "Exec=/opt/a=b\n",
            "Path error: Executable path cannot be represented in a Desktop Entry Exec key"},
        {"executable not UTF-8", "/opt/\xFF", "Exec=/opt/x\n",
            "Path error: Cannot convert executable path to text"},
    };
    // The directory is made once; write_file replaces the entry for each case.
    std::filesystem::create_directories(dir_);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        write_file(entry_, c.entry);
        // Each case builds its own environment around its executable.
        EXPECT_EQ(outcome(status(environment(env_.home, std::nullopt, c.executable))), c.expected);
    }
}

TEST_F(AutostartEntry, StatusReadsOnlyARegularFileOfAtMost64KiB) {
    std::filesystem::create_directories(dir_);
    const std::string line = "Exec=/usr/bin/zorvane-mcp\n";
    // A file of exactly kEntryReadLimitBytes, 65536, is still read.
    write_file(entry_, line + std::string(kEntryReadLimitBytes - line.size(), '#'));
    EXPECT_EQ(outcome(status(env_)), "ok: enabled");
    // One byte over the limit is refused.
    write_file(entry_, line + std::string(kEntryReadLimitBytes - line.size() + 1, '#'));
    EXPECT_EQ(outcome(status(env_)), "IO error: file is larger than the limit of 65536 bytes");

    std::filesystem::remove(entry_);
    // A FIFO blocks a reader until a writer opens it, so the test finishes only if status refuses
    // it without opening it for reading.
    ASSERT_EQ(::mkfifo(entry_.c_str(), 0600), 0);
    EXPECT_EQ(outcome(status(env_)), "IO error: not a regular file");  // and it returned at once

    std::filesystem::remove(entry_);
    std::filesystem::create_directory(entry_);
    EXPECT_EQ(outcome(status(env_)), "IO error: not a regular file");
    // unlink on a directory fails with the system's EISDIR text, and the directory stays.
    EXPECT_EQ(outcome(disable(env_)), "IO error: Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(entry_));
}

TEST_F(AutostartEntry, AnUnknownExecutableIsAPathError) {
    DesktopEnvironment env = env_;
    // Stands for a failed lookup of the running executable.
    env.executable_path = std::unexpected(std::string("No such file or directory"));
    EXPECT_EQ(outcome(status(env)), "ok: not enabled");  // no entry: nothing to compare
    EXPECT_EQ(outcome(enable(env)), "Path error: No such file or directory");
    // enable made the directory before it checked the executable.
    EXPECT_TRUE(std::filesystem::is_directory(dir_));
    EXPECT_TRUE(entry_names(dir_).empty());
    write_file(entry_, "Exec=/usr/bin/zorvane-mcp\n");
    // Once an entry exists, status needs the executable to compare against.
    EXPECT_EQ(outcome(status(env)), "Path error: No such file or directory");
}

TEST_F(AutostartEntry, AnUnrepresentableExecutableWritesNoEntryAfterMakingTheDirectory) {
    struct Case {
        const char* executable;
        const char* expected;
    };
    // The first two fail inside desktop_exec_path; the non-UTF-8 path is caught earlier in enable,
    // with its own text.
    const Case kCases[] = {
        {"/opt/a=b", "Path error: Executable path cannot be represented in a Desktop Entry Exec key"},
        {"/opt/a\x01", "Path error: Executable path cannot be represented in a Desktop Entry Exec key"},
        {"/opt/\xFF", "Path error: Cannot convert path to string"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(outcome(enable(environment(env_.home, std::nullopt, c.executable))), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(dir_));
        EXPECT_TRUE(entry_names(dir_).empty());
    }
}

TEST_F(AutostartEntry, EnableKeepsTheOldEntryWhenTheNewOneCannotBeWritten) {
    std::filesystem::create_directories(dir_);
    write_file(entry_, "Exec=/old\n");
    ScratchDir elsewhere;
    const auto victim = elsewhere.path() / "victim";
    write_file(victim, "victim");
    // The link sits at the exact temporary name enable uses, since the test shares enable's
    // process id.
    std::filesystem::create_symlink(victim, dir_ / (".zorvane.desktop.tmp-" + std::to_string(::getpid())));
    // The test expects ELOOP's text: the temporary is not opened through the link, the victim
    // stays untouched and the old entry is kept.
    EXPECT_EQ(outcome(enable(env_)), "IO error: Too many levels of symbolic links");
    EXPECT_EQ(read_file(entry_), "Exec=/old\n");
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_EQ(entry_names(dir_), (Names{"zorvane.desktop"}));
}

TEST_F(AutostartEntry, ADirectoryThatCannotBeCreatedIsAnIoError) {
    // A file where .config should be: enable cannot create the directory, while status and disable
    // see ENOTDIR as no entry.
    write_file(home_.path() / ".config", "a file");
    EXPECT_EQ(outcome(enable(env_)), "IO error: Not a directory");
    EXPECT_EQ(outcome(status(env_)), "ok: not enabled");
    EXPECT_EQ(outcome(disable(env_)), "ok");
}

TEST_F(AutostartEntry, WithoutConfigHomeOrHomeTheEntryIsUnderTheWorkingDirectory) {
    // With the working directory at the scratch home, the relative autostart path lands inside it.
    core::WorkingDirectory here(home_.path());
    const DesktopEnvironment env = environment(std::nullopt, std::nullopt);
    ASSERT_EQ(outcome(enable(env)), "ok");
    EXPECT_TRUE(std::filesystem::is_regular_file(home_.path() / "autostart" / "zorvane.desktop"));
    EXPECT_EQ(outcome(status(env)), "ok: enabled");
    EXPECT_EQ(outcome(disable(env)), "ok");
    EXPECT_TRUE(entry_names(home_.path() / "autostart").empty());
}

TEST_F(AutostartEntry, ConfigHomeWinsOverHome) {
    ScratchDir config;
    const DesktopEnvironment env = environment(env_.home, config.path().string());
    ASSERT_EQ(outcome(enable(env)), "ok");
    EXPECT_TRUE(std::filesystem::is_regular_file(config.path() / "autostart" / "zorvane.desktop"));
    // HOME's .config is never created when the config home is used.
    EXPECT_FALSE(std::filesystem::exists(home_.path() / ".config"));
}

TEST(DesktopEnvironment, FindsTheRunningExecutable) {
    const auto executable = DesktopEnvironment::from_process().executable_path;
    ASSERT_TRUE(executable.has_value()) << executable.error();
    EXPECT_TRUE(std::filesystem::path(*executable).is_absolute());
    // Compared as the same file, not as equal strings.
    EXPECT_TRUE(std::filesystem::equivalent(*executable, "/proc/self/exe"));
}

}  // namespace
}  // namespace zorvane::app::autostart
