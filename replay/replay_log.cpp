/*
 * Keeps the replay log's rules in one place: push refuses an envelope that would break them as it
 * arrives, and check_loaded_log applies the same rules to a whole decoded log, both through the
 * shared prologue helpers below. debug_text renders a refusal, passing Decode text through quoted
 * so control bytes stay visible. push_scenario_prologue builds the sequence-0 prologue envelope
 * and treats any refusal as fatal, so it has to run on an empty log.
 */
#include "replay/replay_log.hpp"

#include "core/fatal.hpp"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace zorvane::replay {

namespace {

using protocol::CommandEnvelope;
using protocol::CommandSource;
using protocol::TransportCommand;

void append_code_point_escape(std::string& out, unsigned code) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "\\u{%x}", code);
    out.append(buf, static_cast<std::size_t>(n));
}

// The text in double quotes, with quotes, backslashes and control characters
// (C0, DEL and C1) escaped; every other byte as it is.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        switch (b) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (b < 0x20 || b == 0x7F) {
            append_code_point_escape(out, b);
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            append_code_point_escape(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out += static_cast<char>(b);
        }
    }
    out += '"';
    return out;
}

bool is_prologue(const CommandEnvelope& e) { return e.command.is<TransportCommand::ReplayScenario>(); }

std::size_t scenario_bytes(const CommandEnvelope& e) {
    return std::get<TransportCommand::ReplayScenario>(e.command.form).setup.size();
}

// The prologue's own rules, once it is known to be the first entry.
std::expected<void, ReplayError> check_prologue(const CommandEnvelope& e) {
    // Sequence and source are judged before size, so a prologue that is both misplaced and
    // oversized reports InvalidScenarioPrologue.
    if (e.sequence != 0 || e.source != CommandSource::ReplayPrologue) {
        return std::unexpected(ReplayError{ReplayError::InvalidScenarioPrologue{}});
    }
    if (scenario_bytes(e) > kMaxScenarioBytes)
        return std::unexpected(ReplayError{ReplayError::ScenarioTooLarge{}});
    return {};
}

}  // namespace

std::string debug_text(const ReplayError& e) {
    std::string out(variant_name(e));
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ReplayError::UnsupportedSchema>) {
                out += "(" + std::to_string(v.schema) + ")";
            } else if constexpr (std::is_same_v<V, ReplayError::SequenceNotIncreasing>) {
                out +=
                    " { previous: " + std::to_string(v.previous) + ", next: " + std::to_string(v.next) + " }";
            } else if constexpr (std::is_same_v<V, ReplayError::Decode>) {
                out += "(" + quoted(v.text) + ")";
            }
        },
        e.error);
    return out;
}

ReplayLog ReplayLog::create(std::uint64_t world_seed) {
    ReplayLog log;
    log.seed = world_seed;
    return log;
}

std::expected<void, ReplayError> ReplayLog::push(CommandEnvelope envelope) {
    // The rules run in a fixed order and the first failure wins: count, then sequence, then
    // prologue. A full log refuses even an out-of-order envelope with TooManyCommands, and a
    // prologue after an entry with sequence 3 reports SequenceNotIncreasing rather than a prologue
    // error.
    if (commands.size() >= kMaxReplayCommands)
        return std::unexpected(ReplayError{ReplayError::TooManyCommands{}});
    if (!commands.empty() && envelope.sequence <= commands.back().sequence) {
        return std::unexpected(
            ReplayError{ReplayError::SequenceNotIncreasing{commands.back().sequence, envelope.sequence}});
    }
    if (is_prologue(envelope)) {
        if (!commands.empty()) return std::unexpected(ReplayError{ReplayError::InvalidScenarioPrologue{}});
        if (auto st = check_prologue(envelope); !st) return st;
    }
    commands.push_back(std::move(envelope));
    return {};
}

std::expected<void, ReplayError> check_loaded_log(const ReplayLog& log) {
    if (log.schema != kCurrentReplaySchema) {
        return std::unexpected(ReplayError{ReplayError::UnsupportedSchema{log.schema}});
    }
    // Exactly kMaxReplayCommands entries pass, the same length push can build.
    if (log.commands.size() > kMaxReplayCommands) {
        return std::unexpected(ReplayError{ReplayError::TooManyCommands{}});
    }
    for (std::size_t i = 1; i < log.commands.size(); ++i) {
        const std::uint64_t previous = log.commands[i - 1].sequence;
        const std::uint64_t next = log.commands[i].sequence;
        if (next <= previous)
            return std::unexpected(ReplayError{ReplayError::SequenceNotIncreasing{previous, next}});
    }
    // The first entry is judged before later ones are scanned, so an oversized first prologue
    // followed by a second prologue reports ScenarioTooLarge. A first entry that is not a prologue
    // may carry any sequence.
    if (!log.commands.empty() && is_prologue(log.commands.front())) {
        if (auto st = check_prologue(log.commands.front()); !st) return st;
    }
    for (std::size_t i = 1; i < log.commands.size(); ++i) {
        if (is_prologue(log.commands[i]))
            return std::unexpected(ReplayError{ReplayError::InvalidScenarioPrologue{}});
    }
    return {};
}

void push_scenario_prologue(ReplayLog& log, std::vector<std::uint8_t> setup_bytes, std::uint64_t start) {
    CommandEnvelope prologue{0, start, CommandSource::ReplayPrologue,
        TransportCommand{TransportCommand::ReplayScenario{std::move(setup_bytes)}}};
    // The envelope has sequence 0, so any existing entry makes the sequence rule refuse it, as
    // does setup larger than kMaxScenarioBytes; either case goes to core::fatal.
    if (!log.push(std::move(prologue))) core::fatal("scenario replay prologue is valid and bounded");
}

}  // namespace zorvane::replay
