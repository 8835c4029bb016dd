// The frame of measure_connection and its first four checks: link, router, internet (with the
// proxy step) and login.
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>
#include <chrono>

#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"
#include "core/common/curl_easy.hpp"
#include "core/diagnosis/clock_skew.hpp"
#include "core/diagnosis/connection_checks.hpp"
#include "core/diagnosis/rules.hpp"
#include "core/diagnosis/sampling.hpp"
#include "core/net/current_interface.hpp"
#include "core/ping/http_ping.hpp"
#include "core/proxy/check_proxy.hpp"
#include "core/publicip/cached_public_ip.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"
#include "core/wanprobe/probe_addresses.hpp"

namespace vessa::diagnosis {

void start_check(const DiagnosisProgress& progress, CheckId id)
{
    if (progress.started) {
        progress.started(id);
    }
}

void finish_check(Measurement& measurement, const DiagnosisProgress& progress, CheckOutcome outcome)
{
    if (progress.finished) {
        progress.finished(outcome);
    }
    measurement.checks.push_back(outcome);
}

namespace connection_check_detail {

IcmpClients engine_clients(const state::EngineState& state)
{
    return IcmpClients{state.icmp_v4, state.icmp_v6};
}

// An internet series ends once this many rounds in a row went unanswered from its start: nothing
// answering beyond the router is told by five silent rounds as well as by twenty, and a cut line's
// diagnosis would otherwise spend most of its time waiting on them. On a line that only loses
// echoes, five losses in a row from the start are rare, and the series runs its full length.
constexpr std::uint32_t kSilentInternetRounds = 5;

boost::asio::awaitable<void> ping_into(PingStats* out, IcmpClients clients, IpAddress address, std::uint32_t count,
    std::chrono::milliseconds wait)
{
    *out = co_await ping_samples(std::move(clients), address, count, 150, kSilentInternetRounds, wait);
}

boost::asio::awaitable<void> connect_into(TcpProbe* out, IpAddress address)
{
    auto probe = tcp_connect_probe(address, 443, std::chrono::milliseconds(2500));
    const auto result = co_await std::move(probe);
    *out = TcpProbe{address_text(address), result.ms, result.outcome};
}

// One plain GET of a check address without following redirects: the status, the redirect target,
// the Date header and at most 64 KiB of body.
struct LoginAnswer {
    bool answered = false;
    long status = 0;
    std::optional<std::string> location;
    std::optional<std::string> date;
    std::string body;
    std::int64_t sent_at_ms = 0;
    std::int64_t answered_at_ms = 0;
};

std::size_t collect_login_header(char* data, std::size_t size, std::size_t count, void* target)
{
    auto& answer = *static_cast<LoginAnswer*>(target);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new head (after an interim one) starts afresh.
        answer.location.reset();
        answer.date.reset();
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        const auto name = ascii_lowercase(trim_ascii_space(line.substr(0, colon)));
        const auto value = std::string(trim_ascii_space(line.substr(colon + 1)));
        if (name == "location") {
            answer.location = value;
        } else if (name == "date") {
            answer.date = value;
        }
    }
    return size * count;
}

// One check address's request while it runs; the callbacks write into it, so it never moves.
struct LoginRequest {
    explicit LoginRequest(const std::string& url) : easy(curl_easy_init())
    {
        CURL* handle = easy.get();
        if (handle == nullptr) {
            return;
        }
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 5000L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // A request given up while the system resolver still waits for an answer leaves that
        // lookup to end on its own: otherwise libcurl waits for it, and a resolver that never
        // answers doubled the 5 s.
        curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(handle, CURLOPT_PROXY, ""); // straight to the check address
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_capped);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collect_login_header);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
        set_program_trust_anchors(handle);
    }
    LoginRequest(const LoginRequest&) = delete;
    LoginRequest& operator=(const LoginRequest&) = delete;

    void finish(CURLcode code)
    {
        done = true;
        answer.answered_at_ms = static_cast<std::int64_t>(now_unix_ms());
        // A body past the cap still leaves a status to judge.
        if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && body.too_large)) {
            return;
        }
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &answer.status);
        answer.answered = answer.status > 0;
        answer.body = std::move(body.bytes);
    }

    CurlEasy easy;
    CappedBody body{64 * 1024};
    LoginAnswer answer;
    bool done = false;
};

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Whether an answer, judged on its own, shows the way open: the rest of the judging reads the
// answers before it only.
bool shows_open(const LoginAnswer& answer, bool expects_text, const std::string& text)
{
    if (!answer.answered) {
        return false;
    }
    if (!expects_text) {
        return answer.status == 204;
    }
    return answer.status >= 200 && answer.status <= 299 && answer.body.contains(text);
}

