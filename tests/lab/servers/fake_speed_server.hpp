// FakeSpeedServer: a CDN's speed-test service over HTTPS on one address (GET /__down?bytes=N,
// POST /__up) and a hosting provider's large test file (GET /1GB.bin with a byte range), with the
// faults the speed test must survive: refusals (429), bodies far shorter than asked, bodies that trickle,
// a range ignored (the whole gigabyte streamed), and answers that never come.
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

struct SpeedServerSettings {
    unsigned download_status = 200;        // of /__down and /1GB.bin
    int refused_uploads = 0;               // the first this many uploads are answered 429
    std::optional<std::size_t> body_limit; // a whole body of at most this many bytes
    std::chrono::milliseconds trickle{0};  // send the body 1,000 bytes at a time, this far apart
    bool ignore_range = false;             // answer the file whole (200, 1,000,000,000 bytes)
    bool never_answer_download = false;    // read the request, then say nothing
    bool never_answer_upload = false;      // read the upload whole, then say nothing
};

struct SpeedRequest {
    std::string head;                 // as received
    std::uint64_t body_received = 0;  // upload bytes read
    std::uint64_t body_sent = 0;      // download bytes written before the client stopped reading
};

class FakeSpeedServer : public LabServer {
public:
    FakeSpeedServer(ServerCredentials credentials, std::string address, SpeedServerSettings settings = {});

    void start(boost::asio::io_context& io) override;
    void set(SpeedServerSettings settings);
    std::vector<SpeedRequest> requests() const;

private:
    struct Connection;
    void accept();
    SpeedServerSettings settings() const;
    std::size_t record(std::string head);
    void update(std::size_t index, std::uint64_t received, std::uint64_t sent);

    ServerCredentials credentials_;
    std::string address_;
    boost::asio::ssl::context context_{boost::asio::ssl::context::tls_server};
    boost::asio::io_context* io_ = nullptr;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    SpeedServerSettings settings_;
    std::vector<SpeedRequest> requests_;
    int uploads_ = 0;
};

} // namespace vessa::lab
