#pragma once
// The record `zorvane-mcp --build-info` prints: what was built, from which revision,
// for which target.
//   write_line(app::write_json(build_info_json(), app::JsonStyle::Compact).value());
// Every value is fixed when the executable is built, never read from the running machine.
#include "app/json/json.hpp"

#include <string_view>

namespace zorvane::mcp {

struct BuildInfo {
    std::string_view arch;
    std::string_view commit;  // 40 lower-case hex digits; zeros when the build saw no revision
    std::string_view component;
    std::string_view os;
    std::string_view profile;  // "release" for optimised builds, "debug" otherwise
    std::string_view schema;
};

[[nodiscard]] BuildInfo build_info();
[[nodiscard]] app::Json build_info_json();

}  // namespace zorvane::mcp
