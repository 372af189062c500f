#pragma once
// The few Unicode facts text checks need beyond core/utf8.hpp (a locale catalogue's, a save
// name's): the White_Space property, the full lower-case mapping and the format or unassigned
// characters.
//   std::string_view t = core::trim_white_space(text);
// Input must already be valid UTF-8 (every JSON string is); nothing here validates it.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane::core {

// The Unicode White_Space property (tab to carriage return, space, NEL, no-break spaces,
// the typographic spaces, line and paragraph separators, ideographic space).
[[nodiscard]] bool is_white_space(char32_t c);

// General category Cf (format: zero-width and bidirectional controls, the soft hyphen, tags) or
// Cn (unassigned in the tables' Unicode version, noncharacters included): characters that show
// nothing of their own, or nothing yet, and so may make one text read as another.
[[nodiscard]] bool is_format_or_unassigned(char32_t c);

// The text without leading and trailing White_Space characters.
[[nodiscard]] std::string_view trim_white_space(std::string_view utf8);

// True when the text holds something besides White_Space characters.
[[nodiscard]] bool has_visible_content(std::string_view utf8);

// The full lower-case mapping, which may lengthen the text (U+0130 becomes two characters).
[[nodiscard]] std::u32string to_lower_full(std::u32string_view text);

}  // namespace zorvane::core
