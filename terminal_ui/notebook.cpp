/*
 * Keeps the notebook's pin and watch lists as command texts, bounded in entry count, byte length
 * and UTF-8 validity, and stores them in a binary layout. Encode writes a u16 schema and then each
 * list that visit_fields visits, in that order. Decode reads the same lists back, and falls back
 * to an older pins-only layout when that read fails. Colony scoping re-parses each entry and
 * prefixes colony-local entity ids with "colony/", formatting the command back to text only when
 * the result still fits the entry bound.
 */
#include "terminal_ui/notebook.hpp"

#include "command/command.hpp"
#include "command/format.hpp"
#include "command/parse.hpp"
#include "core/fatal.hpp"
#include "core/utf8.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorvane::terminal_ui {
namespace {

constexpr std::string_view kBoundsExceeded = "notebook exceeds its bounded limits";

[[nodiscard]] bool is_utf8(std::string_view text) {
    // Views the same bytes as unsigned for the UTF-8 validator.
    return core::is_valid_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

[[nodiscard]] bool within_entry_bounds(std::string_view text) {
    return text.size() <= kNotebookMaxEntryBytes && is_utf8(text);
}

// Only ants, queens and brood are colony-local; other entity kinds keep their ids unscoped.
[[nodiscard]] bool is_colony_local(command::TargetKind kind) {
    return kind == command::TargetKind::Ant || kind == command::TargetKind::Queen ||
           kind == command::TargetKind::Brood;
}

[[nodiscard]] command::TargetEntity* entity_of(command::Target& target) {
    return std::get_if<command::TargetEntity>(&target.form);
}

[[nodiscard]] command::TargetEntity* entity_of(command::WatchTarget& target) {
    // A watch names an entity either directly or as the subject of a metric; other forms have no
    // entity to scope.
    if (auto* e = std::get_if<command::WatchTarget::Entity>(&target.form)) return &e->subject;
    if (auto* m = std::get_if<command::WatchTarget::Metric>(&target.form)) return &m->subject;
    return nullptr;
}

// What a notebook entry command names, and how long its text may be: an unpin or unwatch line stands for
// the pin or watch entry two bytes shorter ("unpin " against "pin "), so both forms scope alike.
struct NotebookSubject {
    command::TargetEntity* entity = nullptr;  // null for tiles, bare words and habitat fields
    std::size_t max_bytes = 0;
};

// Pin and watch commands may use the full entry length, and unpin and unwatch get two extra bytes.
// Any other command gives nothing, so its text is not treated as a notebook entry.
[[nodiscard]] std::optional<NotebookSubject> notebook_subject(command::Command& cmd) {
    constexpr std::size_t kUnPrefix = 2;
    return std::visit(
        [](auto& c) -> std::optional<NotebookSubject> {
            using C = std::remove_cvref_t<decltype(c)>;
            if constexpr (std::is_same_v<C, command::Command::Pin> ||
                          std::is_same_v<C, command::Command::Watch>) {
                return NotebookSubject{entity_of(c.target), kNotebookMaxEntryBytes};
            } else if constexpr (std::is_same_v<C, command::Command::Unpin> ||
                                 std::is_same_v<C, command::Command::Unwatch>) {
                return NotebookSubject{entity_of(c.target), kNotebookMaxEntryBytes + kUnPrefix};
            } else {
                return std::nullopt;
            }
        },
        cmd.form);
}

// One counted list of entries, read in place: only the entries that can be kept are copied out, so a
// hostile count or length costs no memory beyond the input. Every entry is still read and checked, so
// the outcome is that of reading the whole list.
[[nodiscard]] core::Decoded<void> read_entry_list(
    core::Reader& r, std::vector<std::string>& out, bool& over_bounds) {
    const auto count = r.read_count();
    if (!count) return std::unexpected(count.error());
    // Too many entries is only flagged; reading continues, so a malformed entry later in the list
    // still fails the decode.
    if (*count > kNotebookMaxEntries) over_bounds = true;
    std::vector<std::string> entries;
    // Capping the reservation at the maximum keeps a huge declared count from allocating before
    // any bytes are read.
    core::reserve_for_count(entries, std::min<std::uint64_t>(*count, kNotebookMaxEntries), r);
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto length = r.read_count();
        if (!length) return std::unexpected(length.error());
        // The length is checked against the bytes left before reading, so a large length fails as
        // an unexpected end.
        if (*length > r.remaining())
            return std::unexpected(core::DecodeError{core::DecodeErrorKind::UnexpectedEnd});
        const auto raw = r.read_raw(static_cast<std::size_t>(*length));
        if (!raw) return std::unexpected(raw.error());
        // Bad UTF-8 fails the whole decode, while an overlong entry is only flagged.
        if (!core::is_valid_utf8(*raw))
            return std::unexpected(core::DecodeError{core::DecodeErrorKind::BadUtf8});
        // Overlong entries and entries beyond the maximum count are read and checked but not
        // copied.
        if (raw->size() > kNotebookMaxEntryBytes) {
            over_bounds = true;
        } else if (entries.size() < kNotebookMaxEntries) {
            entries.emplace_back(raw->begin(), raw->end());
        }
    }
    // The output is assigned only on success, so a failed read leaves the caller's list as it was.
    out = std::move(entries);
    return {};
}

[[nodiscard]] std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // Matches are replaced left to right without overlap; for example, "unpin ant 3" becomes "pin
    // ant 3".
    for (std::size_t hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, at)) {
        out.append(text.substr(at, hit - at));
        out.append(to);
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

[[nodiscard]] bool is_known_schema(std::uint16_t schema) {
    return schema == static_cast<std::uint16_t>(NotebookSchema::PinsOnly) ||
           schema == static_cast<std::uint16_t>(NotebookSchema::PinsAndWatches);
}

}  // namespace

