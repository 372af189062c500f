#pragma once
// The runner's in-memory save slots: encoded durable saves kept by slot name, which a load
// searches before the disk.
//   if (auto stored = persistence::store_named_save(runner, "spring", bytes); !stored) log(stored.error());
// Names follow the slot-name rules and are kept trimmed; at most 32 names, and a refused
// name leaves every slot as it was.

#include "app/runner/native_runner.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app::persistence {

inline constexpr std::size_t kNamedSaveCapacity = 32;
inline constexpr std::string_view kNamedSaveCapacityError = "named save capacity (32) reached";

// Stores `bytes` under the trimmed name, replacing what that name held. A new name past
// the capacity is refused with kNamedSaveCapacityError; a bad name with the slot-name text.
[[nodiscard]] std::expected<void, std::string> store_named_save(
    runner::NativeRunner& runner, std::string_view name, std::vector<std::uint8_t> bytes);

// Bytes that copies of saves also on disk may take in memory together.
inline constexpr std::uint64_t kCachedSaveBytes = std::uint64_t{64} << 20;

// Forgets in-memory copies other than `kept`'s (a trimmed name), in name order, until all of
// them together take at most `budget` bytes: for copies of saves that are also on disk, whose
// load then reads the file.
void release_cached_saves(
    runner::NativeRunner& runner, std::string_view kept, std::uint64_t budget = kCachedSaveBytes);

// The stamp of the file at `path` (links followed); none when it cannot be examined.
[[nodiscard]] std::optional<runner::SavedFileStamp> saved_file_stamp(const std::filesystem::path& path);

}  // namespace zorvane::app::persistence
