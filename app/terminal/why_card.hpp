#pragma once
// The cards that read the causal ledger: `why <target> [outcome]` (the newest retained record
// about a subject, with its factors) and `explain <record-id>` (a record's tree of causes).
//   if (auto card = why_card(std::get<command::Command::Why>(cmd.form), ctx)) return *card;
//   terminal_ui::ResultCard tree = explain_card(std::get<command::Command::Explain>(cmd.form), ctx);
// Both read ctx.ledger (the active colony's; none means no history) and never invent history:
// nothing found is a Warning card. Why of a tile, item or predator that the active colony's
// history does not name reads the other colonies' too and says whose record it tells; of an ant
// or brood it only says which other colony's history names that id. The why card has no
// canonical text; explain keeps the id as typed in its canonical text.
#include "app/localisation/localiser.hpp"
#include "app/terminal/card_context.hpp"
#include "terminal_ui/result_card.hpp"
#include "command/command.hpp"
#include "causality/causal_record.hpp"
#include "protocol/entity_ref.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::terminal {

// Depth to which explain expands causes; deeper branches end in a truncated line.
inline constexpr std::uint32_t kExplainDepth = 6;

// The outcome an outcome word names ("death", "Colony-Loss", ...), or kNoOutcomeFilter for any
// other word, the empty word included.
[[nodiscard]] std::uint8_t parse_outcome(std::string_view word);

// The subject a why target names. Chambers, entities and bare words name none: the
// unavailable card. An id that does not read gives nothing at all: the command is then no why
// query and goes on as any other command would.
struct WhySubject {
    enum class Kind : std::uint8_t { Subject, Unavailable, Unreadable };
    Kind kind = Kind::Unreadable;
    protocol::EntityRef subject{};
};
[[nodiscard]] WhySubject why_subject(const command::Target& target);

// The whole why route: the unavailable card, the subject's why card, or nothing when the id
// does not read.
[[nodiscard]] std::optional<terminal_ui::ResultCard> why_card(
    const command::Command::Why& why, const CardContext& ctx);

// The newest record about the subject at the live tick, passing the outcome filter: the active
// colony's, else, for a subject of the site, the newest of the other colonies' (the lowest colony
// id on a tie).
[[nodiscard]] terminal_ui::ResultCard why_subject_card(
    protocol::EntityRef subject, std::uint8_t outcome_filter, const CardContext& ctx);

[[nodiscard]] terminal_ui::ResultCard explain_card(
    const command::Command::Explain& explain, const CardContext& ctx);

// Appends the tree's lines, each record before its causes, indented two spaces a level (at
// most six levels deep).
void format_causal_tree(const causality::CausalTree& tree, std::uint32_t level,
    std::vector<std::string>& lines, const localisation::Localiser& l);

}  // namespace zorvane::app::terminal
