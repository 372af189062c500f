/*
 * Parses the hourly weather cache with a parse-event handler that checks the one accepted shape as
 * it reads. The top level is an array of records; each record is an object holding each of the
 * three keys once, other keys skipped with their whole value, or an array of the three values in
 * key order. The weather value is a variant name, as a string or as a one-key object whose value
 * is null. where_ moves from Start to TopArray, into a record form and back, ending at Done; any
 * event out of place returns false and ends the parse.
 */
#include "app/desktop/real_weather.hpp"

#include "core/regular_file.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace zorvane::app::real_weather {
namespace {

// Positions of the members in kHourWeatherKeys, in array records and in the seen_ bits.
constexpr std::size_t kUnixHour = 0;
constexpr std::size_t kWeather = 1;
constexpr std::size_t kAirTemp = 2;
constexpr unsigned kAllFields = 0b111;
// One past the last index: no member chosen.
constexpr std::size_t kNoField = kHourWeatherKeys.size();
static_assert(kAllFields == (1u << kHourWeatherKeys.size()) - 1, "one bit per member");

// Reads the cache as a stream of parse events against its one fixed shape, so that a
// repeated key is seen (a document reader keeps only the last one), memory stays in
// proportion to the records, and the first fault stops the read.
class CacheReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // True only after the top-level array has closed.
    [[nodiscard]] bool finished() const { return where_ == Where::Done; }
    [[nodiscard]] std::vector<HourWeather>& records() { return records_; }

    bool null() override {
        if (skipped_scalar()) return true;
        // null is taken only inside a weather object, after its name key.
        return where_ == Where::WeatherObject && take_weather_null();
    }
    bool boolean(bool) override { return skipped_scalar(); }
    bool number_integer(number_integer_t value) override {
        if (skipped_scalar()) return true;
        return take_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (skipped_scalar()) return true;
        // Non-negative integers arrive here; values above the int64 maximum are refused, not
        // wrapped.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        return take_integer(static_cast<std::int64_t>(value));
    }
    // No member is a fraction: 21.5 or 1e3 is out of shape even where the value is whole.
    bool number_float(number_float_t, const string_t&) override { return skipped_scalar(); }
    bool string(string_t& value) override {
        if (skipped_scalar()) return true;
        return take_weather_name(value);
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        if (enter_skipped()) return true;
        switch (where_) {
            case Where::TopArray:
                start_record(Where::ObjectRecord);
                return true;
            case Where::ObjectRecord:
            case Where::ArrayRecord:
                // A nested object is taken only as the weather value: after that key in an object
                // record, or as the second element of an array record.
                if (!begin_value() || field_ != kWeather) return false;
                where_ = Where::WeatherObject;
                weather_named_ = false;
                weather_null_ = false;
                return true;
            default:
                return false;
        }
    }

    bool key(string_t& name) override {
        // Keys inside an ignored value are not looked at.
        if (skip_depth_ > 0) return true;
        if (where_ == Where::WeatherObject) {
            if (weather_named_) return false;  // the weather object names one variant
            weather_named_ = true;
            // The key is the variant's name; an unknown name stops the parse.
            return set_weather(name);
        }
        if (where_ != Where::ObjectRecord) return false;
        field_ = kNoField;
        for (std::size_t i = 0; i < kHourWeatherKeys.size(); ++i) {
            if (kHourWeatherKeys[i] == name) field_ = i;
        }
        if (field_ == kNoField) {
            skip_next_ = true;  // other keys are ignored, whatever their value
            return true;
        }
        const unsigned bit = 1u << field_;
        // A repeated member, e.g. two unix-hour keys, is refused.
        if ((seen_ & bit) != 0) return false;
        seen_ |= bit;
        return true;
    }

    bool end_object() override {
        if (leave_skipped()) return true;
        if (where_ == Where::WeatherObject) {
            // An empty object, or a name without its null, is refused.
            if (!weather_null_) return false;
            // where_ is restored before end_value so that an array record's count is advanced.
            where_ = record_form_;
            end_value();
            return true;
        }
        // All three keys must have been seen: seen_ equal to 0b111.
        if (where_ != Where::ObjectRecord || seen_ != kAllFields) return false;
        finish_record();
        return true;
    }

    bool start_array(std::size_t) override {
        if (enter_skipped()) return true;
        switch (where_) {
            case Where::Start:
                where_ = Where::TopArray;
                return true;
            case Where::TopArray:
                start_record(Where::ArrayRecord);
                return true;
            default:
                return false;  // no member holds an array
        }
    }

