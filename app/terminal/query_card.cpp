/*
 * Builds the terminal's result card for a query command by filtering, sorting and rendering
 * entities from the current frame snapshot. query_card formats the query back to canonical text,
 * refuses comparisons against text values, and then dispatches on the target family. Each family
 * struct gives its where-field names, value extraction, percent scaling, sortability and sort
 * keys, so one templated select can serve all of them. select resolves the predicates into Clauses
 * once, keeps the positions of views that are members of the family and pass every clause, and
 * orders them by sort key when a sort stage asks. The card functions read the pipeline stages and
 * pick a count, grouped, chart or listed body, turning an empty body into a no-matches card.
 */
#include "app/terminal/query_card.hpp"

#include "app/terminal/query_rows.hpp"
#include "app/terminal/view_labels.hpp"
#include "command/format.hpp"
#include "protocol/view_records.hpp"
#include "core/ascii.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace zorvane::app::terminal {

namespace {

using command::Comparison;
using command::Pipeline;
using command::Predicate;
using command::PredicateValue;
using localisation::Localiser;
using terminal_ui::ResultCard;
using terminal_ui::ResultSeverity;

// "=" holds within single-precision machine epsilon.
constexpr float kEqualTolerance = 1.1920929e-7f;

// A field's value: compared as f32, sorted by its own order.
struct Scalar {
    // real and whole set is_float and fill only the member it selects, leaving the other at zero.
    bool is_float = false;
    float f = 0.0f;
    std::uint64_t u = 0;

    // Integers become floats for comparison, so above 2^24 they round: 16777217 compares as
    // 16777216, and "=" cannot tell the two apart.
    [[nodiscard]] float compared() const { return is_float ? f : static_cast<float>(u); }
    // Floats key through total_order_key and integers by their raw value; each field's value case
    // always yields the same kind, so keys within one field never mix the two.
    [[nodiscard]] std::uint64_t sort_key() const { return is_float ? total_order_key(f) : u; }
};
Scalar real(float f) { return {true, f, 0}; }
Scalar whole(std::uint64_t u) { return {false, 0.0f, u}; }

// Exact, case-sensitive linear search that returns the first match; callers lower-case the name
// first, so every kFields entry must itself be lower-case to be found.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return i;
    }
    return std::nullopt;
}

// Each family: its views, its where fields (index 0 is also the default sort key), which of
// them take a percentage as a fraction, and their values.
struct AntFamily {
    using View = protocol::AntView;
    // A name's position is the field index used by value, sortable and Clause::field, so the
    // switch cases must follow this order; the last name, predator_assists, is reached through
    // default.
    static constexpr std::array<std::string_view, 29> kFields{"energy", "health", "hydration", "crop",
        "starving_ticks", "dehydrated_ticks", "rest_ticks", "infection_ticks", "bioburden", "immune_reserve",
        "boldness", "lineage", "colony", "age", "lifespan", "food_memory", "water_memory", "distance_walked",
        "food_delivered", "soil_moved", "brood_moved", "corpses_removed", "grooming_sessions",
        "infections_caught", "infections_survived", "drinking_visits", "trail_deposits", "alarm_deposits",
        "predator_assists"};
    // Ants take no flag words: resolve turns any flag clause into Never, which rejects every ant.
    static constexpr bool kFlags = false;
    static std::span<const View> views(const protocol::FrameSnapshot& f) { return f.ants.span(); }
    static bool member(const View&) { return true; }
    // Every ant field scales percentages, so both "health < 40%" and "age < 40%" compare against
    // 0.4.
    static bool percent(std::size_t) { return true; }
    // Lifespan and the two memory ages filter but do not sort.
    static bool sortable(std::size_t field) { return field < 14 || field > 16; }
    // Every ant field is always present, so value never returns nullopt here and sort_key can
    // dereference it.
    static std::optional<Scalar> value(const View& a, std::size_t field) {
        switch (field) {
            case 0:
                return real(a.energy);
            case 1:
                return real(a.health);
            case 2:
                return real(a.hydration);
            case 3:
                return whole(a.crop);
            case 4:
                return whole(a.starving_ticks);
            case 5:
                return whole(a.dehydrated_ticks);
            case 6:
                return whole(a.rest_ticks_left);
            case 7:
                return whole(a.infection_ticks);
            case 8:
                return real(a.bioburden);
            case 9:
                return real(a.immune_reserve);
            case 10:
                return real(a.boldness);
            case 11:
                return whole(a.lineage_id);
            case 12:
                return whole(a.colony_id);
            case 13:
                return whole(a.age_ticks);
            case 14:
                return whole(a.lifespan_ticks);
            case 15:
                return whole(a.food_hint_ticks);
            case 16:
                return whole(a.water_hint_ticks);
            case 17:
                return whole(a.distance_walked);
            case 18:
                return whole(a.food_delivered);
            case 19:
                return whole(a.soil_moved);
            case 20:
                return whole(a.brood_moved);
            case 21:
                return whole(a.corpses_removed);
            case 22:
                return whole(a.grooming_sessions);
            case 23:
                return whole(a.infections_caught);
            case 24:
                return whole(a.infections_survived);
            case 25:
                return whole(a.drinking_visits);
            case 26:
                return whole(a.trail_deposits);
            case 27:
                return whole(a.alarm_deposits);
            default:
                return whole(a.predator_assists);
        }
    }
    static std::uint64_t sort_key(const View& a, std::size_t field) { return value(a, field)->sort_key(); }
};

