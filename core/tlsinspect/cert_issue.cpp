#include "core/tlsinspect/cert_issue.hpp"

#include <cstdio>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace vessa::tlsinspect {

std::string_view cert_issue_text(CertIssue issue)
{
    switch (issue) {
    case CertIssue::expired:
        return "expired";
    case CertIssue::not_valid_yet:
        return "not_valid_yet";
    case CertIssue::unknown_issuer:
        return "unknown_issuer";
    case CertIssue::wrong_name:
        return "wrong_name";
    case CertIssue::revoked:
        return "revoked";
    case CertIssue::other:
        break;
    }
    return "other";
}

CertIssue certificate_issue_kind(long verify_error)
{
    switch (verify_error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return CertIssue::expired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return CertIssue::not_valid_yet;
    case X509_V_ERR_CERT_REVOKED:
        return CertIssue::revoked;
    // Every way of not reaching a trusted root: no issuer found, a self-signed leaf or root that
    // is not ours, an issuer present but not trusted.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return CertIssue::unknown_issuer;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return CertIssue::wrong_name;
    default:
        return CertIssue::other;
    }
}

void serialize_cert_issue(json::Json& object, std::string_view key, const std::optional<CertIssue>& issue)
{
    if (issue) {
        object[std::string(key)] = std::string(cert_issue_text(*issue));
    } else {
        object[std::string(key)] = nullptr;
    }
}

std::string tls_version_name(int version)
{
    switch (version) {
    case 0:
        return "";
    case TLS1_2_VERSION:
        return "TLS 1.2";
    case TLS1_3_VERSION:
        return "TLS 1.3";
    case SSL3_VERSION:
        return "SSLv3";
    case TLS1_VERSION:
        return "TLSv1_0";
    case TLS1_1_VERSION:
        return "TLSv1_1";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "Unknown(0x%04x)", static_cast<unsigned>(version));
        return text;
    }
    }
}

std::string_view invalid_dns_name_error()
{
    return "invalid dns name";
}

} // namespace vessa::tlsinspect
