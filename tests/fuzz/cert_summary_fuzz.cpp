// The certificate summary from whatever bytes a server presents: never crash or read out of
// bounds; a summary's texts are valid UTF-8, its fingerprint 64 lowercase hexadecimal digits and
// its serial an even run of them; the interception probe's issuer walk of the same bytes gives
// valid UTF-8 names.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/common/utf8.hpp"
#include "core/tlsinspect/cert_info.hpp"
#include "core/interception/interception_probes.hpp"
#include "core/tlsinspect/der_reader.hpp"

namespace {

bool lower_hex(const std::string& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void check_text(const std::optional<std::string>& text)
{
    if (text && !vessa::is_valid_utf8(*text)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    (void)vessa::tlsinspect::oid_to_dotted(bytes);
    if (auto element = vessa::tlsinspect::read_der_tlv(bytes)) {
        if (element->content.size() + element->rest.size() > size) {
            __builtin_trap();
        }
    }
    const auto issuer = vessa::interception::certificate_issuer(bytes);
    check_text(issuer.first);
    check_text(issuer.second);
    const auto info = vessa::tlsinspect::summarize_certificate(bytes);
    if (!info) {
        return 0;
    }
    if (info->sha256.size() != 64 || !lower_hex(info->sha256) || info->serial.size() % 2 != 0 || !lower_hex(info->serial)) {
        __builtin_trap();
    }
    check_text(info->subject_cn);
    check_text(info->subject_org);
    check_text(info->issuer_cn);
    check_text(info->issuer_org);
    check_text(info->key_curve);
    check_text(info->sig_alg);
    for (const auto& name : info->sans) {
        check_text(name);
    }
    (void)vessa::tlsinspect::to_json(*info).dump();
    return 0;
}
