/*
 * Exercises the save-slot functions against real files in fresh scratch directories: name checking
 * and trimming, slot path joining, bounded slot reads, atomic writes and the removal of
 * temporaries left by dead writers. Most tests are tables run under SCOPED_TRACE, and small
 * helpers fold a result into one string ("ok: …", or the error kind's number and its text), so
 * each expectation is a single comparison. Disk conditions are staged with POSIX calls: FIFOs,
 * symbolic and hard links, a lowered file-size limit, a forked child that has already been reaped,
 * and back-dated timestamps. Each test makes its own ScratchDir, so tests share no files.
 */
#include "app/persistence/save_slots.hpp"

#include "core/testing/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvane::app::persistence {
namespace {

using core::entry_names;
using core::read_file;
using core::ScratchDir;
using core::write_file;
using Names = std::set<std::string>;
using namespace std::string_literals;

// "ok: <trimmed name>" or the refusal text.
[[nodiscard]] std::string name_outcome(std::string_view name) {
    auto r = validate_save_name(name);
    // The accepted view is copied into the returned string here, so the outcome no longer depends
    // on the lifetime of `name`.
    return r ? "ok: " + std::string(*r) : r.error();
}

TEST(SaveName, IsTrimmedCountedInBytesAndRefusedWithOneText) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::string refused(kSaveNameError);
    // The euro sign U+20AC, used to show that the 64 limit counts bytes rather than characters.
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string euros_63;
    // 21 euros are 63 bytes: one more letter makes 64 and is accepted, one more euro makes 66 and
    // is refused.
    for (int i = 0; i < 21; ++i) euros_63 += euro;
    // Trimming follows Unicode White_Space, so U+00A0, U+3000, U+2003 and U+0085 go at the ends
    // while U+200B does not. U+0085 is still refused inside a name as a C1 control, whereas the
    // line separator U+2028 is kept inside. Only "." and ".." are refused as dot names, so "..."
    // passes.
    const Case kCases[] = {
        {"one letter", "a", "ok: a"},
        {"64 bytes", std::string(64, 'x'), "ok: " + std::string(64, 'x')},
        {"65 bytes", std::string(65, 'x'), refused},
        {"64 bytes once trimmed", "  " + std::string(64, 'x') + "\t\n", "ok: " + std::string(64, 'x')},
        {"two 3-byte characters are 6 bytes", euro + euro, "ok: " + euro + euro},
        {"21 three-byte characters and a letter are 64 bytes", euros_63 + "a", "ok: " + euros_63 + "a"},
        {"22 three-byte characters are 66 bytes", euros_63 + euro, refused},
        {"blanks around a letter", " a ", "ok: a"},
        {"trailing newline", "colony\n", "ok: colony"},
        {"no-break and ideographic spaces trim",
            "\xC2\xA0"
            "nest\xE3\x80\x80",
            "ok: nest"},
        {"next line (U+0085) trims at the ends",
            "\xC2\x85"
            "nest\xC2\x85",
            "ok: nest"},
        {"zero-width space is no white space, and no printable character", "\xE2\x80\x8B", refused},
        {"inner blank stays", "spring colony", "ok: spring colony"},
        {"empty", "", refused},
        {"only blanks", " \t\r\n\xE2\x80\x83", refused},
        {"dot", ".", refused},
        {"two dots", " .. ", refused},
        {"three dots", "...", "ok: ..."},
        {"slash", "a/b", refused},
        {"backslash", "a\\b", refused},
        {"colon", "c:", refused},
        {"parent path", "../x", refused},
        {"tab inside", "a\tb", refused},
        {"NUL inside", "a\0b"s, refused},
        {"DEL inside",
            "a\x7F"
            "b",
            refused},
        {"C1 control inside",
            "a\xC2\x9F"
            "b",
            refused},
        {"next line inside",
            "a\xC2\x85"
            "b",
            refused},
        {"not UTF-8", "a\xFF", refused},
        {"a combining accent", "e\xCC\x81", "ok: e\xCC\x81"},
        {"an emoji", "\xF0\x9F\x98\x80", "ok: \xF0\x9F\x98\x80"},
        {"a private-use character", "\xEE\x80\x80", "ok: \xEE\x80\x80"},
        {"a line separator inside",
            "a\xE2\x80\xA8"
            "b",
            "ok: a\xE2\x80\xA8"
            "b"},
        {"cut UTF-8 sequence", "a\xE2\x82", refused},
    };
    for (const Case& c : kCases) {
        // Labels any failure below with the case's name, since the loop would otherwise report
        // every row alike.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(name_outcome(c.input), c.expected);
    }
}