// The result is known once every address before the first that shows the way open has answered
// or failed, or once all have.
bool login_decided(const std::vector<std::unique_ptr<LoginRequest>>& requests, const std::string& text)
{
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i]->done) {
            return false;
        }
        if (shows_open(requests[i]->answer, i + 1 == requests.size(), text)) {
            return true;
        }
    }
    return true;
}

// Asks every check address at once. Asked one after another, a network where none answers (no
// route, or no name resolution for their hosts) kept the check waiting out each one's 5 s in turn.
// The wait ends as soon as the answers judged in order settle the result; requests still running
// then are dropped, and their addresses count as not answered.
std::vector<LoginAnswer> fetch_login_pages(const DiagnosisEndpoints& endpoints)
{
    std::vector<std::unique_ptr<LoginRequest>> requests;
    for (const auto& url : endpoints.login_urls) {
        requests.push_back(std::make_unique<LoginRequest>(url));
    }
    const std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    std::vector<CURL*> added;
    for (auto& request : requests) {
        request->answer.sent_at_ms = static_cast<std::int64_t>(now_unix_ms());
        if (!multi || !request->easy || curl_multi_add_handle(multi.get(), request->easy.get()) != CURLM_OK) {
            request->done = true; // never sent: not answered
        } else {
            added.push_back(request->easy.get());
        }
    }
    int running = static_cast<int>(added.size());
    while (!login_decided(requests, endpoints.login_text)) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            for (auto& request : requests) {
                if (request->easy.get() == message->easy_handle) {
                    request->finish(message->data.result);
                }
            }
        }
        if (running == 0 || login_decided(requests, endpoints.login_text)) {
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
    for (CURL* handle : added) {
        curl_multi_remove_handle(multi.get(), handle);
    }
    std::vector<LoginAnswer> answers;
    for (auto& request : requests) {
        answers.push_back(request->done ? std::move(request->answer) : LoginAnswer{});
    }
    return answers;
}

std::optional<std::string> url_host(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> host;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text != nullptr && *text != '\0') {
            host = text;
        }
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    return host;
}

// A text that reads as one unsigned 64-bit decimal number.
bool is_unsigned_decimal(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

struct LoginResult {
    LoginProbe login;
    std::optional<std::int64_t> skew;
};

LoginResult login_probe(const DiagnosisEndpoints& endpoints)
{
    const auto answers = fetch_login_pages(endpoints);
    std::optional<LoginProbe> result;
    for (std::size_t i = 0; i < endpoints.login_urls.size(); ++i) {
        const bool expects_text = i + 1 == endpoints.login_urls.size();
        const auto& answer = answers[i];
        if (!answer.answered) {
            continue;
        }
        std::optional<std::int64_t> skew;
        if (answer.date) {
            skew = clock_skew_seconds(*answer.date, answer.sent_at_ms, answer.answered_at_ms);
        }
        const bool success = answer.status >= 200 && answer.status <= 299;
        if (answer.status >= 300 && answer.status <= 399) {
            result = LoginProbe{.kind = LoginProbe::Kind::portal,
                .host = answer.location ? url_host(*answer.location) : std::nullopt};
            continue;
        }
        if (!expects_text) {
            if (answer.status == 204) {
                return {LoginProbe{.kind = LoginProbe::Kind::open}, skew};
            }
            if (success) {
                result = LoginProbe{.kind = LoginProbe::Kind::portal};
            }
            continue;
        }
        if (success && answer.body.contains(endpoints.login_text)) {
            return {LoginProbe{.kind = LoginProbe::Kind::open}, skew};
        }
        if (success) {
            result = LoginProbe{.kind = LoginProbe::Kind::portal};
        }
    }
    return {result.value_or(LoginProbe{.kind = LoginProbe::Kind::unreachable}), std::nullopt};
}

} // namespace connection_check_detail

