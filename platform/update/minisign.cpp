#include "platform/update/minisign.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include "platform/base/base64.hpp"
#include "platform/base/file_descriptor.hpp"

namespace vessa::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// A signature file is four short lines; this leaves room for long comments and nothing more.
constexpr std::size_t kFileTextCap = 4096;

// The lines of `text`, each without its "\n" (and a "\r" before it); a last empty line after the
// final newline is dropped.
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& target, std::string_view source)
{
    std::memcpy(target.data(), source.data(), N);
}

bool sodium_ready()
{
    // sodium_init is safe to call from several threads and more than once.
    return sodium_init() >= 0;
}

std::expected<void, std::string> verify_detached(
    const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t length,
    const std::array<std::uint8_t, 32>& key)
{
    if (crypto_sign_verify_detached(signature.data(), message, length, key.data()) != 0) {
        return std::unexpected(std::string("the signature does not match"));
    }
    return {};
}

// What the signature covers: the BLAKE2b-512 digest of the bytes, or for the legacy form the
// bytes themselves. Bytes come in pieces and the digest is taken as they come.
class SignedMessage {
public:
    explicit SignedMessage(bool prehashed) : prehashed_(prehashed)
    {
        crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
    }

    void add(const std::uint8_t* bytes, std::size_t count)
    {
        if (prehashed_) {
            crypto_generichash_update(&state_, bytes, count);
        } else {
            whole_.insert(whole_.end(), bytes, bytes + count);
        }
    }

    std::vector<std::uint8_t> finish()
    {
        if (!prehashed_) {
            return std::move(whole_);
        }
        std::vector<std::uint8_t> digest(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state_, digest.data(), digest.size());
        return digest;
    }

private:
    bool prehashed_;
    crypto_generichash_state state_{};
    std::vector<std::uint8_t> whole_;
};

std::expected<void, std::string> check_minisign_signature(
    const MinisignPublicKey& key, const MinisignSignature& signature, const std::vector<std::uint8_t>& message)
{
    if (auto checked = verify_detached(signature.signature, message.data(), message.size(), key.key); !checked) {
        return checked;
    }
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (auto checked = verify_detached(signature.global_signature, global.data(), global.size(), key.key); !checked) {
        return std::unexpected(std::string("the signature's trusted comment does not match"));
    }
    return {};
}

bool read_signed_bytes(int fd, SignedMessage& message)
{
    std::vector<std::uint8_t> piece(1 << 16);
    for (;;) {
        const ssize_t count = ::read(fd, piece.data(), piece.size());
        if (count == 0) {
            return true;
        }
        if (count < 0 && errno != EINTR) {
            return false;
        }
        if (count > 0) {
            message.add(piece.data(), static_cast<std::size_t>(count));
        }
    }
}

std::expected<void, std::string> minisign_ready_for(const MinisignPublicKey& key, const MinisignSignature& signature)
{
    if (!sodium_ready()) {
        return std::unexpected(std::string("the signature library could not start"));
    }
    if (signature.key_id != key.key_id) {
        return std::unexpected(std::string("the package was signed with another key"));
    }
    return {};
}

} // namespace

std::expected<MinisignPublicKey, std::string> read_public_key(std::string_view file_text)
{
    if (file_text.size() > kFileTextCap) {
        return std::unexpected(std::string("public key too long"));
    }
    auto lines = lines_of(file_text);
    if (!lines.empty() && lines.front().starts_with(kUntrusted)) {
        lines.erase(lines.begin());
    }
    if (lines.size() != 1) {
        return std::unexpected(std::string("public key: expected one key line"));
    }
    auto decoded = decode_base64_strict(lines.front());
    if (!decoded) {
        return std::unexpected("public key: " + decoded.error());
    }
    if (decoded->size() != 42 || !decoded->starts_with("Ed")) {
        return std::unexpected(std::string("public key: not an Ed25519 minisign key"));
    }
    MinisignPublicKey key;
    copy_bytes(key.key_id, std::string_view(*decoded).substr(2, 8));
    copy_bytes(key.key, std::string_view(*decoded).substr(10, 32));
    return key;
}

std::expected<MinisignPublicKey, std::string> read_public_key_base64(std::string_view base64)
{
    auto text = decode_base64_strict(base64);
    if (!text) {
        return std::unexpected("public key: " + text.error());
    }
    return read_public_key(*text);
}

std::expected<MinisignSignature, std::string> read_signature(std::string_view file_text)
{
    if (file_text.size() > kFileTextCap) {
        return std::unexpected(std::string("signature file too long"));
    }
    const auto lines = lines_of(file_text);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
        return std::unexpected(std::string("not a minisign signature file"));
    }
    auto signature = decode_base64_strict(lines[1]);
    if (!signature || signature->size() != 74) {
        return std::unexpected(std::string("signature file: bad signature line"));
    }
    const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED") {
        return std::unexpected(std::string("signature file: unknown algorithm"));
    }
    auto global = decode_base64_strict(lines[3]);
    if (!global || global->size() != 64) {
        return std::unexpected(std::string("signature file: bad global signature line"));
    }
    MinisignSignature read;
    read.prehashed = algorithm == "ED";
    copy_bytes(read.key_id, std::string_view(*signature).substr(2, 8));
    copy_bytes(read.signature, std::string_view(*signature).substr(10, 64));
    read.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_bytes(read.global_signature, *global);
    return read;
}

std::expected<void, std::string> verify_file(
    const MinisignPublicKey& key, const MinisignSignature& signature, const std::filesystem::path& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file.valid()) {
        return std::unexpected("cannot read " + path.filename().string());
    }
    return verify_descriptor(key, signature, file.get());
}

std::expected<void, std::string> verify_descriptor(const MinisignPublicKey& key, const MinisignSignature& signature, int fd)
{
    if (auto ready = minisign_ready_for(key, signature); !ready) {
        return ready;
    }
    SignedMessage message(signature.prehashed);
    if (!read_signed_bytes(fd, message)) {
        return std::unexpected(std::string("cannot read the package"));
    }
    return check_minisign_signature(key, signature, message.finish());
}

std::expected<void, std::string> verify_bytes(
    const MinisignPublicKey& key, const MinisignSignature& signature, std::string_view bytes)
{
    if (auto ready = minisign_ready_for(key, signature); !ready) {
        return ready;
    }
    SignedMessage message(signature.prehashed);
    message.add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return check_minisign_signature(key, signature, message.finish());
}

} // namespace vessa::update
