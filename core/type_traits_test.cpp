// Checked by the compiler: this file only has to build.
#include "core/type_traits.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace zorvane::core {
namespace {

// A member seen through a visitor arrives as a const reference: it must answer as its type.
static_assert(is_vector_v<const std::vector<float>&>);
static_assert(is_vector_v<std::vector<std::optional<int>>>);
static_assert(!is_vector_v<std::string>);
static_assert(!is_vector_v<std::array<int, 3>>);
static_assert(is_optional_v<const std::optional<std::uint8_t>&>);
static_assert(!is_optional_v<int>);
static_assert(is_std_array_v<const std::array<float, 4>&>);
static_assert(!is_std_array_v<std::vector<float>>);
static_assert(is_pair_or_tuple_v<std::pair<int, float>>);
static_assert(is_pair_or_tuple_v<const std::tuple<int, int, int>&>);
static_assert(!is_pair_or_tuple_v<std::array<int, 2>>);

template <class T>
struct Box {};
static_assert(is_instance_of_v<Box<int>, Box>);
static_assert(!is_instance_of_v<std::vector<int>, Box>);

}  // namespace
}  // namespace zorvane::core
