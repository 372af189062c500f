#pragma once
// Why NativeRunner::from_setup built nothing: the setup's own refusal, or one of the three the
// runner adds, each with the catalogue text a front end shows for it.
//   auto r = NativeRunner::from_setup(setup);  if (!r) show(r.error().catalogue_key());
// index() is the variant's number as the localised texts know it, not the std::variant index.
#include "sim/world/setup.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace zorvane::app::runner {

// Why from_setup built nothing. index(): 0-7 the SetupError's own index, then 8, 9, 10.
struct RunnerSetupError {
    // Kept for its catalogue text: the ecosystem builds every validated setup.
    struct SharedSchedulerRequired {
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.shared_scheduler_required";
        friend constexpr bool operator==(
            const SharedSchedulerRequired&, const SharedSchedulerRequired&) = default;
    };
    struct NestPlacementUnresolved {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.nest_placement_unresolved";
        friend constexpr bool operator==(
            const NestPlacementUnresolved&, const NestPlacementUnresolved&) = default;
    };
    struct PrimaryColonyMissing {
        static constexpr std::string_view kCatalogueKey = "terminal.setup.error.primary_colony_missing";
        friend constexpr bool operator==(const PrimaryColonyMissing&, const PrimaryColonyMissing&) = default;
    };

    std::variant<sim::SetupError, SharedSchedulerRequired, NestPlacementUnresolved, PrimaryColonyMissing>
        value;

    [[nodiscard]] std::size_t index() const;
    [[nodiscard]] std::string_view catalogue_key() const;
    friend bool operator==(const RunnerSetupError&, const RunnerSetupError&) = default;
};

}  // namespace zorvane::app::runner