// Characters that show nothing of their own, or nothing yet, let one name read as another:
// "a<RLO>gpj.exe" shows as "aexe.jpg". A new name may hold none of them; a name that only they
// break is still one an earlier save may have used, and so may still be read by.
TEST(SaveName, FormatAndUnassignedCharactersAreRefusedInNewNamesOnly) {
    struct Case {
        const char* name;
        std::string character;
    };
    const Case kCases[] = {
        {"soft hyphen U+00AD", "\xC2\xAD"},
        {"unassigned U+0378", "\xCD\xB8"},
        {"Arabic letter mark U+061C", "\xD8\x9C"},
        {"Mongolian vowel separator U+180E", "\xE1\xA0\x8E"},
        {"zero-width space U+200B", "\xE2\x80\x8B"},
        {"zero-width joiner U+200D", "\xE2\x80\x8D"},
        {"right-to-left mark U+200F", "\xE2\x80\x8F"},
        {"left-to-right embedding U+202A", "\xE2\x80\xAA"},
        {"right-to-left override U+202E", "\xE2\x80\xAE"},
        {"word joiner U+2060", "\xE2\x81\xA0"},
        {"invisible plus U+2064", "\xE2\x81\xA4"},
        {"left-to-right isolate U+2066", "\xE2\x81\xA6"},
        {"pop directional isolate U+2069", "\xE2\x81\xA9"},
        {"nominal digit shapes U+206F", "\xE2\x81\xAF"},
        {"noncharacter U+FDD0", "\xEF\xB7\x90"},
        {"byte order mark U+FEFF", "\xEF\xBB\xBF"},
        {"interlinear annotation U+FFF9", "\xEF\xBF\xB9"},
        {"noncharacter U+FFFF", "\xEF\xBF\xBF"},
        {"language tag U+E0001", "\xF3\xA0\x80\x81"},
        {"tag letter U+E0041", "\xF3\xA0\x81\x81"},
        {"noncharacter U+10FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each character is tried alone, between two letters, and after a leading blank that the
        // existing-name rule trims away.
        for (const std::string& name : {c.character, "a" + c.character + "b", " " + c.character}) {
            EXPECT_EQ(name_outcome(name), kSaveNameError);
            auto existing = validate_existing_save_name(name);
            ASSERT_TRUE(existing.has_value());
            // The leading blank is the only white space in these names, so the trimmed view is the
            // name minus its first byte.
            EXPECT_EQ(*existing, name.substr(name.starts_with(' ') ? 1 : 0));
            // Paths are formed only for names that pass the new-name rule, so none of these names
            // gets a slot path.
            EXPECT_EQ(durable_save_path("/saves", name).error(), kSaveNameError);
        }
    }
    // The rest of the rules hold for names an earlier save may have used.
    for (const std::string name : {"a/\xE2\x80\xAE", "..", "a\tb", "a\xFF"})
        EXPECT_EQ(validate_existing_save_name(name).error(), kSaveNameError);
}

TEST(SaveName, TheSlotPathJoinsOnlyTheTrimmedNameAndItsExtension) {
    const std::filesystem::path dir = "/saves";
    EXPECT_EQ(durable_save_path(dir, "  spring colony\n").value(), "/saves/spring colony.zorvane-save");
    // Three dots and then the extension's own dot make four dots in a row.
    EXPECT_EQ(durable_save_path(dir, "...").value(), "/saves/....zorvane-save");
    EXPECT_EQ(durable_save_path(dir, "../etc/passwd").error(), kSaveNameError);
    EXPECT_EQ(durable_save_path(dir, "/abs").error(), kSaveNameError);
}

// "ok: <byte count>" or "<kind> <text>".
[[nodiscard]] std::string read_outcome(const std::filesystem::path& dir, std::string_view name) {
    auto r = read_durable_save(dir, name);
    if (r) return "ok: " + std::to_string(r->size());
    // The kind is printed as its enum number: 0 InvalidName, 1 NotFound, 2 NotAFile, 3 TooLarge, 4
    // Io, which the expected strings below rely on.
    return std::to_string(static_cast<int>(r.error().kind)) + " " + r.error().text;
}

void make_sparse(const std::filesystem::path& path, std::uint64_t size) {
    // Starts from an empty file and extends it to `size`, so a 64 MiB slot is staged without the
    // test writing 64 MiB of data itself.
    write_file(path, "");
    std::filesystem::resize_file(path, size);
}

TEST(SlotRead, ReadsTheBytesUnchanged) {
    ScratchDir dir;
    // The string literal suffix keeps the embedded NUL; NUL, 0xFF and CR LF all have to come back
    // byte for byte.
    const std::string bytes = "ZVSC\0\x01\xFF\r\n"s;
    write_file(dir.path() / "a b.zorvane-save", bytes);
    // " a b " is trimmed to "a b", the name the file was written under.
    EXPECT_EQ(read_durable_save(dir.path(), " a b ").value(), bytes);
}

// A blocking read of the FIFO would hang this test rather than fail it, so passing shows the read
// never waits on a pipe.
TEST(SlotRead, RefusesWhatIsNoSlotFileWithoutBlocking) {
    using K = SlotReadErrorKind;
    const auto kind = [](K k) { return std::to_string(static_cast<int>(k)) + " "; };
    struct Case {
        const char* name;
        // The captureless lambdas in the table convert to this plain function pointer.
        void (*prepare)(const std::filesystem::path& slot);
        std::string expected;
    };
    const Case kCases[] = {
        {"no file", [](const auto&) {}, kind(K::NotFound) + "read save metadata: No such file or directory"},
        {"a directory", [](const auto& p) { std::filesystem::create_directory(p); },
            kind(K::NotAFile) + "save slot path is not a file"},
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
            kind(K::NotAFile) + "save slot path is not a file"},
        {"a link to a directory",
            [](const auto& p) { std::filesystem::create_directory_symlink(p.parent_path(), p); },
            kind(K::NotAFile) + "save slot path is not a file"},
        {"a dangling link", [](const auto& p) { std::filesystem::create_symlink(p.string() + ".gone", p); },
            kind(K::NotFound) + "read save metadata: No such file or directory"},
        {"a link loop", [](const auto& p) { std::filesystem::create_symlink(p, p); },
            kind(K::Io) + "read save metadata: Too many levels of symbolic links"},
        {"a link to a file",
            [](const auto& p) {
                write_file(p.string() + ".real", "12345");
                // The slot is a link to a five-byte file; "ok: 5" shows links are followed to a
                // regular file.
                std::filesystem::create_symlink(p.string() + ".real", p);
            },
            "ok: 5"},
        {"exactly 64 MiB", [](const auto& p) { make_sparse(p, kSlotFileLimitBytes); },
            "ok: " + std::to_string(kSlotFileLimitBytes)},
        {"one byte over 64 MiB", [](const auto& p) { make_sparse(p, kSlotFileLimitBytes + 1); },
            kind(K::TooLarge) + "durable save exceeds the 64 MiB slot limit"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh directory per case, so one case's link or FIFO cannot shadow the next case's
        // slot.
        ScratchDir dir;
        c.prepare(dir.path() / "slot.zorvane-save");
        EXPECT_EQ(read_outcome(dir.path(), "slot"), c.expected);
    }
}

// A slot file an earlier save left under a name the rules now refuse is read by that name;
// where there is none, the name is refused as a new slot's would be.
TEST(SlotRead, FindsAFileLeftUnderANameNowRefusedAndRefusesTheNameElsewhere) {
    ScratchDir dir;
    const std::string reversed =
        "spring\xE2\x80\xAE"
        "gpj";
    write_file(dir.path() / (reversed + ".zorvane-save"), "old bytes");
    // The name holds U+202E and is refused for new slots, yet the file saved under it exists, so
    // the read succeeds after trimming the two blanks: "old bytes" is 9 bytes.
    EXPECT_EQ(read_outcome(dir.path(), "  " + reversed), "ok: 9");
    // No file carries this zero-width-space name, so it is refused as a new name would be (0)
    // rather than reported missing.
    EXPECT_EQ(read_outcome(dir.path(), "spring\xE2\x80\x8B"), "0 " + std::string(kSaveNameError));
    // Without the save directory there is no earlier file either, so this too is InvalidName and
    // not NotFound.
    EXPECT_EQ(read_outcome(dir.path() / "absent", reversed), "0 " + std::string(kSaveNameError));
    // A directory stands under the zero-width-space name, so the name counts as an existing one
    // and the read goes on to NotAFile (2).
    std::filesystem::create_directory(dir.path() / "dir\xE2\x80\x8B.zorvane-save");
    EXPECT_EQ(read_outcome(dir.path(), "dir\xE2\x80\x8B"), "2 " + std::string(kSlotNotAFileError));
}

TEST(SlotRead, ChecksTheNameBeforeTouchingTheDisk) {
    ScratchDir dir;
    write_file(dir.path() / "x.zorvane-save", "bytes");  // what "../<dir>/x" would reach
    // This name would climb out and back into the same directory and reach the file written above,
    // yet it is refused (0) before any lookup.
    const std::string name = "../" + dir.path().filename().string() + "/x";
    EXPECT_EQ(read_outcome(dir.path(), name), "0 " + std::string(kSaveNameError));
    EXPECT_EQ(read_outcome(dir.path() / "absent", "x"), "1 read save metadata: No such file or directory");
    write_file(dir.path() / "file", "");
    // When the save directory is a plain file the lookup fails with ENOTDIR, which is reported as
    // Io (4), not NotFound.
    EXPECT_EQ(read_outcome(dir.path() / "file", "x"), "4 read save metadata: Not a directory");
}

TEST(AtomicWrite, CreatesTheDirectoryWithItsParentsAndLeavesOnlyTheTarget) {
    ScratchDir dir;
    // Three missing levels must all be created by the first write.
    const auto saves = dir.path() / "data" / "Zorvane" / "saves";
    auto first = write_atomic_file(saves, "a.zorvane-save", "first");
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_FALSE(first->directory_flush_error.has_value());
    auto second = write_atomic_file(saves, "a.zorvane-save", "second");
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(read_durable_save(saves, "a").value(), "second");
    // Only the target remains after two writes, so neither write left a temporary beside it.
    EXPECT_EQ(entry_names(saves), (Names{"a.zorvane-save"}));
}

TEST(AtomicWrite, RefusesANameThatIsNoPortableLeafBeforeTouchingAnything) {
    // Empty, separators, control characters, C1 U+0080 and invalid UTF-8 are all refused as leaf
    // names.
    const std::string kCases[] = {"", "a/b", "..\\b", "a\tb", "a\nb", "a\x7F"s, "a\xC2\x80", "a\xFF"};
    for (const std::string& name : kCases) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        EXPECT_EQ(write_atomic_file(dir.path() / "new", name, "bytes").error(), kLeafNameError);
        // Nothing was created, not even the missing "new" directory, since the name is checked
        // first.
        EXPECT_TRUE(entry_names(dir.path()).empty());
    }
}

