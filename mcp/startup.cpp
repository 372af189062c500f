#include "mcp/startup.hpp"

#include "mcp/build_info.hpp"
#include "mcp/command_line.hpp"
#include "mcp/save_dir.hpp"
#include "mcp/server/state.hpp"
#include "core/fatal.hpp"
#include "core/utf8.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorvane::mcp {

namespace {

// A warning quotes paths and values from files, which may hold line breaks; each diagnostic
// stays one line, its control bytes written as \xHH.
[[nodiscard]] std::string one_line(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void treat_escaped_exceptions_as_fatal() {
    std::set_terminate([] { core::fatal("zorvane-mcp stopped on an exception nothing handled"); });
}

int run_main(std::span<const std::string> args, const Streams& streams) {
    const auto command_line = parse_command_line(args);
    if (!command_line) {
        write_diagnostic(streams.err, "zorvane-mcp argument error: " + command_line.error());
        return kArgumentErrorStatus;
    }
    if (command_line->mode == RunMode::BuildInfo) {
        // Nothing else happens in this mode: no save directory, no stderr, no world.
        (void)write_response(streams.out, build_info_json());
        return 0;
    }

    SaveDirChoice choice;
    if (command_line->save_dir) {
        choice.path = *command_line->save_dir;  // taken as given: not tested, normalised or created
    } else {
        choice = default_save_dir_with_diagnostic();
    }
    if (choice.diagnostic)
        write_diagnostic(streams.err, "zorvane-mcp save-directory warning: " + *choice.diagnostic);

    // Ready means ready: the world and the terminal are built before the line goes out, so a
    // client that waits for it is answered at once.
    const std::string ready = "zorvane-mcp ready; save_dir=" + core::to_utf8_lossy(choice.path.native());
    McpState state = McpState::start(std::move(choice.path));
    write_diagnostic(streams.err, ready);
    // A locale file that was refused is otherwise invisible: no answer names the catalogues.
    for (const std::string& warning : state.bridge.localiser.warnings) {
        write_diagnostic(streams.err, "zorvane-mcp locale warning: " + one_line(warning));
    }
    serve(state, streams);
    return 0;
}

}  // namespace zorvane::mcp
