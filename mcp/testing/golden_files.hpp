#pragma once
// The golden answers of the server, kept once in tests/golden/mcp/ and read both by
// these tests and by the end-to-end tests in tests/e2e/.
//   const std::string text = golden_text("species_registry.json");   // without its final newline
// Test-only. A missing or unreadable file is a failed test, never a skip: the files
// are part of the tree.
#include "app/json/json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace zorvane::mcp {

// The file's bytes with the one newline that ends the file taken off.
[[nodiscard]] inline std::string golden_text(std::string_view name) {
    // Appended in place: GCC 12 reports a false array-bounds fault on the chained operator+ at -O2.
    std::string path = ZORVANE_GOLDEN_DIR;
    path += '/';
    path += name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read the golden file " << path;
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = std::move(bytes).str();
    if (text.empty() || text.back() != '\n') {
        ADD_FAILURE() << "the golden file " << path << " does not end with a newline";
        return text;
    }
    text.pop_back();
    return text;
}

// The file read as JSON with the server's own reader.
[[nodiscard]] inline app::Json golden_json(std::string_view name) {
    auto parsed = app::parse_json(golden_text(name));
    if (!parsed) {
        ADD_FAILURE() << "the golden file " << name << " is not JSON: " << parsed.error().text;
        return app::Json::array();
    }
    return std::move(*parsed);
}

}  // namespace zorvane::mcp
