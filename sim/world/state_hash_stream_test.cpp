// The bindings of the state hash's stream (and of the deep hash beside it) name every member,
// so that a new member stops the build; a bound name that is then neither read nor left out
// still compiles, so this test reads the sources and holds every bound name to one decision:
// read by the stream, or passed to left_out after a reason.
#include "sim/world/state_hash_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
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
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An identifier of the code and where it starts.
struct Word {
    std::string text;
    std::size_t at;
};

// Identifiers used on their own, in order: not a member or a qualified name's later part (`e.tick`
// is no use of a bound `tick`).
std::vector<Word> free_words(const std::string& code, std::size_t begin, std::size_t end) {
    std::vector<Word> words;
    for (std::size_t i = begin; i < end;) {
        if (!is_word_char(code[i]) || std::isdigit(static_cast<unsigned char>(code[i])) != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < end && is_word_char(code[j])) ++j;
        std::size_t k = i;
        while (k > 0 && is_space(code[k - 1])) --k;
        const bool member =
            (k >= 1 && code[k - 1] == '.') ||
            (k >= 2 && (code.compare(k - 2, 2, "->") == 0 || code.compare(k - 2, 2, "::") == 0));
        if (!member) words.push_back({code.substr(i, j - i), i});
        i = j;
    }
    return words;
}

// Where the bracket opening at `open` closes; the text's end when it does not.
std::size_t closing(const std::string& code, std::size_t open) {
    const char in = code[open];
    const char out = in == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == in) ++depth;
        if (code[i] == out && --depth == 0) return i;
    }
    return code.size();
}

// How far a name declared at `at` holds: one declared inside parentheses (a parameter, a loop's
// or a condition's variable, a binding of either) over the body or the statement after them;
// any other to the end of the block that holds it.
std::size_t scope_end(const std::string& code, std::size_t at) {
    int parens = 0;
    int braces = 0;
    for (std::size_t i = at; i-- > 0;) {
        const char c = code[i];
        if (c == ')') ++parens;
        if (c == '}') ++braces;
        if (c == '(' && parens-- == 0) {
            for (std::size_t j = closing(code, i) + 1; j < code.size(); ++j) {
                if (code[j] == '{') return closing(code, j);
                if (code[j] == ';') return j;
            }
            return code.size();
        }
        if (c == '{' && braces-- == 0) break;
    }
    int depth = 0;
    for (std::size_t i = at; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        if (code[i] == '}' && depth-- == 0) return i;
    }
    return code.size();
}

