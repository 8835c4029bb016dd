#include "tests/lab/servers/dnsdist_front.hpp"

#include <fstream>

namespace vessa::lab {

LabProcess& start_dnsdist(LabNetwork& lab, std::string_view node, const std::string& address,
    const std::string& backend, const ServerCredentials& credentials)
{
    const auto config = credentials.certificate.parent_path() / ("dnsdist-" + address + ".conf");
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    std::ofstream out(config);
    // No security polling (there is no internet), the backend taken as up without health checks.
    out << "setSecurityPollSuffix(\"\")\n"
        << "setLocal(\"" << host << ":5300\")\n"
        << "newServer({address=\"" << backend << ":53\"})\n"
        << "getServer(0):setUp()\n"
        << "addTLSLocal(\"" << host << ":853\", \"" << credentials.certificate.string() << "\", \""
        << credentials.private_key.string() << "\")\n"
        << "addDOHLocal(\"" << host << ":443\", \"" << credentials.certificate.string() << "\", \""
        << credentials.private_key.string() << "\", \"/dns-query\")\n";
    out.close();
    return lab.start_process(node, {"dnsdist", "--supervised", "--disable-syslog", "-C", config.string()});
}

} // namespace vessa::lab
