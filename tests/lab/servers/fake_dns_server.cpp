#include "tests/lab/servers/fake_dns_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/common/ascii_text.hpp"
#include "core/dns/ldns.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>

namespace vessa::lab {

namespace {

// The draw-th number of the sequence `seed` names, in [0, 1): splitmix64's mixing of the two.
double seeded_share(std::uint64_t seed, std::uint64_t draw)
{
    std::uint64_t z = seed + (draw + 1) * 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

struct PacketDeleter {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
struct RrDeleter {
    void operator()(ldns_rr* record) const { ldns_rr_free(record); }
};
using Packet = std::unique_ptr<ldns_pkt, PacketDeleter>;
using Record = std::unique_ptr<ldns_rr, RrDeleter>;

std::string owned_text(char* text)
{
    std::string copy = text != nullptr ? text : "";
    std::free(text);
    return copy;
}

Record parse_line(const std::string& line)
{
    ldns_rr* record = nullptr;
    if (ldns_rr_new_frm_str(&record, line.c_str(), 3600, nullptr, nullptr) != LDNS_STATUS_OK) {
        return nullptr;
    }
    return Record(record);
}

std::vector<std::uint8_t> to_wire(const ldns_pkt* packet)
{
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    if (ldns_pkt2wire(&wire, packet, &size) != LDNS_STATUS_OK) {
        return {};
    }
    std::vector<std::uint8_t> bytes(wire, wire + size);
    std::free(wire);
    return bytes;
}

} // namespace

FakeDnsServer::FakeDnsServer(std::string address, std::vector<std::string> zone)
    : address_(std::move(address)), zone_(std::move(zone))
{
}

FakeDnsServer::~FakeDnsServer() = default;

void FakeDnsServer::start(asio::io_context& io)
{
    io_ = &io;
    const auto address = asio::ip::make_address(address_);
    udp_.emplace(io, udp::endpoint(address, 53));
    // Room for every query of a burst (a case that looks up 64 names at once sends 128) while a crowded
    // machine keeps this thread from reading: past the default buffer the kernel drops them, and the
    // client's resolver gives up after its retries.
    const int buffer = 4 << 20;
    ::setsockopt(udp_->native_handle(), SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
    tcp_.emplace(io, tcp::endpoint(address, 53));
    receive_udp();
    accept_tcp();
}

void FakeDnsServer::add_record(const std::string& zone_line)
{
    const std::lock_guard lock(mutex_);
    zone_.push_back(zone_line);
}

void FakeDnsServer::remove_name(const std::string& name)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(zone_, [&](const std::string& line) {
        auto record = parse_line(line);
        return record && ascii_lowercase(owned_text(ldns_rdf2str(ldns_rr_owner(record.get())))) == ascii_lowercase(name);
    });
}

void FakeDnsServer::set_delay(const std::string& name, std::chrono::milliseconds delay)
{
    const std::lock_guard lock(mutex_);
    delays_[ascii_lowercase(name)] = delay;
}

void FakeDnsServer::set_server_failure(const std::string& name, bool fail)
{
    const std::lock_guard lock(mutex_);
    if (fail) {
        failing_.insert(ascii_lowercase(name));
    } else {
        failing_.erase(ascii_lowercase(name));
    }
}

void FakeDnsServer::set_silent(const std::string& name, bool silent)
{
    const std::lock_guard lock(mutex_);
    if (silent) {
        silent_.insert(ascii_lowercase(name));
    } else {
        silent_.erase(ascii_lowercase(name));
    }
}

void FakeDnsServer::set_response_code(const std::string& name, std::uint16_t code)
{
    const std::lock_guard lock(mutex_);
    response_codes_[ascii_lowercase(name)] = code;
}

void FakeDnsServer::set_udp_noise(const std::string& name, bool noise)
{
    const std::lock_guard lock(mutex_);
    if (noise) {
        noisy_.insert(ascii_lowercase(name));
    } else {
        noisy_.erase(ascii_lowercase(name));
    }
}

void FakeDnsServer::set_lose_first_query(const std::string& name, bool lose)
{
    const std::lock_guard lock(mutex_);
    if (lose) {
        losing_first_.insert(ascii_lowercase(name));
    } else {
        losing_first_.erase(ascii_lowercase(name));
    }
}

void FakeDnsServer::set_udp_loss(double share, std::uint64_t seed, std::set<std::string> names)
{
    const std::lock_guard lock(mutex_);
    udp_loss_ = share;
    udp_loss_seed_ = seed;
    udp_loss_names_.clear();
    for (const auto& name : names) {
        udp_loss_names_.insert(ascii_lowercase(name));
    }
    udp_draws_.clear();
}

void FakeDnsServer::set_missing_answer(const std::string& ipv4)
{
    const std::lock_guard lock(mutex_);
    missing_answer_ = ipv4;
}

std::optional<std::vector<std::uint8_t>> FakeDnsServer::answer_message(const std::vector<std::uint8_t>& query,
    const std::string& from)
{
    auto reply = answer(query.data(), query.size(), true, from);
    if (!reply || reply->silent) {
        return std::nullopt;
    }
    return std::move(reply->wire);
}

std::vector<DnsQuestion> FakeDnsServer::questions() const
{
    const std::lock_guard lock(mutex_);
    return questions_;
}

void FakeDnsServer::clear_questions()
{
    const std::lock_guard lock(mutex_);
    questions_.clear();
}

std::optional<FakeDnsServer::Reply> FakeDnsServer::answer(const std::uint8_t* data, std::size_t size, bool tcp, const std::string& from)
{
    ldns_pkt* raw = nullptr;
    if (ldns_wire2pkt(&raw, data, size) != LDNS_STATUS_OK) {
        return std::nullopt;
    }
    const Packet query(raw);
    const ldns_rr_list* question_list = ldns_pkt_question(query.get());
    if (ldns_pkt_qr(query.get()) || question_list == nullptr || ldns_rr_list_rr_count(question_list) != 1) {
        return std::nullopt;
    }
    const ldns_rr* question = ldns_rr_list_rr(question_list, 0);
    const std::string name = ascii_lowercase(owned_text(ldns_rdf2str(ldns_rr_owner(question))));
    const ldns_rr_type type = ldns_rr_get_type(question);

    Packet reply(ldns_pkt_new());
    ldns_pkt_set_id(reply.get(), ldns_pkt_id(query.get()));
    ldns_pkt_set_qr(reply.get(), true);
    ldns_pkt_set_rd(reply.get(), ldns_pkt_rd(query.get()));
    ldns_pkt_set_ra(reply.get(), true);
    ldns_pkt_push_rr(reply.get(), LDNS_SECTION_QUESTION, ldns_rr_clone(question));
    const bool edns = ldns_pkt_edns(query.get());
    if (edns) {
        ldns_pkt_set_edns_udp_size(reply.get(), 1232);
        ldns_pkt_set_edns_do(reply.get(), ldns_pkt_edns_do(query.get()));
    }

    Reply out;
    bool name_exists = false;
    std::optional<std::uint16_t> response_code;
    {
        const std::lock_guard lock(mutex_);
        const std::string type_text = owned_text(ldns_rr_type2str(type));
        questions_.push_back({name, type_text, tcp, from});
        if (auto delay = delays_.find(name); delay != delays_.end()) {
            out.delay = delay->second;
        }
        if (auto code = response_codes_.find(name); code != response_codes_.end()) {
            response_code = code->second;
        }
        out.silent = silent_.contains(name);
        out.noise = noisy_.contains(name);
        if (!tcp && losing_first_.contains(name) && lost_.insert({name, type_text}).second) {
            out.silent = true;
        }
        if (!tcp && udp_loss_ > 0.0 && (udp_loss_names_.empty() || udp_loss_names_.contains(name))) {
            const std::uint64_t draw = udp_draws_[{name, type_text}]++;
            const std::uint64_t stream = std::hash<std::string>{}(name + " " + type_text);
            out.silent = out.silent || seeded_share(udp_loss_seed_ ^ stream, draw) < udp_loss_;
        }
        if (failing_.contains(name)) {
            ldns_pkt_set_rcode(reply.get(), LDNS_RCODE_SERVFAIL);
            out.wire = to_wire(reply.get());
            return out;
        }
        for (const auto& line : zone_) {
            auto record = parse_line(line);
            if (!record || ascii_lowercase(owned_text(ldns_rdf2str(ldns_rr_owner(record.get())))) != name) {
                continue;
            }
            name_exists = true;
            const auto record_type = ldns_rr_get_type(record.get());
            if (record_type == type || record_type == LDNS_RR_TYPE_CNAME) {
                ldns_pkt_push_rr(reply.get(), LDNS_SECTION_ANSWER, record.release());
            }
        }
        if (!name_exists && !missing_answer_.empty()) {
            name_exists = true;
            if (type == LDNS_RR_TYPE_A) {
                if (auto record = parse_line(name + " 60 IN A " + missing_answer_)) {
                    ldns_pkt_push_rr(reply.get(), LDNS_SECTION_ANSWER, record.release());
                }
            }
        }
    }
    ldns_pkt_set_aa(reply.get(), true);
    ldns_pkt_set_rcode(reply.get(), name_exists ? LDNS_RCODE_NOERROR : LDNS_RCODE_NXDOMAIN);
    if (response_code) {
        ldns_pkt_set_rcode(reply.get(), static_cast<std::uint8_t>(*response_code & 0x0f));
        ldns_pkt_set_edns_udp_size(reply.get(), 1232);
        ldns_pkt_set_edns_extended_rcode(reply.get(), static_cast<std::uint8_t>(*response_code >> 4));
    }
    out.wire = to_wire(reply.get());

    const std::size_t udp_limit = std::max<std::size_t>(512, ldns_pkt_edns_udp_size(query.get()));
    if (!tcp && out.wire.size() > udp_limit) {
        // Too big for UDP: the question alone with the truncation bit, so the client retries over TCP.
        Packet truncated(ldns_pkt_new());
        ldns_pkt_set_id(truncated.get(), ldns_pkt_id(query.get()));
        ldns_pkt_set_qr(truncated.get(), true);
        ldns_pkt_set_rd(truncated.get(), ldns_pkt_rd(query.get()));
        ldns_pkt_set_ra(truncated.get(), true);
        ldns_pkt_set_tc(truncated.get(), true);
        ldns_pkt_push_rr(truncated.get(), LDNS_SECTION_QUESTION, ldns_rr_clone(question));
        out.wire = to_wire(truncated.get());
    }
    return out;
}

void FakeDnsServer::receive_udp()
{
    udp_->async_receive_from(asio::buffer(udp_buffer_), udp_peer_, [this](boost::system::error_code error, std::size_t size) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            if (auto reply = answer(udp_buffer_.data(), size, false, udp_peer_.address().to_string()); reply && !reply->silent) {
                auto peer = udp_peer_;
                if (reply->noise && reply->wire.size() >= 2) {
                    boost::system::error_code ignored;
                    const std::uint8_t one_byte = reply->wire[0];
                    udp_->send_to(asio::buffer(&one_byte, 1), peer, 0, ignored);
                    auto wrong_id = reply->wire;
                    wrong_id[1] = static_cast<std::uint8_t>(wrong_id[1] ^ 0x5a);
                    udp_->send_to(asio::buffer(wrong_id), peer, 0, ignored);
                }
                auto wire = std::make_shared<std::vector<std::uint8_t>>(std::move(reply->wire));
                auto timer = std::make_shared<asio::steady_timer>(*io_, reply->delay);
                timer->async_wait([this, peer, wire, timer](boost::system::error_code wait_error) {
                    if (!wait_error) {
                        boost::system::error_code ignored;
                        udp_->send_to(asio::buffer(*wire), peer, 0, ignored);
                    }
                });
            }
        }
        receive_udp();
    });
}

// One coroutine per connection: length-prefixed queries until the client closes.
asio::awaitable<void> FakeDnsServer::serve_tcp(FakeDnsServer* server, tcp::socket connection)
{
    try {
        const auto from = connection.remote_endpoint().address().to_string();
        for (;;) {
            std::array<std::uint8_t, 2> length{};
            co_await asio::async_read(connection, asio::buffer(length), asio::use_awaitable);
            std::vector<std::uint8_t> message((length[0] << 8) | length[1]);
            co_await asio::async_read(connection, asio::buffer(message), asio::use_awaitable);
            auto reply = server->answer(message.data(), message.size(), true, from);
            if (!reply || reply->silent) {
                continue;
            }
            asio::steady_timer timer(connection.get_executor(), reply->delay);
            co_await timer.async_wait(asio::use_awaitable);
            // Sized once and copied into: g++ 12 at -O2 takes an insert after a two-byte
            // initializer list for an over-read of the list.
            std::vector<std::uint8_t> framed(reply->wire.size() + 2);
            framed[0] = static_cast<std::uint8_t>(reply->wire.size() >> 8);
            framed[1] = static_cast<std::uint8_t>(reply->wire.size() & 0xff);
            std::ranges::copy(reply->wire, framed.begin() + 2);
            co_await asio::async_write(connection, asio::buffer(framed), asio::use_awaitable);
        }
    } catch (const boost::system::system_error&) {
        // the client closed the connection
    }
}

void FakeDnsServer::accept_tcp()
{
    tcp_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            asio::co_spawn(*io_, serve_tcp(this, std::move(socket)), asio::detached);
        }
        accept_tcp();
    });
}

} // namespace vessa::lab
