/*
 * Builds ParseError values that copy every text they are given, so an error outlives the line,
 * literals and candidate views it came from; the initializer-list overload only forwards to the
 * span overload.
 */
#include "command/parse_error.hpp"

namespace zorvane::command {

ParseError make_parse_error(ParseErrorKind kind, ByteSpan span, std::string_view message,
    std::span<const std::string_view> candidates, std::string_view example) {
    ParseError e;
    e.kind = kind;
    e.start = span.start;
    e.end = span.end;
    e.message = std::string(message);
    e.candidates.reserve(candidates.size());
    for (std::string_view c : candidates) e.candidates.emplace_back(c);
    e.example = std::string(example);
    return e;
}

ParseError make_parse_error(ParseErrorKind kind, ByteSpan span, std::string_view message,
    std::initializer_list<std::string_view> candidates, std::string_view example) {
    return make_parse_error(kind, span, message, std::span<const std::string_view>(candidates), example);
}

}  // namespace zorvane::command
