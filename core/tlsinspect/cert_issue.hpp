// What can be wrong with a server's certificate, named for people and shared by every part of the
// program that reports one (TLS inspection, HTTP timing, the site check, the interception probe).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace vessa::tlsinspect {

enum class CertIssue { expired, not_valid_yet, unknown_issuer, wrong_name, revoked, other };

// "expired", "not_valid_yet", "unknown_issuer", "wrong_name", "revoked" or "other".
std::string_view cert_issue_text(CertIssue issue);

// The issue of an OpenSSL certificate-verification error (an X509_V_ERR_* value).
CertIssue certificate_issue_kind(long verify_error);

// Writes `key`: the issue's text, or null when there is none (never left out).
void serialize_cert_issue(json::Json& object, std::string_view key, const std::optional<CertIssue>& issue);

// "TLS 1.2", "TLS 1.3", "" for none (0), else OpenSSL's short name of the version ("SSLv3",
// "TLSv1_0", "TLSv1_1").
std::string tls_version_name(int version);

// The detail reported when a host is not acceptable as a TLS server name.
std::string_view invalid_dns_name_error();

} // namespace vessa::tlsinspect
