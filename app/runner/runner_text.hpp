#pragma once
// Builds the runner's short texts (factor keys, messages) from words and numbers.
//   std::string key = runner::concat("stage ", name(before), "->", name(after));
// Integers print in plain decimal; anything else must convert to std::string_view.
#include <concepts>
#include <string>
#include <string_view>

namespace zorvane::app::runner {

template <class... Parts>
[[nodiscard]] std::string concat(const Parts&... parts) {
    std::string out;
    const auto append = [&out](const auto& part) {
        if constexpr (std::integral<std::remove_cvref_t<decltype(part)>>) {
            out += std::to_string(part);
        } else {
            out += std::string_view(part);
        }
    };
    (append(parts), ...);
    return out;
}

}  // namespace zorvane::app::runner
