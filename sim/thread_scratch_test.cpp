/*
 * Checks that kThreadScratch lists exactly the thread_local declarations found in the .cpp and
 * .hpp files under sim/ in ZORVANE_SOURCE_DIR. declared_in_sources scans each line and pairs the
 * file's root-relative path with the text that declaration_after takes after the keyword. The test
 * requires each listed entry to be unique and give a reason, then compares the two sets both ways.
 */
#include "sim/thread_scratch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace zorvane::sim {
namespace {

namespace fs = std::filesystem;

using Entry = std::pair<std::string, std::string>;  // file, declaration

// The declaration after `thread_local` on one line of code, without its initialiser.
std::string declaration_after(const std::string& line, std::size_t at) {
    std::string rest = line.substr(at);
    // Cutting at the first of ; = { ( drops any initialiser, and trimming follows: "thread_local
    // std::vector<int> buf{};" gives "std::vector<int> buf".
    const std::size_t end = rest.find_first_of(";={(");
    if (end != std::string::npos) rest.resize(end);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.erase(0, 1);
    return rest;
}

// Every thread_local declared in the simulation's sources, outside comments.
std::set<Entry> declared_in_sources() {
    const fs::path root(ZORVANE_SOURCE_DIR);
    std::set<Entry> found;
    for (const auto& e : fs::recursive_directory_iterator(root / "sim")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
        const std::string file = fs::relative(e.path(), root).generic_string();
        // Both of these files spell the keyword themselves without declaring anything, so they are
        // skipped.
        if (file == "sim/thread_scratch.hpp" || file == "sim/thread_scratch_test.cpp") continue;
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t comment = line.find("//");
            // Text after the first "//" is dropped, so a mention in a line comment is not counted.
            if (comment != std::string::npos) line.resize(comment);
            constexpr std::string_view kWord = "thread_local";
            // Searching again from at + 1 counts every occurrence on a line, not just the first.
            for (std::size_t at = line.find(kWord); at != std::string::npos; at = line.find(kWord, at + 1)) {
                // A set keeps one entry when a file repeats the same declaration.
                found.insert({file, declaration_after(line, at + kWord.size())});
            }
        }
    }
    return found;
}

TEST(ThreadScratch, TheListHoldsEveryThreadLocalOfTheSimulationAndNothingElse) {
    std::set<Entry> listed;
    for (const ThreadScratch& s : kThreadScratch) {
        SCOPED_TRACE(std::string(s.file) + ": " + std::string(s.declaration));
        // A false second from insert means the pair was already listed.
        EXPECT_TRUE(listed.insert({std::string(s.file), std::string(s.declaration)}).second)
            << "listed twice";
        EXPECT_FALSE(s.why.empty()) << "listed without saying why it keeps nothing";
    }
    const std::set<Entry> declared = declared_in_sources();
    // An empty scan means the sources were not found, and the comparisons below would then say
    // little.
    ASSERT_FALSE(declared.empty()) << "no source read from " << ZORVANE_SOURCE_DIR;
    for (const Entry& d : declared) {
        EXPECT_TRUE(listed.contains(d)) << d.first << " declares `thread_local " << d.second
                                        << "`, which sim/thread_scratch.hpp does not list: make it scratch "
                                           "only and list it, or keep it with its owner as a cache";
    }
    for (const Entry& l : listed) {
        EXPECT_TRUE(declared.contains(l)) << "sim/thread_scratch.hpp lists `" << l.second << "` in "
                                          << l.first << ", which declares no such thread_local";
    }
}

}  // namespace
}  // namespace zorvane::sim
