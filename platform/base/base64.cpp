#include "platform/base/base64.hpp"

#include <array>
#include <cstdint>

namespace vessa {

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> base64_values()
{
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return values;
}

constexpr auto kBase64Values = base64_values();

} // namespace

std::expected<std::string, std::string> decode_base64_strict(std::string_view text)
{
    if (text.size() % 4 != 0) {
        return std::unexpected("invalid base64 length " + std::to_string(text.size()));
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    const std::size_t data_length = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t at = 0; at < data_length; ++at) {
        const std::int8_t value = kBase64Values[static_cast<unsigned char>(text[at])];
        if (value < 0) {
            return std::unexpected("invalid base64 byte at offset " + std::to_string(at));
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (at % 4 == 3) {
            bytes.push_back(static_cast<char>(group >> 16));
            bytes.push_back(static_cast<char>((group >> 8) & 0xff));
            bytes.push_back(static_cast<char>(group & 0xff));
            group = 0;
        }
    }
    // The last group holds 2 (one "=") or 3 (two "=") characters: 12 or 18 bits for 1 or 2 bytes.
    if (padding == 2) {
        if ((group & 0x0f) != 0) {
            return std::unexpected(std::string("invalid base64 padding bits"));
        }
        bytes.push_back(static_cast<char>(group >> 4));
    } else if (padding == 1) {
        if ((group & 0x03) != 0) {
            return std::unexpected(std::string("invalid base64 padding bits"));
        }
        bytes.push_back(static_cast<char>(group >> 10));
        bytes.push_back(static_cast<char>((group >> 2) & 0xff));
    }
    return bytes;
}

std::string encode_base64(std::string_view bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group = (static_cast<unsigned char>(bytes[at]) << 16)
            | (static_cast<unsigned char>(bytes[at + 1]) << 8) | static_cast<unsigned char>(bytes[at + 2]);
        text.push_back(kBase64Alphabet[group >> 18]);
        text.push_back(kBase64Alphabet[(group >> 12) & 0x3f]);
        text.push_back(kBase64Alphabet[(group >> 6) & 0x3f]);
        text.push_back(kBase64Alphabet[group & 0x3f]);
    }
    const std::size_t rest = bytes.size() - at;
    if (rest > 0) {
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (rest == 2) {
            group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        }
        text.push_back(kBase64Alphabet[group >> 18]);
        text.push_back(kBase64Alphabet[(group >> 12) & 0x3f]);
        text.push_back(rest == 2 ? kBase64Alphabet[(group >> 6) & 0x3f] : '=');
        text.push_back('=');
    }
    return text;
}

} // namespace vessa
