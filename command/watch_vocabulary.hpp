#pragma once
// The words `watch` and `unwatch` accept: twelve habitat fields and the metrics of each subject kind,
// each with its canonical name and the other forms users type.
//   command::canonical_watch_metric(TargetKind::Ant, "Caste");  // "class"
// Matching folds ASCII capitals only: hyphens and underscores are not interchanged, so every accepted
// spelling is listed. Returned names are static.
#include "command/command.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace zorvane::command {

// The habitat fields in canonical order (also the candidates of an unknown field).
inline constexpr std::array<std::string_view, 12> kWatchFieldNames{"moisture", "temperature", "oxygen",
    "carbon-dioxide", "soil-stress", "organic-load", "microbial-pressure", "pheromone-trail",
    "pheromone-alarm", "pheromone-nest", "activity", "topology-depth"};

[[nodiscard]] std::optional<std::string_view> canonical_watch_field(std::string_view text);
[[nodiscard]] std::optional<std::string_view> canonical_watch_metric(TargetKind kind, std::string_view text);
// The canonical metrics of a kind in table order; empty for Chamber and Entity.
[[nodiscard]] std::span<const std::string_view> watch_metric_names(TargetKind kind);

}  // namespace zorvane::command