    bool end_array() override {
        if (leave_skipped()) return true;
        if (where_ == Where::TopArray) {
            where_ = Where::Done;
            return true;
        }
        // An array record needs exactly three values; a fourth is already refused in begin_value.
        if (where_ != Where::ArrayRecord || array_count_ != kHourWeatherKeys.size()) return false;
        finish_record();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Where : std::uint8_t { Start, TopArray, ObjectRecord, ArrayRecord, WeatherObject, Done };

    Where where_ = Where::Start;
    // The record form to return to when a weather object closes.
    Where record_form_ = Where::ObjectRecord;
    std::size_t skip_depth_ = 0;  // containers open inside an ignored member's value
    bool skip_next_ = false;      // the next value is an ignored member's
    std::size_t field_ = kNoField;
    // One bit per member key seen in the current object record.
    unsigned seen_ = 0;
    // Values taken so far in the current array record.
    std::size_t array_count_ = 0;
    bool weather_named_ = false;
    bool weather_null_ = false;
    HourWeather current_;
    std::vector<HourWeather> records_;

    // True when a scalar belongs to an ignored member's value, and so is consumed here.
    [[nodiscard]] bool skipped_scalar() {
        if (skip_depth_ > 0) return true;
        if (skip_next_) {
            skip_next_ = false;
            return true;
        }
        return false;
    }

    // Opening a container inside an ignored value raises the depth; leave_skipped lowers it on the
    // matching close.
    [[nodiscard]] bool enter_skipped() {
        if (skip_depth_ > 0 || skip_next_) {
            skip_next_ = false;
            ++skip_depth_;
            return true;
        }
        return false;
    }

    [[nodiscard]] bool leave_skipped() {
        if (skip_depth_ == 0) return false;
        --skip_depth_;
        return true;
    }

    void start_record(Where form) {
        where_ = form;
        record_form_ = form;
        // Reset for each record so no value carries over from the previous one.
        current_ = HourWeather{};
        seen_ = 0;
        array_count_ = 0;
        field_ = kNoField;
    }

    void finish_record() {
        records_.push_back(current_);
        where_ = Where::TopArray;
    }

    // Chooses the member the next value fills; false when no member can take a value here.
    [[nodiscard]] bool begin_value() {
        if (where_ == Where::ArrayRecord) {
            if (array_count_ == kHourWeatherKeys.size()) return false;
            // In an array record a value's member is its position.
            field_ = array_count_;
            return true;
        }
        // An object record needs a key that chose a member; end_value clears it after each value.
        return where_ == Where::ObjectRecord && field_ != kNoField;
    }

    void end_value() {
        if (where_ == Where::ArrayRecord) ++array_count_;
        field_ = kNoField;
    }

    [[nodiscard]] bool in_weather_object() const { return where_ == Where::WeatherObject; }

    [[nodiscard]] bool take_weather_null() {
        if (!weather_named_ || weather_null_) return false;
        weather_null_ = true;
        return true;
    }

    [[nodiscard]] bool set_weather(std::string_view name) {
        const auto weather =
            protocol::enum_from_name<protocol::WeatherView>(protocol::kWeatherViewNames, name);
        if (!weather) return false;
        current_.weather = *weather;
        return true;
    }

    [[nodiscard]] bool take_weather_name(std::string_view name) {
        // A string is accepted only in the weather position.
        if (!begin_value() || field_ != kWeather || !set_weather(name)) return false;
        end_value();
        return true;
    }

    [[nodiscard]] bool take_integer(std::int64_t value) {
        if (!begin_value()) return false;
        // The hour takes any int64; the air temperature must fit int16, so 40000 is refused, as is
        // any integer in the weather position.
        if (field_ == kUnixHour) {
            current_.unix_hour = value;
        } else if (field_ == kAirTemp && value >= std::numeric_limits<std::int16_t>::min() &&
                   value <= std::numeric_limits<std::int16_t>::max()) {
            current_.air_temp_tenths_c = static_cast<std::int16_t>(value);
        } else {
            return false;
        }
        end_value();
        return true;
    }
};

}  // namespace

std::optional<std::vector<HourWeather>> parse_cache(std::string_view text) {
    // Only white space may come before the array; the event reader would skip a byte-order mark.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    CacheReader reader;
    // strict makes anything after the closing bracket an error; comments are errors too.
    const bool parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json,
        /*strict=*/true, /*ignore_comments=*/false);
    // finished also requires the top level to have been an array that closed.
    if (!parsed || !reader.finished()) return std::nullopt;
    return std::move(reader.records());
}

std::vector<HourWeather> load_cache(const DesktopEnvironment& env) {
    const auto dir = application_data_dir(env);
    if (!dir) return {};
    auto text = core::read_regular_file(*dir / kCacheFileName, kCacheFileLimitBytes);
    if (!text) return {};
    // A missing, oversized or malformed cache gives an empty list, the same as no records.
    return parse_cache(*text).value_or(std::vector<HourWeather>{});
}

}  // namespace zorvane::app::real_weather
