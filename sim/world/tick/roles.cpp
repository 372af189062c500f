// The colony's roles recomputed: workers by age, the shares of foragers, builders
// and soldiers, a nurse kept for the larvae, and sick workers sent back to nursing.
#include "sim/world/world.hpp"
#include "core/saturating.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvane::sim {

namespace {

constexpr std::uint32_t kNurseAgeLimit = 144'000;    // 10 days
constexpr std::uint32_t kBuilderAgeLimit = 360'000;  // 25 days
constexpr float kForagerShare = 0.5f;
constexpr float kBuilderShare = 0.15f;
constexpr float kSoldierShare = 0.08f;
constexpr std::size_t kSoldiersAbove = 29;
constexpr float kEligibleHealth = 0.6f;
constexpr float kEligibleBioburden = 0.6f;
constexpr float kEligibleImmunity = 0.25f;
constexpr std::uint8_t kReassignedEvent = 3;

Role role_by_age(std::uint32_t age) {
    if (age < kNurseAgeLimit) return Role::Nurse;
    if (age < kBuilderAgeLimit) return Role::Builder;
    return Role::Forager;
}

// ceil(share x u) in single precision: the product is rounded to f32 before the
// ceiling, so 0.15 x 100 gives 16, not 15.
std::size_t share_target(float share, std::size_t u) {
    return core::sat_cast<std::size_t>(std::ceil(share * static_cast<float>(u)));
}

// The day's lists of the role passes, kept per thread so that the daily upkeep of a lived-in
// colony takes no room once it has held its largest colony.
struct RoleScratch {
    std::vector<std::uint32_t> workers;
    std::vector<std::uint32_t> eligible;
    std::vector<std::uint32_t> order;  // one pass's walk, sorted by age
};

// `indices` sorted into `order`, oldest first (ties by lower index).
const std::vector<std::uint32_t>& oldest_first(
    const Ants& ants, const std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>& order) {
    order.assign(indices.begin(), indices.end());
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (ants.age[a] != ants.age[b]) return ants.age[a] > ants.age[b];
        return a < b;
    });
    return order;
}

// `indices` sorted into `order`, youngest first (ties by lower index).
const std::vector<std::uint32_t>& youngest_first(
    const Ants& ants, const std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>& order) {
    order.assign(indices.begin(), indices.end());
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (ants.age[a] != ants.age[b]) return ants.age[a] < ants.age[b];
        return a < b;
    });
    return order;
}

std::size_t count_role(const Ants& ants, const std::vector<std::uint32_t>& indices, Role r) {
    return static_cast<std::size_t>(
        std::count_if(indices.begin(), indices.end(), [&](std::uint32_t i) { return ants.role[i] == r; }));
}

// Turns Nurses into `to`, oldest first, until `target` ants hold the role.
void promote_nurses(Ants& ants, const std::vector<std::uint32_t>& workers, Role to, std::size_t target,
    std::vector<std::uint32_t>& order) {
    std::size_t have = count_role(ants, workers, to);
    if (have >= target) return;
    for (const std::uint32_t i : oldest_first(ants, workers, order)) {
        if (have >= target) break;
        if (ants.role[i] != Role::Nurse) continue;
        ants.role[i] = to;
        have += 1;
    }
}

}  // namespace