TEST(AtomicWrite, ADirectoryThatCannotBeCreatedIsReported) {
    ScratchDir dir;
    write_file(dir.path() / "file", "");
    // A path component is a plain file, so creating the directory fails with ENOTDIR.
    EXPECT_EQ(write_atomic_file(dir.path() / "file" / "saves", "a", "bytes").error(),
        "create save directory: Not a directory");
}

// Lowers the file-size limit for the scope, so that writes fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // SIGXFSZ is ignored so that writing past the limit fails with EFBIG ("File too large")
        // instead of ending the test process.
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

private:
    // The limits in force before the constructor, restored by the destructor.
    rlimit old_{};
    void (*old_signal_)(int) = nullptr;
};

TEST(AtomicWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDir dir;
    ASSERT_TRUE(write_atomic_file(dir.path(), "a.zorvane-save", "old save").has_value());
    // Declared outside the block so that the result outlives the lowered limit, and the checks
    // below run with the old limit back.
    std::expected<AtomicWriteCommitted, std::string> failed;
    {
        FileSizeLimit limit(1024);
        // 4096 bytes against a 1024-byte limit, so writing the temporary fails partway through.
        failed = write_atomic_file(dir.path(), "a.zorvane-save", std::string(4096, 'n'));
    }
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "write and flush temporary save: File too large");
    EXPECT_EQ(read_file(dir.path() / "a.zorvane-save"), "old save");
    // The partly written temporary has been removed; only the old target remains.
    EXPECT_EQ(entry_names(dir.path()), (Names{"a.zorvane-save"}));
}

