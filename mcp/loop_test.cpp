#include "mcp/loop.hpp"

#include "mcp/server/line_reader.hpp"
#include "mcp/testing/golden_files.hpp"
#include "mcp/testing/temp_file.hpp"
#include "mcp/testing/test_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <fcntl.h>
#include <optional>
#include <string>
#include <system_error>

namespace zorvane::mcp {
namespace {

// The response line the loop would write, or "" for a notification.
[[nodiscard]] std::string answer(std::string_view line) {
    // The golden lines leave the world as they found it: the last of their resets builds
    // the start-up world again.
    static McpState state = test_state();
    const std::optional<app::Json> response = handle_request_line(state, line);
    return response ? app::write_json(*response, app::JsonStyle::Compact).value() : "";
}

// A golden request line's bytes: its text, or for a line that is not UTF-8 (which no JSON
// string can hold) its bytes in hexadecimal.
[[nodiscard]] std::string request_bytes(const app::Json& c) {
    if (!c.contains("request_hex")) return c["request"].get<std::string>();
    const std::string& hex = c["request_hex"].get_ref<const std::string&>();
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        EXPECT_EQ(std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16).ec, std::errc{}) << hex;
        bytes.push_back(static_cast<char>(value));
    }
    EXPECT_EQ(hex.size() % 2, 0u) << hex;
    return bytes;
}

TEST(RequestLine, AnswersEveryGoldenLineByteExactly) {
    // Protocol faults, ids of every type, notifications, initialize, the faults of
    // tools/call itself, lines that are not UTF-8 or hold a lone surrogate, and seeds
    // given as strings; a null response is a notification, which gets none.
    const app::Json cases = golden_json("request_lines.json");
    ASSERT_FALSE(cases.empty());
    for (const app::Json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string expected = c["response"].is_null() ? "" : c["response"].get<std::string>();
        EXPECT_EQ(answer(request_bytes(c)), expected);
    }
}

TEST(RequestLine, InitializeFallsBackToTheDefaultVersion) {
    for (const char* params : {R"(7)", R"([])", R"({"protocolVersion":20250618})", R"({})",
             R"({"protocolVersion":"banana"})", R"({"protocolVersion":"1999-01-01"})",
             R"({"protocolVersion":"2099-01-01"})", R"({"protocolVersion":"2025-06-18 "})"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(initialize_result(app::parse_json(params).value())["protocolVersion"], "2025-06-18");
    }
}

TEST(RequestLine, InitializeAnswersEachVersionItSpeaks) {
    for (const char* version : {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"}) {
        SCOPED_TRACE(version);
        app::Json params = app::Json::object();
        params["protocolVersion"] = version;
        EXPECT_EQ(initialize_result(params)["protocolVersion"], version);
    }
}

TEST(RequestLine, ListsTheFourteenToolsWhateverCameBefore) {
    McpState state = test_state();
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
    McpState state = test_state();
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

TEST(Serve, NoLineEndsTheLoopOnlyTheEndOfInputDoes) {
    // Each line as it comes on the wire, then a ping: a line the reader cannot take is
    // answered like any unreadable line, and the ping after it still is; nothing reaches
    // the error stream.
    struct Case {
        const char* name;
        std::string line;
        std::string answer;
    };
    const auto parse_error = [](std::string_view what) {
        return R"({"error":{"code":-32700,"message":"invalid JSON: )" + std::string(what) +
               R"("},"id":null,"jsonrpc":"2.0"})";
    };
    const Case kCases[] = {
        {"a Latin-1 byte in a command",
            "{\"jsonrpc\":\"2.0\",\"id\":19,\"method\":\"tools/call\",\"params\":{\"name\":\"run_command\","
            "\"arguments\":{\"command\":\"say caf\xE9\"}}}",
            parse_error("invalid UTF-8 in string at line 1 column 111")},
        {"a sequence cut by the newline", "{\"id\":2,\"method\":\"ping\",\"x\":\"\xE2\x82",
            parse_error("EOF while parsing a string at line 1 column 31")},
        {"a byte after the request", "{\"id\":3,\"method\":\"ping\"}\xFF",
            parse_error("trailing characters at line 1 column 25")},
        {"a byte before the request", "\xFE{\"id\":4,\"method\":\"ping\"}",
            parse_error("expected value at line 1 column 1")},
        {"an encoded surrogate in an id", "{\"id\":\"\xED\xA0\xBD\",\"method\":\"ping\"}",
            parse_error("invalid UTF-8 in string at line 1 column 9")},
        {"a lone surrogate escape is read as U+FFFD under the request's id",
            R"({"id":"caf\ud83d","method":"ping"})",
            "{\"id\":\"caf\xEF\xBF\xBD\",\"jsonrpc\":\"2.0\",\"result\":{}}"},
        {"a bad byte in the discarded part of a long line",
            std::string(kMaxRequestBytes, ' ') + "{\"id\":\"\xC3\x28\"}",
            std::string(kTooLong.substr(0, kTooLong.size() - 1))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Served s = serve_bytes(c.line + "\n{\"id\":1,\"method\":\"ping\"}\n");
        EXPECT_EQ(s.out, c.answer + "\n" + std::string(kPong));
        EXPECT_EQ(s.err, "");
    }
}

TEST(Serve, ALoneSurrogateInAToolCallIsAnsweredUnderItsId) {
    // A JavaScript client cut an emoji in half: the command is run with U+FFFD in its place.
    const Served s = serve_bytes(
        R"({"jsonrpc":"2.0","id":19,"method":"tools/call","params":{"name":"run_command","arguments":{"command":"say caf\ud83d","ticks":0}}})"
        "\n{\"id\":1,\"method\":\"ping\"}\n");
    const std::size_t first_end = s.out.find('\n');
    ASSERT_NE(first_end, std::string::npos);
    const app::Json answer = app::parse_json(s.out.substr(0, first_end)).value();
    EXPECT_EQ(answer["id"], 19);
    ASSERT_TRUE(answer.contains("result"));
    const app::Json tool = app::parse_json(answer["result"]["content"][0]["text"].get<std::string>()).value();
    EXPECT_EQ(tool["command"], "say caf\xEF\xBF\xBD");
    EXPECT_EQ(s.out.substr(first_end + 1), kPong);
    EXPECT_EQ(s.err, "");
}

TEST(Serve, AWriteErrorEndsTheLoopWithTheSystemText) {
    TempFile in("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\n");
    TempFile err;
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    McpState state = test_state();
    serve(state, {in.fd(), full, err.fd()});
    ::close(full);
    EXPECT_EQ(err.contents(), "zorvane-mcp stdout error: No space left on device\n");
}

}  // namespace
}  // namespace zorvane::mcp
