// FakeIgd: an Internet Gateway Device's HTTP side for tests: it serves a description document and
// answers SOAP actions from a table, with the faults, mapping lists, oversized documents and slow
// answers that real routers produce. It runs on an io_context the caller owns (a lab server's, or
// LoopbackIgd's own thread on 127.0.0.1).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace vessa::test {

using SoapValueList = std::vector<std::pair<std::string, std::string>>;

struct FakeService {
    std::string type;
    std::string control_path;
};

struct FakeIgdConfig {
    std::string description_path = "/rootDesc.xml";
    // The body served at description_path; empty means igd_description(...) of the fields below.
    std::string description;
    std::string device_type = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
    std::vector<FakeService> services;
    // control path -> action -> answer values; an action missing here answers fault 401.
    std::map<std::string, std::map<std::string, SoapValueList>> actions;
    // GetGenericPortMappingEntry on this path lists `mapping_count` entries, then fault 713.
    std::string mapping_path;
    std::size_t mapping_count = 0;
    // The values of mapping `index` (below mapping_count); unset gives a typical entry.
    std::function<SoapValueList(std::size_t index)> mapping_values;
    // When set, every GetGenericPortMappingEntry answers this fault code instead.
    std::optional<std::uint32_t> mapping_fault;
    // Waited before every answer.
    std::chrono::milliseconds delay{0};
};

// A gateway with one WANIPConnection service, a WANCommonInterfaceConfig service and answers for
// every action the gateway query makes.
FakeIgdConfig typical_gateway(std::string external_ip = "203.0.113.7", std::size_t mappings = 2);

// A description document for a root device of `device_type` with `services`, and optionally an
// embedded device.
std::string igd_description(const std::string& device_type, const std::vector<FakeService>& services,
                            const std::string& friendly_name = "Lab Router");

// The SOAP fault body a gateway sends with status 500.
std::string soap_fault(std::uint32_t code);

class FakeIgd {
public:
    explicit FakeIgd(FakeIgdConfig config);
    ~FakeIgd();
    FakeIgd(const FakeIgd&) = delete;
    FakeIgd& operator=(const FakeIgd&) = delete;

    // Binds and starts accepting on `io`; port 0 picks a free port.
    void start(boost::asio::io_context& io, const boost::asio::ip::address& address, std::uint16_t port = 0);
    std::uint16_t port() const { return port_; }
    std::string description_url(const std::string& host) const;

    // Every request so far, as "GET /path" or "POST /path Action".
    std::vector<std::string> requests() const;
    std::size_t request_count() const;

private:
    struct Answer {
        unsigned status = 200;
        std::string body;
    };
    Answer answer(const std::string& method, const std::string& target, const std::string& soap_action,
                  const std::string& body);
    void note(std::string line);

    FakeIgdConfig config_;
    std::uint16_t port_ = 0;
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_;
    struct Acceptor;
    std::unique_ptr<Acceptor> acceptor_;
};

// A FakeIgd on 127.0.0.1 with its own thread.
class LoopbackIgd {
public:
    explicit LoopbackIgd(FakeIgdConfig config);
    ~LoopbackIgd();

    FakeIgd& igd() { return igd_; }
    std::string description_url() const { return igd_.description_url("127.0.0.1"); }

private:
    boost::asio::io_context io_;
    FakeIgd igd_;
    std::thread thread_;
};

} // namespace vessa::test
