#pragma once
// What the terminal shows for one submitted line: a titled card with a severity.
//   terminal_ui::ResultCard card{title, body, canonical_text, terminal_ui::ResultSeverity::Success};
// Every answer is a card, failures included: the severity tells the class of the outcome, and the
// texts are already localised when the card is built. `canonical` is absent only for a line that did
// not parse.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvane::terminal_ui {

// Values and names are external interface: clients read the names.
enum class ResultSeverity : std::uint8_t { Informational = 0, Success = 1, Warning = 2, Error = 3 };
constexpr std::uint32_t enum_variant_count(ResultSeverity) { return 4; }
inline constexpr std::array<std::string_view, 4> kResultSeverityNames{
    "Informational", "Success", "Warning", "Error"};
[[nodiscard]] constexpr std::string_view name(ResultSeverity s) {
    return kResultSeverityNames[static_cast<std::size_t>(s)];
}

struct ResultCard {
    std::string title;
    std::string body;  // several lines joined with "\n"
    std::optional<std::string> canonical;
    ResultSeverity severity = ResultSeverity::Informational;
    friend bool operator==(const ResultCard&, const ResultCard&) = default;
};

}  // namespace zorvane::terminal_ui