TEST(AtomicWrite, APlantedLinkAtTheTemporaryNameFailsAndItsTargetIsUntouched) {
    ScratchDir dir;
    ScratchDir elsewhere;
    const auto victim = elsewhere.path() / "victim";
    write_file(victim, "victim bytes");
    write_file(dir.path() / "a.zorvane-save", "old save");
    const auto temporary =
        dir.path() / temporary_file_name("a.zorvane-save", static_cast<std::uint64_t>(::getpid()));
    // A link to a file outside the directory, planted at exactly the temporary name this process
    // would write.
    std::filesystem::create_symlink(victim, temporary);

    auto failed = write_atomic_file(dir.path(), "a.zorvane-save", "new save");
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "write and flush temporary save: Too many levels of symbolic links");
    // The write failed instead of following the link, so the file it points to keeps its bytes.
    EXPECT_EQ(read_file(victim), "victim bytes");
    EXPECT_EQ(read_file(dir.path() / "a.zorvane-save"), "old save");
    // The planted link itself is gone as well, leaving only the target.
    EXPECT_EQ(entry_names(dir.path()), (Names{"a.zorvane-save"}));
}

TEST(AtomicWrite, ATemporaryThatCannotBeRemovedIsNamedInTheError) {
    ScratchDir dir;
    const auto temporary =
        dir.path() / temporary_file_name("a.zorvane-save", static_cast<std::uint64_t>(::getpid()));
    // A directory at the temporary name makes both writing it and removing it fail with EISDIR, so
    // both texts appear, joined by "; ".
    std::filesystem::create_directory(temporary);
    EXPECT_EQ(write_atomic_file(dir.path(), "a.zorvane-save", "new").error(),
        "write and flush temporary save: Is a directory; remove incomplete temporary save: Is a directory");
}

