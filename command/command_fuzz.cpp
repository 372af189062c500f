// libFuzzer entry for the command language: any byte string is a line for the lexer and the parser.
// Nothing may crash, every refusal must point inside the line it refuses, and the canonical text of
// every accepted line must parse back to the line's canonical form and be its own canonical text.
// Every transport command converted from an accepted line goes through the codec unchanged.
//   build/fuzz/command/command_fuzz -max_total_time=10 command/fuzz_corpus
#include "command/format.hpp"
#include "command/lexer.hpp"
#include "command/parse.hpp"
#include "command/transport.hpp"
#include "protocol/command_records.hpp"
#include "core/encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace zorvane;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_span(std::size_t start, std::size_t end, std::size_t size) { check(start <= end && end <= size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const auto tokens = command::lex(line);
    if (tokens) {
        check(tokens->size() <= command::kMaxTokens);
        std::size_t previous_end = 0;
        for (const command::Token& t : *tokens) {
            check_span(t.start, t.end, size);
            check(t.start >= previous_end && t.start < t.end);
            check(t.kind != command::TokenKind::Quoted || t.text.size() <= command::kMaxQuotedBytes);
            previous_end = t.end;
        }
    } else {
        check_span(tokens.error().start, tokens.error().end, size);
    }

    const auto parsed = command::parse(line);
    if (!parsed) {
        check_span(parsed.error().start, parsed.error().end, size);
        check(!parsed.error().example.empty());
        // A refusal of the parser is a refusal of the lexer exactly when the lexer refused.
        check(tokens.has_value() || parsed.error() == tokens.error());
    } else {
        check(tokens.has_value());
        // A converted command is queued and logged as it is: the codec must carry it unchanged.
        if (const auto transport = command::to_transport(*parsed)) {
            const auto back = core::decode<protocol::TransportCommand>(core::encode_bytes(*transport));
            check(back.has_value() && *back == *transport);
        }
        // Canonical text may outgrow the line limits (a quoted "x,y" becomes three tokens, 1e38 has
        // 39 digits); within them it parses back to the canonical form of the command.
        const std::string canonical = command::format(*parsed);
        const auto again = command::parse(canonical);
        if (again) {
            check(*again == command::canonical_form(*parsed));
            check(command::format(*again) == canonical);
        } else {
            check(again.error().kind == command::ParseErrorKind::CommandTooLong ||
                  again.error().kind == command::ParseErrorKind::TooManyTokens);
        }
    }
    return 0;
}
