// libFuzzer entry for the server's request handling: any byte string is one request line,
// answered on a fresh start-up state exactly as the line loop answers it. Nothing may crash
// or end the process; every answer is one JSON-RPC 2.0 response that writes out as one line
// and reads back unchanged, carrying the request's id; only a notification goes unanswered.
// Lines that would step many ticks, and profiles (which always warm up a world of their own),
// are left out so that every input stays quick. Building a world is the slow part of an
// input, so the state is built again only after a call that may have changed it.
//   build/fuzz/mcp/request_line_fuzz -max_total_time=10 -max_len=2048 mcp/fuzz_corpus
#include "mcp/loop.hpp"
#include "mcp/server/state.hpp"
#include "app/json/json.hpp"
#include "app/testing/runner_support.hpp"
#include "command/command.hpp"
#include "command/parse.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace zorvane;
using app::Json;

// Ticks a single input may ask for, through a tool's `ticks` or a terminal `advance`.
constexpr std::uint64_t kMaxFuzzTicks = 16;

// A path whose parent is not a directory: saves are refused at once, nothing reaches the disk.
constexpr std::string_view kNoSaveDir = "/dev/null/zorvane-fuzz-saves";

void check(bool ok) {
    if (!ok) std::abort();
}

[[nodiscard]] const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The tool a tools/call request names, or "" for any other request.
[[nodiscard]] std::string_view called_tool(const Json& request) {
    const Json* method = member(request, "method");
    if (method == nullptr || *method != "tools/call") return {};
    const Json* params = member(request, "params");
    const Json* name = params != nullptr ? member(*params, "name") : nullptr;
    if (name == nullptr || !name->is_string()) return {};
    return name->get_ref<const std::string&>();
}

// True when the line is a tools/call that would run more than kMaxFuzzTicks steps, or a
// profile that would run at all. What the tools refuse (ticks past the per-call limit, a
// count that is not an integer) stays in.
[[nodiscard]] bool runs_long(const Json& request) {
    const std::string_view tool = called_tool(request);
    if (tool.empty()) return false;
    const Json* arguments = member(*member(request, "params"), "arguments");
    if (arguments == nullptr) return false;
    const Json* ticks = member(*arguments, "ticks");
    if (ticks != nullptr && ticks->is_number_unsigned() && ticks->get<std::uint64_t>() <= 10'000) {
        const std::uint64_t n = ticks->get<std::uint64_t>();
        if (n > kMaxFuzzTicks || (tool == "performance_profile" && n > 0)) return true;
    }
    const Json* command = member(*arguments, "command");
    if (command == nullptr || !command->is_string()) return false;
    const auto parsed = command::parse(command->get_ref<const std::string&>());
    if (!parsed) return false;
    const auto* advance = std::get_if<command::Command::Advance>(&parsed->form);
    return advance != nullptr && advance->ticks > kMaxFuzzTicks;
}

// A tools/call success carries one text item, flagged only when it is a tool error.
void check_tool_answer(const Json& result) {
    const Json* content = member(result, "content");
    check(content != nullptr && content->is_array() && content->size() == 1);
    const Json& item = content->front();
    check(member(item, "type") != nullptr && *member(item, "type") == "text");
    check(member(item, "text") != nullptr && member(item, "text")->is_string());
    const Json* flagged = member(result, "isError");
    check(flagged == nullptr || *flagged == true);
    // A tool's own answer is a JSON document; its refusals are plain text.
    if (flagged == nullptr)
        check(app::parse_json(member(item, "text")->get_ref<const std::string&>()).has_value());
}

void check_response(const Json& response, const Json* request_id, bool tool_call) {
    check(response.is_object());
    check(member(response, "jsonrpc") != nullptr && *member(response, "jsonrpc") == "2.0");
    const Json* result = member(response, "result");
    const Json* error = member(response, "error");
    check((result == nullptr) != (error == nullptr));
    const Json* id = member(response, "id");
    check(id != nullptr);
    if (request_id != nullptr) {
        check(*id == *request_id);
    } else {
        check(id->is_null());
    }
    if (result != nullptr && tool_call) check_tool_answer(*result);
    if (error != nullptr) {
        check(member(*error, "code") != nullptr && member(*error, "code")->is_number_integer());
        check(member(*error, "message") != nullptr && member(*error, "message")->is_string());
    }
    // What the loop would write is one line that reads back as the same value.
    const auto text = app::write_json(response, app::JsonStyle::Compact);
    check(text.has_value());
    check(text->find('\n') == std::string::npos);
    const auto back = app::parse_json(*text);
    check(back.has_value() && *back == response);
}

// Whether a call may have left the state other than a fresh one: a tool that takes the state to
// change it, unless it refused. The others read it (their bodies take it const).
[[nodiscard]] bool may_change_state(std::string_view tool, const std::optional<Json>& response) {
    static constexpr std::array<std::string_view, 6> kChanging{
        "create_scenario", "reset", "step", "run_command", "save", "load"};
    if (std::find(kChanging.begin(), kChanging.end(), tool) == kChanging.end()) return false;
    const Json* result = response ? member(*response, "result") : nullptr;
    return result == nullptr || member(*result, "isError") == nullptr;
}

[[nodiscard]] std::unique_ptr<mcp::McpState> fresh_state() {
    return std::make_unique<mcp::McpState>(
        mcp::McpState::start(std::string(kNoSaveDir), app::runner::runner_test::fixed_clock()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<mcp::McpState> state = fresh_state();
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    // Read as the loop reads it, so that the ids compared below are the ones it answers.
    const auto request = app::parse_json(line, mcp::kRequestReadOptions);
    if (request && runs_long(*request)) return -1;

    const auto response = mcp::handle_request_line(*state, line);
    if (request && may_change_state(called_tool(*request), response)) state = fresh_state();

    const Json* method = request ? member(*request, "method") : nullptr;
    if (method != nullptr && !method->is_string()) method = nullptr;
    const Json* id = request ? member(*request, "id") : nullptr;
    const bool notification = method != nullptr && id == nullptr;
    check(response.has_value() != notification);
    const bool tool_call = method != nullptr && *method == "tools/call";
    if (response) check_response(*response, id, tool_call);
    return 0;
}
