// The hold test's own HTTP/1.1 response reader. The hold test writes its requests by hand on
// long-held connections and must know, byte by byte as they arrive, where a response ends on a
// kept-alive connection and which bytes already belong to what follows. One reader serves one
// exchange: it is fed every piece the stream yields, in order, and after each piece says whether
// the response is complete (with the bytes that followed it), still incomplete, or malformed.
//
// Memory stays bounded whatever the server sends: the head is buffered up to 64 KiB (plus the
// last read), chunk-size lines up to 1 KiB and trailer lines up to 64 KiB; body bytes are only
// counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vessa::holdtest {

inline constexpr std::size_t kMostHeadBytes = 65'536;
inline constexpr std::size_t kMostChunkSizeLineBytes = 1'024;
inline constexpr std::size_t kMostTrailerLineBytes = 65'536;

// Where the decoding stands.
struct ReadingHead {};
struct ReadingChunkSize { std::string line; };
struct ReadingChunkData { std::uint64_t remaining = 0; };
struct SkippingChunkDataEnd { std::uint8_t to_skip = 2; };
struct ReadingTrailer { std::string line; };
struct ReadingLength { std::uint64_t remaining = 0; };
struct ReadingUntilClose {};

using BodyState = std::variant<ReadingHead, ReadingChunkSize, ReadingChunkData, SkippingChunkDataEnd,
    ReadingTrailer, ReadingLength, ReadingUntilClose>;

struct Http1Reader {
    std::string head;                            // bytes of a head not yet complete
    BodyState state = ReadingHead{};
    std::optional<std::uint16_t> status;         // of the final (non-1xx) response
    std::optional<std::string> location;         // last Location of the final head, trimmed
    std::optional<std::uint32_t> keep_alive_secs;// "timeout=" of the final head's Keep-Alive
    bool close = false;                          // the server ends the connection after this response
    bool mitigated = false;                      // a "cf-mitigated" header in any head read

    bool reads_until_close() const { return std::holds_alternative<ReadingUntilClose>(state); }
};

struct FeedResult {
    enum class Kind { more, complete, failed };
    Kind kind = Kind::more;
    std::string following; // complete: the bytes after the response's end (possibly none)
    std::string failure;   // failed: what was wrong

    static FeedResult more() { return {}; }
    static FeedResult complete(std::string_view following)
    {
        return FeedResult{Kind::complete, std::string(following), {}};
    }
    static FeedResult failed(std::string text) { return FeedResult{Kind::failed, {}, std::move(text)}; }
};

// Takes the next bytes of the response. Not to be called again after complete or failed.
FeedResult http1_feed(Http1Reader& reader, std::string_view bytes);

// Decodes body bytes in the reader's current (non-head) state.
FeedResult http1_feed_body(Http1Reader& reader, std::string_view bytes);

} // namespace vessa::holdtest
