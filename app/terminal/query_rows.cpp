/*
 * Turns frame views into the text of query answers: one formatted row per ant, brood, item or
 * predator, lines of grouped counts, and a five-line energy chart. Enumeration groups count into
 * arrays indexed by value, stopping the program on a value outside the array, then merge the
 * counts by localised label. Colony and lineage groups sort the numbers and emit one line per run.
 * Brood and item groups count directly into maps keyed by text. Numbers that identify something
 * print plain, while counts and ages go through the localiser's grouped integers.
 */
#include "app/terminal/query_rows.hpp"

#include "app/terminal/view_labels.hpp"
#include "protocol/view_enums.hpp"
#include "core/fatal.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane::app::terminal {

namespace {

using localisation::Localiser;
using protocol::AntView;

// Label groups: map order is byte order of the label, which std::string's traits compare
// as unsigned bytes, shorter prefix first.
template <class Label>
std::string label_lines(const std::map<Label, std::uint64_t, std::less<>>& counts, const Localiser& l) {
    // first puts a newline only between entries, so there is no trailing newline, and an empty map
    // gives an empty string.
    std::string out;
    bool first = true;
    for (const auto& [label, count] : counts) {
        if (!first) out += '\n';
        first = false;
        // The count uses the localiser's integer format, so 1235 prints as 1,235.
        out += l.format("terminal.query.group_row", {{"label", label}, {"count", l.integer(count)}});
    }
    return out;
}

// Counts per enumeration value first, then one map entry per label: two values whose labels
// read the same in a catalogue share a line.
template <class E, std::size_t N>
std::string enum_label_lines(const std::array<std::uint64_t, N>& per_value, const Localiser& l) {
    // Keyed by label text, so lines come out in label order rather than enumeration order.
    std::map<std::string_view, std::uint64_t, std::less<>> counts;
    for (std::size_t v = 0; v < N; ++v) {
        // Values with a zero count get no line, and values sharing a label add into one entry.
        if (per_value[v] != 0) counts[label(l, static_cast<E>(v))] += per_value[v];
    }
    return label_lines(counts, l);
}

template <class E, std::size_t N>
void count_value(std::array<std::uint64_t, N>& per_value, E value) {
    const auto index = static_cast<std::size_t>(value);
    // Stops with core::fatal before the increment can write past the array; the death test expects
    // exactly this message.
    if (index >= N) core::fatal("a frame view holds an enumeration value outside its table");
    ++per_value[index];
}

// Number groups: the numbers sorted, then one line per run.
std::string number_lines(
    std::vector<std::uint32_t> numbers, std::string_view key, std::string_view name, const Localiser& l) {
    // Sorting by number puts equal numbers next to each other and 2 before 10.
    std::sort(numbers.begin(), numbers.end());
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        // j walks past the run of numbers equal to numbers[i], and j - i is that run's count. For
        // example, 3, 2, 3 sorts to 2, 3, 3 and gives "lineage 2: 1" then "lineage 3: 2".
        std::size_t j = i;
        while (j < numbers.size() && numbers[j] == numbers[i]) ++j;
        if (i != 0) out += '\n';
        // The group number prints plain while its count is grouped, so "colony 1234: 1,234".
        const std::string number = plain(numbers[i]);
        out += l.format(key, {{name, number}, {"count", l.integer(j - i)}});
        i = j;
    }
    return out;
}

std::string optional_plain(const Localiser& l, std::optional<std::uint32_t> value) {
    // An absent value becomes the catalogue's absent text; in en_gb that text groups as "-", ahead
    // of digit labels.
    return value ? plain(*value) : std::string(l.text("common.absent"));
}

}  // namespace

// Generation and index joined by a colon, both plain, as in "1:0".
std::string stable_ant_id(protocol::AntId id) { return plain(id.generation) + ":" + plain(id.index); }

