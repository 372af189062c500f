#include "core/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace zorvane::core {

void fatal(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // _Exit: no destructors or atexit handlers run against state we already
    // know is broken; stdout is left as it was so no half-written line is flushed.
    std::_Exit(kFatalExitStatus);
}

}  // namespace zorvane::core
