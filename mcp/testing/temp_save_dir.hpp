#pragma once
// A save directory of the test's own under the system's temporary directory, empty at the start
// and removed at the end, for tests that store slots.
//   const TempSaveDir dir("save-tools");  McpState state = McpState::start(dir.path, clock);
// The test state's default directory must stay untouched: a test that saves uses one of these.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace zorvane::mcp {

struct TempSaveDir {
    std::filesystem::path path;

    explicit TempSaveDir(std::string_view purpose)
        : path(std::filesystem::temp_directory_path() /
               ("zorvane-" + std::string(purpose) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path);
    }
    ~TempSaveDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempSaveDir(const TempSaveDir&) = delete;
    TempSaveDir& operator=(const TempSaveDir&) = delete;
};

}  // namespace zorvane::mcp
