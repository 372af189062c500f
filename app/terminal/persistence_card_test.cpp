/*
 * Drives the `save` and `load` cards end to end by typing lines into a TerminalBridge beside a
 * NativeRunner, then comparing the returned ResultCard and the backend log entries written after
 * an index taken just before the line. Each case builds its own Terminal, with or without a save
 * directory, and its own TempDir, so no file or session copy carries over from one case to the
 * next. An Observed snapshot of tick, state hash, pins and editor text lets a refused command be
 * checked as changing none of them. The save tests cover the session's 32-name cap, disk failures,
 * queued commands and history trimmed to fit a slot. The load tests cover restoring a world,
 * lazily built state, an older file, wall-clock catch-up, and the error texts `load_error_reason`
 * sorts into reasons.
 */
#include "app/terminal/persistence_card.hpp"

#include "app/persistence/native_save.hpp"
#include "app/persistence/save_slots.hpp"
#include "app/persistence/session_restore.hpp"
#include "app/persistence/session_save.hpp"
#include "app/terminal/setup_card.hpp"
#include "app/terminal/terminal_bridge.hpp"
#include "app/testing/runner_probe.hpp"
#include "app/testing/runner_support.hpp"
#include "app/testing/save_writers.hpp"
#include "command/parse.hpp"
#include "sim/save/buffer.hpp"
#include "sim/site/weather.hpp"
#include "sim/testing/deep_hash.hpp"
#include "core/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorvane::app::terminal {
namespace {

namespace fs = std::filesystem;
using causality::AuditValue;
using runner::NativeRunner;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// Every terminal and every direct call uses the embedded en-GB catalogue, so the card titles and
// bodies in the tables below are that catalogue's English words.
const localisation::Localiser& en_gb() { return localisation::embedded_en_gb_localiser(); }

// The environment each test terminal gets: a home directory path under /nonexistent, an empty
// second field and a fixed executable path, built fresh on each call.
DesktopEnvironment quiet_environment() {
    return {std::string("/nonexistent/zorvane-persistence-test-home"), std::nullopt,
        std::string("/usr/bin/zorvane")};
}

// A directory of its own under the system's temporary one, removed with the fixture.
struct TempDir {
    fs::path path;
    TempDir() {
        // The process id and this counter together give each fixture a distinct name within one
        // run and between processes running side by side over the same temporary directory.
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("zorvane-persistence-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Clearing first removes anything already standing under the name, so each fixture starts
        // from an empty directory.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails; any such
        // failure is dropped.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Copies are deleted so exactly one object owns and removes the directory.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// One terminal: a bridge on the en-GB catalogue beside a runner, with or without a save directory.
struct Terminal {
    NativeRunner runner;
    std::ostringstream diagnostics;
    // The bridge is handed the diagnostics stream declared above it; members initialise in
    // declaration order, so that stream already exists when the bridge is built.
    TerminalBridge bridge = TerminalBridge::from_parts(en_gb(), quiet_environment(), diagnostics);

    // A nullopt directory leaves saves in the runner's memory only, as the "stored in the native
    // session" card bodies show; a runner built from a setup lets a test choose the world.
    explicit Terminal(std::optional<fs::path> dir, NativeRunner r = runner::runner_test::default_runner())
        : runner(std::move(r)) {
        bridge.save_dir = std::move(dir);
    }
    ResultCard card(std::string_view line) {
        // Each line is submitted as a Terminal-source command through the bridge, and only the
        // card of the result is kept.
        return bridge.submit_line(runner, line, protocol::CommandSource::Terminal).card;
    }
    void steps(int n) {
        // Each pass is a single step_run of one step, so `steps(40)` is forty separate calls.
        for (int i = 0; i < n; ++i) runner.step_run(1, false);
    }
    // The backend log's entries from `from` on, as "code field=value ..." lines.
    [[nodiscard]] std::vector<std::string> events_since(std::size_t from) const {
        std::vector<std::string> out;
        // Entries before `from` are skipped; a `from` at or past the log's size gives an empty
        // vector.
        for (std::size_t i = from; i < runner.backend().backend_log.size(); ++i) {
            const runner::BackendLogProjection& e = runner.backend().backend_log[i];
            std::string line = e.code;
            for (const causality::AuditField& f : e.fields) {
                line += " " + f.name + "=";
                // Only string and bool field values are spelled out and every other alternative
                // prints "?", which covers the slot, flag and error fields these tests compare; a
                // completed save reads "backend.save.completed slot=a
                // session_cache_retained=true".
                if (const auto* text = std::get_if<std::string>(&f.value.value)) {
                    line += *text;
                } else if (const auto* flag = std::get_if<bool>(&f.value.value)) {
                    line += *flag ? "true" : "false";
                } else {
                    line += "?";
                }
            }
            out.push_back(std::move(line));
        }
        return out;
    }
};

// The world a test can see change: tick, hash, notebook and editor.
struct Observed {
    std::uint64_t tick = 0;
    std::uint64_t hash = 0;
    std::vector<std::string> pins;
    std::string editor;
    // The defaulted equality compares all four fields, so one EXPECT_EQ shows a refused command
    // left the tick, the hash, the pins and the editor text alone.
    friend bool operator==(const Observed&, const Observed&) = default;
};
Observed observe(const Terminal& t) {
    return {
        t.runner.tick(), t.runner.state_hash(), t.bridge.notebook.pins, std::string(t.bridge.editor.input())};
}

NativeRunner setup_runner(sim::WorldSetup setup) {
    // The runner gets the test's fixed clock; a setup that does not build is reported as a test
    // failure at this point.
    auto built = NativeRunner::from_setup(std::move(setup), runner::runner_test::fixed_clock());
    if (!built) ADD_FAILURE() << "the setup did not build";
    return std::move(*built);
}

// The e2e road's site: seed 11 and two rivals clear of the player's nest and of the pond.
sim::WorldSetup three_colony_sandbox() {
    // Starts from the default setup and changes only the mode, the seeds and the rival list.
    sim::WorldSetup setup = default_world_setup();
    setup.mode = sim::WorldMode::Sandbox;
    setup.seed = 11;
    setup.colony.seed = 11;
    // Two rivals with ids 2 and 3, nesting at (480, 40) and (40, 40); the site and the player's
    // colony both take seed 11.
    const std::pair<std::uint32_t, sim::NestSite> rivals[] = {{2, {480, 40}}, {3, {40, 40}}};
    for (const auto& [id, nest] : rivals) {
        // Each rival copies the player's colony setup and then overrides its id, its nest, and its
        // seed, which is derived from the rival's id and the site seed.
        sim::ColonySetup rival = setup.colony;
        rival.id = sim::ColonyId{id};
        rival.seed = rival_colony_seed(id, setup.seed);
        rival.nest = nest;
        setup.rivals.push_back(rival);
    }
    return setup;
}

void write_file(const fs::path& path, std::string_view bytes) {
    // Binary mode writes the bytes unchanged, as the two-byte garbage envelope below needs; the
    // stream flushes and closes when it leaves scope.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file byte for byte; a file that cannot be opened gives an empty string,
    // which the final load test relies on when it checks for a non-empty one.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- Save --------------------------------------------------------------------------------

TEST(SaveCommand, EveryOutcomeAnswersItsCardAndRecordsItsEvents) {
    // The three reason texts a refused save's card may give, in the catalogue's words; each row
    // below embeds one of them in the card body.
    const std::string disk =
        "the storage device refused the write; please check free space and folder "
        "permissions, then retry";
    const std::string session = "the session save limit or slot-name rules rejected the save";
    const std::string bad_name =
        "its name must have 1 to 64 printable characters, hold no `/`, `\\` or `:`, and not be `.` or `..`";
    struct Case {
        const char* name;
        bool with_dir;
        bool dir_is_file;  // the save directory's path names a regular file
        const char* line;
        ResultCard card;
        std::vector<std::string> events;
        // When set, the loop below first fills the runner's memory with 32 other names, so the
        // typed save is the 33rd.
        bool session_full = false;  // the runner's memory already holds 32 other names
    };
    // On success the log pairs `requested` with `completed` and session_cache_retained=true; every
    // failure logs `failed` with session_cache_retained=false and the English error text, while
    // the card body carries only the reason class and ends with "Existing saves are untouched.".
    const Case kCases[] = {
        {"to disk, the name trimmed", true, false, "save \" a \"",
            {"Save stored", "named save ` a ` written atomically to disk", "save \" a \"",
                ResultSeverity::Success},
            {"backend.save.requested slot= a ",
                "backend.save.completed slot= a  session_cache_retained=true"}},
        {"to the session", false, false, "save \"a\"",
            {"Save stored", "named save `a` stored in the native session", "save \"a\"",
                ResultSeverity::Success},
            {"backend.save.requested slot=a", "backend.save.completed slot=a session_cache_retained=true"}},
        {"a bad name with a directory", true, false, "save \"..\"",
            {"Save rejected",
                "Save \"..\" could not be stored: " + bad_name + ". Existing saves are untouched.",
                "save \"..\"", ResultSeverity::Error},
            {"backend.save.requested slot=..",
                "backend.save.failed slot=.. session_cache_retained=false error=" +
                    std::string(persistence::kSaveNameError)}},
        {"a bad name without one", false, false, "save \"a/b\"",
            {"Save rejected",
                "Save \"a/b\" could not be stored: " + bad_name + ". Existing saves are untouched.",
                "save \"a/b\"", ResultSeverity::Error},
            {"backend.save.requested slot=a/b",
                "backend.save.failed slot=a/b session_cache_retained=false error=" +
                    std::string(persistence::kSaveNameError)}},
        {"a 33rd name without a directory", false, false, "save \"a\"",
            {"Save rejected",
                "Save \"a\" could not be stored: " + session + ". Existing saves are untouched.",
                "save \"a\"", ResultSeverity::Error},
            {"backend.save.requested slot=a",
                "backend.save.failed slot=a session_cache_retained=false error=named save capacity (32) "
                "reached"},
            true},
        {"a directory that cannot be made", true, true, "save \"a\"",
            {"Save rejected", "Save \"a\" could not be stored: " + disk + ". Existing saves are untouched.",
                "save \"a\"", ResultSeverity::Error},
            {"backend.save.requested slot=a",
                "backend.save.failed slot=a session_cache_retained=false error=create save directory: Not a "
                "directory"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh TempDir per case keeps a file written by one row from reaching the next.
        const TempDir tmp;
        fs::path dir = tmp.path / "saves";
        // A regular file at the directory's path makes creating the directory fail, which the last
        // row expects as "create save directory: Not a directory" in the log and the storage
        // reason on the card.
        if (c.dir_is_file) write_file(dir, "x");
        Terminal t(c.with_dir ? std::optional(dir) : std::nullopt);
        // Thirty-two empty saves under distinct names fill the session's capacity before the line
        // is typed.
        for (int k = 0; c.session_full && k < 32; ++k)
            t.runner.keep_named_save("slot " + std::to_string(k), {});
        // The log's size is taken before the line, so only that command's entries are compared.
        const std::size_t from = t.runner.backend().backend_log.size();
        EXPECT_EQ(t.card(c.line), c.card);
        EXPECT_EQ(t.events_since(from), c.events);
    }
}

// Every save and load card, whatever its outcome, carries the line the editor wrote canonically.
TEST(SaveCommand, ACardCarriesTheCommandAsTheEditorWroteIt) {
    // No save directory: "never saved" has no slot, yet its card still carries the canonical text.
    Terminal t(std::nullopt);
    const struct {
        const char* typed;
        const char* canonical;
    } cases[] = {
        {"SAVE   \"spring\"", "save \"spring\""},
        {"load  \"spring\"", "load \"spring\""},
        {"Load \"never saved\"", "load \"never saved\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(t.card(c.typed).canonical, std::optional<std::string>(c.canonical));
    }
}

TEST(SaveCommand, AppliesQueuedCommandsFirstAndStepsOnlyThen) {
    Terminal t(std::nullopt);
    const std::uint64_t steps = t.runner.metrics().step_counter;
    // With nothing queued, a save runs no step at all: the step counter stays where it was.
    ASSERT_EQ(t.card("save \"idle\"").title, "Save stored");
    EXPECT_EQ(t.runner.metrics().step_counter, steps);

    // A food placement is only queued by the bridge; it is not applied until something steps the
    // runner.
    ASSERT_EQ(t.card("food 10,5").title, "Command queued");
    const std::uint64_t tick = t.runner.tick();
    const std::size_t logged = t.runner.record().replay.commands.size();
    // A save with one command waiting empties the queue, records one more replay command and adds
    // exactly one step, while the tick stays where it was.
    ASSERT_EQ(t.card("save \"busy\"").title, "Save stored");
    EXPECT_TRUE(t.runner.commands().queue.empty());
    EXPECT_EQ(t.runner.record().replay.commands.size(), logged + 1);
    EXPECT_EQ(t.runner.tick(), tick);
    EXPECT_EQ(t.runner.metrics().step_counter, steps + 1);
}

// The save applies the queue without a tick: a food placement or dig marking it hands to the world
// has no verdict yet, and the card says when it comes; a command decided already needs no word.
TEST(SaveCommand, SaysQueuedWorldCommandsAreDecidedAtTheNextTick) {
    // The note starts with a newline so it follows the save's own body on a line of its own.
    const std::string undecided =
        "\nQueued world commands (food placements, dig markings) are decided at the world's next tick: a "
        "refusal comes with the call that ticks it, not with this save.";
    const std::string stored = "named save `s` stored in the native session";
    const std::string rejected =
        "Save \"a/b\" could not be stored: its name must have 1 to 64 printable characters, hold no `/`, "
        "`\\` or `:`, and not be `.` or `..`. Existing saves are untouched.";
    struct Case {
        const char* name;
        std::vector<std::string_view> before;  // lines typed first, with a step after each "step"
        const char* save;
        std::string body;
    };
    // A tile change needs no note because the queue applies it at once; a placement that has been
    // stepped is already decided; a refused save still applied the queue, so its note follows the
    // rejection text.
    const Case kCases[] = {
        {"nothing queued", {}, "save \"s\"", stored},
        {"a food placement queued", {"food 10,5"}, "save \"s\"", stored + undecided},
        {"a dig marking queued", {"mark excavate rect 300,30 302,32"}, "save \"s\"", stored + undecided},
        {"a tile change, which takes effect as the queue applies it", {"tile tunnel 300,30"}, "save \"s\"",
            stored},
        {"a food placement the world has decided", {"food 10,5", "step"}, "save \"s\"", stored},
        {"a refused save that applied the queue all the same", {"food 10,5"}, "save \"a/b\"",
            rejected + undecided},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Terminal t(std::nullopt);
        for (const std::string_view line : c.before) {
            // "step" is a marker rather than a command: it steps the runner once, and every other
            // line must answer "Command queued".
            if (line == "step") {
                t.steps(1);
            } else {
                ASSERT_EQ(t.card(line).title, "Command queued") << line;
            }
        }
        EXPECT_EQ(t.card(c.save).body, c.body);
    }
}

TEST(SaveCommand, TheSessionKeepsThirtyTwoNamesAndTheDiskTakesMore) {
    // Without a directory, the session alone holds the slots: names s0 to s31 are stored, the 33rd
    // is refused, and saving again under an existing name such as s7 still succeeds, since it
    // takes no new place.
    Terminal session(std::nullopt);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(session.card("save \"s" + std::to_string(i) + "\"").title, "Save stored") << i;
    }
    EXPECT_EQ(session.card("save \"s32\"").title, "Save rejected");
    EXPECT_EQ(session.card("save \"s7\"").title, "Save stored");

    const TempDir tmp;
    // With a directory, a 33rd name is still stored: the file is written as "d32.zorvane-save",
    // and the completed event reports session_cache_retained=false because the session has no room
    // left to keep a copy.
    Terminal disk(tmp.path);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(disk.card("save \"d" + std::to_string(i) + "\"").title, "Save stored");
    const std::size_t from = disk.runner.backend().backend_log.size();
    EXPECT_EQ(disk.card("save \"d32\"").title, "Save stored");
    EXPECT_EQ(disk.events_since(from).back(), "backend.save.completed slot=d32 session_cache_retained=false");
    EXPECT_TRUE(fs::is_regular_file(tmp.path / "d32.zorvane-save"));
}

TEST(SaveCommand, AFailedDiskWriteLeavesThePreviousSlotFileAsItWas) {
    const TempDir tmp;
    Terminal t(tmp.path);
    ASSERT_EQ(t.card("save \"a\"").title, "Save stored");
    // The first file's bytes are kept to compare after the failed attempt; the three steps make a
    // second save differ from them.
    const std::string before = read_file(tmp.path / "a.zorvane-save");
    t.steps(3);
    // A directory where the temporary file must go: the write cannot even begin.
    fs::create_directory(tmp.path / persistence::temporary_file_name("a.zorvane-save", ::getpid()));
    const ResultCard card = t.card("save \"a\"");
    EXPECT_EQ(card.title, "Save rejected");
    EXPECT_NE(card.body.find("the storage device refused the write"), std::string::npos);
    EXPECT_EQ(read_file(tmp.path / "a.zorvane-save"), before);
    EXPECT_TRUE(t.events_since(0).back().starts_with(
        "backend.save.failed slot=a session_cache_retained=false error=write and flush temporary save: "))
        << t.events_since(0).back();
}

// A history too long for the slot: the save keeps the newest that fits, its card counts the
// oldest records left out, and why and explain answer for those as for any record not retained.
TEST(SaveCommand, AHistoryTooLongForTheSlotLosesItsOldestRecordsNotTheSave) {
    struct Place {
        const char* name;
        bool on_disk;
        std::string_view stored_body;
    };
    // The same history is saved once to disk and once to the session, each with the body its
    // destination gives.
    for (const Place& place : {Place{"on disk", true, "named save `long` written atomically to disk"},
             Place{"in the session", false, "named save `long` stored in the native session"}}) {
        SCOPED_TRACE(place.name);
        const TempDir tmp;
        Terminal t(place.on_disk ? std::optional<fs::path>(tmp.path) : std::nullopt);
        // Ant 9:1 is named only by the oldest record; the newest is caused by record 5, which the
        // slot will have no room for, and by the one before it.
        causality::CausalId newest;
        // Thirty thousand task-change records: record 0 names ant 9:1, and the rest cycle over
        // forty other ants, among them the one `why ant 1:139` asks about.
        for (std::uint64_t i = 0; i < 30'000; ++i) {
            causality::AuditDraft d;
            d.subject = i == 0 ? protocol::ant_ref({1, 9})
                               : protocol::ant_ref({static_cast<std::uint32_t>(100 + i % 40), 1});
            d.outcome = causality::Outcome::TaskChanged;
            d.origin = causality::AuditOrigin::Simulation;
            d.code = "simulation.transition.task";
            // The step field takes a different value in each record, so no two records are the
            // same.
            d.fields = {{"step", causality::AuditValue::u64(i * 7'919)}};
            // At the last record `newest` still holds the id returned for the one before, so its
            // causes are record 5 and its immediate predecessor.
            if (i == 29'999) d.causes = {causality::CausalId{5}, newest};
            newest = runner::RunnerProbe::record(t.runner).ledger.record_audit(std::move(d));
        }
        // `full` is the size of the session encoded with every record; taking half the archive's
        // compressed size off it gives a slot the whole history cannot fit, so some of the oldest
        // records must be dropped.
        const std::uint64_t full = persistence::encode_session(t.runner, t.bridge.notebook, 1)->bytes.size();
        const std::uint64_t slot = full - t.runner.record().ledger.archive().compressed / 2;

        const DesktopEnvironment environment = quiet_environment();
        // The inputs are built by hand so the card gets this smaller slot_bytes in place of the
        // default limit; a null diagnostics stream sends nothing to a log.
        PersistenceCardInputs in{t.bridge.notebook, t.bridge.next_sequence, t.bridge.save_dir, false,
            environment, en_gb(), nullptr, slot};
        const auto saved =
            persistence_card(command::parse("save \"long\"").value(), "save \"long\"", t.runner, in);
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->title, "Save stored");
        EXPECT_EQ(saved->severity, ResultSeverity::Success);
        const std::string suffix =
            " causal records, the oldest, did not fit the 64 MiB slot and were left out";
        const std::string prefix = std::string(place.stored_body) + "\n";
        ASSERT_TRUE(saved->body.starts_with(prefix) && saved->body.ends_with(suffix)) << saved->body;
        // The count is whatever text lies between the stored body's line and the fixed suffix.
        const std::string count =
            saved->body.substr(prefix.size(), saved->body.size() - prefix.size() - suffix.size());
        EXPECT_EQ(t.events_since(0).back(), "backend.save.completed slot=long session_cache_retained=true");
        if (place.on_disk) {
            EXPECT_LE(fs::file_size(tmp.path / "long.zorvane-save"), slot);
        }
        // Both the file on disk and the copy kept in the session fit within the slot.
        EXPECT_LE(t.runner.named_saves().at("long").size(), slot);

        ASSERT_EQ(t.card("load \"long\"").title, "Save loaded");
        // What the card counts is exactly the run of oldest records gone.
        causality::CausalRecords reader = t.runner.record().ledger.records();
        const causality::CausalRecord* oldest = reader.next();
        ASSERT_NE(oldest, nullptr);
        // After the load, records 1 up to the oldest kept id minus one are gone; formatted by the
        // catalogue's integer, that number is exactly the count the card gave.
        EXPECT_EQ(en_gb().integer(oldest->id.value - 1), count);
        // The oldest kept id lies past 5, so record 5 was among those dropped.
        EXPECT_GT(oldest->id.value, 5u);

        // The newest record's explanation names #5 as missing but not its predecessor, which was
        // kept as one of the newest.
        const ResultCard explained = t.card("explain " + std::to_string(newest.value));
        EXPECT_NE(explained.body.find("#5 missing from retained history"), std::string::npos)
            << explained.body;
        EXPECT_EQ(explained.body.find(std::to_string(newest.value - 1) + " missing"), std::string::npos)
            << explained.body;
        // Ant 9:1 was named only by record 0, which was dropped, so `why` has nothing for it; an
        // ant named in the kept records still answers.
        EXPECT_EQ(t.card("why ant 9:1").title, "History unavailable");
        EXPECT_EQ(t.card("why ant 1:139").title, "Why Task changed");
    }
}

TEST(SaveCommand, TheSessionRecordIsWrittenOnlyForASharedSite) {
    const auto session_of = [](const NativeRunner& r) {
        // Each runner's session is encoded with an empty notebook and decoded again; the result
        // tells whether the envelope carries an ecosystem session.
        auto encoded = persistence::encode_session(r, {}, 1);
        EXPECT_TRUE(encoded);
        auto save = persistence::decode_native_save(encoded->bytes);
        EXPECT_TRUE(save);
        return save->envelope.ecosystem_session.has_value();
    };
    // The default runner's save has no ecosystem session, and the three-colony sandbox's save has
    // one.
    EXPECT_FALSE(session_of(runner::runner_test::default_runner()));
    EXPECT_TRUE(session_of(setup_runner(three_colony_sandbox())));
}

// ---- Load --------------------------------------------------------------------------------

TEST(LoadCommand, RestoresTheSavedStateAndTheSameStepsFollow) {
    const TempDir tmp;
    Terminal t(tmp.path, setup_runner(three_colony_sandbox()));
    t.steps(5);
    // A pin gives the notebook content the load must bring back after it is wiped below.
    ASSERT_EQ(t.card("pin ant 5:1").title.empty(), false);
    const std::vector<std::string> pins = t.bridge.notebook.pins;
    // A food placement stepped once leaves the replay log non-empty, so the sequence checks after
    // the load have something to compare.
    ASSERT_EQ(t.card("food 12,5").title, "Command queued");
    t.steps(1);
    const std::uint64_t h0 = t.runner.state_hash();
    const std::uint64_t tick0 = t.runner.tick();
    ASSERT_EQ(t.card("save \"round\"").title, "Save stored");

    // Forty steps move the world on and the notebook and sequence are reset, so a load that
    // restored nothing would fail every check below.
    t.steps(40);
    const std::uint64_t h1 = t.runner.state_hash();
    ASSERT_NE(h1, h0);
    t.bridge.notebook = {};
    t.bridge.next_sequence = 1;

    const std::size_t from = t.runner.backend().backend_log.size();
    const ResultCard loaded = t.card("load \"round\"");
    EXPECT_EQ(loaded, (ResultCard{"Save loaded", "named save `round` restored", "load \"round\"",
                          ResultSeverity::Success}));
    EXPECT_EQ(t.events_since(from),
        (std::vector<std::string>{"backend.load.requested slot=round", "backend.load.completed slot=round"}));
    EXPECT_EQ(t.runner.tick(), tick0);
    EXPECT_EQ(t.runner.state_hash(), h0);
    EXPECT_EQ(t.bridge.notebook.pins, pins);
    // Sequences after the load lie beyond every one of the loaded log.
    ASSERT_FALSE(t.runner.record().replay.commands.empty());
    // The bridge's next sequence is raised past the last loaded command's, so a command typed
    // after the load cannot reuse a sequence already in the log.
    EXPECT_GT(t.bridge.next_sequence, t.runner.record().replay.commands.back().sequence);
    EXPECT_EQ(t.runner.commands().last_sequence, t.runner.record().replay.commands.back().sequence);
    // Three seeds: the player's colony and the two rivals.
    EXPECT_EQ(t.runner.record().colony_seeds.size(), 3u);
    ASSERT_TRUE(t.runner.session());
    // The spare world was built beside the decode, which is the seed's own; on one core the first
    // tick builds it instead, as expected, not as a loss.
    const bool beside = core::worker_count() > 1;
    using Spare = runner::SpareWorld::State;
    ASSERT_EQ(runner::RunnerProbe::spare(t.runner).state(), beside ? Spare::Parked : Spare::Owed);
    if (beside) {
        // A parked spare world must deep-hash equal to one built fresh from the site seed.
        EXPECT_EQ(sim::testing::deep_hash(*runner::RunnerProbe::spare(t.runner).parked_world()),
            sim::testing::deep_hash(runner::build_spare_world(t.runner.world().site.seed)));
    }

    // Forty more steps reach the hash the world had forty steps after the save, so the load
    // restored a state that evolves identically.
    t.steps(40);
    EXPECT_EQ(t.runner.state_hash(), h1);
    // By now the spare world is parked whichever state the load left it in.
    EXPECT_EQ(runner::RunnerProbe::spare(t.runner).state(), Spare::Parked);
    // Stepping adds no load events, and no record reports a rebuilt ecosystem placeholder.
    EXPECT_EQ(t.events_since(from),
        (std::vector<std::string>{"backend.load.requested slot=round", "backend.load.completed slot=round"}));
    EXPECT_TRUE(runner::runner_test::records_with_code(
        t.runner.record().ledger, "backend.ecosystem.placeholder_rebuilt")
                    .empty());
}

// A load leaves the spare world and the ledgers' durable rings to whatever first needs them. Each
// first use after a load must meet the session as a load that built and decoded everything at
// once would have left it: the same cards, the same saved body, the same hashes.
TEST(LoadCommand, TheFirstUseAfterALoadMeetsTheSessionAsIfItWereBuiltWhole) {
    const TempDir tmp;
    {
        Terminal t(tmp.path, setup_runner(three_colony_sandbox()));
        t.steps(30);
        ASSERT_EQ(t.card("food 12,5").title, "Command queued");
        t.steps(30);
        ASSERT_EQ(t.card("save \"round\"").title, "Save stored");
    }
    // Both variants load the same file into a fresh three-colony runner and then leave the spare
    // world owed; `whole` goes on to read the durable ring of the ledger and of every parked
    // ledger and to park a freshly built spare, so that variant meets later commands with
    // everything already built.
    const auto loaded = [&](bool whole) {
        auto t = std::make_unique<Terminal>(tmp.path, setup_runner(three_colony_sandbox()));
        EXPECT_EQ(t->card("load \"round\"").title, "Save loaded");
        // Lazy: the spare left unbuilt, as a load on one core leaves it.
        runner::RunnerProbe::spare(t->runner) = runner::SpareWorld::from_load(std::future<sim::World>{});
        if (whole) {
            (void)t->runner.record().ledger.durable();
            for (const auto& [id, ledger] : t->runner.record().parked_ledgers) (void)ledger.durable();
            runner::RunnerProbe::spare(t->runner) =
                runner::SpareWorld::parked(runner::build_spare_world(t->runner.world().site.seed));
        }
        return t;
    };
    // The body a save makes now, in a directory of its own.
    const auto saved_body = [](Terminal& t) {
        const TempDir again;
        t.bridge.save_dir = again.path;
        const std::string title = t.card("save \"again\"").title;
        auto read = persistence::read_durable_save(again.path, "again");
        if (!read) return title;
        auto save = persistence::decode_native_save(
            std::span(reinterpret_cast<const std::uint8_t*>(read->data()), read->size()));
        if (!save) return title;
        const auto body = save->body.view();
        return title + " " + std::string(body.begin(), body.end());
    };
    const auto ant_line = [](const Terminal& t) {
        // The first ant's serial and index, written in the "serial:index" form `why ant` takes.
        const sim::AntId id = t.runner.world().ants.id[0];
        return std::to_string(id.serial) + ":" + std::to_string(id.index);
    };
    // Collects each card's title and body, then appends the state hash after the last one.
    const auto cards = [](Terminal& t, std::initializer_list<std::string> lines) {
        std::string out;
        for (const std::string& line : lines) {
            const ResultCard c = t.card(line);
            out += c.title + "\n" + c.body + "\n";
        }
        return out + std::to_string(t.runner.state_hash());
    };
    struct Case {
        const char* name;
        std::function<std::string(Terminal&)> use;
    };
    const Case cases[] = {
        {"saved at once", saved_body},
        {"asked why, then saved",
            [&](Terminal& t) {
                return cards(t, {"why ant " + ant_line(t), "why tile 12,5", "explain 3"}) + saved_body(t);
            }},
        {"stepped",
            [&](Terminal& t) {
                t.steps(20);
                return cards(t, {"status"}) + saved_body(t);
            }},
        {"switched to another colony",
            [&](Terminal& t) {
                return cards(t, {"colony switch 2", "status"});
            }},
        {"given a colony",
            [&](Terminal& t) {
                return cards(t, {"colony introduce 99", "colony list"});
            }},
        {"loaded again", [&](Terminal& t) { return cards(t, {"load \"round\""}) + saved_body(t); }},
    };
    // Every case builds a new lazy and a new whole terminal, checks the lazy one's spare is still
    // owed, and requires the same output from each and the same full backend log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lazy = loaded(false);
        const auto whole = loaded(true);
        ASSERT_EQ(runner::RunnerProbe::spare(lazy->runner).state(), runner::SpareWorld::State::Owed);
        EXPECT_EQ(c.use(*lazy), c.use(*whole));
        EXPECT_EQ(lazy->events_since(0), whole->events_since(0));
    }
}

// Written by the server of the day before container seams, at tick 3000 of the README's
// two-colony site, after `why ant 1:0` in each colony had answered as pinned below.
TEST(LoadCommand, ASaveWrittenBeforeSeamsLoadsAndAnswersAsItDid) {
    const fs::path fixture =
        fs::path(ZORVANE_SOURCE_DIR) / "tests/e2e/fixtures/two-colonies-before-seams.zorvane-save";
    const TempDir tmp;
    // The fixture is copied into a temporary directory so the load reads it from there and leaves
    // the source tree's file alone.
    fs::copy_file(fixture, tmp.path / fixture.filename());
    Terminal t(tmp.path);
    EXPECT_EQ(t.card("load \"two-colonies-before-seams\""),
        (ResultCard{"Save loaded", "named save `two-colonies-before-seams` restored",
            "load \"two-colonies-before-seams\"", ResultSeverity::Success}));
    EXPECT_EQ(t.runner.tick(), 3'000u);
    EXPECT_EQ(t.runner.state_hash(), 4'024'667'973'700'688'057u);
    // The pinned answers of `why ant 1:0` in each colony must still come out as they did when the
    // file was written.
    EXPECT_EQ(t.card("why ant 1:0").body,
        "record #383 - activity: Wandering to Finding brood; energy=0.91; boldness=0.25");
    ASSERT_EQ(t.card("colony switch 2").title, "Colony switched");
    EXPECT_EQ(t.card("why ant 1:0").body,
        "record #393 - activity: Feeding larva to Wandering; energy=0.14; boldness=0.63");

    // Written again by today's writer, the body is the one read.
    const std::string file = read_file(fixture);
    const auto old = persistence::decode_native_save(
        std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    ASSERT_TRUE(old.has_value()) << old.error();
    // Re-encoding the old envelope and decoding it again must give a body byte for byte equal to
    // the fixture's.
    const auto again = persistence::encode_native_save(old->envelope);
    ASSERT_TRUE(again.has_value()) << again.error();
    const auto read = persistence::decode_native_save(*again);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_TRUE(std::ranges::equal(read->body.view(), old->body.view()));
}

TEST(LoadCommand, AChosenBiomeSurvivesTheRoundTrip) {
    sim::WorldSetup setup = three_colony_sandbox();
    const sim::Biome seeds = sim::weather::biome_of_seed(setup.seed);
    // The chosen biome is always one other than the seed's own, so a load that fell back on the
    // seed's biome would be caught.
    setup.biome = seeds == sim::Biome::Wetland ? sim::Biome::SandyHeath : sim::Biome::Wetland;
    const TempDir tmp;
    Terminal t(tmp.path, setup_runner(setup));
    ASSERT_EQ(t.runner.world().site.biome, *setup.biome);
    t.steps(3);
    const std::uint64_t h0 = t.runner.state_hash();
    ASSERT_EQ(t.card("save \"heath\"").title, "Save stored");
    t.steps(30);
    const std::uint64_t h1 = t.runner.state_hash();
    // Clearing the runner's in-memory copies makes the load read the slot from the file.
    runner::RunnerProbe::named_saves(t.runner).clear();  // read back from the disk
    ASSERT_EQ(t.card("load \"heath\"").title, "Save loaded");
    EXPECT_EQ(t.runner.world().site.biome, *setup.biome);
    EXPECT_EQ(t.runner.state_hash(), h0);
    t.steps(30);
    EXPECT_EQ(t.runner.state_hash(), h1);
}

// Another process may share the save directory: the copy kept in memory stands for the slot only
// while the file is the one it was made from.
TEST(LoadCommand, ACopyInMemoryServesOnlyWhileItsFileIsUnchanged) {
    const TempDir tmp;
    Terminal t(tmp.path);
    const std::uint64_t h0 = t.runner.state_hash();
    ASSERT_EQ(t.card("save \"kept\"").title, "Save stored");
    t.steps(4);
    // Typed with leading spaces, the name still restores the world saved as `kept`, here from the
    // copy in memory, since the file is as it was written.
    EXPECT_EQ(t.card("load \"  kept\"").title, "Save loaded");  // the copy: the file is as written
    EXPECT_EQ(t.runner.state_hash(), h0);

    // A second terminal over the same directory stores a later world under the name.
    Terminal other(tmp.path);
    other.steps(7);
    const std::uint64_t h7 = other.runner.state_hash();
    ASSERT_NE(h7, h0);
    ASSERT_EQ(other.card("save \"kept\"").title, "Save stored");
    // The file no longer matches the copy in memory, so the load reads the file and restores the
    // second terminal's world.
    EXPECT_EQ(t.card("load \"kept\"").title, "Save loaded");
    EXPECT_EQ(t.runner.state_hash(), h7);

    // Deleted by the other: gone, whatever the memory holds.
    fs::remove(tmp.path / "kept.zorvane-save");
    t.steps(2);
    const std::uint64_t h_after = t.runner.state_hash();
    EXPECT_EQ(t.card("load \"kept\""), (ResultCard{"Load unavailable", "named save `kept` does not exist",
                                           "load \"kept\"", ResultSeverity::Warning}));
    EXPECT_EQ(t.runner.state_hash(), h_after);
}

TEST(LoadCommand, EveryRefusalLeavesTheSessionAsItWas) {
    const std::string unreadable = "the save data could not be read";
    const std::string bad_name =
        "its name must have 1 to 64 printable characters, hold no `/`, `\\` or `:`, and not be `.` or `..`";
    struct Case {
        const char* name;
        const char* setup;  // what the save directory holds
        const char* line;
        ResultCard card;
        std::vector<std::string> events;
    };
    // An empty event list means the log is not compared for that row; every row still checks the
    // card and that the observed world is unchanged.
    const Case kCases[] = {
        // A slot that is not there reads alike whatever else the directory holds, or whether it exists.
        {"a directory not made yet", "missing", "load \"x\"",
            {"Load unavailable", "named save `x` does not exist", "load \"x\"", ResultSeverity::Warning},
            {"backend.load.requested slot=x", "backend.load.rejected slot=x"}},
        {"an empty directory", "empty", "load \"x\"",
            {"Load unavailable", "named save `x` does not exist", "load \"x\"", ResultSeverity::Warning},
            {"backend.load.requested slot=x", "backend.load.rejected slot=x"}},
        {"a directory with other files", "other", "load \"x\"",
            {"Load unavailable", "named save `x` does not exist", "load \"x\"", ResultSeverity::Warning},
            {"backend.load.requested slot=x", "backend.load.rejected slot=x"}},
        {"a bad name", "empty", "load \"a:b\"",
            {"Load failed",
                "Save \"a:b\" could not be loaded: " + bad_name + ".\nThe current world is untouched.",
                "load \"a:b\"", ResultSeverity::Error},
            {"backend.load.requested slot=a:b",
                "backend.load.failed slot=a:b error=" + std::string(persistence::kSaveNameError)}},
        {"a directory at the slot", "slot-dir", "load \"x\"",
            {"Load failed",
                "Save \"x\" could not be loaded: " + unreadable + ".\nThe current world is untouched.",
                "load \"x\"", ResultSeverity::Error},
            {"backend.load.requested slot=x",
                "backend.load.failed slot=x error=" + std::string(persistence::kSlotNotAFileError)}},
        {"bytes that are no envelope", "garbage", "load \"x\"",
            {"Load failed",
                "Save \"x\" could not be loaded: the save data is corrupt.\nThe current world is untouched.",
                "load \"x\"", ResultSeverity::Error},
            {}},
        {"a newer schema", "schema-10", "load \"x\"",
            {"Load failed",
                "Save \"x\" could not be loaded: save version 10 is not supported.\nThe current world is "
                "untouched.",
                "load \"x\"", ResultSeverity::Error},
            {"backend.load.requested slot=x",
                "backend.load.failed slot=x error=unsupported native save schema 10"}},
        {"a replay of another seed", "foreign-replay", "load \"x\"",
            {"Load failed",
                "Save \"x\" could not be loaded: " + unreadable + ".\nThe current world is untouched.",
                "load \"x\"", ResultSeverity::Error},
            {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TempDir tmp;
        const fs::path dir = tmp.path / "saves";
        const std::string_view setup = c.setup;
        // Every setup but "missing" creates the directory; the rest then place one entry in it.
        if (setup != "missing") fs::create_directories(dir);
        if (setup == "other") write_file(dir / "notes.txt", "x");
        if (setup == "slot-dir") fs::create_directory(dir / "x.zorvane-save");
        // Two bytes that form no envelope, giving the corrupt-data reason.
        if (setup == "garbage") write_file(dir / "x.zorvane-save", std::string_view("\x01\xff", 2));
        if (setup == "schema-10" || setup == "foreign-replay") {
            // The envelope holds a fresh default runner's world and an empty notebook; for
            // "foreign-replay" its replay log takes a seed one more than the world's, which the
            // load must refuse.
            NativeRunner other = runner::runner_test::default_runner();
            persistence::NativeSaveEnvelope e;
            auto world = sim::save::try_encode(other.world());
            ASSERT_TRUE(world);
            const std::vector<std::uint8_t> notebook = terminal_ui::Notebook{}.encode();
            e.world_save = *world;
            e.notebook = notebook;
            e.replay_log =
                replay::ReplayLog::create(other.world().site.seed + (setup == "foreign-replay" ? 1 : 0));
            auto bytes = persistence::encode_native_save(e);
            ASSERT_TRUE(bytes);
            if (setup == "schema-10") {
                // The schema is the body's first field; patch it inside an uncompressed bare envelope.
                auto save = persistence::decode_native_save(*bytes);
                ASSERT_TRUE(save);
                std::vector<std::uint8_t> body(save->body.view().begin(), save->body.view().end());
                // Only the bare body is written for this row, so the file the load reads begins
                // with the patched schema byte.
                body[0] = 10;  // a varint: the schema's only byte
                write_file(dir / "x.zorvane-save",
                    std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
            } else {
                write_file(dir / "x.zorvane-save",
                    std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            }
        }
        Terminal t(dir);
        // Two steps and a pin give the world and notebook state that a refusal must leave
        // untouched.
        t.steps(2);
        ASSERT_EQ(t.card("pin ant 5:1").title.empty(), false);
        const Observed before = observe(t);
        const std::size_t from = t.runner.backend().backend_log.size();
        EXPECT_EQ(t.card(c.line), c.card);
        EXPECT_EQ(observe(t), before);
        if (!c.events.empty()) {
            EXPECT_EQ(t.events_since(from), c.events);
        }
    }
}

// A load of a name no save may take answers as the save of it does, in the load's words, with
// a save directory or without one; only a file an earlier save left under the name is read.
TEST(LoadCommand, ANameTheRulesRefuseIsRefusedAsASaveRefusesIt) {
    const std::string reason =
        "its name must have 1 to 64 printable characters, hold no `/`, `\\` or `:`, and not be `.` or `..`";
    const std::string reversed =
        "spring\xE2\x80\xAE"
        "gpj";
    for (const bool with_dir : {true, false}) {
        for (const std::string& name :
            {std::string("a/b"), std::string(".."), reversed, std::string("\xE2\x80\x8B")}) {
            SCOPED_TRACE(testing::Message() << name << (with_dir ? " with a directory" : " without one"));
            const TempDir tmp;
            Terminal t(with_dir ? std::optional<fs::path>(tmp.path) : std::nullopt);
            // A save under a valid name first leaves the session holding a slot, so the failed
            // save and load below run next to real content.
            ASSERT_EQ(t.card("save \"other\"").title, "Save stored");
            const ResultCard saved = t.card("save \"" + name + "\"");
            EXPECT_EQ(saved.body,
                "Save \"" + name + "\" could not be stored: " + reason + ". Existing saves are untouched.");
            const Observed before = observe(t);
            const std::size_t from = t.runner.backend().backend_log.size();
            // The load answers with the same reason as the save, in the load's words, and logs
            // `requested` and then `failed` with the name-rule error.
            EXPECT_EQ(t.card("load \"" + name + "\""), (ResultCard{"Load failed",
                                                           "Save \"" + name + "\" could not be loaded: " +
                                                               reason + ".\nThe current world is untouched.",
                                                           "load \"" + name + "\"", ResultSeverity::Error}));
            EXPECT_EQ(observe(t), before);
            EXPECT_EQ(t.events_since(from), (std::vector<std::string>{"backend.load.requested slot=" + name,
                                                "backend.load.failed slot=" + name +
                                                    " error=" + std::string(persistence::kSaveNameError)}));
        }
    }
}

// A save an earlier version stored under a name that now breaks the rules (a right-to-left
// override in it) still loads by that name, from the disk; saving under it again is refused.
TEST(LoadCommand, AFileLeftUnderANameNowRefusedStillLoadsByIt) {
    const TempDir tmp;
    Terminal t(tmp.path);
    t.steps(3);
    const std::uint64_t h0 = t.runner.state_hash();
    ASSERT_EQ(t.card("save \"spring\"").title, "Save stored");
    const std::string reversed =
        "spring\xE2\x80\xAE"
        "gpj";
    // The file is renamed to a name the rules now refuse, standing in the place an earlier writer
    // would have left it.
    fs::rename(tmp.path / "spring.zorvane-save", tmp.path / (reversed + ".zorvane-save"));
    // Clearing the runner's in-memory copies leaves the renamed file as the only source for the
    // load.
    runner::RunnerProbe::named_saves(t.runner).clear();
    t.steps(5);
    ASSERT_NE(t.runner.state_hash(), h0);
    // The load finds the file under the refused name and restores the world saved three steps in.
    const ResultCard loaded = t.card("load \" " + reversed + "\"");
    EXPECT_EQ(loaded.title, "Save loaded") << loaded.body;
    EXPECT_EQ(t.runner.state_hash(), h0);
    EXPECT_EQ(t.card("save \"" + reversed + "\"").title, "Save rejected");
    // The refused save leaves the existing file in place and not empty.
    EXPECT_EQ(read_file(tmp.path / (reversed + ".zorvane-save")).empty(), false);
}

TEST(LoadCommand, IsBlockedWhileAWorldCommandWaits) {
    Terminal t(std::nullopt);
    ASSERT_EQ(t.card("save \"a\"").title, "Save stored");
    ASSERT_EQ(t.card("food 10,5").title, "Command queued");
    const std::size_t from = t.runner.backend().backend_log.size();
    const ResultCard blocked = t.card("load \"a\"");
    // While a world command is queued, the load is refused with an error card before anything is
    // logged, not even a request.
    EXPECT_EQ(blocked, (ResultCard{"Load blocked",
                           "Please wait for the current world command to finish and settle before replacing "
                           "this session.",
                           "load \"a\"", ResultSeverity::Error}));
    EXPECT_TRUE(t.events_since(from).empty());
    // One step decides the queued placement, after which the same load goes through.
    t.steps(1);
    EXPECT_EQ(t.card("load \"a\"").title, "Save loaded");
}

TEST(LoadCommand, ARealWorldCatchesUpTheHoursAwayOnItsWallCalendar) {
    sim::WorldSetup setup = default_world_setup();
    setup.mode = sim::WorldMode::Real;
    Terminal t(std::nullopt, setup_runner(setup));
    ASSERT_EQ(t.card("save \"real\"").title, "Save stored");
    // Three hours and a little later, one hour east of UTC.
    runner::RunnerProbe::clock(t.runner) =
        std::make_shared<runner::FixedClock>(runner::RealTime{1'721'044'800 + 3 * 3'600 + 5, 0}, 60);
    const ResultCard card = t.card("load \"real\"");
    EXPECT_EQ(card.title, "Save loaded");
    // The body starts with the restore text and then reports three game hours simulated, followed
    // by the counts it gives after "eggs=".
    EXPECT_TRUE(card.body.starts_with("named save `real` restored; 3 game hours simulated while away (eggs="))
        << card.body;
    const sim::Clock& clock = t.runner.world().site.clock;
    EXPECT_EQ(clock.mode, sim::kClockWallFixed);
    EXPECT_EQ(clock.utc_offset_minutes, 60);
    // After the catch-up the clock is wall-fixed at a 60-minute offset, its base seconds are the
    // base time plus one hour, and no observed weather is held.
    EXPECT_EQ(clock.base_seconds, 1'721'044'800 + 3'600);
    EXPECT_EQ(t.runner.world().site.ticks_per_unit, 60u);
    EXPECT_TRUE(t.runner.world().site.observed_weather.empty());
}

TEST(LoadCommand, OnlyASaveThatKnowsItsTimeCatchesUp) {
    Terminal t(std::nullopt);
    auto world = sim::save::try_encode(t.runner.world());
    ASSERT_TRUE(world);
    persistence::save_test::OldEnvelope old;
    old.world_save = *world;
    old.notebook = terminal_ui::Notebook{}.encode();
    // An old-format body with no record of when it was written; loading it restores the world but
    // simulates nothing.
    t.runner.keep_named_save("bare", persistence::save_test::old_body(0, old));
    ASSERT_EQ(t.card("save \"timed\"").title, "Save stored");
    // Ten minutes later a Sandbox world is ten game hours behind.
    runner::RunnerProbe::clock(t.runner) =
        std::make_shared<runner::FixedClock>(runner::RealTime{1'721'044'800 + 600, 250'000'000}, 0);

    EXPECT_EQ(t.card("load \"bare\"").body, "named save `bare` restored");
    const std::uint64_t units = t.runner.world().site.clock.units;
    const ResultCard timed = t.card("load \"timed\"");
    EXPECT_TRUE(timed.body.starts_with("named save `timed` restored; 10 game hours simulated while away"))
        << timed.body;
    // The catch-up moves the clock's units beyond those the bare load left in place.
    EXPECT_GT(t.runner.world().site.clock.units, units);
}

TEST(LoadErrorReason, NamesTheReasonClassOfAnErrorText) {
    struct Case {
        std::string_view error;
        std::string reason;
    };
    // An "unsupported native save schema " prefix takes whatever follows as the version, even
    // nothing; an envelope error with a detail after the colon means corrupt data; the exact
    // name-rule error gives the rules; any other text, including the bare envelope message or a
    // prefix of the name-rule error, means unreadable data.
    const Case kCases[] = {
        {"unsupported native save schema 12", "save version 12 is not supported"},
        {"unsupported native save schema ", "save version  is not supported"},
        {"invalid native save envelope: truncated", "the save data is corrupt"},
        {"invalid native save envelope", "the save data could not be read"},
        {persistence::kSaveNameError,
            "its name must have 1 to 64 printable characters, hold no `/`, `\\` or `:`, and not be `.` or "
            "`..`"},
        {"save name must be", "the save data could not be read"},
        {"read save: Input/output error", "the save data could not be read"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(load_error_reason(en_gb(), c.error), c.reason);
    }
}

}  // namespace
}  // namespace zorvane::app::terminal
