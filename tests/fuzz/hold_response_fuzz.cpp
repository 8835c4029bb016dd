// The hold test's response reader on whatever bytes a server or a middlebox sends: never crash;
// the same bytes give the same answer whether fed whole or in pieces of any size; what the reader
// buffers stays within its limits; bytes after a complete response are a tail of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/holdtest/http1_reader.hpp"

namespace {

using vessa::holdtest::FeedResult;
using vessa::holdtest::Http1Reader;

struct FuzzOutcome {
    FeedResult::Kind kind = FeedResult::Kind::more;
    std::string following;
    std::string failure;
    std::optional<std::uint16_t> status;
    std::optional<std::string> location;
    std::optional<std::uint32_t> keep_alive;
    bool close = false;
    bool mitigated = false;
    bool operator==(const FuzzOutcome&) const = default;
};

void check_bounds(const Http1Reader& reader, std::size_t piece)
{
    if (reader.head.size() > vessa::holdtest::kMostHeadBytes + piece) {
        __builtin_trap();
    }
    if (const auto* line = std::get_if<vessa::holdtest::ReadingChunkSize>(&reader.state);
        line && line->line.size() > vessa::holdtest::kMostChunkSizeLineBytes + 1) {
        __builtin_trap();
    }
    if (const auto* line = std::get_if<vessa::holdtest::ReadingTrailer>(&reader.state);
        line && line->line.size() > vessa::holdtest::kMostTrailerLineBytes + 1) {
        __builtin_trap();
    }
}

FuzzOutcome read_fuzzed(std::string_view bytes, std::size_t piece)
{
    Http1Reader reader;
    FuzzOutcome outcome;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t size = std::min(piece, bytes.size() - at);
        auto fed = vessa::holdtest::http1_feed(reader, bytes.substr(at, size));
        at += size;
        check_bounds(reader, piece);
        if (fed.kind == FeedResult::Kind::complete) {
            outcome.following = fed.following + std::string(bytes.substr(at));
            if (!bytes.ends_with(outcome.following)) {
                __builtin_trap();
            }
            outcome.kind = fed.kind;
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
    outcome.keep_alive = reader.keep_alive_secs;
    outcome.close = reader.close;
    outcome.mitigated = reader.mitigated;
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the size of the pieces the rest arrives in.
    const std::size_t piece = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto whole = read_fuzzed(bytes, bytes.size() + 1);
    if (!(read_fuzzed(bytes, piece) == whole) || !(read_fuzzed(bytes, 1) == whole)) {
        __builtin_trap();
    }
    return 0;
}