struct BroodFamily {
    using View = protocol::BroodView;
    // Only condition, at index 1, takes a percentage as a fraction; every other brood field is an
    // integer.
    static constexpr std::array<std::string_view, 6> kFields{
        "id", "condition", "care_debt", "colony", "x", "y"};
    static constexpr bool kFlags = false;
    static std::span<const View> views(const protocol::FrameSnapshot& f) { return f.brood.span(); }
    static bool member(const View&) { return true; }
    static bool percent(std::size_t field) { return field == 1; }
    static bool sortable(std::size_t) { return true; }
    static std::optional<Scalar> value(const View& b, std::size_t field) {
        switch (field) {
            case 0:
                return whole(b.id.value);
            case 1:
                return real(b.condition);
            case 2:
                return whole(b.care_debt_ticks);
            case 3:
                return whole(b.colony_id);
            case 4:
                return whole(b.tile.x);
            default:
                return whole(b.tile.y);
        }
    }
    static std::uint64_t sort_key(const View& b, std::size_t field) { return value(b, field)->sort_key(); }
};

// Chooses which item kinds an ItemFamily admits through member, before any clause or sort sees the
// item.
enum class ItemSubset : std::uint8_t { Food, Corpses, All };

template <ItemSubset Subset>
struct ItemFamily {
    using View = protocol::ItemView;
    static constexpr std::array<std::string_view, 9> kFields{
        "id", "quantity", "decay", "boldness", "lineage", "claimant", "origin", "x", "y"};
    // Items are the only family whose "alate" flag resolves to a real test rather than Never.
    static constexpr bool kFlags = true;
    static std::span<const View> views(const protocol::FrameSnapshot& f) { return f.items.span(); }
    static bool member(const View& i) {
        if constexpr (Subset == ItemSubset::Food) {
            return i.kind == protocol::ItemKind::FoodSeed || i.kind == protocol::ItemKind::FoodInsect ||
                   i.kind == protocol::ItemKind::Honeydew;
        } else if constexpr (Subset == ItemSubset::Corpses) {
            return i.kind == protocol::ItemKind::Corpse;
        } else {
            return true;
        }
    }
    static bool percent(std::size_t field) { return field == 2; }
    static bool sortable(std::size_t) { return true; }
    static std::optional<Scalar> value(const View& i, std::size_t field) {
        switch (field) {
            case 0:
                return whole(i.id.value);
            case 1:
                // quantity, boldness, lineage, claimant and origin may be absent; passes fails any
                // comparison on an absent value.
                return i.quantity ? std::optional(whole(*i.quantity)) : std::nullopt;
            case 2:
                return real(i.decay);
            case 3:
                return i.boldness ? std::optional(real(*i.boldness)) : std::nullopt;
            case 4:
                return i.lineage_id ? std::optional(whole(*i.lineage_id)) : std::nullopt;
            case 5:
                return i.claimant_colony_id ? std::optional(whole(*i.claimant_colony_id)) : std::nullopt;
            case 6:
                return i.origin_colony_id ? std::optional(whole(*i.origin_colony_id)) : std::nullopt;
            case 7:
                return whole(i.tile.x);
            default:
                return whole(i.tile.y);
        }
    }
    // Items lacking an optional count go first; a lacking boldness counts as -inf.
    static std::uint64_t sort_key(const View& i, std::size_t field) {
        const std::optional<Scalar> v = value(i, field);
        if (field == 3) return total_order_key(v ? v->f : -std::numeric_limits<float>::infinity());
        // A present value gets bit 32 set so it sorts after any absent one: claimant 7 keys as
        // 0x100000007, and no claimant keys as 0.
        if (field == 1 || field == 4 || field == 5 || field == 6) {
            return v ? (std::uint64_t{1} << 32) | v->u : 0;
        }
        // The remaining fields (id, decay, x, y) are always present, so the dereference holds.
        return v->sort_key();
    }
};

