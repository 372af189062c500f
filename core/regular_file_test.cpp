/*
 * Exercises read_regular_file against real files in a scratch directory. It covers the size limit
 * at its edges, links that are followed or dangling, a directory and a FIFO being refused, and the
 * system error kept for a missing file.
 */
#include "core/regular_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvane::core {
namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid and the test name keep concurrent runs and separate tests apart; remove_all
        // first clears whatever an earlier crashed run left.
        dir_ =
            fs::temp_directory_path() / ("zorvane-regular-file-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    fs::path dir_;
};

TEST_F(RegularFileTest, ReadsWholeFilesUpToTheLimit) {
    const fs::path p = write("a.json", "0123456789");
    // A limit equal to the size is accepted; the limit of 9 below is refused by the size check
    // before any read.
    EXPECT_EQ(read_regular_file(p, 10).value(), "0123456789");
    EXPECT_EQ(read_regular_file(p, 100).value(), "0123456789");
    // With limit 0 the buffer is one byte and the first read returns 0, so an empty file passes.
    EXPECT_EQ(read_regular_file(write("empty", ""), 0).value(), "");

    const auto over = read_regular_file(p, 9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, FileReadErrorKind::TooLarge);
    EXPECT_EQ(over.error().text, "file is larger than the limit of 9 bytes");
}

TEST_F(RegularFileTest, FollowsLinksToRegularFiles) {
    const fs::path target = write("target", "text");
    fs::create_symlink(target, dir_ / "link");
    EXPECT_EQ(read_regular_file(dir_ / "link", 16).value(), "text");

    // The link names a path that is never created, so open itself fails with ENOENT.
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    const auto dangling = read_regular_file(dir_ / "dangling", 16);
    ASSERT_FALSE(dangling);
    EXPECT_EQ(dangling.error().kind, FileReadErrorKind::Io);
    EXPECT_EQ(dangling.error().system_error, ENOENT);
}

TEST_F(RegularFileTest, RefusesWhatIsNotARegularFile) {
    fs::create_directory(dir_ / "folder.json");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.json").c_str(), 0600), 0);
    // The link to the FIFO is followed as well, so it must be refused just as the FIFO is.
    fs::create_symlink(dir_ / "pipe.json", dir_ / "link-to-pipe.json");
    for (const char* name : {"folder.json", "pipe.json", "link-to-pipe.json"}) {
        SCOPED_TRACE(name);
        // A FIFO without a writer must not block the reader.
        const auto r = read_regular_file(dir_ / name, 1024);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, FileReadErrorKind::NotRegularFile);
        EXPECT_EQ(r.error().text, "not a regular file");
    }
}

TEST_F(RegularFileTest, ReportsSystemErrors) {
    const auto missing = read_regular_file(dir_ / "missing", 16);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, FileReadErrorKind::Io);
    EXPECT_EQ(missing.error().text, "No such file or directory");
}

}  // namespace
}  // namespace zorvane::core
