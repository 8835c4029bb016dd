#include "core/holdtest/http1_reader.hpp"

#include <algorithm>
#include <charconv>

#include "core/common/ascii_text.hpp"
#include "core/common/utf8.hpp"
#include "core/holdtest/response_head_parser.hpp"

namespace vessa::holdtest {

namespace {

// Whether `head` holds a line end followed by an empty line, in either of the line-end forms the
// head parser accepts.
bool may_hold_blank_line(std::string_view head)
{
    return head.find("\n\n") != std::string_view::npos || head.find("\n\r\n") != std::string_view::npos;
}

// An unsigned number in `base`, with an optional leading plus sign and nothing else around it.
template <class T>
std::optional<T> read_unsigned(std::string_view text, int base)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    T value = 0;
    const auto* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

bool ends_with_crlf(const std::string& line)
{
    return line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n';
}

// What one head says about framing and the connection.
struct HeadFacts {
    std::uint16_t status = 0;
    std::optional<std::uint64_t> content_length;
    bool chunked = false;
    bool close = false;
    bool mitigated = false;
    std::optional<std::string> location;
    std::optional<std::uint32_t> keep_alive_secs;
};

std::optional<std::uint32_t> keep_alive_timeout(std::string_view value)
{
    while (true) {
        const auto comma = value.find(',');
        const auto piece = trim_unicode_space(value.substr(0, comma));
        if (piece.starts_with("timeout=")) {
            if (auto seconds = read_unsigned<std::uint32_t>(trim_unicode_space(piece.substr(8)), 10)) {
                return seconds;
            }
        }
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        value.remove_prefix(comma + 1);
    }
}

bool lists_close(std::string_view value)
{
    while (true) {
        const auto comma = value.find(',');
        if (trim_unicode_space(value.substr(0, comma)) == "close") {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        value.remove_prefix(comma + 1);
    }
}

HeadFacts read_head_facts(const ParsedResponseHead& head)
{
    HeadFacts facts;
    facts.status = head.status;
    for (const auto& [raw_name, raw_value] : head.headers) {
        const std::string name = ascii_lowercase(raw_name);
        if (name == "location") {
            facts.location = std::string(trim_unicode_space(utf8_lossy(raw_value)));
            continue;
        }
        if (name == "cf-mitigated") {
            facts.mitigated = true;
            continue;
        }
        if (name != "content-length" && name != "transfer-encoding" && name != "connection" && name != "keep-alive") {
            continue;
        }
        const std::string value = ascii_lowercase(utf8_lossy(raw_value));
        if (name == "content-length") {
            facts.content_length = read_unsigned<std::uint64_t>(trim_unicode_space(value), 10);
        } else if (name == "transfer-encoding") {
            facts.chunked = value.find("chunked") != std::string::npos;
        } else if (name == "connection") {
            facts.close = facts.close || lists_close(value);
        } else {
            facts.keep_alive_secs = keep_alive_timeout(value);
        }
    }
    return facts;
}

FeedResult feed_chunked(Http1Reader& reader, std::string_view bytes)
{
    while (true) {
        if (bytes.empty()) {
            return FeedResult::more();
        }
        if (auto* size_line = std::get_if<ReadingChunkSize>(&reader.state)) {
            size_line->line.push_back(bytes.front());
            bytes.remove_prefix(1);
            if (ends_with_crlf(size_line->line)) {
                const std::string text = utf8_lossy(std::string_view(size_line->line).substr(0, size_line->line.size() - 2));
                const std::string_view before_extensions = std::string_view(text).substr(0, text.find(';'));
                const auto size = read_unsigned<std::uint64_t>(trim_unicode_space(before_extensions), 16);
                if (!size) {
                    return FeedResult::failed("bad chunk size");
                }
                if (*size == 0) {
                    reader.state = ReadingTrailer{};
                } else {
                    reader.state = ReadingChunkData{*size};
                }
            } else if (size_line->line.size() > kMostChunkSizeLineBytes) {
                return FeedResult::failed("chunk size line too long");
            }
        } else if (auto* data = std::get_if<ReadingChunkData>(&reader.state)) {
            const auto taken = std::min<std::uint64_t>(data->remaining, bytes.size());
            data->remaining -= taken;
            bytes.remove_prefix(static_cast<std::size_t>(taken));
            if (data->remaining == 0) {
                reader.state = SkippingChunkDataEnd{};
            }
        } else if (auto* data_end = std::get_if<SkippingChunkDataEnd>(&reader.state)) {
            // The two bytes after a chunk's data are taken on trust, whatever they are.
            const auto taken = std::min<std::size_t>(data_end->to_skip, bytes.size());
            data_end->to_skip = static_cast<std::uint8_t>(data_end->to_skip - taken);
            bytes.remove_prefix(taken);
            if (data_end->to_skip == 0) {
                reader.state = ReadingChunkSize{};
            }
        } else if (auto* trailer = std::get_if<ReadingTrailer>(&reader.state)) {
            trailer->line.push_back(bytes.front());
            bytes.remove_prefix(1);
            if (ends_with_crlf(trailer->line)) {
                if (trailer->line.size() == 2) {
                    return FeedResult::complete(bytes);
                }
                trailer->line.clear();
            } else if (trailer->line.size() > kMostTrailerLineBytes) {
                return FeedResult::failed("trailer too long");
            }
        } else {
            return FeedResult::more();
        }
    }
}

} // namespace

FeedResult http1_feed_body(Http1Reader& reader, std::string_view bytes)
{
    if (auto* length = std::get_if<ReadingLength>(&reader.state)) {
        if (length->remaining > bytes.size()) {
            length->remaining -= bytes.size();
            return FeedResult::more();
        }
        const auto rest = bytes.substr(static_cast<std::size_t>(length->remaining));
        length->remaining = 0;
        return FeedResult::complete(rest);
    }
    if (std::holds_alternative<ReadingUntilClose>(reader.state)) {
        return FeedResult::more();
    }
    if (std::holds_alternative<ReadingHead>(reader.state)) {
        return http1_feed(reader, bytes);
    }
    return feed_chunked(reader, bytes);
}

FeedResult http1_feed(Http1Reader& reader, std::string_view bytes)
{
    if (!std::holds_alternative<ReadingHead>(reader.state)) {
        return http1_feed_body(reader, bytes);
    }
    reader.head.append(bytes);
    while (true) {
        // The head parser takes a bare LF as a line end as well as CR LF, so the head ends where
        // the parser says it does; a search for CR LF CR LF would put the end of a bare-LF head
        // inside the body or the next response. The parser runs only once a blank line may have
        // arrived, so a head sent a byte at a time is not parsed again on every byte.
        if (!may_hold_blank_line(reader.head)) {
            if (reader.head.size() > kMostHeadBytes) {
                return FeedResult::failed("header too long");
            }
            return FeedResult::more();
        }
        const auto parse = parse_strict_response_head(reader.head);
        if (parse.outcome == HeadParseOutcome::failed) {
            return FeedResult::failed("bad answer: " + std::string(parse.failure));
        }
        if (parse.outcome == HeadParseOutcome::partial) {
            if (reader.head.size() > kMostHeadBytes) {
                return FeedResult::failed("header too long");
            }
            return FeedResult::more();
        }
        const std::size_t head_length = parse.head.length;
        // Fed one byte at a time, a head fails once more than kMostHeadBytes are buffered without
        // its blank line, so its last byte may be byte kMostHeadBytes + 1 at most. The same head
        // fed in larger pieces must fail alike, whatever the piece it ends in.
        if (head_length > kMostHeadBytes + 1) {
            return FeedResult::failed("header too long");
        }
        const HeadFacts facts = read_head_facts(parse.head);
        reader.mitigated = reader.mitigated || facts.mitigated;
        if (facts.status >= 100 && facts.status <= 199) {
            // An interim answer: drop it and its facts, and look for the next head.
            reader.head.erase(0, head_length);
            continue;
        }
        reader.status = facts.status;
        reader.close = reader.close || facts.close;
        reader.location = facts.location;
        if (facts.keep_alive_secs) {
            reader.keep_alive_secs = facts.keep_alive_secs;
        }
        if (facts.status == 204 || facts.status == 304) {
            reader.state = ReadingLength{0};
        } else if (facts.chunked) {
            reader.state = ReadingChunkSize{};
        } else if (facts.content_length) {
            reader.state = ReadingLength{*facts.content_length};
        } else {
            reader.state = ReadingUntilClose{};
            reader.close = true;
        }
        std::string after = reader.head.substr(head_length);
        reader.head.clear();
        reader.head.shrink_to_fit();
        return http1_feed_body(reader, after);
    }
}

} // namespace vessa::holdtest