struct PredatorFamily {
    using View = protocol::PredatorView;
    static constexpr std::array<std::string_view, 5> kFields{"id", "health", "age", "x", "y"};
    static constexpr bool kFlags = false;
    static std::span<const View> views(const protocol::FrameSnapshot& f) { return f.predators.span(); }
    static bool member(const View&) { return true; }
    // No predator field is scaled, so "health < 40%" compares hp against 40.
    static bool percent(std::size_t) { return false; }
    static bool sortable(std::size_t) { return true; }
    static std::optional<Scalar> value(const View& p, std::size_t field) {
        switch (field) {
            case 0:
                return whole(p.id);
            case 1:
                return whole(p.hp);
            case 2:
                return whole(p.age_ticks);
            case 3:
                return whole(p.tile.x);
            default:
                return whole(p.tile.y);
        }
    }
    static std::uint64_t sort_key(const View& p, std::size_t field) { return value(p, field)->sort_key(); }
};

// These overloads let passes call is_alate on any family's view; only items of the two alate kinds
// return true.
bool is_alate(const protocol::AntView&) { return false; }
bool is_alate(const protocol::BroodView&) { return false; }
bool is_alate(const protocol::PredatorView&) { return false; }
bool is_alate(const protocol::ItemView& i) {
    return i.kind == protocol::ItemKind::AlateQueen || i.kind == protocol::ItemKind::AlateMale;
}

// One where clause, resolved against the family once rather than per entity.
struct Clause {
    // Never rejects every entity; a default Clause is Never, which resolve returns for an unknown
    // field or an unusable value.
    enum class Kind : std::uint8_t { Never, Alate, Compare };
    Kind kind = Kind::Never;
    // Index into the family's kFields; read only when kind is Compare.
    std::size_t field = 0;
    Comparison comparison = Comparison::Equal;
    // Threshold already scaled for percentages, so passes compares it directly.
    float value = 0.0f;
};

template <class Family>
Clause resolve(const Predicate& predicate) {
    // The flag word matches case-insensitively; "alate" on a family without flags, or any other
    // word, yields Never, so the query matches nothing.
    if (const auto* flag = std::get_if<Predicate::Flag>(&predicate.form)) {
        const bool alate = Family::kFlags && core::ascii_lower(flag->word) == "alate";
        return {alate ? Clause::Kind::Alate : Clause::Kind::Never};
    }
    const auto& compare = std::get<Predicate::Compare>(predicate.form);
    // The field name is lower-cased first, so "Health" and "HEALTH" both find index 1.
    const std::optional<std::size_t> field = index_of(Family::kFields, core::ascii_lower(compare.field));
    if (compare.field.empty() || !field) return {};
    float value = 0.0f;
    if (const auto* number = std::get_if<PredicateValue::Number>(&compare.value.form)) {
        value = number->value;
    } else if (const auto* share = std::get_if<PredicateValue::Percent>(&compare.value.form)) {
        // "40%" becomes 0.4 on a field whose family scales percentages, and stays 40 otherwise.
        value = Family::percent(*field) ? share->value / 100.0f : share->value;
    } else {
        // Any other value form resolves to Never; for every family that reaches select, query_card
        // has already refused text values.
        return {};
    }
    return {Clause::Kind::Compare, *field, compare.comparison, value};
}

// Every comparison with a NaN is false, "=" included.
bool holds(float f, Comparison c, float v) {
    // "=" uses absolute distance, so 0.3 and 0.30000001 match, while at 2 and above adjacent
    // floats already lie farther apart than the tolerance, so only identical values match.
    switch (c) {
        case Comparison::Less:
            return f < v;
        case Comparison::LessOrEqual:
            return f <= v;
        case Comparison::Equal:
            return std::fabs(f - v) <= kEqualTolerance;
        case Comparison::GreaterOrEqual:
            return f >= v;
        case Comparison::Greater:
            return f > v;
    }
    // Reached only for a Comparison value outside the five listed.
    return false;
}

