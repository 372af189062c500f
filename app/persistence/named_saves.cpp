/*
 * Keeps encoded saves in the runner's named slots. Storing validates and trims the name and
 * enforces the 32-slot cap. Releasing drops copies in name order until their total fits a byte
 * budget, and stamping reads a file's device, inode, size and modification time through stat.
 */
#include "app/persistence/named_saves.hpp"

#include "app/persistence/save_slots.hpp"
#include "app/runner/native_runner.hpp"

#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zorvane::app::persistence {

std::expected<void, std::string> store_named_save(
    runner::NativeRunner& runner, std::string_view name, std::vector<std::uint8_t> bytes) {
    auto trimmed = validate_save_name(name);
    // The slot-name error text is returned as validate_save_name gave it.
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    std::string slot(*trimmed);
    const auto& slots = runner.named_saves();
    // A name already held can always be rewritten, even with every slot full. Only a new name past
    // the cap is refused, before anything changes.
    if (!slots.contains(slot) && slots.size() >= kNamedSaveCapacity)
        return std::unexpected(std::string(kNamedSaveCapacityError));
    runner.keep_named_save(std::move(slot), std::move(bytes));
    return {};
}

void release_cached_saves(runner::NativeRunner& runner, std::string_view kept, std::uint64_t budget) {
    const auto& slots = runner.named_saves();
    std::uint64_t total = 0;
    // The kept slot's bytes count toward the total too.
    for (const auto& [name, bytes] : slots) total += bytes.size();
    std::vector<std::string> released;
    // Names are only collected here because dropping slots while iterating the map would break the
    // loop. The kept slot is skipped but stays counted, so a budget below its size drops every
    // other slot.
    for (const auto& [name, bytes] : slots) {
        if (total <= budget) break;
        if (name == kept) continue;
        total -= bytes.size();
        released.push_back(name);
    }
    for (const std::string& name : released) runner.drop_named_save(name);
}

std::optional<runner::SavedFileStamp> saved_file_stamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // The modification time is in nanoseconds: tv_sec * 1'000'000'000 + tv_nsec.
    return runner::SavedFileStamp{static_cast<std::uint64_t>(st.st_dev),
        static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace zorvane::app::persistence
