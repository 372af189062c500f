#pragma once
// Which standard container a type is, for code that walks values member by member (the
// encoding, the save stream, the table columns, the frame bytes of the tests).
//   if constexpr (core::is_vector_v<T>) { /* a counted sequence */ }
// Every test looks through const, volatile and references, so a member seen through a
// visitor's `const auto&` answers like its declared type.
#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::core {

namespace type_traits_detail {

template <class T, template <class...> class Template>
struct IsInstanceOf : std::false_type {};
template <template <class...> class Template, class... Args>
struct IsInstanceOf<Template<Args...>, Template> : std::true_type {};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

}  // namespace type_traits_detail

// Whether T is Template<Args...> for a template whose parameters are all types.
template <class T, template <class...> class Template>
inline constexpr bool is_instance_of_v =
    type_traits_detail::IsInstanceOf<std::remove_cvref_t<T>, Template>::value;

template <class T>
inline constexpr bool is_vector_v = is_instance_of_v<T, std::vector>;
template <class T>
inline constexpr bool is_optional_v = is_instance_of_v<T, std::optional>;
template <class T>
inline constexpr bool is_std_array_v = type_traits_detail::IsStdArray<std::remove_cvref_t<T>>::value;
// A pair or a tuple: what std::apply takes apart.
template <class T>
inline constexpr bool is_pair_or_tuple_v = is_instance_of_v<T, std::pair> || is_instance_of_v<T, std::tuple>;

}  // namespace zorvane::core
