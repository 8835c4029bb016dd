// HoldSiteServer: a healthy HTTPS web site for hold tests, on port 443 of one address. It keeps
// connections alive and answers any number of requests on each: "/__down?bytes=N" with N bytes,
// every other path with a small page. Its settings make it answer every request with one status
// (429 for a rate limit), close kept-alive connections after some responses, or announce a
// keep-alive time and close connections left idle that long. Records each request's Host and path.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/lab/trust_store.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace vessa::lab {

struct HoldSiteSettings {
    std::size_t page_bytes = 2'000;                  // the body of every path but /__down
    std::optional<unsigned> status;                  // answer every request with this status
    std::optional<unsigned> close_after;             // "Connection: close" on this many-th response
    std::optional<std::uint32_t> keep_alive_seconds; // announced, and idle connections closed then
};

struct HoldSiteRequest {
    std::size_t connection = 0; // numbered from 1 in accept order
    std::string host;
    std::string path;
};

class HoldSiteServer : public LabServer {
public:
    HoldSiteServer(ServerCredentials credentials, std::string address, HoldSiteSettings settings = {});

    void start(boost::asio::io_context& io) override;

    std::vector<HoldSiteRequest> requests() const;
    std::size_t connections() const;

    // Used by the connection coroutines.
    void record(HoldSiteRequest request);
    const HoldSiteSettings& settings() const { return settings_; }

private:
    void accept();

    ServerCredentials credentials_;
    std::string address_;
    HoldSiteSettings settings_;
    std::optional<boost::asio::ssl::context> context_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    std::vector<HoldSiteRequest> requests_;
    std::size_t connections_ = 0;
};

} // namespace vessa::lab
