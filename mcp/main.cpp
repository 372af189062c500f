// zorvane-mcp: the MCP server process.
#include "mcp/startup.hpp"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A client that closes our output must surface as a write error the loop reports,
    // not as a signal that kills the process mid-answer.
    std::signal(SIGPIPE, SIG_IGN);
    zorvane::mcp::treat_escaped_exceptions_as_fatal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return zorvane::mcp::run_main(args, zorvane::mcp::Streams{});
}