TEST(AtomicWrite, AFailedRenameIsACommitFailure) {
    ScratchDir dir;
    // The target is a non-empty directory, so the rename over it fails.
    std::filesystem::create_directories(dir.path() / "a.zorvane-save" / "inside");
    EXPECT_EQ(write_atomic_file(dir.path(), "a.zorvane-save", "new").error(),
        "commit save atomically: Is a directory");
    // The temporary has been removed again after the failed rename.
    EXPECT_EQ(entry_names(dir.path()), (Names{"a.zorvane-save"}));
}

TEST(AtomicWrite, TheTemporaryNameCarriesTheTargetAndTheProcessId) {
    // The format: a dot, the target name, ".tmp-" and the process id in decimal.
    EXPECT_EQ(temporary_file_name("a.zorvane-save", 4242), ".a.zorvane-save.tmp-4242");
}

// The id of a process that has ended and been reaped: nothing answers to it until the kernel
// hands it out again, after a whole turn of the id space.
[[nodiscard]] std::uint64_t ended_process() {
    const pid_t child = ::fork();
    // The child leaves with _exit so that it runs none of the parent's exit handlers or test
    // framework teardown.
    if (child == 0) ::_exit(0);
    EXPECT_GT(child, 0);
    int status = 0;
    // Reaping the child frees its id, so a check for that process finds none.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return static_cast<std::uint64_t>(child);
}

