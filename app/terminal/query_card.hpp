#pragma once
// The `query` card: selects one family of the frame's views by its where clauses, then sorts,
// limits, counts, groups or charts them, and answers with rows or counts as text.
//   terminal_ui::ResultCard card = query_card(std::get<command::Command::Query>(cmd.form), ctx);
// Reads ctx.frame only and never fails: fields, flags and values it cannot compare leave the
// entity out, and families without rows (chamber, queen, entity) get the unavailable card.
// A pin stage is not handled here: the bridge retains the query after the card is built.
#include "app/localisation/localiser.hpp"
#include "app/terminal/card_context.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {

// Rows listed when no limit stage says otherwise, and the most any limit lists.
inline constexpr std::uint32_t kDefaultQueryRows = 20;
inline constexpr std::uint32_t kMaxQueryRows = 128;

[[nodiscard]] terminal_ui::ResultCard query_card(
    const command::Command::Query& query, const CardContext& ctx);

// The card of every family but ants: the body under the title key, or, for an empty body, the
// no-matches card naming the subject key's text.
[[nodiscard]] terminal_ui::ResultCard query_result_card(std::string canonical, std::string body,
    std::string_view title_key, std::string_view subject_key, const localisation::Localiser& l);

// The IEEE-754 total order of single-precision values as unsigned keys: -NaN, -inf, negatives,
// -0, +0, positives, +inf, +NaN; distinct NaN payloads stay distinct.
[[nodiscard]] std::uint32_t total_order_key(float value);

}  // namespace zorvane::app::terminal