template <class Family>
bool passes(const typename Family::View& view, std::span<const Clause> clauses) {
    // Clauses are ANDed in order and the first failure returns at once; an empty list passes every
    // view.
    for (const Clause& c : clauses) {
        switch (c.kind) {
            case Clause::Kind::Never:
                return false;
            case Clause::Kind::Alate:
                // Clauses resolved from the "alate" flag let only alate items through.
                if (!is_alate(view)) return false;
                break;
            case Clause::Kind::Compare: {
                const std::optional<Scalar> v = Family::value(view, c.field);
                // An absent optional value fails the clause, so "claimant >= 0" drops unclaimed
                // items.
                if (!v || !holds(v->compared(), c.comparison, c.value)) return false;
                break;
            }
        }
    }
    return true;
}

// What the stages ask for, read left to right: the last sort, limit and (most families) group
// win; switches only accumulate.
struct Stages {
    // Lower-cased field of the last sort stage; when unset, select keeps frame order.
    std::optional<std::string> sort;
    // Cap on listed rows; each limit stage replaces it, clamped to kMaxQueryRows.
    std::uint32_t limit = kDefaultQueryRows;
    bool count = false;
    bool chart = false;
    std::optional<std::string> group;  // the last group field, lower-cased
    // These flags record every group stage seen, so ants_card's fixed precedence decides among
    // them, not stage order.
    bool by_role = false;
    bool by_class = false;
    bool by_lineage = false;
    bool by_colony = false;
    bool by_kind = false;  // predators
};

Stages read_stages(std::span<const Pipeline> pipeline) {
    Stages s;
    for (const Pipeline& stage : pipeline) {
        if (const auto* sort = std::get_if<Pipeline::Sort>(&stage.form)) {
            s.sort = core::ascii_lower(sort->field);
        } else if (const auto* limit = std::get_if<Pipeline::Limit>(&stage.form)) {
            // A later limit overrides an earlier one in either direction: "limit 5 | limit 9" ends
            // at 9 when 9 is within kMaxQueryRows.
            s.limit = std::min(limit->count, kMaxQueryRows);
        } else if (const auto* group = std::get_if<Pipeline::Group>(&stage.form)) {
            std::string field = core::ascii_lower(group->field);
            // A group stage can only set these flags, never clear them.
            s.by_role = s.by_role || field == "role";
            s.by_class = s.by_class || field == "class";
            s.by_lineage = s.by_lineage || field == "lineage";
            s.by_colony = s.by_colony || field == "colony";
            s.by_kind = s.by_kind || field == "kind";
            s.group = std::move(field);
        } else if (std::holds_alternative<Pipeline::Count>(stage.form)) {
            s.count = true;
        } else if (std::holds_alternative<Pipeline::Chart>(stage.form)) {
            s.chart = true;
        }
    }
    return s;
}

// The positions of the family's views that pass every clause, in frame order, then stably
// sorted when a sort stage asks: nothing is copied but the positions.
template <class Family>
std::vector<std::uint32_t> select(std::span<const typename Family::View> views,
    std::span<const Predicate> predicates, const Stages& stages) {
    // Predicates are resolved once per query here, not once per view.
    std::vector<Clause> clauses;
    clauses.reserve(predicates.size());
    for (const Predicate& p : predicates) clauses.push_back(resolve<Family>(p));

    std::vector<std::uint32_t> rows;
    rows.reserve(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        // member narrows to the family's subset first, such as corpses only, before any clause
        // runs.
        if (Family::member(views[i]) && passes<Family>(views[i], clauses)) {
            // Positions index back into views; Selected pairs them with views for rendering.
            rows.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (!stages.sort) return rows;

    const std::optional<std::size_t> named = index_of(Family::kFields, *stages.sort);
    // An unknown or unsortable name falls back to field 0: energy for ants, id for the other
    // families.
    const std::size_t field = named && Family::sortable(*named) ? *named : 0;
    // (key, position): positions rise in filter order, so ties keep it, as a stable sort would.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    keyed.reserve(rows.size());
    for (const std::uint32_t row : rows) keyed.emplace_back(Family::sort_key(views[row], field), row);
    // Pairs compare key first, then position, so equal keys keep ascending frame order; the
    // smallest key comes first.
    std::sort(keyed.begin(), keyed.end());
    // keyed has exactly rows.size() entries, so rows is overwritten in place.
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = keyed[i].second;
    return rows;
}

template <class View, class Row>
std::string listed_rows(Selected<View> selected, std::uint32_t limit, Row&& row, const Localiser& l) {
    std::string out;
    // At most limit rows, separated by newlines with none trailing; no rows or a limit of 0 gives
    // an empty string, which the callers show as a no-matches card.
    const std::size_t n = std::min<std::size_t>(selected.size(), limit);
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) out += '\n';
        out += row(selected[i], l);
    }
    return out;
}

