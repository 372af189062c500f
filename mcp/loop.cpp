/*
 * Runs the server's JSON-RPC conversation over file descriptors. serve reads each line through a
 * LineReader and passes it to handle_request_line, or answers an oversized line with a fixed
 * error. Each response is written as one compact line by write_response. handle_request_line
 * parses the line, picks out method, id and params, and drops notifications. It answers
 * initialize, ping, tools/list and tools/call, sending the last through tool_call with the state
 * passed down. Read and write failures end the loop with a diagnostic on the error stream.
 */
#include "mcp/loop.hpp"

#include "mcp/dispatch.hpp"
#include "mcp/server/answers.hpp"
#include "mcp/server/catalogue.hpp"
#include "mcp/server/line_reader.hpp"
#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zorvane::mcp {
namespace {

using app::Json;

// Answered when the client asks for no version, sends a non-string, or names one outside the list
// below.
constexpr std::string_view kDefaultProtocolVersion = "2025-06-18";
// The versions whose tools/list and tools/call this server answers as those versions define them.
// A client asking for any other is offered the default, never told that we speak its version.
constexpr std::array<std::string_view, 4> kSpokenProtocolVersions{
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};

// Loops because write may accept only part of the buffer; each pass drops what was written and
// sends the rest.
[[nodiscard]] bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // The call was interrupted by a signal before writing anything, so it is simply
            // retried.
            if (errno == EINTR) continue;
            return false;
        }
        // A zero-byte write would otherwise loop forever; setting EIO gives the caller an error
        // text for strerror.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The caller wraps this in rpc_success, so any fault in the call's shape becomes a tool error
// inside a successful RPC result.
[[nodiscard]] Json tools_call(McpState& state, const Json& params) {
    // Non-object params get the same text as a missing name.
    if (!params.is_object()) return tool_error("tools/call requires a string name");
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string()) return tool_error("tools/call requires a string name");
    // Missing, null, an array, a number or a string all count as no arguments.
    const Json none = Json::object();
    const auto arguments = params.find("arguments");
    const Json& args = arguments != params.end() && arguments->is_object() ? *arguments : none;
    return tool_call(state, name->get_ref<const std::string&>(), args);
}

}  // namespace

// Echoes the client's protocolVersion only on an exact string match with a spoken version; for
// example, "2025-06-18 " with a trailing space gets the default.
Json initialize_result(const Json& params) {
    Json version = kDefaultProtocolVersion;
    if (params.is_object()) {
        const auto asked = params.find("protocolVersion");
        if (asked != params.end() && asked->is_string() &&
            std::ranges::find(kSpokenProtocolVersions, asked->get_ref<const std::string&>()) !=
                kSpokenProtocolVersions.end()) {
            version = *asked;
        }
    }
    Json tools = Json::object();
    tools["listChanged"] = false;
    Json capabilities = Json::object();
    capabilities["tools"] = std::move(tools);
    Json server = Json::object();
    server["name"] = "zorvane-native";
    server["version"] = "0.1.2-a";
    Json out = Json::object();
    out["capabilities"] = std::move(capabilities);
    out["instructions"] =
        "Use run_command for the exact terminal grammar, then step for deterministic observation.";
    out["protocolVersion"] = std::move(version);
    out["serverInfo"] = std::move(server);
    return out;
}

// The id is null because an oversized line is never parsed, so its id is unknown.
Json oversized_request_response() { return rpc_error(nullptr, kInvalidRequest, "request exceeds 1 MiB"); }

std::optional<Json> handle_request_line(McpState& state, std::string_view line) {
    auto parsed = app::parse_json(line, kRequestReadOptions);
    // A parse failure yields no id, so the error goes out under id null with the parser's text.
    if (!parsed) return rpc_error(nullptr, kParseError, "invalid JSON: " + parsed.error().text);
    const Json& request = *parsed;

    const Json* method = nullptr;
    const Json* id = nullptr;
    const Json* params = nullptr;
    if (request.is_object()) {
        if (const auto it = request.find("method"); it != request.end() && it->is_string()) method = &*it;
        // Any id value counts here, JSON null included; only an absent id marks a notification.
        if (const auto it = request.find("id"); it != request.end()) id = &*it;
        if (const auto it = request.find("params"); it != request.end()) params = &*it;
    }
    // Answered even without an id: the sender cannot have meant a notification.
    if (method == nullptr) {
        return rpc_error(id != nullptr ? *id : Json(nullptr), kInvalidRequest, "request is missing method");
    }
    if (id == nullptr) return std::nullopt;  // a notification is neither run nor answered

    // A missing params is passed on as JSON null, which initialize and tools_call treat like any
    // other non-object.
    const Json no_params;
    const Json& p = params != nullptr ? *params : no_params;
    const auto& name = method->get_ref<const std::string&>();
    if (name == "initialize") return rpc_success(*id, initialize_result(p));
    if (name == "ping") return rpc_success(*id, Json::object());
    if (name == "tools/list") {
        Json result = Json::object();
        result["tools"] = tool_definitions();
        return rpc_success(*id, std::move(result));
    }
    if (name == "tools/call") return rpc_success(*id, tools_call(state, p));
    // Any other method answers method-not-found under its id.
    return rpc_error(*id, kMethodNotFound, "unsupported MCP method: " + name);
}

std::expected<void, std::string> write_response(int fd, const Json& response) {
    auto text = app::write_json(response, app::JsonStyle::Compact);
    // A response that cannot serialize is a broken invariant rather than an I/O fault, so the
    // process ends instead of returning an error.
    if (!text) core::fatal("MCP response must serialize");
    text->push_back('\n');
    // errno still holds the failing write's code, or EIO, because nothing runs between write_all
    // and strerror.
    if (!write_all(fd, *text)) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

void write_diagnostic(int fd, std::string_view line) {
    std::string whole(line);
    whole.push_back('\n');
    (void)write_all(fd, whole);
}

// Handles requests strictly one at a time: each response is fully written before the next line is
// read.
void serve(McpState& state, const Streams& streams) {
    LineReader reader{.fd = streams.in};
    std::string line;
    for (;;) {
        const auto status = reader.read_line(line);
        if (!status) {
            write_diagnostic(streams.err, "zorvane-mcp stdin error: " + status.error());
            return;
        }
        // End of input is the only way out that writes no diagnostic.
        if (*status == LineStatus::EndOfInput) return;
        // An over-limit line is still answered, and the loop goes on to the next line.
        std::optional<Json> response =
            *status == LineStatus::TooLong ? oversized_request_response() : handle_request_line(state, line);
        // Notifications produce no output line.
        if (!response) continue;
        if (auto written = write_response(streams.out, *response); !written) {
            write_diagnostic(streams.err, "zorvane-mcp stdout error: " + written.error());
            return;
        }
    }
}

}  // namespace zorvane::mcp
