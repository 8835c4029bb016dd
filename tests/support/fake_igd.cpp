#include "tests/support/fake_igd.hpp"

#include <functional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace vessa::test {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

std::string envelope(const std::string& inner)
{
    return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
        + inner + "</s:Body></s:Envelope>\r\n";
}

std::string action_answer(const std::string& service_type, const std::string& action, const SoapValueList& values)
{
    std::string inner = "<u:" + action + "Response xmlns:u=\"" + service_type + "\">";
    for (const auto& [name, value] : values) {
        inner += "<" + name + ">" + value + "</" + name + ">";
    }
    inner += "</u:" + action + "Response>";
    return envelope(inner);
}

// "urn:...:WANIPConnection:1#GetStatusInfo" (quotes included) -> type and action.
std::pair<std::string, std::string> split_soap_action(std::string header)
{
    if (header.size() >= 2 && header.front() == '"' && header.back() == '"') {
        header = header.substr(1, header.size() - 2);
    }
    const auto hash = header.find('#');
    if (hash == std::string::npos) {
        return {header, ""};
    }
    return {header.substr(0, hash), header.substr(hash + 1)};
}

std::optional<std::size_t> mapping_index(const std::string& body)
{
    const std::string open = "<NewPortMappingIndex>";
    const auto at = body.find(open);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoul(body.substr(at + open.size())));
}

} // namespace

FakeIgdConfig typical_gateway(std::string external_ip, std::size_t mappings)
{
    FakeIgdConfig config;
    const std::string ip_type = "urn:schemas-upnp-org:service:WANIPConnection:1";
    const std::string common_type = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1";
    config.services = {{common_type, "/ctl/CmnIfCfg"}, {ip_type, "/ctl/IPConn"}};
    config.actions["/ctl/IPConn"]["GetExternalIPAddress"] = {{"NewExternalIPAddress", std::move(external_ip)}};
    config.actions["/ctl/IPConn"]["GetStatusInfo"] = {
        {"NewConnectionStatus", "Connected"}, {"NewLastConnectionError", "ERROR_NONE"}, {"NewUptime", "86400"}};
    config.actions["/ctl/CmnIfCfg"]["GetCommonLinkProperties"] = {{"NewWANAccessType", "DSL"},
        {"NewLayer1UpstreamMaxBitRate", "40000000"}, {"NewLayer1DownstreamMaxBitRate", "250000000"},
        {"NewPhysicalLinkStatus", "Up"}};
    config.actions["/ctl/CmnIfCfg"]["GetTotalBytesSent"] = {{"NewTotalBytesSent", "123456789"}};
    config.actions["/ctl/CmnIfCfg"]["GetTotalBytesReceived"] = {{"NewTotalBytesReceived", "987654321"}};
    config.mapping_path = "/ctl/IPConn";
    config.mapping_count = mappings;
    return config;
}

std::string igd_description(const std::string& device_type, const std::vector<FakeService>& services,
                            const std::string& friendly_name)
{
    std::string list;
    for (const auto& service : services) {
        list += "<service><serviceType>" + service.type + "</serviceType><serviceId>urn:upnp-org:serviceId:x</serviceId>"
                "<controlURL>" + service.control_path + "</controlURL><eventSubURL>/evt</eventSubURL>"
                "<SCPDURL>/scpd.xml</SCPDURL></service>";
    }
    // Real gateways nest the WAN services two embedded devices deep; this one keeps them in the
    // embedded WANDevice so the reader's handling of nesting is exercised.
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
           "<deviceType>" + device_type + "</deviceType>"
           "<friendlyName>" + friendly_name + "</friendlyName>"
           "<manufacturer>Lab &amp; Co</manufacturer><modelName>LabGate</modelName><modelNumber>7</modelNumber>"
           "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
           "<friendlyName>WAN side</friendlyName><serviceList>" + list + "</serviceList></device></deviceList>"
           "</device></root>\r\n";
}

std::string soap_fault(std::uint32_t code)
{
    return envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" + std::to_string(code)
                    + "</errorCode><errorDescription>error</errorDescription></UPnPError></detail></s:Fault>");
}

struct FakeIgd::Acceptor {
    explicit Acceptor(boost::asio::io_context& io) : acceptor(io) {}
    tcp::acceptor acceptor;
};

FakeIgd::FakeIgd(FakeIgdConfig config) : config_(std::move(config))
{
    if (config_.description.empty()) {
        config_.description = igd_description(config_.device_type, config_.services);
    }
}

FakeIgd::~FakeIgd() = default;

std::string FakeIgd::description_url(const std::string& host) const
{
    return "http://" + host + ":" + std::to_string(port_) + config_.description_path;
}