boost::asio::awaitable<bool> link_check(Measurement& m, ConnectionRun& run)
{
    using namespace connection_check_detail;
    start_check(run.progress, CheckId::link);
    if (run.refresh_interface) {
        auto task = net::spawn_current_network_interface(co_await boost::asio::this_coro::executor);
        auto fresh = co_await net::await_current_network_interface(task);
        if (fresh) {
            auto lock = co_await run.state->network_interface.lock();
            *lock = *fresh;
        }
    }
    net::NetworkInterfaceInfo info;
    {
        auto lock = co_await run.state->network_interface.lock();
        info = *lock;
    }
    run.interface = info;
    m.link = classify_link_kind(info.interface_type);
    m.interface_name = info.name;
    if (!info.local_ip.empty() && info.local_ip != "0.0.0.0") {
        m.local_ip = info.local_ip;
        m.connected = m.link != LinkKind::none;
    }
    m.ipv6_only = info.ipv6_only;
    m.cellular = info.cellular;
    if (const auto router = parse_ip(info.gateway_ip); router && !router->is_unspecified()) {
        m.router_ip = router;
    }
    m.router_via_vpn = info.gateway_network.has_value();
    const auto& vpn = m.platform.vpn_interface;
    if (!m.router_ip && vpn && vpn->underlying && vpn->underlying->gateway) {
        if (const auto gateway = parse_ip(*vpn->underlying->gateway); gateway && !gateway->is_unspecified()) {
            m.router_ip = gateway;
            m.router_via_vpn = true;
        }
    }
    if (is_mobile_link(m)) {
        m.router_ip.reset();
        m.router_via_vpn = false;
        if (m.link != LinkKind::vpn) {
            m.link = LinkKind::mobile;
        }
    }
    const auto probes = wanprobe::wan_probe_addresses(m.ipv6_only);
    run.a1 = probes[0];
    run.a2 = probes[1];
    finish_check(m, run.progress, {CheckId::link, CheckStatus::done, std::nullopt});
    co_return m.connected;
}

boost::asio::awaitable<void> router_check(Measurement& m, ConnectionRun& run)
{
    using namespace connection_check_detail;
    start_check(run.progress, CheckId::router);
    if (!m.router_ip) {
        finish_check(m, run.progress,
            {CheckId::router, CheckStatus::unavailable, is_mobile_link(m) ? CheckReason::carrier : CheckReason::no_router});
        co_return;
    }
    // Linux has no per-network gateway probe, so both series ping the router like any address. The
    // series that would go through the gateway probe (the interface names the router's network, or
    // the network beneath a VPN has a number) ends after four silent rounds. The plain series makes
    // all its rounds: 30, or 4 beneath a VPN whose network has no number.
    const auto& vpn = m.platform.vpn_interface;
    const bool numbered_network = vpn && vpn->underlying && vpn->underlying->index
        && is_unsigned_decimal(*vpn->underlying->index);
    const bool gateway_probe_series = run.interface.gateway_network.has_value() || (m.router_via_vpn && numbered_network);
    const auto clients = engine_clients(*run.state);
    if (gateway_probe_series) {
        m.router = co_await ping_samples(clients, *m.router_ip, 30, 100, 4, run.endpoints.echo_wait);
    } else {
        m.router = co_await ping_samples(clients, *m.router_ip, m.router_via_vpn ? 4 : 30, 100, 0, run.endpoints.echo_wait);
    }
    finish_check(m, run.progress,
        m.router->received == 0 ? CheckOutcome{CheckId::router, CheckStatus::unavailable, CheckReason::no_ping}
                                : CheckOutcome{CheckId::router, CheckStatus::done, std::nullopt});
}

