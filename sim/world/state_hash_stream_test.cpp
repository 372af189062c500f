// The bindings of the state hash's stream (and of the deep hash beside it) name every member,
// so that a new member stops the build; a bound name that is then neither read nor left out
// still compiles, so this test reads the sources and holds every bound name to one decision:
// read by the stream, or passed to left_out after a reason.
#include "sim/world/state_hash_stream.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zorvane::sim {
namespace {

// The text with comments gone, every non-empty string literal as "S" and every empty one as "",
// so that no word of a reason or a comment reads as a use of a member.
std::string code_only(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) break;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != quote) j += text[j] == '\\' ? 2 : 1;
            out += quote == '"' ? (j == i + 1 ? "\"\"" : "\"S\"") : "' '";
            i = j + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The body of the function defined as `signature(...)`, braces included; empty when not found.
std::string body_of(const std::string& code, const std::string& signature) {
    const std::size_t at = code.find(signature + "(");
    if (at == std::string::npos) return {};
    const std::size_t open = code.find('{', at);
    if (open == std::string::npos) return {};
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        if (code[i] == '}' && --depth == 0) return code.substr(open, i - open + 1);
    }
    return {};
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Identifiers used on their own: not a member or a qualified name's later part (`e.tick` is
// no use of a bound `tick`).
std::multiset<std::string> free_words(const std::string& code) {
    std::multiset<std::string> words;
    for (std::size_t i = 0; i < code.size();) {
        if (!is_word_char(code[i]) || std::isdigit(static_cast<unsigned char>(code[i])) != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < code.size() && is_word_char(code[j])) ++j;
        std::size_t k = i;
        while (k > 0 && std::isspace(static_cast<unsigned char>(code[k - 1])) != 0) --k;
        const bool member =
            (k >= 1 && code[k - 1] == '.') ||
            (k >= 2 && (code.compare(k - 2, 2, "->") == 0 || code.compare(k - 2, 2, "::") == 0));
        if (!member) words.insert(code.substr(i, j - i));
        i = j;
    }
    return words;
}

std::vector<std::string> split_names(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        const std::size_t b = name.find_first_not_of(" \t\n");
        const std::size_t e = name.find_last_not_of(" \t\n");
        if (b != std::string::npos) names.push_back(name.substr(b, e - b + 1));
    }
    return names;
}

struct Decisions {
    std::size_t bound = 0;
    std::vector<std::string> undecided;   // bound, neither used nor left out
    std::vector<std::string> twice;       // left out and used, or left out twice
    std::vector<std::string> reasonless;  // a left_out call that does not open with a reason
};

// Every name the function's structured bindings declare, against its uses and its left_out calls.
Decisions decisions_in(const std::string& file, const std::string& signature) {
    std::ifstream in(std::filesystem::path(ZORVANE_SOURCE_DIR) / file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = body_of(code_only(text.str()), signature);
    Decisions d;

    std::vector<std::string> bound;
    const std::regex binding(R"(auto\s*&\s*\[([^\]]*)\])");
    for (std::sregex_iterator it(body.begin(), body.end(), binding), end; it != end; ++it) {
        for (const std::string& n : split_names((*it)[1].str())) bound.push_back(n);
    }
    body = std::regex_replace(body, binding, "auto&");

    std::map<std::string, int> left_out;
    std::string rest;
    for (std::size_t i = 0;;) {
        const std::size_t at = body.find("left_out(", i);
        if (at == std::string::npos || (at > 0 && is_word_char(body[at - 1]))) {
            if (at == std::string::npos) {
                rest += body.substr(i);
                break;
            }
            rest += body.substr(i, at + 1 - i);
            i = at + 1;
            continue;
        }
        rest += body.substr(i, at - i);
        const std::size_t close = body.find(')', at);
        const std::string args = body.substr(at + 9, close - at - 9);
        std::vector<std::string> names = split_names(args);
        if (names.empty() || names.front().rfind("\"S\"", 0) != 0) {
            d.reasonless.push_back(args);
        } else {
            names.erase(names.begin());
        }
        for (const std::string& n : names) ++left_out[n];
        i = close + 1;
    }

    const std::multiset<std::string> used = free_words(rest);
    d.bound = bound.size();
    for (const std::string& n : bound) {
        const bool is_used = used.contains(n);
        const int times_left_out = left_out.contains(n) ? left_out[n] : 0;
        if (!is_used && times_left_out == 0) d.undecided.push_back(n);
        if ((is_used && times_left_out != 0) || times_left_out > 1) d.twice.push_back(n);
    }
    return d;
}

TEST(StateHashStream, EveryBoundMemberIsReadOrLeftOutWithAReason) {
    struct Case {
        const char* file;
        const char* function;
        std::size_t at_least_bound;  // fewer found means the reading above went wrong
    };
    const Case cases[] = {
        {"sim/world/state_hash_stream.hpp", "void stream_state", 200},
        {"sim/testing/deep_hash.hpp", "inline void hash_colony_caches", 80},
        {"sim/testing/deep_hash.hpp", "inline void hash_site_caches", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.function);
        const Decisions d = decisions_in(c.file, c.function);
        EXPECT_GE(d.bound, c.at_least_bound) << "the bindings were not all found";
        for (const std::string& n : d.undecided) {
            ADD_FAILURE() << "`" << n << "` is bound but neither streamed nor left out: read it, or pass it "
                          << "to left_out after the reason it decides nothing";
        }
        for (const std::string& n : d.twice)
            ADD_FAILURE() << "`" << n << "` is both read and left out, or left out twice";
        for (const std::string& args : d.reasonless)
            ADD_FAILURE() << "left_out(" << args << ") gives no reason first";
    }
}

}  // namespace
}  // namespace zorvane::sim
