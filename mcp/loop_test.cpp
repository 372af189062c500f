#include "mcp/loop.hpp"

#include "mcp/line_reader.hpp"
#include "mcp/test_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <optional>
#include <string>

namespace zorvane::mcp {
namespace {

// The response line the loop would write, or "" for a notification.
[[nodiscard]] std::string answer(std::string_view line) {
    McpState state;
    const std::optional<app::Json> response = handle_request_line(state, line);
    return response ? app::write_json(*response, app::JsonStyle::Compact).value() : "";
}

struct LineCase {
    const char* name;
    std::string line;
    std::string expected;
};

TEST(RequestLine, AnswersProtocolFaultsByteExactly) {
    const LineCase kCases[] = {
        {"empty line", "",
            R"({"error":{"code":-32700,"message":"invalid JSON: EOF while parsing a value at line 1 column 0"},"id":null,"jsonrpc":"2.0"})"},
        {"only spaces", "   ",
            R"({"error":{"code":-32700,"message":"invalid JSON: EOF while parsing a value at line 1 column 3"},"id":null,"jsonrpc":"2.0"})"},
        {"two values on one line", R"({"id":1,"method":"ping"} {})",
            R"({"error":{"code":-32700,"message":"invalid JSON: trailing characters at line 1 column 26"},"id":null,"jsonrpc":"2.0"})"},
        {"nesting far past the limit", std::string(1000, '[') + std::string(1000, ']'),
            R"({"error":{"code":-32700,"message":"invalid JSON: recursion limit exceeded at line 1 column 129"},"id":null,"jsonrpc":"2.0"})"},
        {"key that is not a string", R"({"id":1,method:"ping"})",
            R"({"error":{"code":-32700,"message":"invalid JSON: key must be a string at line 1 column 9"},"id":null,"jsonrpc":"2.0"})"},
        {"batch array", R"([{"id":1,"method":"ping"}])",
            R"({"error":{"code":-32600,"message":"request is missing method"},"id":null,"jsonrpc":"2.0"})"},
        {"bare string", R"("ping")",
            R"({"error":{"code":-32600,"message":"request is missing method"},"id":null,"jsonrpc":"2.0"})"},
        {"id without method", R"({"id":7})",
            R"({"error":{"code":-32600,"message":"request is missing method"},"id":7,"jsonrpc":"2.0"})"},
        {"method that is a number", R"({"id":"x","method":5})",
            R"({"error":{"code":-32600,"message":"request is missing method"},"id":"x","jsonrpc":"2.0"})"},
        {"neither method nor id", R"({"jsonrpc":"2.0"})",
            R"({"error":{"code":-32600,"message":"request is missing method"},"id":null,"jsonrpc":"2.0"})"},
        {"unknown method", R"({"id":1,"method":"notifications/initialized"})",
            R"({"error":{"code":-32601,"message":"unsupported MCP method: notifications/initialized"},"id":1,"jsonrpc":"2.0"})"},
        {"methods are case-sensitive", R"({"id":1,"method":"Ping"})",
            R"({"error":{"code":-32601,"message":"unsupported MCP method: Ping"},"id":1,"jsonrpc":"2.0"})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(c.line), c.expected);
    }
}

TEST(RequestLine, EchoesIdsOfEveryTypeAndSkipsNotifications) {
    const LineCase kCases[] = {
        {"integer id", R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
            R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"no jsonrpc member", R"({"id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"other jsonrpc value", R"({"jsonrpc":"1.0","id":1,"method":"ping"})",
            R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"string id", R"({"id":"a\u00e9","method":"ping"})",
            "{\"id\":\"a\xC3\xA9\",\"jsonrpc\":\"2.0\",\"result\":{}}"},
        {"fraction id", R"({"id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
        {"negative id", R"({"id":-3,"method":"ping"})", R"({"id":-3,"jsonrpc":"2.0","result":{}})"},
        {"largest u64 id", R"({"id":18446744073709551615,"method":"ping"})",
            R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        {"object id, keys ordered", R"({"id":{"b":1,"a":[true]},"method":"ping"})",
            R"({"id":{"a":[true],"b":1},"jsonrpc":"2.0","result":{}})"},
        {"null id is present", R"({"id":null,"method":"ping"})",
            R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {"repeated id keeps the last", R"({"id":1,"id":2,"method":"ping"})",
            R"({"id":2,"jsonrpc":"2.0","result":{}})"},
        {"notification", R"({"jsonrpc":"2.0","method":"tools/list"})", ""},
        {"notification of an unknown method", R"({"method":"notifications/initialized"})", ""},
        {"initialize echoes any version string",
            R"({"id":1,"method":"initialize","params":{"protocolVersion":"x-1"}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use run_command for the exact terminal grammar, then step for deterministic observation.","protocolVersion":"x-1","serverInfo":{"name":"zorvane-native","version":"0.1.2-a"}}})"},
        {"initialize without params", R"({"id":1,"method":"initialize"})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Use run_command for the exact terminal grammar, then step for deterministic observation.","protocolVersion":"2025-06-18","serverInfo":{"name":"zorvane-native","version":"0.1.2-a"}}})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(c.line), c.expected);
    }
}

TEST(RequestLine, InitializeFallsBackToTheDefaultVersion) {
    for (const char* params : {R"(7)", R"([])", R"({"protocolVersion":20250618})", R"({})"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(initialize_result(app::parse_json(params).value())["protocolVersion"], "2025-06-18");
    }
}

TEST(RequestLine, ToolsCallFaultsAreToolErrorsInsideASuccess) {
    const LineCase kCases[] = {
        {"no params", R"({"id":1,"method":"tools/call"})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"tools/call requires a string name","type":"text"}],"isError":true}})"},
        {"params is an array", R"({"id":1,"method":"tools/call","params":["step"]})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"tools/call requires a string name","type":"text"}],"isError":true}})"},
        {"name is a number", R"({"id":1,"method":"tools/call","params":{"name":5}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"tools/call requires a string name","type":"text"}],"isError":true}})"},
        {"tool names are case-sensitive", R"({"id":1,"method":"tools/call","params":{"name":"Step"}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"unknown Zorvane MCP tool: Step","type":"text"}],"isError":true}})"},
        {"arguments given as an array count as none",
            R"({"id":1,"method":"tools/call","params":{"name":"step","arguments":[5]}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"ticks must be at least 1","type":"text"}],"isError":true}})"},
        {"arguments given as a number count as none",
            R"({"id":1,"method":"tools/call","params":{"name":"step","arguments":5}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"ticks must be at least 1","type":"text"}],"isError":true}})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(c.line), c.expected);
    }
}

TEST(RequestLine, ListsTheFourteenToolsWhateverCameBefore) {
    McpState state;
    (void)handle_request_line(
        state, R"({"id":1,"method":"tools/call","params":{"name":"reset","arguments":{"seed":3}}})");
    const auto response = handle_request_line(state, R"({"id":2,"method":"tools/list"})");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ((*response)["result"]["tools"].size(), 14u);
    EXPECT_EQ((*response)["result"]["tools"][0]["name"], "scenario_schema");
}

// Runs the loop over `input` and returns what it wrote to the output and error streams.
struct Served {
    std::string out;
    std::string err;
};

[[nodiscard]] Served serve_bytes(const std::string& input) {
    TempFile in(input);
    TempFile out;
    TempFile err;
    McpState state;
    serve(state, {in.fd(), out.fd(), err.fd()});
    return {out.contents(), err.contents()};
}

constexpr std::string_view kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})"
                                   "\n";
constexpr std::string_view kTooLong =
    R"({"error":{"code":-32600,"message":"request exceeds 1 MiB"},"id":null,"jsonrpc":"2.0"})"
    "\n";

TEST(Serve, AnswersEachLineInOrderUntilTheEndOfInput) {
    const Served s = serve_bytes(
        "{\"id\":1,\"method\":\"ping\"}\n"
        "{\"method\":\"ping\"}\n"
        "\n"
        "{\"id\":1,\"method\":\"ping\"}\r\n"
        "{\"id\":1,\"method\":\"ping\"}");
    EXPECT_EQ(s.out,
        std::string(kPong) +
            R"({"error":{"code":-32700,"message":"invalid JSON: EOF while parsing a value at line 1 column 0"},"id":null,"jsonrpc":"2.0"})"
            "\n" +
            std::string(kPong) + std::string(kPong));
    EXPECT_EQ(s.err, "");
}

TEST(Serve, ServesALineOfExactlyTheLimitAndRefusesOneByteMore) {
    std::string request = R"({"id":1,"method":"ping"})";
    const std::string exact = request + std::string(kMaxRequestBytes - request.size(), ' ');
    const Served s = serve_bytes(exact + "\n" + exact + " \n" + exact + "\r\n");
    EXPECT_EQ(s.out, std::string(kPong) + std::string(kTooLong) + std::string(kPong));
}

TEST(Serve, BadUtf8EndsTheLoopAfterEarlierAnswers) {
    const Served s = serve_bytes(
        "{\"id\":1,\"method\":\"ping\"}\n{\"id\":\"\xC3\x28\"}\n{\"id\":1,\"method\":\"ping\"}\n");
    EXPECT_EQ(s.out, kPong);
    EXPECT_EQ(s.err, "zorvane-mcp stdin error: stream did not contain valid UTF-8\n");
}

TEST(Serve, AWriteErrorEndsTheLoopWithTheSystemText) {
    TempFile in("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\n");
    TempFile err;
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    McpState state;
    serve(state, {in.fd(), full, err.fd()});
    ::close(full);
    EXPECT_EQ(err.contents(), "zorvane-mcp stdout error: No space left on device\n");
}

}  // namespace
}  // namespace zorvane::mcp