std::vector<std::string> FakeIgd::requests() const
{
    const std::lock_guard lock(log_mutex_);
    return log_;
}

std::size_t FakeIgd::request_count() const
{
    const std::lock_guard lock(log_mutex_);
    return log_.size();
}

void FakeIgd::note(std::string line)
{
    const std::lock_guard lock(log_mutex_);
    log_.push_back(std::move(line));
}

FakeIgd::Answer FakeIgd::answer(const std::string& method, const std::string& target, const std::string& soap_action,
                                const std::string& body)
{
    if (method == "GET") {
        note("GET " + target);
        if (target == config_.description_path) {
            return {200, config_.description};
        }
        return {404, "not found"};
    }
    const auto [type, action] = split_soap_action(soap_action);
    note("POST " + target + " " + action);
    if (action == "GetGenericPortMappingEntry" && target == config_.mapping_path) {
        if (config_.mapping_fault) {
            return {500, soap_fault(*config_.mapping_fault)};
        }
        const auto index = mapping_index(body);
        if (!index) {
            return {500, soap_fault(402)};
        }
        if (*index >= config_.mapping_count) {
            return {500, soap_fault(713)};
        }
        if (config_.mapping_values) {
            return {200, action_answer(type, action, config_.mapping_values(*index))};
        }
        const std::string n = std::to_string(*index);
        return {200, action_answer(type, action,
                                   {{"NewRemoteHost", ""}, {"NewExternalPort", std::to_string(10000 + *index)},
                                    {"NewProtocol", *index % 2 == 0 ? "tcp" : "UDP"},
                                    {"NewInternalPort", std::to_string(20000 + *index)},
                                    {"NewInternalClient", "192.168.1.100"}, {"NewEnabled", "1"},
                                    {"NewPortMappingDescription", "mapping " + n}, {"NewLeaseDuration", "3600"}})};
    }
    const auto path = config_.actions.find(target);
    if (path == config_.actions.end()) {
        return {404, "not found"};
    }
    const auto values = path->second.find(action);
    if (values == path->second.end()) {
        return {500, soap_fault(401)};
    }
    return {200, action_answer(type, action, values->second)};
}

namespace {

boost::asio::awaitable<void> serve_connection(tcp::socket socket,
    std::function<std::pair<unsigned, std::string>(const http::request<http::string_body>&)> handle,
    std::chrono::milliseconds delay)
{
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code error;
    co_await http::async_read(stream, buffer, request, boost::asio::redirect_error(boost::asio::use_awaitable, error));
    if (error) {
        co_return;
    }
    auto [status, body] = handle(request);
    if (delay.count() > 0) {
        boost::asio::steady_timer timer(stream.get_executor(), delay);
        co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    }
    http::response<http::string_body> response(static_cast<http::status>(status), 11);
    response.set(http::field::content_type, "text/xml; charset=\"utf-8\"");
    response.set(http::field::connection, "close");
    response.body() = std::move(body);
    response.prepare_payload();
    co_await http::async_write(stream, response, boost::asio::redirect_error(boost::asio::use_awaitable, error));
    stream.socket().shutdown(tcp::socket::shutdown_both, error);
}

} // namespace

void FakeIgd::start(boost::asio::io_context& io, const boost::asio::ip::address& address, std::uint16_t port)
{
    acceptor_ = std::make_unique<Acceptor>(io);
    auto& acceptor = acceptor_->acceptor;
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    port_ = acceptor.local_endpoint().port();
    auto handle = [this](const http::request<http::string_body>& request) {
        const auto answered = answer(std::string(request.method_string()), std::string(request.target()),
                                     std::string(request["SOAPAction"]), request.body());
        return std::pair<unsigned, std::string>(answered.status, answered.body);
    };
    boost::asio::co_spawn(
        io,
        [&acceptor, handle, this]() -> boost::asio::awaitable<void> {
            for (;;) {
                boost::system::error_code error;
                auto socket = co_await acceptor.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, error));
                if (error) {
                    co_return;
                }
                boost::asio::co_spawn(acceptor.get_executor(),
                                      serve_connection(std::move(socket), handle, config_.delay),
                                      boost::asio::detached);
            }
        },
        boost::asio::detached);
}

LoopbackIgd::LoopbackIgd(FakeIgdConfig config) : igd_(std::move(config))
{
    igd_.start(io_, boost::asio::ip::make_address("127.0.0.1"));
    thread_ = std::thread([this] {
        auto work = boost::asio::make_work_guard(io_);
        io_.run();
    });
}

LoopbackIgd::~LoopbackIgd()
{
    io_.stop();
    thread_.join();
}

} // namespace vessa::test