// Whether the word at [at, end) is declared there rather than used: a type, `auto` or a `&` or
// `*` bound to one stands before it, and an initialiser or the end of a declarator after it.
// The house format sets a binary operator apart by spaces, so `T& x` declares and `a & x` uses.
bool declares(const std::string& code, std::size_t at, std::size_t end) {
    std::size_t next = end;
    while (next < code.size() && is_space(code[next])) ++next;
    if (next == code.size() || std::string_view("=;,):{([").find(code[next]) == std::string_view::npos) {
        return false;
    }
    std::size_t k = at;
    while (k > 0 && is_space(code[k - 1])) --k;
    if (k == at || k == 0) return false;  // `(x`, `!x`, `&x`: a use
    if (code[k - 1] == '&' || code[k - 1] == '*') {
        while (k > 0 && (code[k - 1] == '&' || code[k - 1] == '*')) --k;
        return k > 0 && !is_space(code[k - 1]);
    }
    if (code[k - 1] == '>') return k >= 2 && !is_space(code[k - 2]) && code[k - 2] != '-';
    if (!is_word_char(code[k - 1])) return false;
    std::size_t w = k;
    while (w > 0 && is_word_char(code[w - 1])) --w;
    static const std::set<std::string> kLeadingUses = {
        "return", "else", "case", "throw", "sizeof", "delete", "new", "goto", "co_return", "co_yield", "do"};
    return !kLeadingUses.contains(code.substr(w, k - w));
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

// A structured binding: its names, and the part of the text where they name it.
struct Binding {
    std::vector<std::string> names;
    std::size_t at;
    std::size_t begin;  // past the binding
    std::size_t end;
};

// A left_out call: where it stands and the names it passes after its reason.
struct LeftOut {
    std::size_t at;
    std::vector<std::string> names;
};

// Every name the structured bindings of the function defined as `signature(...)` in `source`
// declare, each against the uses and the left_out calls where the name is that binding's: after
// the binding, within its block, and not where a declaration of the same name hides it. The same
// word anywhere else in the function decides nothing for it. The text keeps its places throughout:
// what is read apart (a binding's names, a left_out call) is blanked, not cut out.
Decisions decisions_in_source(const std::string& source, const std::string& signature) {
    std::string body = body_of(code_only(source), signature);
    Decisions d;

    std::vector<Binding> bindings;
    const std::regex binding(R"(auto\s*&\s*\[([^\]]*)\])");
    for (std::sregex_iterator it(body.begin(), body.end(), binding), end; it != end; ++it) {
        const auto at = static_cast<std::size_t>(it->position(0));
        const std::size_t past = at + static_cast<std::size_t>(it->length(0));
        bindings.push_back({split_names((*it)[1].str()), at, past, scope_end(body, at)});
        d.bound += bindings.back().names.size();
    }
    for (const Binding& b : bindings) {
        const std::size_t open = body.find('[', b.at);
        std::fill(body.begin() + static_cast<std::ptrdiff_t>(open) + 1,
            body.begin() + static_cast<std::ptrdiff_t>(b.begin) - 1, ' ');
    }

    std::vector<LeftOut> left_outs;
    for (std::size_t at = body.find("left_out("); at != std::string::npos;
         at = body.find("left_out(", at + 1)) {
        if (at > 0 && is_word_char(body[at - 1])) continue;
        const std::size_t close = body.find(')', at);
        const std::string args = body.substr(at + 9, close - at - 9);
        std::vector<std::string> names = split_names(args);
        if (names.empty() || names.front().rfind("\"S\"", 0) != 0) {
            d.reasonless.push_back(args);
        } else {
            names.erase(names.begin());
        }
        left_outs.push_back({at, std::move(names)});
        std::fill(body.begin() + static_cast<std::ptrdiff_t>(at),
            body.begin() + static_cast<std::ptrdiff_t>(close) + 1, ' ');
    }

    for (const Binding& b : bindings) {
        const std::vector<Word> words = free_words(body, b.begin, b.end);
        for (const std::string& n : b.names) {
            // Where another declaration of the name hides this one: a later binding of it, or
            // any other declaration.
            std::vector<std::pair<std::size_t, std::size_t>> hidden;
            for (const Binding& other : bindings) {
                const bool rebinds =
                    std::find(other.names.begin(), other.names.end(), n) != other.names.end();
                if (&other != &b && rebinds && other.at >= b.begin && other.at < b.end)
                    hidden.emplace_back(other.at, other.end);
            }
            const auto is_hidden = [&hidden](std::size_t at) {
                return std::any_of(hidden.begin(), hidden.end(),
                    [at](const auto& h) { return at >= h.first && at < h.second; });
            };
            bool used = false;
            for (const Word& w : words) {
                if (w.text != n || is_hidden(w.at)) continue;
                if (declares(body, w.at, w.at + w.text.size())) {
                    hidden.emplace_back(w.at, scope_end(body, w.at));
                } else {
                    used = true;
                }
            }
            int times_left_out = 0;
            for (const LeftOut& l : left_outs) {
                if (l.at < b.begin || l.at >= b.end || is_hidden(l.at)) continue;
                times_left_out += static_cast<int>(std::count(l.names.begin(), l.names.end(), n));
            }
            if (!used && times_left_out == 0) d.undecided.push_back(n);
            if ((used && times_left_out != 0) || times_left_out > 1) d.twice.push_back(n);
        }
    }
    return d;
}

Decisions decisions_in(const std::string& file, const std::string& signature) {
    std::ifstream in(std::filesystem::path(ZORVANE_SOURCE_DIR) / file);
    std::stringstream text;
    text << in.rdbuf();
    return decisions_in_source(text.str(), signature);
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

// The reading above, on small functions that bind `tick` and `seed` and read `seed`: `tick` is
// decided only by what names that binding, so the same word before it, past its block, or where
// a parameter, a loop variable, a local or another binding of the name hides it decides nothing.
TEST(StateHashStream, ABoundNameIsDecidedOnlyWhereItNamesItsBinding) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> undecided;
        std::vector<std::string> twice = {};
    };
    const Case cases[] = {
        {"read", "const auto& [tick, seed] = s; sink.u64(seed); sink.u64(2 * tick);", {}},
        {"left out", R"(const auto& [tick, seed] = s; sink.u64(seed); left_out("why", tick);)", {}},
        {"read in a lambda",
            "const auto& [tick, seed] = s; sink.u64(seed); each([&](int n) { sink.u64(n + tick); });", {}},
        {"read once what hid it has ended",
            "const auto& [tick, seed] = s; sink.u64(seed); { const int tick = 3; sink.u64(tick); } "
            "sink.u64(tick);",
            {}},
        {"neither", "const auto& [tick, seed] = s; sink.u64(seed);", {"tick"}},
        {"the same word before it",
            "const std::uint64_t tick = t.tick; sink.u64(tick); { const auto& [tick, seed] = s; "
            "sink.u64(seed); }",
            {"tick"}},
        {"the same word past its block",
            "{ const auto& [tick, seed] = s; sink.u64(seed); } const std::uint64_t tick = t.tick; "
            "sink.u64(tick);",
            {"tick"}},
        {"hidden by a lambda's parameter",
            "const auto& [tick, seed] = s; sink.u64(seed); each([&](std::uint64_t tick) { sink.u64(tick); "
            "});",
            {"tick"}},
        {"hidden by a loop variable",
            "const auto& [tick, seed] = s; sink.u64(seed); for (const auto& tick : ticks) sink.u64(tick);",
            {"tick"}},
        {"hidden by a local of an inner block",
            "const auto& [tick, seed] = s; sink.u64(seed); { const std::uint64_t tick = 3; sink.u64(tick); }",
            {"tick"}},
        {"left out for another binding of the name",
            R"({ const auto& [tick, seed] = s; sink.u64(seed); left_out("why", tick); })"
            "{ const auto& [tick, seed] = t; sink.u64(seed); }",
            {"tick"}},
        {"read and left out",
            R"(const auto& [tick, seed] = s; sink.u64(seed + tick); left_out("why", tick);)", {}, {"tick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            std::string("void stream(const S& s, const S& t, Sink& sink) {") + c.body + "}";
        const Decisions d = decisions_in_source(source, "void stream");
        EXPECT_EQ(d.undecided, c.undecided);
        EXPECT_EQ(d.twice, c.twice);
        EXPECT_TRUE(d.reasonless.empty());
    }
}

}  // namespace
}  // namespace zorvane::sim
