#include "app/terminal/why_card.hpp"

#include "app/localisation/localised_causal.hpp"
#include "app/runner/command_queue.hpp"
#include "app/terminal/query_rows.hpp"
#include "app/terminal/view_labels.hpp"
#include "command/format.hpp"
#include "command/readers.hpp"
#include "causality/ledger.hpp"
#include "core/ascii.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace zorvane::app::terminal {

namespace {

using causality::Outcome;
using localisation::Localiser;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

struct OutcomeWord {
    std::string_view word;
    Outcome outcome;
};
// The words a why query takes for an outcome, after "-" became "_" and capitals were folded.
constexpr std::array<OutcomeWord, 38> kOutcomeWords{{
    {"action", Outcome::Action},
    {"ui", Outcome::UiTransition},
    {"ui_transition", Outcome::UiTransition},
    {"backend", Outcome::BackendOperation},
    {"backend_operation", Outcome::BackendOperation},
    {"diagnostic", Outcome::Diagnostic},
    {"frame", Outcome::FrameSample},
    {"frame_sample", Outcome::FrameSample},
    {"command_applied", Outcome::CommandApplied},
    {"command_rejected", Outcome::CommandRejected},
    {"task_changed", Outcome::TaskChanged},
    {"route_abandoned", Outcome::RouteAbandoned},
    {"impaired", Outcome::ConditionImpaired},
    {"condition_impaired", Outcome::ConditionImpaired},
    {"recovered", Outcome::ConditionRecovered},
    {"condition_recovered", Outcome::ConditionRecovered},
    {"injury", Outcome::Injury},
    {"death", Outcome::Death},
    {"milestone", Outcome::ColonyMilestone},
    {"colony_milestone", Outcome::ColonyMilestone},
    {"birth", Outcome::Eclosion},
    {"eclosion", Outcome::Eclosion},
    {"predator_arrival", Outcome::PredatorArrival},
    {"predator_departure", Outcome::PredatorDeparture},
    {"predator_attack", Outcome::PredatorAttack},
    {"predator_killed", Outcome::PredatorKilled},
    {"colony_loss", Outcome::ColonyExtinct},
    {"colony_extinct", Outcome::ColonyExtinct},
    {"ecosystem_loss", Outcome::EcosystemExtinct},
    {"ecosystem_extinct", Outcome::EcosystemExtinct},
    {"weather", Outcome::WeatherChanged},
    {"weather_changed", Outcome::WeatherChanged},
    {"season", Outcome::SeasonChanged},
    {"season_changed", Outcome::SeasonChanged},
    {"granary_full", Outcome::GranaryFull},
    {"granary_empty", Outcome::GranaryEmpty},
    {"spoilage", Outcome::FoodSpoiled},
    {"food_spoiled", Outcome::FoodSpoiled},
}};

std::string factor_list(
    const causality::CausalRecord& record, std::string_view separator, const Localiser& l) {
    std::string out;
    for (std::size_t i = 0; i < record.factors.size(); ++i) {
        if (i != 0) out += separator;
        out += localisation::localised_factor_readout(l, record.factors[i].key, record.factors[i].value);
    }
    return out;
}

ResultCard no_record_card(const Localiser& l) {
    return {std::string(l.text("terminal.why.history_unavailable")),
        std::string(l.text("terminal.why.history_unavailable_body")), std::nullopt, ResultSeverity::Warning};
}

}  // namespace

std::uint8_t parse_outcome(std::string_view word) {
    std::string folded = core::ascii_lower(word);
    std::replace(folded.begin(), folded.end(), '-', '_');
    for (const OutcomeWord& w : kOutcomeWords) {
        if (w.word == folded) return static_cast<std::uint8_t>(w.outcome);
    }
    return causality::kNoOutcomeFilter;
}

WhySubject why_subject(const command::Target& target) {
    using Kind = WhySubject::Kind;
    if (const auto* tile = std::get_if<command::Target::Tile>(&target.form)) {
        return {Kind::Subject, protocol::tile_ref({tile->x, tile->y})};
    }
    const auto* entity = std::get_if<command::Target::Entity>(&target.form);
    if (entity == nullptr) return {Kind::Unavailable, {}};
    const auto numbered = [&](protocol::EntityKind kind) -> WhySubject {
        const std::optional<std::uint64_t> id = read_record_id(entity->id);
        if (!id) return {Kind::Unreadable, {}};
        return {Kind::Subject, {kind, *id}};
    };
    switch (entity->kind) {
        case command::TargetKind::Ant:
        case command::TargetKind::Queen: {
            const std::optional<protocol::AntId> ant = command::parse_stable_ant_id(entity->id);
            if (!ant) return {Kind::Unreadable, {}};
            return {Kind::Subject, protocol::ant_ref(*ant)};
        }
        case command::TargetKind::Brood:
            return numbered(protocol::EntityKind::Brood);
        case command::TargetKind::Food:
        case command::TargetKind::Corpse:
        case command::TargetKind::Item:
            return numbered(protocol::EntityKind::Item);
        case command::TargetKind::Predator:
            return numbered(protocol::EntityKind::Predator);
        case command::TargetKind::Chamber:
        case command::TargetKind::Entity:
            break;
    }
    return {Kind::Unavailable, {}};
}

