// Verification of files signed with minisign: the public key (the text of a minisign public-key
// file), the signature file and the check itself, on libsodium. Both of minisign's forms are
// accepted: Ed25519 over the file itself ("Ed") and over its BLAKE2b-512 digest ("ED", what
// minisign writes by default). The trusted comment's global signature is checked too, so that a
// signature file whose comment was edited is refused like one whose file was.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vessa::update {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false; // "ED": the signature covers the file's BLAKE2b-512 digest
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment; // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public-key file: an optional "untrusted comment:" line, then the key line.
std::expected<MinisignPublicKey, std::string> read_public_key(std::string_view file_text);

// The configured form: the padded standard Base64 of a public-key file's text.
std::expected<MinisignPublicKey, std::string> read_public_key_base64(std::string_view base64);

// The text of a signature file: untrusted comment, signature, trusted comment, global signature.
std::expected<MinisignSignature, std::string> read_signature(std::string_view file_text);

// Whether `signature` by `key` covers the bytes of the file at `path` and its trusted comment.
// Failures: the key ids differ, the signature or the global signature does not verify, or the
// file cannot be read.
std::expected<void, std::string> verify_file(
    const MinisignPublicKey& key, const MinisignSignature& signature, const std::filesystem::path& path);

// The same for the bytes read from `fd`, from its current offset to its end: what was read is
// what was checked, whatever a path names meanwhile.
std::expected<void, std::string> verify_descriptor(
    const MinisignPublicKey& key, const MinisignSignature& signature, int fd);

// The same for bytes in memory.
std::expected<void, std::string> verify_bytes(
    const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view bytes);

} // namespace vessa::update