// Text that does not parse, or is not a notebook command, comes back unchanged. Ids that already
// contain '/' are not scoped again.
std::string colony_scope_notebook_expression(std::string_view text, std::uint32_t colony) {
    auto parsed = command::parse(text);
    if (!parsed) return std::string(text);
    const auto subject = notebook_subject(*parsed);
    if (!subject) return std::string(text);
    // Formatted before the id is changed, as the fallback when the scoped form is too long.
    std::string unscoped = command::format(*parsed);
    command::TargetEntity* entity = subject->entity;
    if (entity != nullptr && is_colony_local(entity->kind) && entity->id.find('/') == std::string::npos) {
        // An ant id "12" in colony 3 becomes "3/12".
        entity->id = std::to_string(colony) + '/' + entity->id;
        std::string scoped = command::format(*parsed);
        if (scoped.size() <= subject->max_bytes) return scoped;
    }
    // Otherwise the canonical unscoped text is used if it fits, and failing that the original
    // text.
    if (unscoped.size() <= subject->max_bytes) return unscoped;
    return std::string(text);
}

// Turns an unpin command into the pin text it refers to; every "unpin " in the text is replaced,
// not only a leading one.
std::string unpin_key(std::string_view unpin_text) { return replace_all(unpin_text, "unpin ", "pin "); }

std::string unwatch_key(std::string_view unwatch_text) {
    return replace_all(unwatch_text, "unwatch ", "watch ");
}

bool Notebook::add_bounded_entry(std::vector<std::string>& list, std::string_view text) {
    // A text already present is refused, so lists hold no duplicates.
    if (std::find(list.begin(), list.end(), text) != list.end()) return false;
    // A text the blob could not carry back would make a save that never loads.
    if (!within_entry_bounds(text)) return false;
    // At the limit, only the newest kNotebookMaxEntries - 1 entries are kept, so after the append
    // the list holds exactly the maximum.
    if (list.size() >= kNotebookMaxEntries) list.erase(list.begin(), list.end() - (kNotebookMaxEntries - 1));
    list.emplace_back(text);
    return true;
}

// Removes only the first match, which is enough because adding never creates duplicates.
bool Notebook::remove_entry(std::vector<std::string>& list, std::string_view key) {
    const auto found = std::find(list.begin(), list.end(), key);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

std::size_t Notebook::scope_colony_local_collection(std::vector<std::string>& list, std::uint32_t colony) {
    // Rebuilt from scratch because scoping can turn two entries into the same text. For example,
    // an ant entry "12" and one already reading "3/12" both become "3/12" in colony 3, and the
    // second is dropped.
    std::vector<std::string> old = std::exchange(list, {});
    list.reserve(old.size());
    std::size_t touched = 0;
    for (const std::string& entry : old) {
        std::string scoped = colony_scope_notebook_expression(entry, colony);
        // A rewritten entry counts once and a dropped duplicate counts once more, so the total can
        // exceed the list size.
        if (scoped != entry) ++touched;
        if (std::find(list.begin(), list.end(), scoped) != list.end()) {
            ++touched;
            continue;
        }
        list.push_back(std::move(scoped));
    }
    return touched;
}

std::size_t Notebook::scope_to_colony(std::uint32_t colony) {
    const std::size_t pins_touched = scope_colony_local_collection(pins, colony);
    return pins_touched + scope_colony_local_collection(watches, colony);
}

std::vector<std::uint8_t> Notebook::encode() const {
    core::Writer w;
    // Always written with the current schema, whatever schema the data was read from.
    w.write_u16(static_cast<std::uint16_t>(kNotebookWrittenSchema));
    visit_fields(*this, [&w](const std::vector<std::string>& list) {
        // A list out of bounds here would produce a blob that decode refuses, so this is treated
        // as fatal rather than saved.
        if (list.size() > kNotebookMaxEntries ||
            !std::all_of(list.begin(), list.end(), within_entry_bounds)) {
            core::fatal("notebook list outside its bounds at encode");
        }
        core::write(w, list);
    });
    return std::move(w).take();
}

std::expected<Notebook, std::string> Notebook::decode(std::span<const std::uint8_t> bytes) {
    core::Reader r(bytes);
    const auto schema = r.read_u16();
    if (!schema) return std::unexpected(std::string(schema.error().text()));
    // Remembered so the pins-only fallback can re-read from just after the schema.
    const std::size_t after_schema = r.position();

    Notebook notebook;
    bool over_bounds = false;
    core::Decoded<void> status{};
    visit_fields(notebook, [&](std::vector<std::string>& list) {
        // Once one list fails, the later lists are not read.
        if (status) status = read_entry_list(r, list, over_bounds);
    });
    // The fallback starts from an empty notebook, so any watches read partway through the failed
    // attempt are discarded.
    if (!status) {
        // The older layout: the pins alone.
        core::Reader pins_only(bytes.subspan(after_schema));
        notebook = Notebook{};
        over_bounds = false;
        if (auto st = read_entry_list(pins_only, notebook.pins, over_bounds); !st) {
            return std::unexpected(std::string(st.error().text()));
        }
    }
    // The schema is checked only after the body is read, so a body that fails both layouts reports
    // its decode error before an unknown schema is reported.
    if (!is_known_schema(*schema))
        return std::unexpected("unsupported notebook schema " + std::to_string(*schema));
    // Over-bound data is refused as a whole, not trimmed to fit.
    if (over_bounds) return std::unexpected(std::string(kBoundsExceeded));
    return notebook;
}

}  // namespace zorvane::terminal_ui