void World::recompute_roles() {
    columns::require_equal_lengths(ants);
    const std::size_t n = ants.size();
    if (n == 0) return;
    const bool queen_live = queen_id.index < n && ants.serial[queen_id.index] == queen_id.serial;

    thread_local RoleScratch scratch;
    std::vector<std::uint32_t>& workers = scratch.workers;
    std::vector<std::uint32_t>& order = scratch.order;
    workers.clear();
    for (std::size_t i = 0; i < n; ++i) {
        ants.role[i] = role_by_age(ants.age[i]);
        if (queen_live && i == queen_id.index) {
            ants.role[i] = Role::Nurse;
        } else {
            workers.push_back(static_cast<std::uint32_t>(i));
        }
    }
    const std::size_t u = workers.size();

    if (u > 0) {
        std::vector<std::uint32_t>& eligible = scratch.eligible;
        eligible.clear();
        for (const std::uint32_t i : workers) {
            if (ants.health[i] >= kEligibleHealth && ants.bioburden[i] <= kEligibleBioburden &&
                ants.immune_reserve[i] >= kEligibleImmunity) {
                eligible.push_back(i);
            }
        }
        const std::size_t k = eligible.size();
        const std::size_t foragers_wanted = share_target(kForagerShare, u);
        const std::size_t g = std::min(k, foragers_wanted);
        const std::size_t builders_wanted = std::min(u, share_target(kBuilderShare, u));

        // Pass 1: foragers among the eligible, oldest first.
        std::size_t foragers = count_role(ants, eligible, Role::Forager);
        if (foragers < g) {
            for (const std::uint32_t i : oldest_first(ants, eligible, order)) {
                if (foragers >= g) break;
                if (ants.role[i] == Role::Forager) continue;
                ants.role[i] = Role::Forager;
                foragers += 1;
            }
        }

        // Passes 2 and 3: builders, then (in larger colonies) soldiers, from the nurses.
        promote_nurses(ants, workers, Role::Builder, builders_wanted, order);
        if (u > kSoldiersAbove)
            promote_nurses(ants, workers, Role::Soldier, std::min(u, share_target(kSoldierShare, u)), order);

        if (k > 0) {
            // Pass 4: keep one eligible nurse while larvae need feeding.
            const bool larvae =
                std::find(brood.stage.begin(), brood.stage.end(), BroodStage::Larva) != brood.stage.end();
            const std::size_t r = larvae && k >= 2 ? 1 : 0;
            if (r == 1 && count_role(ants, eligible, Role::Nurse) == 0) {
                const std::size_t f = count_role(ants, eligible, Role::Forager);
                const std::size_t b = count_role(ants, eligible, Role::Builder);
                for (const std::uint32_t i : youngest_first(ants, eligible, order)) {
                    const Role role = ants.role[i];
                    if (role == Role::Soldier || (role == Role::Builder && b > builders_wanted) ||
                        (role == Role::Forager && f > foragers_wanted)) {
                        ants.role[i] = Role::Nurse;
                        break;
                    }
                }
            }

            // Pass 5: surplus foragers among the eligible become builders.
            const std::size_t spare = k >= g + r ? k - g - r : 0;
            const std::size_t t = std::min(spare, builders_wanted);
            std::size_t builders = count_role(ants, eligible, Role::Builder);
            if (builders < t) {
                // Only this pass turns eligible foragers into anything here, so
                // the forager count is kept by hand instead of recounted.
                std::size_t eligible_foragers = count_role(ants, eligible, Role::Forager);
                for (const std::uint32_t i : oldest_first(ants, eligible, order)) {
                    if (builders >= t) break;
                    if (eligible_foragers > foragers_wanted && ants.role[i] == Role::Forager) {
                        ants.role[i] = Role::Builder;
                        builders += 1;
                        eligible_foragers -= 1;
                    }
                }
            }
        }
    }

    // Health override, after every pass: sick or exhausted workers go back to nursing.
    const auto tick32 = static_cast<std::uint32_t>(site.tick);
    for (const std::uint32_t i : workers) {
        if (!(ants.bioburden[i] > kEligibleBioburden || ants.immune_reserve[i] < kEligibleImmunity)) continue;
        if (ants.role[i] == Role::Nurse) continue;
        ants.role[i] = Role::Nurse;
        const std::uint8_t cursor = ants.recent_event_cursor[i] % 4;
        ants.recent_events[i][cursor] = RecentAntEvent{kReassignedEvent, tick32};
        ants.recent_event_cursor[i] = static_cast<std::uint8_t>((cursor + 1) % 4);
    }
}

}  // namespace zorvane::sim
