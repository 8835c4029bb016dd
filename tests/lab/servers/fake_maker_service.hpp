// FakeMakerService: the maker's HTTPS services as the program sees them (remote configuration,
// promotion list, report intake, community aggregate) on one address, port 443. Each path (the
// query is not part of it) answers with a scripted reply: any status and body, a declared length
// that lies or none at all, a pause before the head, or silence. Every request is recorded with
// its method, target, headers and body.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/lab/trust_store.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace vessa::lab {

struct MakerReply {
    unsigned status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // The declared Content-Length: the body's size when unset; none at all (close-delimited)
    // when `close_delimited`.
    std::optional<std::size_t> declared_length;
    bool close_delimited = false;
    std::chrono::milliseconds delay{0}; // before the head
    bool silent = false;                // read the request and never answer
};

// 200 with this JSON body.
MakerReply json_reply(std::string body, unsigned status = 200);

struct MakerRequest {
    std::string method;
    std::string target; // path and query
    std::string head;   // the whole request head
    std::string body;
};

class FakeMakerService : public LabServer {
public:
    FakeMakerService(ServerCredentials credentials, std::string address);

    void start(boost::asio::io_context& io) override;

    // The reply of `path`; paths without one answer 404.
    void set_reply(const std::string& path, MakerReply reply);
    std::vector<MakerRequest> requests() const;
    std::size_t request_count(const std::string& path) const;

private:
    void accept();

    ServerCredentials credentials_;
    std::string address_;
    std::optional<boost::asio::ssl::context> context_;
    boost::asio::io_context* io_ = nullptr;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    std::map<std::string, MakerReply> replies_;
    std::vector<MakerRequest> requests_;

    friend struct MakerConnection;
};

} // namespace vessa::lab
