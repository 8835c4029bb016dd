// Base64 of RFC 4648 in its strict form: the standard alphabet only, "=" padding to a multiple of
// four, no white space, and the unused low bits of the last character zero, so that every byte
// string has exactly one accepted text. Signed data is only trusted through this decoder: a lenient
// one (OpenSSL's block decoder skips white space and ignores pad bits) would let one signature
// stand for many texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vessa {

// The bytes `text` encodes, or a short text saying what is wrong with it.
std::expected<std::string, std::string> decode_base64_strict(std::string_view text);

// The padded standard Base64 of `bytes`.
std::string encode_base64(std::string_view bytes);

} // namespace vessa
