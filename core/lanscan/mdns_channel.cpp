#include "core/lanscan/mdns_channel.hpp"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/common/ascii_text.hpp"
#include "core/mdns/dns_message.hpp"
#include "core/mdns/mdns_info.hpp"

namespace vessa::lanscan {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

const std::array<std::string_view, 13> kStartNames = {"_services._dns-sd._udp.local", "_airplay._tcp.local",
    "_googlecast._tcp.local", "_ipp._tcp.local", "_printer._tcp.local", "_smb._tcp.local", "_homekit._tcp.local",
    "_hap._tcp.local", "_spotify-connect._tcp.local", "_raop._tcp.local", "_companion-link._tcp.local",
    "_device-info._tcp.local", "_workstation._tcp.local"};

const udp::endpoint kGroup(asio::ip::make_address_v4("224.0.0.251"), 5353);

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ascii_lowercase(a) == ascii_lowercase(b);
}

struct BrowseState {
    std::vector<std::string> names;
    std::set<std::string> known_names;
    std::map<Ipv4Address, std::vector<mdns::MdnsRecord>> stored;
    std::map<Ipv4Address, std::size_t> instances_asked;
    std::set<std::string> asked;
    std::uint16_t id = 1;

    std::uint16_t next_id() { return ++id; }
};

// Sends PTR questions for `names` in messages of at most six.
asio::awaitable<void> send_ptr_questions(ScanContext& scan, udp::socket& socket, BrowseState& state,
    const std::vector<std::string>& names)
{
    for (std::size_t first = 0; first < names.size(); first += kQuestionsPerMessage) {
        std::vector<mdns::Question> questions;
        for (std::size_t i = first; i < std::min(names.size(), first + kQuestionsPerMessage); ++i) {
            questions.push_back({names[i], mdns::kTypePtr});
        }
        const auto message = mdns::build_mdns_query(state.next_id(), questions);
        co_await paced_send(socket, scan, message, kGroup);
    }
}

bool holds_srv_or_txt_for(const std::vector<mdns::MdnsRecord>& records, std::string_view name)
{
    return std::ranges::any_of(records, [&](const mdns::MdnsRecord& record) {
        return (std::holds_alternative<mdns::SrvData>(record.data) || std::holds_alternative<mdns::TxtData>(record.data))
            && same_ignoring_case(record.name, name);
    });
}

} // namespace

asio::awaitable<void> mdns_browse(std::shared_ptr<ScanContext> scan, ScanSocket socket)
{
    if (!socket) {
        co_return;
    }
    BrowseState state;
    for (const auto name : kStartNames) {
        state.names.emplace_back(name);
        state.known_names.emplace(name);
    }
    std::vector<std::uint8_t> buffer(9'000);
    const auto deadline = std::chrono::steady_clock::now() + kMdnsListen;
    auto next_send = std::chrono::steady_clock::now();
    std::size_t passes = 0;

    while (!scan_over(*scan) && std::chrono::steady_clock::now() < deadline) {
        if (passes < kMdnsPasses && std::chrono::steady_clock::now() >= next_send) {
            ++passes;
            next_send = std::chrono::steady_clock::now() + kMdnsPassSpacing;
            const auto names = state.names;
            co_await send_ptr_questions(*scan, *socket, state, names);
        }
        const auto datagram =
            co_await recv_until(*socket, buffer, std::chrono::steady_clock::now() + kReceiveSlice, *scan);
        if (!datagram || !datagram->sender.address().is_v4()) {
            continue;
        }
        const Ipv4Address from = datagram->sender.address().to_v4();
        if (!in_scan_subnet(*scan, from)) {
            continue;
        }
        auto message = mdns::parse_mdns_message(std::span<const std::uint8_t>(buffer).first(datagram->size));
        if (!message || !message->isResponse) {
            continue;
        }
        auto& stored = state.stored[from];
        bool updated = false;
        if (stored.size() < kMaxStoredRecords) {
            stored.insert(stored.end(), message->records.begin(), message->records.end());
            updated = true;
        }

        std::vector<std::string> new_names;
        std::vector<mdns::Question> follow_ups;
        for (const auto& record : message->records) {
            const auto* ptr = std::get_if<mdns::PtrData>(&record.data);
            if (ptr == nullptr) {
                continue;
            }
            const auto parsed = mdns::parse_service_name(ptr->target);
            if (!parsed) {
                continue;
            }
            if (!parsed->instance) {
                std::string name = parsed->service + ".local";
                if (state.known_names.size() < kMaxQueryNames && !state.known_names.contains(name)) {
                    state.known_names.insert(name);
                    new_names.push_back(std::move(name));
                }
                continue;
            }
            if (holds_srv_or_txt_for(stored, ptr->target) || state.instances_asked[from] >= kMaxInstancesPerHost
                || state.asked.size() >= kMaxInstancesPerScan) {
                continue;
            }
            if (state.asked.insert(ascii_lowercase(ptr->target)).second) {
                ++state.instances_asked[from];
                follow_ups.push_back({ptr->target, mdns::kTypeSrv});
                follow_ups.push_back({ptr->target, mdns::kTypeTxt});
            }
        }
        if (!new_names.empty()) {
            co_await send_ptr_questions(*scan, *socket, state, new_names);
            state.names.insert(state.names.end(), new_names.begin(), new_names.end());
        }
        if (!follow_ups.empty()) {
            const auto query = mdns::build_mdns_query(state.next_id(), follow_ups);
            co_await paced_send(*socket, *scan, query, udp::endpoint(from, 5353));
        }
        if (updated) {
            auto info = mdns::build_mdns_info(stored);
            report_host(*scan, from, [&info](HostRecord& record) { record.mdns = std::move(info); });
        }
    }
}

} // namespace vessa::lanscan
