#pragma once
// The texts a query card is made of: one row per listed view, grouped counts by label or by
// number, and the five-line energy histogram of ants; the status card's class lines too.
//   std::string classes = grouped_ant_classes(frame.ants, localiser);
//   std::string rows = grouped_ant_lineages(Selected<protocol::AntView>(ants, kept_rows), localiser);
// Lines are joined with "\n" and none ends with one. Label groups are ordered by the bytes of the
// localised label (so "10" before "2"), number groups numerically; an empty selection gives ""
// (the energy chart excepted, which always has its five lines).
#include "app/localisation/localiser.hpp"
#include "protocol/shared_slice.hpp"
#include "protocol/view_records.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorvane::app::terminal {

// Some views of one frame list, in a chosen order: all of them in list order, or the listed
// positions. Borrows both spans.
template <class View>
class Selected {
public:
    // Every view, in list order; implicit, so a whole list (frame.ants) passes as it is.
    Selected(std::span<const View> views) : views_(views), size_(views.size()) {}
    Selected(const protocol::SharedSlice<View>& views) : Selected(views.span()) {}
    Selected(std::span<const View> views, std::span<const std::uint32_t> rows)
        : views_(views), rows_(rows), size_(rows.size()), picked_(true) {}

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] const View& operator[](std::size_t i) const {
        return picked_ ? views_[rows_[i]] : views_[i];
    }
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < size_; ++i) f((*this)[i]);
    }

private:
    std::span<const View> views_;
    std::span<const std::uint32_t> rows_;
    std::size_t size_ = 0;
    bool picked_ = false;
};

// "{label}: {count}" lines by the ant's role or class label.
[[nodiscard]] std::string grouped_ant_roles(
    Selected<protocol::AntView> ants, const localisation::Localiser& l);
[[nodiscard]] std::string grouped_ant_classes(
    Selected<protocol::AntView> ants, const localisation::Localiser& l);
// "lineage {lineage}: {count}" and "colony {colony}: {count}" lines, numbers ascending.
[[nodiscard]] std::string grouped_ant_lineages(
    Selected<protocol::AntView> ants, const localisation::Localiser& l);
[[nodiscard]] std::string grouped_ant_colonies(
    Selected<protocol::AntView> ants, const localisation::Localiser& l);
// "0-19%: n" to "80-99%: n"; energies of 1 and above count in the last line, negative and NaN
// energies in the first.
[[nodiscard]] std::string energy_chart(Selected<protocol::AntView> ants, const localisation::Localiser& l);

// "{label}: {count}" lines of the other families by a lower-case group field; a field the family
// does not group by labels every view "other".
[[nodiscard]] std::string grouped_brood(
    Selected<protocol::BroodView> brood, std::string_view field, const localisation::Localiser& l);
[[nodiscard]] std::string grouped_items(
    Selected<protocol::ItemView> items, std::string_view field, const localisation::Localiser& l);
[[nodiscard]] std::string grouped_predator_kinds(
    Selected<protocol::PredatorView> predators, const localisation::Localiser& l);

// One line per view.
[[nodiscard]] std::string ant_row(const protocol::AntView& ant, const localisation::Localiser& l);
[[nodiscard]] std::string brood_row(const protocol::BroodView& brood, const localisation::Localiser& l);
[[nodiscard]] std::string item_row(const protocol::ItemView& item, const localisation::Localiser& l);
[[nodiscard]] std::string predator_row(
    const protocol::PredatorView& predator, const localisation::Localiser& l);

// The stable ant id text: serial, ":", index, both plain; what the command language reads back.
[[nodiscard]] std::string stable_ant_id(protocol::AntId id);

}  // namespace zorvane::app::terminal
