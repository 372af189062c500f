/*
 * Runs replace_file_atomically against real directories: a plain write and replace, empty content,
 * things planted at the temporary name, a failed rename and a missing directory. Each test builds
 * its own scratch directories and checks the error stage, the system's error text, whether cleanup
 * failed, and which names the directory holds afterwards.
 */
#include "core/atomic_file.hpp"

#include "core/testing/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane::core {
namespace {

using Names = std::set<std::string>;

// Both calls can use the temporary name ".t" because each successful rename moves it away. The
// longer second content shows that the target is replaced whole.
TEST(AtomicReplace, WritesANewFileAndReplacesAnOldOneLeavingNoTemporary) {
    ScratchDir dir;
    ASSERT_TRUE(replace_file_atomically(dir.path(), ".t", "target", "first").has_value());
    EXPECT_EQ(read_file(dir.path() / "target"), "first");
    auto done = replace_file_atomically(dir.path(), ".t", "target", "second, longer");
    ASSERT_TRUE(done.has_value());
    EXPECT_FALSE(done->directory_flush_error.has_value());
    EXPECT_EQ(read_file(dir.path() / "target"), "second, longer");
    EXPECT_EQ(entry_names(dir.path()), (Names{"target"}));
}

TEST(AtomicReplace, EmptyBytesMakeAnEmptyFile) {
    ScratchDir dir;
    write_file(dir.path() / "target", "old");
    // With no bytes the write loop never runs, yet the rename still swaps an empty file in over
    // "old".
    ASSERT_TRUE(replace_file_atomically(dir.path(), ".t", "target", "").has_value());
    EXPECT_EQ(read_file(dir.path() / "target"), "");
}

// Whatever stands at the temporary name, the target and anything the name points to keep
// their bytes, and the call returns (a FIFO there must not wait for a reader).
TEST(AtomicReplace, RefusesWhatIsPlantedAtTheTemporaryName) {
    // plant receives the temporary path and the victim path. temporary_remains is also the
    // expected presence of cleanup_error, since only a failed unlink leaves the name behind.
    struct Case {
        const char* name;
        void (*plant)(const std::filesystem::path& temporary, const std::filesystem::path& victim);
        const char* text;
        bool temporary_remains;
    };
    // O_NOFOLLOW makes both symbolic links fail the open with ELOOP. A hard link opens but counts
    // two links. A FIFO without a reader fails with ENXIO under O_NONBLOCK. A directory fails with
    // EISDIR and is the one case that unlink cannot remove.
    const Case kCases[] = {
        {"symbolic link to a file",
            [](const auto& t, const auto& v) { std::filesystem::create_symlink(v, t); },
            "Too many levels of symbolic links", false},
        {"dangling symbolic link",
            [](const auto& t, const auto& v) { std::filesystem::create_symlink(v.string() + ".absent", t); },
            "Too many levels of symbolic links", false},
        {"hard link to a file", [](const auto& t, const auto& v) { std::filesystem::create_hard_link(v, t); },
            "temporary file has other links", false},
        // Without a reader the open itself fails; with one it would be refused as no regular file.
        {"fifo", [](const auto& t, const auto&) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); },
            "No such device or address", false},
        {"directory", [](const auto& t, const auto&) { std::filesystem::create_directory(t); },
            "Is a directory", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScratchDir elsewhere;
        // The victim sits in another directory, so the final name check sees only what the call
        // left in dir.
        const auto victim = elsewhere.path() / "victim";
        write_file(victim, "victim bytes");
        write_file(dir.path() / "target", "old bytes");
        c.plant(dir.path() / ".t", victim);

        auto done = replace_file_atomically(dir.path(), ".t", "target", "new bytes");
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().stage, AtomicReplaceStage::WriteTemporary);
        EXPECT_EQ(done.error().text, c.text);
        EXPECT_EQ(done.error().cleanup_error.has_value(), c.temporary_remains);
        EXPECT_EQ(read_file(victim), "victim bytes");
        EXPECT_EQ(read_file(dir.path() / "target"), "old bytes");
        EXPECT_EQ(entry_names(dir.path()), (c.temporary_remains ? Names{".t", "target"} : Names{"target"}));
    }
}

TEST(AtomicReplace, AFifoWithAReaderAtTheTemporaryNameIsNeverWrittenTo) {
    ScratchDir dir;
    const auto fifo = dir.path() / ".t";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A nonblocking reader lets the write-only open succeed, so the refusal must come from the
    // fstat check. Reading 0 bytes afterwards means end of file, not data.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto done = replace_file_atomically(dir.path(), ".t", "target", "new bytes");
    char byte = 0;
    const ssize_t got = ::read(reader, &byte, 1);
    ::close(reader);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().text, "temporary file is not a regular file");
    EXPECT_EQ(got, 0);  // no writer left and nothing was written
    EXPECT_TRUE(entry_names(dir.path()).empty());
}

TEST(AtomicReplace, AFailedRenameLeavesTheTargetAndRemovesTheTemporary) {
    ScratchDir dir;
    // A non-empty directory at the target makes the rename fail with EISDIR after the temporary
    // was fully written. The temporary is then unlinked, so only the target remains.
    std::filesystem::create_directories(dir.path() / "target" / "inside");
    auto done = replace_file_atomically(dir.path(), ".t", "target", "bytes");
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().stage, AtomicReplaceStage::Commit);
    EXPECT_EQ(done.error().text, "Is a directory");
    EXPECT_FALSE(done.error().cleanup_error.has_value());
    EXPECT_EQ(entry_names(dir.path()), (Names{"target"}));
}

TEST(AtomicReplace, AMissingDirectoryFailsBeforeAnythingIsWritten) {
    ScratchDir dir;
    // Opening the temporary fails with ENOENT. The unlink's ENOENT counts as nothing to remove, so
    // no cleanup error is reported.
    auto done = replace_file_atomically(dir.path() / "absent", ".t", "target", "bytes");
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().stage, AtomicReplaceStage::WriteTemporary);
    EXPECT_EQ(done.error().text, "No such file or directory");
    EXPECT_TRUE(entry_names(dir.path()).empty());
}

}  // namespace
}  // namespace zorvane::core
