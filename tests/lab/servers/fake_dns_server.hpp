// A DNS server for the lab, over UDP and TCP on port 53, answering from a small zone given as
// zone-file lines ("www.lab.test. 300 IN A 198.51.100.10"). Names it does not hold get NXDOMAIN; a
// name it holds answers the records of the asked type plus any CNAME of that name. A UDP answer
// larger than the asker's limit (512 bytes without EDNS) goes out truncated, as real servers do, so
// the client must ask again over TCP. A query with an OPT record gets one back (payload size 1232,
// its DO bit). Tests may slow a name's answers down, make a name fail with SERVFAIL, answer it with
// an extended response code, send junk datagrams (one byte, a wrong id) before its UDP answer, lose
// its first query, or stop answering it at all, while the lab runs. answer_message() serves the
// same zone to the lab's encrypted front ends (DNS over TLS and HTTPS).
#pragma once

#include "tests/lab/lab_server.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vessa::lab {

struct DnsQuestion {
    std::string name; // lower case, absolute ("www.lab.test.")
    std::string type; // "A", "AAAA", "PTR" ...
    bool tcp = false;
    std::string from; // the asker's address
};

class FakeDnsServer : public LabServer {
public:
    FakeDnsServer(std::string address, std::vector<std::string> zone);
    ~FakeDnsServer() override;

    void start(boost::asio::io_context& io) override;

    // Changes while the lab runs; names are absolute ("slow.lab.test.").
    void add_record(const std::string& zone_line);
    void remove_name(const std::string& name);
    void set_delay(const std::string& name, std::chrono::milliseconds delay);
    void set_server_failure(const std::string& name, bool fail);
    void set_silent(const std::string& name, bool silent);
    // A response code above 15 goes out split between the header and the OPT record.
    void set_response_code(const std::string& name, std::uint16_t code);
    // Before the UDP answer: a one-byte datagram and the answer with its id changed.
    void set_udp_noise(const std::string& name, bool noise);
    // The first UDP query of each type for the name goes unanswered, every later one is answered:
    // one query lost on the way, as on a line that drops a datagram now and then.
    void set_lose_first_query(const std::string& name, bool lose);
    // Each UDP query for one of `names` (every name when empty) goes unanswered with this
    // chance, as from a resolver that drops what it cannot keep up with. The draws come from
    // `seed`, one sequence per name and type, so a run loses the same of each name's queries
    // whatever order they arrive in; 0 loses none.
    void set_udp_loss(double share, std::uint64_t seed, std::set<std::string> names = {});
    // Names it does not hold get this IPv4 address instead of NXDOMAIN, as a resolver that sends
    // mistyped names to an advertising page does; empty turns that off.
    void set_missing_answer(const std::string& ipv4);

    // The answer to a query message as a stream transport gets it (never truncated, no delay);
    // none when the message is not a query or the name is silent.
    std::optional<std::vector<std::uint8_t>> answer_message(const std::vector<std::uint8_t>& query,
        const std::string& from);

    // Every question received so far, in order.
    std::vector<DnsQuestion> questions() const;
    void clear_questions();

private:
    struct Reply {
        std::vector<std::uint8_t> wire;
        std::chrono::milliseconds delay{0};
        bool silent = false;
        bool noise = false;
    };
    // The answer to one query message; none for a message that is not a query.
    std::optional<Reply> answer(const std::uint8_t* data, std::size_t size, bool tcp, const std::string& from);
    void receive_udp();
    void accept_tcp();
    static boost::asio::awaitable<void> serve_tcp(FakeDnsServer* server, boost::asio::ip::tcp::socket connection);

    std::string address_;
    mutable std::mutex mutex_;
    std::vector<std::string> zone_; // zone-file lines
    std::map<std::string, std::chrono::milliseconds> delays_;
    std::set<std::string> failing_;
    std::set<std::string> silent_;
    std::map<std::string, std::uint16_t> response_codes_;
    std::set<std::string> noisy_;
    std::set<std::string> losing_first_;
    std::set<std::pair<std::string, std::string>> lost_; // (name, type) whose first query was lost
    double udp_loss_ = 0.0;
    std::uint64_t udp_loss_seed_ = 0;
    std::set<std::string> udp_loss_names_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> udp_draws_; // queries seen per (name, type)
    std::string missing_answer_;
    std::vector<DnsQuestion> questions_;

    boost::asio::io_context* io_ = nullptr;
    std::optional<boost::asio::ip::udp::socket> udp_;
    std::optional<boost::asio::ip::tcp::acceptor> tcp_;
    std::array<std::uint8_t, 4096> udp_buffer_{};
    boost::asio::ip::udp::endpoint udp_peer_;
};

} // namespace vessa::lab
