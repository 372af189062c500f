#pragma once
// The notebook: pinned readings and registered watches, each kept as the canonical text of the command
// that made it, and the blob it travels as inside a durable save.
//   if (Notebook::add_bounded_entry(nb.pins, colony_scope_notebook_expression(text, colony))) ...;
// Every way in (adding, decoding) holds the bounds: at most 64 entries of at most 512 bytes of UTF-8
// per list, the oldest dropped when a list is full. Encoding a notebook whose lists were filled past
// those bounds by hand is a broken invariant and ends the program.
#include "core/encoding.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::terminal_ui {

inline constexpr std::size_t kNotebookMaxEntries = 64;
inline constexpr std::size_t kNotebookMaxEntryBytes = 512;

// Blob layouts, append-only: schema 1 held the pins alone, schema 2 pins then watches.
enum class NotebookSchema : std::uint16_t { PinsOnly = 1, PinsAndWatches = 2 };
inline constexpr NotebookSchema kNotebookWrittenSchema = NotebookSchema::PinsAndWatches;

struct Notebook {
    std::vector<std::string> pins;     // oldest first
    std::vector<std::string> watches;  // oldest first

    // Appends `text` unless the list already holds it or it is over 512 bytes or not UTF-8; a full list
    // first drops its oldest entry. True when appended.
    [[nodiscard]] static bool add_bounded_entry(std::vector<std::string>& list, std::string_view text);
    // Removes the first entry equal to `key`; true when one was there.
    [[nodiscard]] static bool remove_entry(std::vector<std::string>& list, std::string_view key);
    // Rewrites every entry into its colony-scoped form, in order, dropping the entries whose form is
    // already in the list. Returns the entries changed plus the entries dropped.
    static std::size_t scope_colony_local_collection(std::vector<std::string>& list, std::uint32_t colony);
    // Both lists, pins first.
    std::size_t scope_to_colony(std::uint32_t colony);

    // Schema 2: a varint schema, then the pins, then the watches, each list counted.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    // Any failure is the reader's text or the notebook's own; nothing is reserved beyond what the bytes
    // can hold, and bytes after the last field are ignored. Duplicates and scoping are left as found.
    [[nodiscard]] static std::expected<Notebook, std::string> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const Notebook&, const Notebook&) = default;
};

template <core::RecordOf<Notebook> R, class V>
void visit_fields(R& r, V&& v) {
    auto& [pins, watches] = r;  // a new member stops the build here
    v(pins);
    v(watches);
}

// The entry a pin, unpin, watch or unwatch command text stands for in the given colony: an ant, queen
// or brood id without a "/" gets the colony id and a "/" in front, and the command is written in
// canonical form. Other commands, and texts that do not parse, come back unchanged; so does the scoping
// itself when the entry it leads to would pass 512 bytes, so that an entry never outgrows the bound.
[[nodiscard]] std::string colony_scope_notebook_expression(std::string_view text, std::uint32_t colony);

// The entry an unpin or unwatch line (already scoped) removes: every "unpin " read as "pin ", every
// "unwatch " as "watch ".
[[nodiscard]] std::string unpin_key(std::string_view unpin_text);
[[nodiscard]] std::string unwatch_key(std::string_view unwatch_text);

}  // namespace zorvane::terminal_ui
