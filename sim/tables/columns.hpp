#pragma once
// Shared machinery of the entity tables (structures of arrays): push, swap-remove,
// reserve and the length check, all walking the one member list each table declares.
//   const bool moved = columns::swap_remove(brood, i);  // row i now holds the old last row
// A column whose length differs from the table's count is a broken invariant and
// ends the process with the table's fixed message; nothing here clamps or pads.
#include "core/fatal.hpp"
#include "core/saturating.hpp"
#include "core/type_traits.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::sim::columns {

// A table type provides, in declared order:
//   template <class Self, class F> static void visit_members(Self& table, F&& f);
// calling f once per member (columns and single values alike, so a record codec can
// walk the same list), plus size() (its count) and kFaults (its fatal messages).
struct Faults {
    std::string_view column_length;  // a column's length differs from the count
    std::string_view index;          // a row index at or past the count
};

// A member that is a column: one entry per row.
template <class T>
inline constexpr bool is_column_v = core::is_vector_v<T>;

// Every member, columns and single values, in declared order.
template <class Table, class F>
void for_each_member(Table& table, F&& f) {
    std::remove_const_t<Table>::visit_members(table, f);
}

// Every column (the vector members), in declared order.
template <class Table, class F>
void for_each_column(Table& table, F&& f) {
    std::remove_const_t<Table>::visit_members(table, [&f](auto& member) {
        if constexpr (is_column_v<decltype(member)>) f(member);
    });
}

// Ends the process unless every column holds exactly the table's count.
template <class Table>
void require_equal_lengths(const Table& table) {
    const std::size_t count = table.size();
    bool equal = true;
    for_each_column(table, [&](const auto& column) { equal = equal && column.size() == count; });
    if (!equal) core::fatal(Table::kFaults.column_length);
}

template <class Table>
void reserve(Table& table, std::size_t rows) {
    for_each_column(table, [rows](auto& column) { column.reserve(rows); });
}

// Rows a full table makes room for at least when it grows. A copied table holds no spare
// room, and doubling from a few rows would reallocate every column at each new high of a
// young colony, in the middle of its ticks.
inline constexpr std::size_t kMinTableRoom = 256;

// The room a column of `rows` entries and none to spare grows to.
constexpr std::size_t grown_room(std::size_t rows) {
    return rows < kMinTableRoom / 2 ? kMinTableRoom : 2 * rows;
}

// Appends one value-initialised entry to every column and returns the new row's
// index; the caller then writes the row's non-zero values.
template <class Table>
std::size_t push_row(Table& table) {
    require_equal_lengths(table);
    const std::size_t row = table.size();
    for_each_column(table, [row](auto& column) {
        if (column.capacity() == row) column.reserve(grown_room(row));
        column.emplace_back();
    });
    return row;
}

// Grows a table with no row to spare as its next push_row would, ahead of the work that
// adds rows: a tick calls it first, so that a copied table (which holds no spare room)
// grows there rather than at its first new row, deep in a phase.
template <class Table>
void make_room_ahead(Table& table) {
    const std::size_t rows = table.size();
    for_each_column(table, [rows](auto& column) {
        if (column.capacity() == rows) column.reserve(grown_room(rows));
    });
}

// The one removal of every table: each column's last entry moves into `index`
// (nothing moves when `index` is the last row), then each column drops its last
// entry. Returns true when a row moved, so the caller can fix that row's handle.
template <class Table>
bool swap_remove(Table& table, std::size_t index) {
    require_equal_lengths(table);
    const std::size_t count = table.size();
    if (index >= count) core::fatal(Table::kFaults.index);
    const std::size_t last = count - 1;
    const bool moves = index != last;
    for_each_column(table, [&](auto& column) {
        if (moves) column[index] = std::move(column[last]);
        column.pop_back();
    });
    return moves;
}

// The order-keeping removal, for the walks whose order must survive a prune:
// rows whose `keep` entry is 0 leave every column and the others close up in
// their old order. `keep` holds exactly one entry per row.
template <class Table>
void retain_rows(Table& table, std::span<const std::uint8_t> keep) {
    require_equal_lengths(table);
    const std::size_t count = table.size();
    if (keep.size() != count) core::fatal(Table::kFaults.column_length);
    for_each_column(table, [&](auto& column) {
        std::size_t kept = 0;
        for (std::size_t row = 0; row < count; ++row) {
            if (keep[row] == 0) continue;
            if (kept != row) column[kept] = std::move(column[row]);
            ++kept;
        }
        column.erase(column.begin() + static_cast<std::ptrdiff_t>(kept), column.end());
    });
}

// Id repair for tables read from records that predate their id column: when
// `ids` is out of step with the count, the items are numbered 0 .. count - 1 and
// the counter continues from count.
inline void renumber_ids_if_out_of_step(
    std::vector<std::uint32_t>& ids, std::uint32_t& next_id, std::size_t count) {
    if (ids.size() == count) return;
    ids.resize(count);
    for (std::size_t i = 0; i < count; ++i) ids[i] = static_cast<std::uint32_t>(i);
    next_id = static_cast<std::uint32_t>(count);
}

// Hands out the counter's value; the counter then sticks at the maximum, so ids
// are never reused before it gets there.
[[nodiscard]] inline std::uint32_t take_next_id(std::uint32_t& next_id) {
    const std::uint32_t id = next_id;
    next_id = core::sat_add(next_id, std::uint32_t{1});
    return id;
}

// Pads a lagging column up to the count (never shortens it).
template <class T>
void pad_to(std::vector<T>& column, std::size_t count, const T& fill) {
    if (column.size() < count) column.resize(count, fill);
}

}  // namespace zorvane::sim::columns