boost::asio::awaitable<void> internet_check(Measurement& m, ConnectionRun& run)
{
    using namespace connection_check_detail;
    start_check(run.progress, CheckId::internet);
    const auto clients = engine_clients(*run.state);
    const std::vector<std::string_view> resolver_texts = m.ipv6_only
        ? std::vector<std::string_view>{"2606:4700:4700::1111", "2001:4860:4860::8888", "2620:fe::fe"}
        : std::vector<std::string_view>{"1.1.1.1", "8.8.8.8", "9.9.9.9"};
    std::vector<IpAddress> resolvers;
    for (const auto text : resolver_texts) {
        if (const auto address = parse_ip(text)) {
            resolvers.push_back(*address);
        }
    }
    PingStats a;
    PingStats b;
    m.tcp_443.assign(resolvers.size(), TcpProbe{});
    std::vector<boost::asio::awaitable<void>> parts;
    parts.push_back(ping_into(&a, clients, run.a1, 20, run.endpoints.echo_wait));
    parts.push_back(ping_into(&b, clients, run.a2, 10, run.endpoints.echo_wait));
    for (std::size_t i = 0; i < resolvers.size(); ++i) {
        parts.push_back(connect_into(&m.tcp_443[i], resolvers[i]));
    }
    co_await run_all(std::move(parts));
    if (!m.tcp_443.empty() && m.tcp_443.front().outcome == ConnectOutcome::connected) {
        m.ipv4_connect_ms = m.tcp_443.front().ms;
    }
    m.internet_2 = b;

    std::optional<PingStats> chosen;
    if (a.received > 0) {
        chosen = a;
    } else if (b.received > 0) {
        chosen = b;
    } else {
        const auto extra = *parse_ip(m.ipv6_only ? "2620:fe::fe" : "9.9.9.9");
        auto third = co_await ping_samples(clients, extra, 10, 150, kSilentInternetRounds, run.endpoints.echo_wait);
        if (third.received > 0) {
            chosen = std::move(third);
        }
    }
    if (chosen) {
        m.internet = std::move(chosen);
    } else {
        const bool tcp_answered = std::ranges::any_of(m.tcp_443, [](const TcpProbe& p) {
            return p.outcome == ConnectOutcome::connected || p.outcome == ConnectOutcome::refused;
        });
        if (!tcp_answered) {
            m.internet = a;
        } else {
            m.ping_filtered = true;
            auto tcp = co_await tcp_samples(run.a1, 443, 10, 150);
            const bool under_vpn = m.platform.vpn_active.value_or(false) || m.link == LinkKind::vpn;
            if (under_vpn && tcp.avg_ms && *tcp.avg_ms < 5.0) {
                // A VPN app that answers handshakes itself makes TCP times meaningless: time
                // whole HTTP exchanges instead.
                HttpPingTarget target(run.a1);
                std::vector<std::optional<double>> samples;
                for (int i = 0; i < 10; ++i) {
                    samples.push_back(co_await http_ping(target));
                    if (i != 9) {
                        co_await sleep_for(std::chrono::milliseconds(150));
                    }
                }
                auto http = summarize_samples(address_text(run.a1), true, samples);
                if (http.received > 0) {
                    m.internet = std::move(http);
                    m.tcp_answered_locally = true;
                } else {
                    m.internet = std::move(tcp);
                }
            } else {
                m.internet = std::move(tcp);
            }
        }
    }

    co_await proxy_step(m, run);

    if (any_answer(m)) {
        auto lookup = cached_public_ip(*run.state);
        auto geo = co_await std::move(lookup);
        if (geo) {
            m.public_info = *geo;
        }
    }

    if (run.target_id != "wan" && run.target_id != "gateway") {
        std::optional<settings::ServiceTarget> found;
        {
            auto targets = co_await run.state->targets.lock();
            for (const auto& target : *targets) {
                if (target.id == run.target_id) {
                    found = target;
                }
            }
        }
        if (found) {
            TargetSummary summary{.id = run.target_id, .label = found->label};
            auto resolving = resolve_host(run.state->resolve_cache, found->host);
            const auto address = co_await std::move(resolving);
            if (address) {
                auto series = co_await ping_samples(clients, *address, 10, 150, 0, run.endpoints.echo_wait);
                if (series.received == 0 && any_answer(m)) {
                    series = co_await tcp_samples(*address, 443, 6, 150);
                }
                summary.stats = std::move(series);
            }
            m.target = std::move(summary);
        }
    }
    finish_check(m, run.progress, {CheckId::internet, CheckStatus::done, std::nullopt});
    run.has_internet = any_answer(m);
}

boost::asio::awaitable<void> login_check(Measurement& m, ConnectionRun& run)
{
    using namespace connection_check_detail;
    start_check(run.progress, CheckId::login);
    const DiagnosisEndpoints endpoints = run.endpoints;
    auto job = [endpoints] { return login_probe(endpoints); };
    const auto result = co_await run_blocking(std::move(job));
    m.login = result.login;
    if (result.login.kind == LoginProbe::Kind::open) {
        m.clock_skew_s = result.skew;
    }
    finish_check(m, run.progress,
        {CheckId::login, result.login.kind == LoginProbe::Kind::unreachable ? CheckStatus::failed : CheckStatus::done,
            std::nullopt});
}

} // namespace vessa::diagnosis