// Sets the entry's (not a link's target's) last write a day back.
void age_by_a_day(const std::filesystem::path& path) {
    const auto day_ago = std::chrono::system_clock::now() - std::chrono::hours(24);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(day_ago.time_since_epoch());
    // Whole seconds only; a day back is far beyond kStaleTemporaryAge, so the exact instant does
    // not matter.
    const timespec when{static_cast<time_t>(seconds.count()), 0};
    const timespec times[2]{when, when};
    // AT_SYMLINK_NOFOLLOW sets the times of a link itself, so the planted link is aged and its
    // target is not.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(AtomicWrite, RemovesWhatKilledSavesLeftButNothingOfALiveWriter) {
    ScratchDir dir;
    const std::uint64_t dead = ended_process();
    // The parent process outlives this test, so its id stands for a writer that is still alive.
    const auto parent = static_cast<std::uint64_t>(::getppid());
    const std::string stale_same = temporary_file_name("a.zorvane-save", dead);
    const std::string stale_other = temporary_file_name("spring colony.zorvane-save", dead);
    const std::string live = temporary_file_name("a.zorvane-save", parent);
    // Init exists but may not be signalled by us: still a live writer.
    const std::string unsignalled = temporary_file_name("b.zorvane-save", 1);
    for (const std::string& name : {stale_same, stale_other, live, unsignalled}) {
        write_file(dir.path() / name, "half a save");
        age_by_a_day(dir.path() / name);
    }

    // The write cleans up first, removing stale temporaries of other slots too, not only those of
    // its own target.
    ASSERT_TRUE(write_atomic_file(dir.path(), "a.zorvane-save", "new save").has_value());
    EXPECT_EQ(read_file(dir.path() / "a.zorvane-save"), "new save");
    // Both dead-writer temporaries are gone; the live parent's and init's temporaries stay.
    EXPECT_EQ(entry_names(dir.path()), (Names{"a.zorvane-save", live, unsignalled}));
}

TEST(StaleTemporaries, OnlyOurOwnOldRegularFilesOfEndedWritersGo) {
    ScratchDir dir;
    ScratchDir elsewhere;
    const std::uint64_t dead = ended_process();
    const std::string pid = std::to_string(dead);
    const std::string ours = temporary_file_name("a.zorvane-save", dead);
    // Every name here is one a save never writes.
    const std::string kForeignNames[] = {
        ".a.zorvane-save.tmp-0" + pid,
        ".a.zorvane-save.tmp-" + pid + "x",
        ".a.zorvane-save.tmp-" + pid + ".bak",
        "a.zorvane-save.tmp-" + pid,
        ".a.json.tmp-" + pid,
        ". a.zorvane-save.tmp-" + pid,
        ".a:b.zorvane-save.tmp-" + pid,
        "..zorvane-save.tmp-" + pid,
        ".a.zorvane-save.tmp-",
        ".a.zorvane-save.tmp-0",
        ".a.zorvane-save.tmp-99999999999",
        ".a.zorvane-save.tmp--" + pid,
    };
    // Each of these is old and names the dead id, yet none matches a temporary name exactly, so
    // all must stay.
    for (const std::string& name : kForeignNames) write_file(dir.path() / name, "not ours");
    // Our name, but not a file a save wrote and abandoned.
    std::filesystem::create_directory(dir.path() / temporary_file_name("dir.zorvane-save", dead));
    write_file(elsewhere.path() / "victim", "victim bytes");
    // Our name, but a symbolic link, which must not be removed or followed.
    std::filesystem::create_symlink(
        elsewhere.path() / "victim", dir.path() / temporary_file_name("link.zorvane-save", dead));
    write_file(dir.path() / "other name", "linked");
    // Our name, but a regular file with two links, so it stays and "other name" keeps its bytes.
    std::filesystem::create_hard_link(
        dir.path() / "other name", dir.path() / temporary_file_name("hard.zorvane-save", dead));
    const Names foreign = entry_names(dir.path());
    // Everything staged so far is aged a day, so age alone cannot be what keeps them.
    for (const std::string& name : foreign) age_by_a_day(dir.path() / name);
    // A writer that seems gone but wrote a moment ago may live where its id means nothing here.
    write_file(dir.path() / temporary_file_name("recent.zorvane-save", dead), "just written");
    write_file(dir.path() / ours, "half a save");
    age_by_a_day(dir.path() / ours);

    const auto now = std::chrono::system_clock::now();
    // Only the aged regular file with one link of the dead writer goes.
    EXPECT_EQ(remove_stale_temporaries(dir.path(), now), std::vector<std::string>{ours});
    Names left = foreign;
    left.insert(temporary_file_name("recent.zorvane-save", dead));
    EXPECT_EQ(entry_names(dir.path()), left);
    EXPECT_EQ(read_file(elsewhere.path() / "victim"), "victim bytes");
    EXPECT_EQ(read_file(dir.path() / "other name"), "linked");
    // Past the waiting time the recent one goes too.
    EXPECT_EQ(remove_stale_temporaries(dir.path(), now + kStaleTemporaryAge),
        std::vector<std::string>{temporary_file_name("recent.zorvane-save", dead)});
}

}  // namespace
}  // namespace zorvane::app::persistence