// Stages take a fixed precedence: count, then grouping by role, class, lineage or colony, then the
// energy chart, then the list; "group colony | group role" groups by role.
ResultCard ants_card(const command::Command::Query& query, std::string canonical, const CardContext& ctx) {
    const Localiser& l = ctx.localiser;
    const Stages stages = read_stages(query.pipeline);
    const std::span<const protocol::AntView> views = AntFamily::views(ctx.frame);
    const std::vector<std::uint32_t> rows = select<AntFamily>(views, query.predicates, stages);
    const Selected<protocol::AntView> ants(views, rows);

    std::string body;
    if (stages.count) {
        const std::string count = l.integer(ants.size());
        // The localised count fills {count}, and the raw size chooses the plural form.
        body = l.plural("terminal.query.count", ants.size(), {{"count", count}});
    } else if (stages.by_role) {
        body = grouped_ant_roles(ants, l);
    } else if (stages.by_class) {
        body = grouped_ant_classes(ants, l);
    } else if (stages.by_lineage) {
        body = grouped_ant_lineages(ants, l);
    } else if (stages.by_colony) {
        body = grouped_ant_colonies(ants, l);
    } else if (stages.chart) {
        body = energy_chart(ants, l);
    } else {
        body = listed_rows(ants, stages.limit, ant_row, l);
    }
    // Any empty body becomes the generic no-matches card, whose body, unlike query_result_card's,
    // names no subject.
    if (body.empty()) {
        return {std::string(l.text("terminal.query.no_matches")),
            std::string(l.text("terminal.query.no_matches_body")), std::move(canonical),
            ResultSeverity::Informational};
    }
    return {std::string(l.text("terminal.query.ants")), std::move(body), std::move(canonical),
        ResultSeverity::Informational};
}

// Shared by brood, items and predators: count first, then the group callback, then listed rows;
// the chart stage is never consulted here.
template <class Family, class Group, class Row>
ResultCard family_card(const command::Command::Query& query, std::string canonical, const CardContext& ctx,
    std::string_view title_key, std::string_view subject_key, Group&& group, Row&& row) {
    const Localiser& l = ctx.localiser;
    const Stages stages = read_stages(query.pipeline);
    const auto views = Family::views(ctx.frame);
    const std::vector<std::uint32_t> rows = select<Family>(views, query.predicates, stages);
    const Selected<typename Family::View> selected(views, rows);

    std::string body;
    if (stages.count) {
        const std::string count = l.integer(selected.size());
        body = l.plural("terminal.query.entity_count", selected.size(),
            {{"count", count}, {"subject", l.text(subject_key)}});
    } else if (std::optional<std::string> grouped = group(selected, stages)) {
        body = std::move(*grouped);
    } else {
        body = listed_rows(selected, stages.limit, row, l);
    }
    return query_result_card(std::move(canonical), std::move(body), title_key, subject_key, l);
}

template <ItemSubset Subset>
ResultCard items_card(const command::Command::Query& query, std::string canonical, const CardContext& ctx,
    std::string_view title_key, std::string_view subject_key) {
    // Any group field is passed to grouped_items by name; the by_ flags are not consulted.
    const auto group = [&ctx](Selected<protocol::ItemView> items,
                           const Stages& s) -> std::optional<std::string> {
        if (!s.group) return std::nullopt;
        return grouped_items(items, *s.group, ctx.localiser);
    };
    return family_card<ItemFamily<Subset>>(
        query, std::move(canonical), ctx, title_key, subject_key, group, item_row);
}

}  // namespace

std::uint32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x8000'0000u) != 0 ? ~bits : bits | 0x8000'0000u;
}

