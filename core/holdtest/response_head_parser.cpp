#include "core/holdtest/response_head_parser.hpp"

#include <optional>

namespace vessa::holdtest {

namespace {

// RFC 9110 token characters.
bool is_header_token_byte(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

// Visible characters, blanks and bytes beyond ASCII (obsolete text) may stand in a reason
// phrase or a header value.
bool is_field_text_byte(unsigned char c)
{
    return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7e) || c >= 0x80;
}

class HeadCursor {
public:
    explicit HeadCursor(std::string_view bytes) : bytes_(bytes) {}
    bool at_end() const { return at_ >= bytes_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(bytes_[at_]); }
    void advance() { ++at_; }
    std::size_t position() const { return at_; }
    std::string_view slice(std::size_t from, std::size_t to) const { return bytes_.substr(from, to - from); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

enum class LineEnd { done, partial, invalid };

// At a CR or LF: takes CR LF or a lone LF.
LineEnd take_line_end(HeadCursor& cursor)
{
    if (cursor.peek() == '\r') {
        cursor.advance();
        if (cursor.at_end()) {
            return LineEnd::partial;
        }
        if (cursor.peek() != '\n') {
            return LineEnd::invalid;
        }
    }
    cursor.advance();
    return LineEnd::done;
}

HeadParse failed_head(std::string_view text)
{
    HeadParse parse;
    parse.outcome = HeadParseOutcome::failed;
    parse.failure = text;
    return parse;
}

HeadParse partial_head()
{
    return HeadParse{};
}

// Takes a line's end: nothing when it was whole, else the parse's answer.
std::optional<HeadParse> stop_at_line_end(HeadCursor& cursor)
{
    switch (take_line_end(cursor)) {
    case LineEnd::partial:
        return partial_head();
    case LineEnd::invalid:
        return failed_head(kInvalidNewLine);
    case LineEnd::done:
        break;
    }
    return std::nullopt;
}

} // namespace

HeadParse parse_strict_response_head(std::string_view bytes, std::size_t most_headers)
{
    HeadParse parse;
    HeadCursor cursor(bytes);

    constexpr std::string_view kVersionStart = "HTTP/1.";
    for (char expected : kVersionStart) {
        if (cursor.at_end()) {
            return partial_head();
        }
        if (cursor.peek() != static_cast<unsigned char>(expected)) {
            return failed_head(kInvalidHttpVersion);
        }
        cursor.advance();
    }
    if (cursor.at_end()) {
        return partial_head();
    }
    if (cursor.peek() != '0' && cursor.peek() != '1') {
        return failed_head(kInvalidHttpVersion);
    }
    parse.head.minor_version = static_cast<std::uint8_t>(cursor.peek() - '0');
    cursor.advance();
    if (cursor.at_end()) {
        return partial_head();
    }
    if (cursor.peek() != ' ') {
        return failed_head(kInvalidHttpVersion);
    }
    cursor.advance();

    std::uint16_t status = 0;
    for (int digit = 0; digit < 3; ++digit) {
        if (cursor.at_end()) {
            return partial_head();
        }
        const unsigned char c = cursor.peek();
        if (c < '0' || c > '9') {
            return failed_head(kInvalidResponseStatus);
        }
        status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
        cursor.advance();
    }
    parse.head.status = status;

    if (cursor.at_end()) {
        return partial_head();
    }
    if (cursor.peek() == ' ') {
        cursor.advance();
        const std::size_t reason_start = cursor.position();
        while (true) {
            if (cursor.at_end()) {
                return partial_head();
            }
            const unsigned char c = cursor.peek();
            if (c == '\r' || c == '\n') {
                break;
            }
            if (!is_field_text_byte(c)) {
                return failed_head(kInvalidResponseStatus);
            }
            cursor.advance();
        }
        parse.head.reason = cursor.slice(reason_start, cursor.position());
    } else if (cursor.peek() != '\r' && cursor.peek() != '\n') {
        return failed_head(kInvalidResponseStatus);
    }
    if (auto stop = stop_at_line_end(cursor)) {
        return *stop;
    }

    while (true) {
        if (cursor.at_end()) {
            return partial_head();
        }
        if (cursor.peek() == '\r' || cursor.peek() == '\n') {
            if (auto stop = stop_at_line_end(cursor)) {
                return *stop;
            }
            parse.head.length = cursor.position();
            parse.outcome = HeadParseOutcome::complete;
            return parse;
        }
        if (parse.head.headers.size() >= most_headers) {
            return failed_head(kTooManyHeaders);
        }
        const std::size_t name_start = cursor.position();
        while (true) {
            if (cursor.at_end()) {
                return partial_head();
            }
            const unsigned char c = cursor.peek();
            if (c == ':') {
                break;
            }
            // A blank before the colon, a folded line and any other non-token byte end here.
            if (!is_header_token_byte(c)) {
                return failed_head(kInvalidHeaderName);
            }
            cursor.advance();
        }
        const std::size_t name_end = cursor.position();
        if (name_end == name_start) {
            return failed_head(kInvalidHeaderName);
        }
        cursor.advance(); // the colon
        while (!cursor.at_end() && (cursor.peek() == ' ' || cursor.peek() == '\t')) {
            cursor.advance();
        }
        const std::size_t value_start = cursor.position();
        std::size_t value_end = value_start;
        while (true) {
            if (cursor.at_end()) {
                return partial_head();
            }
            const unsigned char c = cursor.peek();
            if (c == '\r' || c == '\n') {
                break;
            }
            if (!is_field_text_byte(c)) {
                return failed_head(kInvalidHeaderValue);
            }
            cursor.advance();
            if (c != ' ' && c != '\t') {
                value_end = cursor.position();
            }
        }
        if (auto stop = stop_at_line_end(cursor)) {
            return *stop;
        }
        parse.head.headers.emplace_back(cursor.slice(name_start, name_end), cursor.slice(value_start, value_end));
    }
}

} // namespace vessa::holdtest
