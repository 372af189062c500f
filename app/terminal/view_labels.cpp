/*
 * Turns frame-view enumeration values into localised words by indexing a per-enumeration key table
 * and asking the localiser for that key's text, and writes or reads decimal ids and percentages.
 */
#include "app/terminal/view_labels.hpp"

#include "core/fatal.hpp"

#include <charconv>
#include <cstddef>
#include <limits>

namespace zorvane::app::terminal {

namespace {

// The enumeration value itself is the index into its key table, so a table's order must follow its
// enumeration's declaration order.
template <std::size_t N, class E>
std::string_view key_of(const std::array<std::string_view, N>& keys, E value) {
    const auto index = static_cast<std::size_t>(value);
    // A value past the table stops the program instead of reading past the array.
    if (index >= N) core::fatal("a frame view holds an enumeration value outside its table");
    return keys[index];
}

template <class T>
std::optional<T> read_unsigned(std::string_view text) {
    // Only one leading plus is dropped: "+" alone reads as empty and "++7" fails the digit test.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<T>(c - '0');
        // This rejects exactly when value * 10 + digit would pass the maximum. For a 32-bit read,
        // "4294967296" ends with value 429496729 and digit 6, and (4294967295 - 6) / 10 is
        // 429496728, so it fails, while "4294967295" passes.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

}  // namespace

std::string_view label(const localisation::Localiser& l, protocol::AntClass v) {
    return l.text(key_of(kAntClassKeys, v));
}
std::string_view label(const localisation::Localiser& l, protocol::AntRole v) {
    return l.text(key_of(kAntRoleKeys, v));
}
std::string_view label(const localisation::Localiser& l, protocol::AntActivity v) {
    return l.text(key_of(kAntActivityKeys, v));
}
std::string_view label(const localisation::Localiser& l, protocol::BroodStageView v) {
    return l.text(key_of(kBroodStageKeys, v));
}
std::string_view label(const localisation::Localiser& l, protocol::ItemKind v) {
    return l.text(key_of(kItemKindKeys, v));
}
std::string_view label(const localisation::Localiser& l, protocol::PredatorKindView v) {
    return l.text(key_of(kPredatorKindKeys, v));
}
std::string_view label(const localisation::Localiser& l, protocol::TileMaterial v) {
    return l.text(key_of(kTileMaterialKeys, v));
}
std::string_view label(const localisation::Localiser& l, causality::AuditStage v) {
    return l.text(key_of(kAuditStageKeys, v));
}

std::string_view yes_no(const localisation::Localiser& l, bool value) {
    return l.text(value ? "common.yes" : "common.no");
}

std::string plain(std::uint64_t value) {
    // 24 chars hold the 20 digits of the largest 64-bit value, so the conversion always fits.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return {digits.data(), end};
}

std::string percent(const localisation::Localiser& l, float fraction) {
    // 0.5 becomes 50.0, which the localiser writes with no decimals.
    return l.decimal(0, static_cast<double>(fraction) * 100.0);
}

std::optional<std::uint32_t> read_frame_id(std::string_view text) {
    // Frame ids are read as 32-bit values, so "4294967296" reads as nothing here but is a valid
    // record id.
    return read_unsigned<std::uint32_t>(text);
}
std::optional<std::uint64_t> read_record_id(std::string_view text) {
    return read_unsigned<std::uint64_t>(text);
}

}  // namespace zorvane::app::terminal
