/*
 * Builds every JSON-RPC envelope and MCP tool payload the server sends. rpc_success and rpc_error
 * wrap the request id with the fixed version string. The tool builders produce a result body whose
 * content is a one-element array holding a single text item. tool_failure reuses tool_result and
 * only adds the isError flag, so a failed action and a successful one carry their answer in the
 * same shape.
 */
#include "mcp/server/answers.hpp"

#include "core/fatal.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace zorvane::mcp {
namespace {

[[nodiscard]] app::Json text_content(std::string text) {
    app::Json item = app::Json::object();
    item["text"] = std::move(text);
    item["type"] = "text";
    app::Json content = app::Json::array();
    content.push_back(std::move(item));
    return content;
}

}  // namespace

app::Json rpc_success(app::Json id, app::Json result) {
    app::Json out = app::Json::object();
    out["id"] = std::move(id);
    out["jsonrpc"] = "2.0";
    out["result"] = std::move(result);
    return out;
}

app::Json rpc_error(app::Json id, int code, std::string message) {
    app::Json error = app::Json::object();
    error["code"] = code;
    error["message"] = std::move(message);
    app::Json out = app::Json::object();
    out["error"] = std::move(error);
    out["id"] = std::move(id);
    out["jsonrpc"] = "2.0";
    return out;
}

app::Json tool_result(const app::Json& answer) {
    auto text = app::write_json(answer, app::JsonStyle::Pretty);
    // write_json reports failure through an empty result. An answer built inside the server is
    // expected to serialize, so a failure here is treated as a broken invariant and ends the
    // process.
    if (!text) core::fatal("MCP tool payload must serialize");
    app::Json out = app::Json::object();
    out["content"] = text_content(std::move(*text));
    return out;
}

app::Json tool_failure(const app::Json& answer) {
    app::Json out = tool_result(answer);
    out["isError"] = true;
    return out;
}

app::Json tool_error(std::string message) {
    app::Json out = app::Json::object();
    out["content"] = text_content(std::move(message));
    out["isError"] = true;
    return out;
}

void put_seed(app::Json& out, std::uint64_t seed) {
    out["seed"] = seed;
    out["seedText"] = std::to_string(seed);
}

}  // namespace zorvane::mcp
