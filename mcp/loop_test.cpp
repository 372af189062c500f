#include "mcp/loop.hpp"

#include "mcp/server/line_reader.hpp"
#include "mcp/testing/golden_files.hpp"
#include "mcp/testing/temp_file.hpp"
#include "mcp/testing/test_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <optional>
#include <string>

namespace zorvane::mcp {
namespace {

// The response line the loop would write, or "" for a notification.
[[nodiscard]] std::string answer(std::string_view line) {
    // None of the golden lines changes the world.
    static McpState state = test_state();
    const std::optional<app::Json> response = handle_request_line(state, line);
    return response ? app::write_json(*response, app::JsonStyle::Compact).value() : "";
}

TEST(RequestLine, AnswersEveryGoldenLineByteExactly) {
    // Protocol faults, ids of every type, notifications, initialize and the faults
    // of tools/call itself; a null response is a notification, which gets none.
    const app::Json cases = golden_json("request_lines.json");
    ASSERT_FALSE(cases.empty());
    for (const app::Json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string expected = c["response"].is_null() ? "" : c["response"].get<std::string>();
        EXPECT_EQ(answer(c["request"].get<std::string>()), expected);
    }
}

TEST(RequestLine, InitializeFallsBackToTheDefaultVersion) {
    for (const char* params : {R"(7)", R"([])", R"({"protocolVersion":20250618})", R"({})"}) {
        SCOPED_TRACE(params);
        EXPECT_EQ(initialize_result(app::parse_json(params).value())["protocolVersion"], "2025-06-18");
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
    McpState state = test_state();
    serve(state, {in.fd(), full, err.fd()});
    ::close(full);
    EXPECT_EQ(err.contents(), "zorvane-mcp stdout error: No space left on device\n");
}

}  // namespace
}  // namespace zorvane::mcp
