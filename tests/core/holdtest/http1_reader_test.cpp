#include "core/holdtest/http1_reader.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/holdtest/response_head_parser.hpp"

namespace vessa::holdtest {
namespace {

// What a reader made of a whole input: its answer (with the bytes after the response, counting
// those never fed) and the facts it kept.
struct ReaderOutcome {
    FeedResult::Kind kind = FeedResult::Kind::more;
    std::string following;
    std::string failure;
    std::optional<std::uint16_t> status;
    std::optional<std::string> location;
    std::optional<std::uint32_t> keep_alive_secs;
    bool close = false;
    bool mitigated = false;
    bool until_close = false;

    friend bool operator==(const ReaderOutcome&, const ReaderOutcome&) = default;
};

void PrintTo(const ReaderOutcome& outcome, std::ostream* out)
{
    *out << "kind " << static_cast<int>(outcome.kind) << " following " << outcome.following.size() << " bytes failure '"
         << outcome.failure << "' status " << outcome.status.value_or(0) << " close " << outcome.close;
}

ReaderOutcome read_in_pieces(const std::string& bytes, std::size_t piece)
{
    Http1Reader reader;
    ReaderOutcome outcome;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t size = std::min(piece, bytes.size() - at);
        auto fed = http1_feed(reader, std::string_view(bytes).substr(at, size));
        at += size;
        if (fed.kind == FeedResult::Kind::complete) {
            outcome.kind = fed.kind;
            outcome.following = fed.following + bytes.substr(at);
            break;
        }
        if (fed.kind == FeedResult::Kind::failed) {
            outcome.kind = fed.kind;
            outcome.failure = fed.failure;
            break;
        }
    }
    outcome.status = reader.status;
    outcome.location = reader.location;
    outcome.keep_alive_secs = reader.keep_alive_secs;
    outcome.close = reader.close;
    outcome.mitigated = reader.mitigated;
    outcome.until_close = reader.reads_until_close();
    return outcome;
}

struct ReaderCase {
    std::string name;
    std::string bytes;
    FeedResult::Kind kind;
    std::string following = "";
    std::string failure = "";
    std::optional<std::uint16_t> status = std::nullopt;
    bool close = false;
    bool until_close = false;
};

std::string chunk_size_line(std::size_t length, std::string_view digits)
{
    // Leading zeros pad the line to `length` bytes without changing the size.
    return std::string(length - digits.size(), '0') + std::string(digits);
}

std::vector<ReaderCase> reader_cases()
{
    using Kind = FeedResult::Kind;
    const std::string ok_head = "HTTP/1.1 200 OK\r\n";
    std::vector<ReaderCase> cases = {
        {"length body then the next response", ok_head + "Content-Length: 5\r\n\r\nhelloHTTP/1.1", Kind::complete,
            "HTTP/1.1", "", 200},
        {"length body exactly", ok_head + "Content-Length: 5\r\n\r\nhello", Kind::complete, "", "", 200},
        {"length body with a plus sign", ok_head + "Content-Length: +2\r\n\r\nhi!", Kind::complete, "!", "", 200},
        {"length body not yet whole", ok_head + "Content-Length: 6\r\n\r\nhello", Kind::more, "", "", 200},
        {"interim head then the response", "HTTP/1.1 100 Continue\r\nLocation: /x\r\n\r\n" + ok_head +
            "Content-Length: 0\r\n\r\nrest", Kind::complete, "rest", "", 200},
        {"204 ignores chunked", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\nnext", Kind::complete,
            "next", "", 204},
        {"304 ignores a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n", Kind::complete, "", "", 304},
        {"gzip then chunked is chunked", ok_head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\nX", Kind::complete,
            "X", "", 200},
        {"gzip alone runs until close", ok_head + "Transfer-Encoding: gzip\r\n\r\nbody", Kind::more, "", "", 200,
            true, true},
        {"chunked wins over a length", ok_head + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
            "2\r\nab\r\n0\r\n\r\nZ", Kind::complete, "Z", "", 200},
        {"a length that is no number runs until close", ok_head + "Content-Length: abc\r\n\r\nxyz", Kind::more, "", "",
            200, true, true},
        {"a later length replaces an earlier", ok_head + "Content-Length: 9\r\nContent-Length: 1\r\n\r\nab",
            Kind::complete, "b", "", 200},
        {"chunk extensions, trailer and data end bytes taken on trust", ok_head +
            "Transfer-Encoding: chunked\r\n\r\n1a;name=x\r\nabcdefghijklmnopqrstuvwxyz??0\r\nTrailer: 1\r\n\r\nafter",
            Kind::complete, "after", "", 200},
        {"chunk size with a plus sign and upper case", ok_head + "Transfer-Encoding: chunked\r\n\r\n+1A\r\n" +
            std::string(26, 'x') + "\r\n0\r\n\r\n", Kind::complete, "", "", 200},
        {"empty chunk size line", ok_head + "Transfer-Encoding: chunked\r\n\r\n\r\n", Kind::failed, "",
            "bad chunk size", 200},
        {"chunk size not hexadecimal", ok_head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Kind::failed, "",
            "bad chunk size", 200},
        {"chunk size over 64 bits", ok_head + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", Kind::failed,
            "", "bad chunk size", 200},
        {"chunk size line of 1,024 bytes still waits", ok_head + "Transfer-Encoding: chunked\r\n\r\n" +
            chunk_size_line(1'024, "1"), Kind::more, "", "", 200},
        {"chunk size line's 1,025th byte", ok_head + "Transfer-Encoding: chunked\r\n\r\n" + chunk_size_line(1'025, "1"),
            Kind::failed, "", "chunk size line too long", 200},
        {"chunk size line ending in CR LF at byte 1,025", ok_head + "Transfer-Encoding: chunked\r\n\r\n" +
            chunk_size_line(1'023, "1") + "\r\nx\r\n0\r\n\r\n", Kind::complete, "", "", 200},
        {"trailer line too long", ok_head + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + std::string(65'537, 't'),
            Kind::failed, "", "trailer too long", 200},
        {"trailer line of 65,536 bytes still waits", ok_head + "Transfer-Encoding: chunked\r\n\r\n0\r\n" +
            std::string(65'536, 't'), Kind::more, "", "", 200},
        {"connection close among other tokens", ok_head + "Connection: Keep-Alive, CLOSE\r\nContent-Length: 0\r\n\r\n",
            Kind::complete, "", "", 200, true},
        {"close needs a whole token", ok_head + "Connection: closed\r\nContent-Length: 0\r\n\r\n", Kind::complete, "",
            "", 200, false},
        {"no framing reads until close", ok_head + "\r\nbody bytes", Kind::more, "", "", 200, true, true},
        {"head of 65,536 bytes without its blank line waits", std::string(65'536, 'H'), Kind::more},
        {"head of 65,537 bytes without its blank line", std::string(65'537, 'H'), Kind::failed, "", "header too long"},
        {"a bare line feed head ends at its own blank line", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok" + ok_head +
            "Content-Length: 2\r\n\r\nok", Kind::complete, ok_head + "Content-Length: 2\r\n\r\nok", "", 200},
        {"a bare line feed head with a body holding a blank line", "HTTP/1.1 200 OK\nContent-Length: 6\n\nab\r\n\r\nnext",
            Kind::complete, "next", "", 200},
        {"a head whose last line ends in a bare line feed", ok_head + "Content-Length: 1\r\n\nxy", Kind::complete, "y",
            "", 200},
        {"a bare line feed head without framing reads until close", "HTTP/1.1 200 OK\n\n" + std::string(65'600, '\n'),
            Kind::more, "", "", 200, true, true},
        {"line feeds alone are no head", std::string(65'600, '\n'), Kind::failed, "", "bad answer: invalid HTTP version"},
        {"bad status line", "HTTP/1.1 2x0 OK\r\n\r\n", Kind::failed, "", "bad answer: invalid response status"},
        {"bad version", "HTTP/2.0 200 OK\r\n\r\n", Kind::failed, "", "bad answer: invalid HTTP version"},
        {"bad header name", ok_head + "Bad Name: x\r\n\r\n", Kind::failed, "", "bad answer: invalid header name"},
        {"bad header value", ok_head + "X: a\x01z\r\n\r\n", Kind::failed, "", "bad answer: invalid header value"},
        {"carriage return without line feed", "HTTP/1.1 200 OK\rX: y\r\n\r\n", Kind::failed, "",
            "bad answer: invalid new line"},
    };
    std::string many_headers = ok_head;
    for (int i = 0; i < 64; ++i) {
        many_headers += "X-" + std::to_string(i) + ": v\r\n";
    }
    cases.push_back({"65 headers", many_headers + "Content-Length: 0\r\n\r\n", Kind::failed, "",
        "bad answer: too many headers"});
    cases.push_back({"exactly 64 headers", many_headers + "\r\n", Kind::more, "", "", 200, true, true});
    return cases;
}

TEST(Http1ReaderTest, EveryCaseReadsAlikeWholeInPiecesAndByteByByte)
{
    for (const auto& test : reader_cases()) {
        SCOPED_TRACE(test.name);
        const ReaderOutcome whole = read_in_pieces(test.bytes, test.bytes.size() + 1);
        EXPECT_EQ(whole.kind, test.kind);
        EXPECT_EQ(whole.following, test.following);
        EXPECT_EQ(whole.failure, test.failure);
        EXPECT_EQ(whole.status, test.status);
        EXPECT_EQ(whole.close, test.close);
        EXPECT_EQ(whole.until_close, test.until_close);
        for (std::size_t piece : {1u, 2u, 7u, 4'096u}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            EXPECT_EQ(read_in_pieces(test.bytes, piece), whole);
        }
    }
}

TEST(Http1ReaderTest, HeadLengthLimitHoldsAtItsEdgeHoweverTheBytesArrive)
{
    // A head whose blank line ends at byte 65,537 is still read; one byte more is too long.
    const std::string start = "HTTP/1.1 200 OK\r\nX: ";
    const std::string end = "\r\nContent-Length: 0\r\n\r\n";
    const std::string longest = start + std::string(65'537 - start.size() - end.size(), 'v') + end;
    ASSERT_EQ(longest.size(), 65'537u);
    const std::string too_long = start + std::string(65'538 - start.size() - end.size(), 'v') + end;
    for (std::size_t piece : {1u, 1'000u, 65'537u, 70'000u}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(read_in_pieces(longest, piece).kind, FeedResult::Kind::complete);
        const auto refused = read_in_pieces(too_long, piece);
        EXPECT_EQ(refused.kind, FeedResult::Kind::failed);
        EXPECT_EQ(refused.failure, "header too long");
    }
}

TEST(Http1ReaderTest, KeepsTheFinalHeadsFacts)
{
    struct FactCase {
        std::string headers;
        std::optional<std::string> location;
        std::optional<std::uint32_t> keep_alive;
        bool mitigated;
    };
    const FactCase cases[] = {
        {"Location:  /Next?A=1 \r\n", "/Next?A=1", std::nullopt, false},
        {"Location: /one\r\nLocation: /two\r\n", "/two", std::nullopt, false},
        {"Keep-Alive: max=100, timeout=5\r\n", std::nullopt, 5u, false},
        {"Keep-Alive: timeout = 5\r\n", std::nullopt, std::nullopt, false},
        {"Keep-Alive: timeout=x, timeout=7\r\n", std::nullopt, 7u, false},
        {"Keep-Alive: timeout=5\r\nKeep-Alive: max=3\r\n", std::nullopt, std::nullopt, false},
        {"cf-mitigated: challenge\r\n", std::nullopt, std::nullopt, true},
        {"CF-Mitigated:\r\n", std::nullopt, std::nullopt, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.headers);
        const auto outcome = read_in_pieces("HTTP/1.1 302 Found\r\n" + test.headers + "Content-Length: 0\r\n\r\n", 3);
        EXPECT_EQ(outcome.kind, FeedResult::Kind::complete);
        EXPECT_EQ(outcome.location, test.location);
        EXPECT_EQ(outcome.keep_alive_secs, test.keep_alive);
        EXPECT_EQ(outcome.mitigated, test.mitigated);
    }
    // An interim head's mark stays; its Location does not.
    const auto interim = read_in_pieces(
        "HTTP/1.1 103 Early Hints\r\ncf-mitigated: x\r\nLocation: /early\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 1);
    EXPECT_TRUE(interim.mitigated);
    EXPECT_EQ(interim.location, std::nullopt);
    EXPECT_EQ(interim.status, 200);
}

TEST(Http1ReaderTest, AFeedAfterTheHeadGoesStraightToTheBody)
{
    Http1Reader reader;
    EXPECT_EQ(http1_feed(reader, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1234").kind, FeedResult::Kind::more);
    EXPECT_TRUE(reader.head.empty());
    EXPECT_EQ(http1_feed(reader, "56789").kind, FeedResult::Kind::more);
    const auto done = http1_feed(reader, "0HTTP");
    EXPECT_EQ(done.kind, FeedResult::Kind::complete);
    EXPECT_EQ(done.following, "HTTP");
}

TEST(ResponseHeadParserTest, ParsesHeadersInOrderAndTrimsValues)
{
    const auto parse = parse_strict_response_head("HTTP/1.0 404 Not Found\nA: 1 \r\nb:\t two\r\n\r\ntail");
    ASSERT_EQ(parse.outcome, HeadParseOutcome::complete);
    EXPECT_EQ(parse.head.minor_version, 0);
    EXPECT_EQ(parse.head.status, 404);
    EXPECT_EQ(parse.head.reason, "Not Found");
    ASSERT_EQ(parse.head.headers.size(), 2u);
    EXPECT_EQ(parse.head.headers[0].first, "A");
    EXPECT_EQ(parse.head.headers[0].second, "1");
    EXPECT_EQ(parse.head.headers[1].second, "two");
    EXPECT_EQ(parse.head.length, std::string_view("HTTP/1.0 404 Not Found\nA: 1 \r\nb:\t two\r\n\r\n").size());
    EXPECT_EQ(parse_strict_response_head("HTTP/1.1 200").outcome, HeadParseOutcome::partial);
    EXPECT_EQ(parse_strict_response_head("HTTP/1.1 200\r\n\r\n").outcome, HeadParseOutcome::complete);
    EXPECT_EQ(parse_strict_response_head("HTTP/1.1 200 OK\r\n folded\r\n\r\n").failure, kInvalidHeaderName);
}

} // namespace
} // namespace vessa::holdtest