// Empty bodies become a no-matches card that names the subject; otherwise the title comes from
// title_key and the body is kept as given.
ResultCard query_result_card(std::string canonical, std::string body, std::string_view title_key,
    std::string_view subject_key, const Localiser& l) {
    if (body.empty()) {
        return {std::string(l.text("terminal.query.no_matches")),
            l.format("terminal.query.no_matches_subject_body", {{"subject", l.text(subject_key)}}),
            std::move(canonical), ResultSeverity::Informational};
    }
    return {
        std::string(l.text(title_key)), std::move(body), std::move(canonical), ResultSeverity::Informational};
}

namespace {

// A comparison with a word that is not a number could match nothing: refused, naming the word,
// rather than answered as if the world held no such entity.
std::optional<ResultCard> non_numeric_value_card(
    const command::Command::Query& query, const std::string& canonical, const Localiser& l) {
    // Scans predicates in order and refuses on the first comparison whose value is text; flags and
    // numeric comparisons are skipped.
    for (const Predicate& p : query.predicates) {
        const auto* compare = std::get_if<Predicate::Compare>(&p.form);
        if (compare == nullptr) continue;
        const auto* text = std::get_if<PredicateValue::Text>(&compare->value.form);
        if (text == nullptr) continue;
        // The field is quoted as typed, not lower-cased; canonical is copied because the caller
        // still uses it when nothing is refused.
        return ResultCard{std::string(l.text("terminal.command_prevented")),
            l.format(
                "terminal.query.value_not_number_body", {{"value", text->text}, {"field", compare->field}}),
            canonical, ResultSeverity::Error};
    }
    return std::nullopt;
}

}  // namespace

ResultCard query_card(const command::Command::Query& query, const CardContext& ctx) {
    // The canonical text is built once and carried into every card, refusals included.
    std::string canonical = command::format(command::Command{query});
    const Localiser& l = ctx.localiser;
    // Chamber, Queen and Entity have no row family here, so they skip the text-value check and end
    // at the unavailable warning.
    const bool has_rows = query.family != command::TargetKind::Chamber &&
                          query.family != command::TargetKind::Queen &&
                          query.family != command::TargetKind::Entity;
    if (has_rows) {
        if (auto refused = non_numeric_value_card(query, canonical, l)) return std::move(*refused);
    }
    switch (query.family) {
        case command::TargetKind::Ant:
            return ants_card(query, std::move(canonical), ctx);
        case command::TargetKind::Brood: {
            // Brood groups on any group field; grouped_brood receives the last one named.
            const auto group = [&l](Selected<protocol::BroodView> brood,
                                   const Stages& s) -> std::optional<std::string> {
                if (!s.group) return std::nullopt;
                return grouped_brood(brood, *s.group, l);
            };
            return family_card<BroodFamily>(query, std::move(canonical), ctx, "terminal.query.brood",
                "terminal.query.subject.brood", group, brood_row);
        }
        case command::TargetKind::Food:
            return items_card<ItemSubset::Food>(
                query, std::move(canonical), ctx, "terminal.query.food", "terminal.query.subject.food");
        case command::TargetKind::Corpse:
            return items_card<ItemSubset::Corpses>(
                query, std::move(canonical), ctx, "terminal.query.corpses", "terminal.query.subject.corpses");
        case command::TargetKind::Item:
            return items_card<ItemSubset::All>(
                query, std::move(canonical), ctx, "terminal.query.items", "terminal.query.subject.items");
        case command::TargetKind::Predator: {
            const auto group = [&l](Selected<protocol::PredatorView> predators,
                                   const Stages& s) -> std::optional<std::string> {
                // Predators group only on "kind"; any other group stage is ignored and the list is
                // shown.
                if (!s.by_kind) return std::nullopt;
                return grouped_predator_kinds(predators, l);
            };
            return family_card<PredatorFamily>(query, std::move(canonical), ctx, "terminal.query.predators",
                "terminal.query.subject.predators", group, predator_row);
        }
        case command::TargetKind::Chamber:
        case command::TargetKind::Queen:
        case command::TargetKind::Entity:
            break;
    }
    // Reached for Chamber, Queen and Entity, and for any TargetKind the switch does not list.
    return {std::string(l.text("terminal.query.unavailable")),
        std::string(l.text("terminal.query.unsupported_subject_body")), std::move(canonical),
        ResultSeverity::Warning};
}

}  // namespace zorvane::app::terminal
