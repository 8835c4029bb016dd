#include "core/ping/echo_records.hpp"

#include "core/json/record_reader.hpp"

namespace vessa {

json::Decoded<PingOptions> PingOptions::from_json(const json::Json& value)
{
    static constexpr std::string_view fields[] = {"size", "ttl", "dontFragment", "timeoutMs"};
    // The page always sends an object; unlike the settings records, no positional form exists.
    auto reader = json::RecordReader::open(value, "struct PingOptions", fields, json::RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    PingOptions options;
    if (auto error = reader->read_or("size", options.size)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("ttl", options.ttl)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("dontFragment", options.dont_fragment)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("timeoutMs", options.timeout_ms)) {
        return std::unexpected(*error);
    }
    return options;
}

json::Json TracerouteHop::to_json() const
{
    json::Json object = json::Json::object();
    object["ttl"] = ttl;
    json::put_nullable(object, "ip", ip);
    json::put_nullable(object, "rttMs", rtt_ms);
    object["reached"] = reached;
    return object;
}

} // namespace vessa
