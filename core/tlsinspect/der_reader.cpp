#include "core/tlsinspect/der_reader.hpp"

namespace vessa::tlsinspect {

std::optional<DerElement> read_der_tlv(Bytes bytes)
{
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const std::uint8_t first_length = bytes[1];
    std::uint64_t length = first_length;
    std::size_t header = 2;
    if (first_length >= 0x80) {
        const std::size_t count = first_length - 0x80u;
        if (count < 1 || count > 4 || bytes.size() - 2 < count) {
            return std::nullopt;
        }
        length = 0;
        for (std::size_t index = 0; index < count; ++index) {
            length = (length << 8) | bytes[2 + index];
        }
        header = 2 + count;
    }
    // Compared against what remains rather than summed, so no length can wrap the bound.
    if (length > bytes.size() - header) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(length);
    return DerElement{bytes[0], bytes.subspan(header, size), bytes.subspan(header + size)};
}

std::optional<DerElement> DerCursor::next()
{
    if (failed_ || rest_.empty()) {
        return std::nullopt;
    }
    auto element = read_der_tlv(rest_);
    if (!element) {
        failed_ = true;
        return std::nullopt;
    }
    rest_ = element->rest;
    return element;
}

std::optional<DerElement> DerCursor::expect(std::uint8_t tag)
{
    auto element = next();
    if (!element || element->tag != tag) {
        failed_ = true;
        return std::nullopt;
    }
    return element;
}

std::optional<std::uint8_t> DerCursor::peek_tag() const
{
    if (failed_ || rest_.empty()) {
        return std::nullopt;
    }
    return rest_[0];
}

} // namespace vessa::tlsinspect
