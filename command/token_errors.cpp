/*
 * Builds the errors a grammar raises at a token: each builder turns the index into a byte span
 * through span_of and adds a fixed error kind, plus a fixed message for missing and trailing
 * arguments. The initializer-list overloads forward to the span overloads, so each error kind is
 * built in one place.
 */
#include "command/token_errors.hpp"

namespace zorvane::command {

ByteSpan span_of(std::span<const Token> tokens, std::size_t index) {
    if (index < tokens.size()) return {tokens[index].start, tokens[index].end};
    if (tokens.empty()) return {0, 0};
    // For "watch ant", with tokens at [0, 5) and [6, 9), any index from 2 up gives the empty span
    // (9, 9), right where the next argument would begin.
    return {tokens.back().end, tokens.back().end};
}

std::optional<ParseError> ensure_end(
    std::span<const Token> tokens, std::size_t index, std::string_view example) {
    // An index equal to the token count means every token was consumed, so nothing is left over.
    if (index >= tokens.size()) return std::nullopt;
    return unexpected_argument(tokens, index, example);
}

ParseError unexpected_argument(std::span<const Token> tokens, std::size_t index, std::string_view example) {
    return make_parse_error(
        ParseErrorKind::UnexpectedArgument, span_of(tokens, index), kRemoveTrailing, {}, example);
}

ParseError missing(std::span<const Token> tokens, std::size_t index,
    std::initializer_list<std::string_view> candidates, std::string_view example) {
    return missing(tokens, index, std::span<const std::string_view>(candidates), example);
}

ParseError missing(std::span<const Token> tokens, std::size_t index,
    std::span<const std::string_view> candidates, std::string_view example) {
    return make_parse_error(
        ParseErrorKind::MissingArgument, span_of(tokens, index), kArgumentRequired, candidates, example);
}

ParseError invalid_value(std::span<const Token> tokens, std::size_t index, std::string_view message,
    std::initializer_list<std::string_view> candidates, std::string_view example) {
    return invalid_value(tokens, index, message, std::span<const std::string_view>(candidates), example);
}

ParseError invalid_value(std::span<const Token> tokens, std::size_t index, std::string_view message,
    std::span<const std::string_view> candidates, std::string_view example) {
    return make_parse_error(
        ParseErrorKind::InvalidValue, span_of(tokens, index), message, candidates, example);
}

}  // namespace zorvane::command