std::string grouped_ant_roles(Selected<AntView> ants, const Localiser& l) {
    // One zero-initialised counter per AntRole value, sized by the enumeration's variant count.
    std::array<std::uint64_t, enum_variant_count(protocol::AntRole{})> per_role{};
    ants.for_each([&](const AntView& a) { count_value(per_role, a.role); });
    return enum_label_lines<protocol::AntRole>(per_role, l);
}

std::string grouped_ant_classes(Selected<AntView> ants, const Localiser& l) {
    std::array<std::uint64_t, enum_variant_count(protocol::AntClass{})> per_class{};
    ants.for_each([&](const AntView& a) { count_value(per_class, a.ant_class); });
    return enum_label_lines<protocol::AntClass>(per_class, l);
}

std::string grouped_ant_lineages(Selected<AntView> ants, const Localiser& l) {
    std::vector<std::uint32_t> lineages;
    // One entry per selected ant, with duplicates kept so number_lines can count the runs.
    lineages.reserve(ants.size());
    ants.for_each([&](const AntView& a) { lineages.push_back(a.lineage_id); });
    return number_lines(std::move(lineages), "terminal.query.lineage_row", "lineage", l);
}

std::string grouped_ant_colonies(Selected<AntView> ants, const Localiser& l) {
    std::vector<std::uint32_t> colonies;
    colonies.reserve(ants.size());
    ants.for_each([&](const AntView& a) { colonies.push_back(a.colony_id); });
    return number_lines(std::move(colonies), "terminal.query.colony_row", "colony", l);
}

std::string energy_chart(Selected<AntView> ants, const Localiser& l) {
    std::array<std::uint64_t, 5> buckets{};
    ants.for_each([&](const AntView& a) {
        // std::max and std::min hand a NaN on unchanged; the saturating cast makes it 0.
        const float clamped = std::min(std::max(a.energy, 0.0f), 0.999f);
        // The cap at 4 keeps the index inside the five buckets even if a product reaches 5.
        const auto index = std::min<std::uint64_t>(core::sat_cast<std::uint64_t>(clamped * 5.0f), 4);
        ++buckets[index];
    });
    std::string out;
    // Line b covers b×20 to b×20+19 percent, so bucket 4 reads "80-99%". All five lines print even
    // when their counts are zero.
    for (std::uint64_t b = 0; b < buckets.size(); ++b) {
        if (b != 0) out += '\n';
        out += l.integer(b * 20);
        out += '-';
        out += l.integer(b * 20 + 19);
        out += "%: ";
        out += l.integer(buckets[b]);
    }
    return out;
}

std::string grouped_brood(Selected<protocol::BroodView> brood, std::string_view field, const Localiser& l) {
    // Keys are text, so brood colony numbers sort as strings: 1, 10, 2.
    std::map<std::string, std::uint64_t, std::less<>> counts;
    brood.for_each([&](const protocol::BroodView& b) {
        if (field == "stage") {
            ++counts[std::string(label(l, b.stage))];
        } else if (field == "alate") {
            ++counts[std::string(yes_no(l, b.is_alate))];
        } else if (field == "colony") {
            ++counts[plain(b.colony_id)];
        } else {
            // Any other field name counts every entry under the unknown-group text, giving a
            // single line such as "other: 4".
            ++counts[std::string(l.text("terminal.query.group.unknown"))];
        }
    });
    return label_lines(counts, l);
}

std::string grouped_items(Selected<protocol::ItemView> items, std::string_view field, const Localiser& l) {
    std::map<std::string, std::uint64_t, std::less<>> counts;
    items.for_each([&](const protocol::ItemView& i) {
        if (field == "kind") {
            ++counts[std::string(label(l, i.kind))];
        } else if (field == "origin") {
            // Items with no origin colony share the absent-text key.
            ++counts[optional_plain(l, i.origin_colony_id)];
        } else if (field == "claimant") {
            ++counts[optional_plain(l, i.claimant_colony_id)];
        } else {
            ++counts[std::string(l.text("terminal.query.group.unknown"))];
        }
    });
    return label_lines(counts, l);
}

