#pragma once
// ASCII case folding, for the keywords, codes and names the program spells in ASCII itself.
//   if (core::ascii_lower(word) == "alate") ...;
// Only A to Z change, whatever the locale: every other byte, UTF-8 sequences included, stays.
#include <string>
#include <string_view>

namespace zorvane::core {

[[nodiscard]] constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

}  // namespace zorvane::core
