#include "core/portscan/tls_probe.hpp"

#include "core/common/address_text.hpp"
#include "core/tls/tls_configs.hpp"
#include "core/tlsinspect/cert_info.hpp"
#include "core/tlsinspect/tls_probe.hpp"

namespace vessa::portscan {

std::string tls_server_name(std::string_view host, const IpAddress& address)
{
    if (server_name_acceptable(host)) {
        return std::string(host);
    }
    return address_text(address);
}

boost::asio::awaitable<std::optional<TlsProbeResult>> tls_probe(std::string host, IpAddress address, std::uint16_t port)
{
    std::string server_name = tls_server_name(host, address);
    const auto outcome = co_await tlsinspect::tls_probe(address, port, std::move(server_name),
        tlsinspect::TlsVersions::tls12_and_13);
    if (!outcome) {
        co_return std::nullopt;
    }
    TlsProbeResult result;
    result.version = outcome->protocol;
    if (!outcome->chain.empty()) {
        if (const auto leaf = tlsinspect::summarize_certificate(outcome->chain.front())) {
            if (leaf->subject_cn) {
                result.leaf_name = leaf->subject_cn;
            } else if (!leaf->sans.empty()) {
                result.leaf_name = leaf->sans.front();
            }
        }
    }
    co_return result;
}

} // namespace vessa::portscan
