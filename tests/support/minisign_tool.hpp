// Update packages signed the way a release is: keys made and files signed by the real minisign
// tool, in a test's own folder.
#pragma once

#include <filesystem>
#include <string>

namespace vessa::test {

struct MinisignKey {
    std::string public_base64;      // Base64 of the public-key file, the form the updater is given
    std::filesystem::path secret;   // the secret key, without a password
};

// A new key pair named `name` in `folder`.
MinisignKey make_minisign_key(const std::filesystem::path& folder, const std::string& name);

// The trusted comment of an update of vessa 0.9.99 for amd64, in the form the updater requires.
inline constexpr const char* kUpdateComment = "vessa 0.9.99 amd64";

// Base64 of the signature file `key` makes for `bytes` (written to a file in `folder` first), with
// the trusted comment `comment`; legacy: Ed25519 over the bytes themselves rather than their digest.
std::string minisign_signature(const std::filesystem::path& folder, const MinisignKey& key, const std::string& bytes,
    bool legacy = false, const std::string& comment = kUpdateComment);

// The text of the signature file `key` makes for the file at `file` with the trusted comment `comment`.
std::string sign_file(const MinisignKey& key, const std::filesystem::path& file, const std::string& comment = kUpdateComment);

std::string read_whole_file(const std::filesystem::path& path);

} // namespace vessa::test
