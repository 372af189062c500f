#pragma once
// JSON for every text the program reads or writes: one reader with fixed limits and
// fault texts, one writer with fixed number and string forms, and their UTF-8 checks.
//   auto request = app::parse_json(line);  if (!request) reply(request.error().text);
// Objects are byte-ordered maps, so keys are written in ascending byte order; unsigned,
// signed and floating numbers stay apart, so u64 ids and seeds stay exact.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app {

using Json = nlohmann::json;

// Arrays and objects may nest this deep; one level more is a fault.
inline constexpr std::size_t kJsonMaxDepth = 128;

// A reader fault: what went wrong, then " at line L column C". Lines count from 1;
// the column counts the bytes of that line up to and including the byte at fault
// (at the end of the text: every byte of its last line, so an empty text is column 0).
struct JsonError {
    std::string text;
};

// Reads exactly one JSON text: only space, tab, CR and LF may follow the value, a
// repeated key keeps its last value, strings must be UTF-8 without lone surrogates.
// Integers without fraction or exponent are kept unsigned (or signed when negative)
// while they fit 64 bits; everything else, and "-0", is a double. A number too large
// for a double is a fault; one too small reads as zero.
[[nodiscard]] std::expected<Json, JsonError> parse_json(std::string_view text);

// What a \u escape of half a surrogate pair, without its other half, reads as.
enum class LoneSurrogates : std::uint8_t {
    Refuse,   // a fault: the text is meant to be exact (a locale file, a golden answer)
    Replace,  // U+FFFD, as a JavaScript client's string cut inside a pair is shown
};

// Where one object member stands in the text, for readers that check a document against
// a fixed layout and must name the place of a fault, or refuse a repeated member.
struct JsonMemberSite {
    static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
    // The site of the member whose value is the object holding this member; kNoParent
    // for the outermost object (and for an object that is an array element).
    std::size_t parent = kNoParent;
    std::size_t depth = 0;  // of the object holding the member: 1 for the outermost
    std::string key;
    std::size_t key_at = 0;     // byte offset of the key's opening quote
    std::size_t key_end = 0;    // just past its closing quote
    std::size_t value_at = 0;   // first byte of the value
    std::size_t value_end = 0;  // just past the value's last byte
    bool repeated = false;      // an earlier member of the same object has this key
};

struct JsonReadOptions {
    // Members of objects nested at most this deep are reported (1: the outermost
    // value's members); 0 reports none.
    std::size_t member_site_depth = 0;
    LoneSurrogates lone_surrogates = LoneSurrogates::Refuse;
};

// parse_json with the same rules and limits, lone surrogates as the options say.
[[nodiscard]] std::expected<Json, JsonError> parse_json(std::string_view text, JsonReadOptions options);

// parse_json with the same rules and limits (a repeat still keeps its last value), also
// appending the member sites asked for to `members`, in text order.
[[nodiscard]] std::expected<Json, JsonError> parse_json(
    std::string_view text, JsonReadOptions options, std::vector<JsonMemberSite>& members);

// A fault found after reading, worded like the reader's own: "what at line L column C",
// the column counting the bytes of the line up to and including the byte at `offset`.
[[nodiscard]] JsonError json_error_at(std::string_view text, std::size_t offset, std::string_view what);

enum class JsonStyle : std::uint8_t {
    Compact,  // no whitespace between tokens
    Pretty,   // one member or element per line, two spaces per level, no final newline
};

// Fails only for values that have no JSON form (binary or discarded values).
[[nodiscard]] std::expected<std::string, JsonError> write_json(const Json& value, JsonStyle style);

// The shortest decimal that reads back to the same double: "25.0" when integral,
// exponent form ("1e+21", "1.5e-7") below 1e-6 and from 1e21, "null" when not finite.
[[nodiscard]] std::string format_json_double(double value);

}  // namespace zorvane::app
