// Reading DER elements (a one-byte tag, a definite length of up to four bytes, the content) one
// after the other from a byte range. Shared by the certificate summary and the interception probe's
// issuer walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vessa::tlsinspect {

using Bytes = std::span<const std::uint8_t>;

struct DerElement {
    std::uint8_t tag = 0;
    Bytes content;
    Bytes rest; // the bytes after the element
};

// The first element of `bytes`: the tag byte taken whole (multi-byte tags are not supported), a
// length below 0x80 or 0x81–0x84 big-endian length bytes (a non-minimal form is accepted). Nothing
// for fewer than two bytes, the indefinite form 0x80, 0x85 and above, or a header or content
// running past the end of `bytes`; the bounds are checked without adding lengths, so a length
// near 2^32 cannot wrap them.
std::optional<DerElement> read_der_tlv(Bytes bytes);

// The elements of one content in turn. A malformed element stops the walk and marks it failed, so
// a caller can tell the end of the content from a broken element.
class DerCursor {
public:
    explicit DerCursor(Bytes content) : rest_(content) {}

    // The next element; nothing at the end of the content or after a malformed element.
    std::optional<DerElement> next();
    // The next element when it has `tag`; nothing (and failed) otherwise.
    std::optional<DerElement> expect(std::uint8_t tag);
    // The tag of the next element without reading it; nothing at the end.
    std::optional<std::uint8_t> peek_tag() const;

    bool at_end() const { return rest_.empty(); }
    bool failed() const { return failed_; }

private:
    Bytes rest_;
    bool failed_ = false;
};

} // namespace vessa::tlsinspect
