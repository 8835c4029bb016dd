#include "core/explorer/aggregate_shape.hpp"

#include "core/json/json.hpp"

namespace vessa::explorer {

namespace {

using json::Json;

class AggregateShapeReader final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return value("null", false); }
    bool boolean(bool flag) override { return value(flag ? "boolean `true`" : "boolean `false`", false); }
    bool number_integer(number_integer_t) override { return value("integer", false); }
    bool number_unsigned(number_unsigned_t) override { return value("integer", false); }
    bool number_float(number_float_t, const string_t&) override { return value("floating point", false); }
    bool string(string_t&) override { return value("string", false); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return value("map", false) && open(Top::object); }
    bool start_array(std::size_t) override { return value("sequence", true) && open(Top::array); }

    bool end_object() override
    {
        if (depth_ == 1) {
            if (!seen_countries_) {
                return fail("missing field `countries`");
            }
            if (!seen_groups_) {
                return fail("missing field `groups`");
            }
        }
        return close();
    }

    bool end_array() override
    {
        if (depth_ == 1 && top_ == Top::array && elements_ < 2) {
            return fail("invalid length " + std::to_string(elements_) + ", expected struct Shape with 2 elements");
        }
        return close();
    }

    bool key(string_t& name) override
    {
        if (depth_ != 1) {
            return true;
        }
        expect_array_ = false;
        for (auto [field, seen] : {std::pair{"countries", &seen_countries_}, std::pair{"groups", &seen_groups_}}) {
            if (name == field) {
                if (*seen) {
                    return fail("duplicate field `" + name + "`");
                }
                *seen = true;
                expect_array_ = true;
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        if (error_.empty()) {
            error_ = error.what();
        }
        return false;
    }

    const std::string& error() const { return error_; }

private:
    enum class Top { none, object, array };

    // Every value, before a container it starts is opened.
    bool value(std::string_view found, bool is_array)
    {
        if (depth_ == 0 && !is_array && found != "map") {
            return fail("invalid type: " + std::string(found) + ", expected struct Shape");
        }
        if (depth_ == 1) {
            bool wants_array = false;
            if (top_ == Top::array) {
                if (elements_ >= 2) {
                    return fail("trailing characters");
                }
                wants_array = true;
                ++elements_;
            } else {
                wants_array = expect_array_;
                expect_array_ = false;
            }
            if (wants_array && !is_array) {
                return fail("invalid type: " + std::string(found) + ", expected a sequence");
            }
        }
        return true;
    }

    bool open(Top kind)
    {
        if (depth_ >= kAggregateMaxDepth) {
            return fail("recursion limit exceeded");
        }
        if (depth_ == 0) {
            top_ = kind;
        }
        ++depth_;
        return true;
    }

    bool close()
    {
        --depth_;
        return true;
    }

    bool fail(std::string message)
    {
        if (error_.empty()) {
            error_ = std::move(message);
        }
        return false;
    }

    std::size_t depth_ = 0;
    Top top_ = Top::none;
    std::size_t elements_ = 0;
    bool expect_array_ = false;
    bool seen_countries_ = false;
    bool seen_groups_ = false;
    std::string error_;
};

} // namespace

std::expected<AggregateShape, std::string> parse_aggregate_shape(std::string_view body)
{
    AggregateShapeReader reader;
    const bool ok = Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true, false);
    if (!ok) {
        return std::unexpected(reader.error().empty() ? std::string("invalid JSON") : reader.error());
    }
    return AggregateShape{};
}

} // namespace vessa::explorer
