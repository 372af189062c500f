#pragma once
// The one way a broken internal invariant ends the process.
//   if (column.size() != len) core::fatal("ants table column shorter than table");
// Prints the fixed message on stderr and exits with status 101; never for bad
// outside input, which is always reported as a value.
#include <string_view>

namespace zorvane::core {

inline constexpr int kFatalExitStatus = 101;

[[noreturn]] void fatal(std::string_view message);

}  // namespace zorvane::core