std::string grouped_predator_kinds(Selected<protocol::PredatorView> predators, const Localiser& l) {
    std::array<std::uint64_t, enum_variant_count(protocol::PredatorKindView{})> per_kind{};
    predators.for_each([&](const protocol::PredatorView& p) { count_value(per_kind, p.kind); });
    return enum_label_lines<protocol::PredatorKindView>(per_kind, l);
}

// Ids, colony and lineage print plain; age, lifespan and the memory counters print as grouped
// integers (12,345); the five condition fields print as percentages.
std::string ant_row(const AntView& a, const Localiser& l) {
    const std::string id = stable_ant_id(a.id);
    const std::string colony = plain(a.colony_id);
    const std::string health = percent(l, a.health);
    const std::string immune = percent(l, a.immune_reserve);
    const std::string bioburden = percent(l, a.bioburden);
    const std::string energy = percent(l, a.energy);
    const std::string hydration = percent(l, a.hydration);
    // Boldness prints with two decimals, so 0.25.
    const std::string boldness = l.decimal(2, static_cast<double>(a.boldness));
    const std::string lineage = plain(a.lineage_id);
    const std::string age = l.integer(a.age_ticks);
    const std::string lifespan = l.integer(a.lifespan_ticks);
    const std::string food_memory = l.integer(a.food_hint_ticks);
    const std::string water_memory = l.integer(a.water_hint_ticks);
    return l.format("terminal.query.ant_row",
        {{"id", id}, {"colony", colony}, {"class", label(l, a.ant_class)}, {"role", label(l, a.role)},
            {"activity", label(l, a.activity)}, {"health", health}, {"immune", immune},
            {"bioburden", bioburden}, {"energy", energy}, {"hydration", hydration}, {"boldness", boldness},
            {"lineage", lineage}, {"age", age}, {"lifespan", lifespan}, {"food_memory", food_memory},
            {"water_memory", water_memory}});
}

std::string brood_row(const protocol::BroodView& b, const Localiser& l) {
    const std::string id = plain(b.id.value);
    const std::string colony = plain(b.colony_id);
    const std::string x = plain(b.tile.x);
    const std::string y = plain(b.tile.y);
    const std::string condition = percent(l, b.condition);
    // Care debt prints plain, so 1234 rather than 1,234.
    const std::string care_debt = plain(b.care_debt_ticks);
    return l.format("terminal.query.brood_row",
        {{"id", id}, {"colony", colony}, {"stage", label(l, b.stage)}, {"x", x}, {"y", y},
            {"condition", condition}, {"care_debt", care_debt}, {"alate", yes_no(l, b.is_alate)}});
}

std::string item_row(const protocol::ItemView& i, const Localiser& l) {
    const std::string id = plain(i.id.value);
    const std::string x = plain(i.tile.x);
    const std::string y = plain(i.tile.y);
    // An absent quantity prints the absent text; a present one prints as a plain number.
    const std::string quantity =
        optional_plain(l, i.quantity ? std::optional<std::uint32_t>(*i.quantity) : std::nullopt);
    const std::string lineage = optional_plain(l, i.lineage_id);
    const std::string claimant = optional_plain(l, i.claimant_colony_id);
    const std::string origin = optional_plain(l, i.origin_colony_id);
    const std::string decay = percent(l, i.decay);
    return l.format("terminal.query.item_row",
        {{"id", id}, {"kind", label(l, i.kind)}, {"x", x}, {"y", y}, {"quantity", quantity},
            {"lineage", lineage}, {"claimant", claimant}, {"origin", origin}, {"decay", decay}});
}

std::string predator_row(const protocol::PredatorView& p, const Localiser& l) {
    const std::string id = plain(p.id);
    const std::string x = plain(p.tile.x);
    const std::string y = plain(p.tile.y);
    // Hit points and age print as grouped integers, so 1,234.
    const std::string hp = l.integer(p.hp);
    const std::string age = l.integer(p.age_ticks);
    return l.format("terminal.query.predator_row",
        {{"id", id}, {"kind", label(l, p.kind)}, {"x", x}, {"y", y}, {"hp", hp}, {"age", age}});
}

}  // namespace zorvane::app::terminal