std::optional<ResultCard> why_card(const command::Command::Why& why, const CardContext& ctx) {
    const WhySubject s = why_subject(why.target);
    switch (s.kind) {
        case WhySubject::Kind::Unreadable:
            return std::nullopt;
        case WhySubject::Kind::Unavailable: {
            const Localiser& l = ctx.localiser;
            return ResultCard{std::string(l.text("terminal.why.unavailable")),
                std::string(l.text("terminal.why.unavailable_body")), command::format(command::Command{why}),
                ResultSeverity::Warning};
        }
        case WhySubject::Kind::Subject:
            break;
    }
    const std::uint8_t filter = why.outcome ? parse_outcome(*why.outcome) : causality::kNoOutcomeFilter;
    return why_subject_card(s.subject, filter, ctx);
}

ResultCard why_subject_card(
    protocol::EntityRef subject, std::uint8_t outcome_filter, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    if (ctx.ledger == nullptr) return no_record_card(l);
    const causality::WhyAnswer answer = ctx.ledger->why({subject, ctx.live_tick, outcome_filter});
    if (!answer) return no_record_card(l);
    // A command the queue only handed to the world is not applied yet: its title says it is queued,
    // as its own card did, while the body tells where it went.
    const bool handed_to_world = std::any_of(answer->factors.begin(), answer->factors.end(),
        [](const causality::Factor& f) { return f.key == runner::kHandedToWorldFactor; });
    const std::string outcome{handed_to_world ? l.text("terminal.command_queued")
                                              : localisation::localised_outcome_label(l, answer->outcome)};
    const std::string id = plain(answer->id.value);
    const std::string factors = factor_list(*answer, l.text("common.detail_separator"), l);
    // A record about an ant found through another subject (a tile it stood on) names the ant:
    // its factors alone do not say whose they are.
    std::string body = answer->subject.kind == protocol::EntityKind::Ant && answer->subject != subject
                           ? l.format("terminal.why.ant_body",
                                 {{"id", id}, {"ant", stable_ant_id(protocol::ant_id_of(answer->subject.id))},
                                     {"factors", factors}})
                           : l.format("terminal.why.body", {{"id", id}, {"factors", factors}});
    return {l.format("terminal.why.title", {{"outcome", outcome}}), std::move(body), std::nullopt,
        ResultSeverity::Success};
}

void format_causal_tree(const causality::CausalTree& tree, std::uint32_t level,
    std::vector<std::string>& lines, const Localiser& l) {
    const std::string indent(2 * std::size_t{std::min<std::uint32_t>(level, 6)}, ' ');
    const std::string id = plain(tree.id.value);
    switch (tree.kind) {
        case causality::CausalTree::Kind::Node: {
            const causality::CausalRecord& r = *tree.record;
            const std::string joined = factor_list(r, l.text("common.list_separator"), l);
            const std::string factors =
                joined.empty() ? std::string() : l.format("terminal.explain.factors", {{"factors", joined}});
            const std::string outcome{localisation::localised_outcome_label(l, r.outcome)};
            const std::string tick = plain(r.tick);
            lines.push_back(l.format("terminal.explain.record",
                {{"indent", indent}, {"id", plain(r.id.value)}, {"outcome", outcome},
                    {"stage", label(l, r.stage)}, {"tick", tick}, {"factors", factors}}));
            for (const causality::CausalTree& child : tree.children) {
                format_causal_tree(child, level + 1, lines, l);
            }
            return;
        }
        case causality::CausalTree::Kind::Missing:
            lines.push_back(l.format("terminal.explain.missing", {{"indent", indent}, {"id", id}}));
            return;
        case causality::CausalTree::Kind::Truncated:
            lines.push_back(l.format("terminal.explain.truncated", {{"indent", indent}, {"id", id}}));
            return;
    }
}

ResultCard explain_card(const command::Command::Explain& explain, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    std::string canonical = "explain " + explain.record;
    const std::optional<std::uint64_t> id = read_record_id(explain.record);
    if (!id) {
        // A number past the id range is numeric all the same: say what is wrong with it.
        std::string_view digits = explain.record;
        if (digits.starts_with('+')) digits.remove_prefix(1);
        const bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
        return {std::string(l.text("terminal.explain.rejected")),
            std::string(
                l.text(numeric ? "terminal.explain.out_of_range_body" : "terminal.explain.rejected_body")),
            std::move(canonical), ResultSeverity::Error};
    }
    const causality::CausalId record{*id};
    const causality::CausalTree tree = ctx.ledger != nullptr ? ctx.ledger->explain(record, kExplainDepth)
                                                             : causality::CausalTree::missing(record);
    std::vector<std::string> lines;
    format_causal_tree(tree, 0, lines, l);
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) body += '\n';
        body += lines[i];
    }
    if (tree.kind == causality::CausalTree::Kind::Node) {
        return {l.format("terminal.explain.tree", {{"id", plain(*id)}}), std::move(body),
            std::move(canonical), ResultSeverity::Informational};
    }
    return {std::string(l.text("terminal.why.history_unavailable")), std::move(body), std::move(canonical),
        ResultSeverity::Warning};
}

}  // namespace zorvane::app::terminal
