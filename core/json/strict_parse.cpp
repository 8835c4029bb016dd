#include "core/json/strict_parse.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace vessa::json {
namespace {

class StrictBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit StrictBuilder(const StrictOptions& options) : options_(options) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override
    {
        // 1e400 would become infinity, which has no JSON form to write back.
        if (!std::isfinite(value)) {
            return fail("number out of range");
        }
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool key(string_t& value) override
    {
        if (!frames_.back().keys.insert(value).second && !frames_.back().is_map) {
            return fail("duplicate field `" + value + "`");
        }
        pending_key_ = std::move(value);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        if (error_.empty()) {
            error_ = error.what();
        }
        return false;
    }

    Json take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    struct Frame {
        Json* value;
        std::unordered_set<std::string> keys;
        bool is_map = false;
    };

    bool fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    Json* place(Json&& value)
    {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *frames_.back().value;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    bool add(Json&& value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Json&& container)
    {
        if (frames_.size() >= options_.max_depth) {
            return fail("nesting deeper than " + std::to_string(options_.max_depth) + " levels");
        }
        const bool is_map = container.is_object() && !frames_.empty() && frames_.back().value->is_object()
            && !frames_.back().is_map
            && std::ranges::find(options_.map_members, pending_key_) != options_.map_members.end();
        Json* placed = place(std::move(container));
        frames_.push_back(Frame{placed, {}, is_map});
        return true;
    }

    bool close()
    {
        frames_.pop_back();
        return true;
    }

    const StrictOptions& options_;
    Json root_;
    std::vector<Frame> frames_;
    std::string pending_key_;
    std::string error_;
};

} // namespace

std::expected<Json, std::string> parse_strict(std::string_view text)
{
    return parse_strict(text, StrictOptions{});
}

std::expected<Json, std::string> parse_strict(std::string_view text, const StrictOptions& options)
{
    StrictBuilder builder(options);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true, false);
    if (!ok) {
        return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
    }
    return builder.take_root();
}

} // namespace vessa::json
