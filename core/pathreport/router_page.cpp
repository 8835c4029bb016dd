#include "core/pathreport/router_page.hpp"

#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include <curl/curl.h>

#include "core/common/clock.hpp"
#include "core/pathreport/page_title.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::pathreport {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks learn while the transfer runs on this thread.
struct Transfer {
    std::size_t body_limit = 0;
    std::string body;
    long status = 0;         // of the last status line seen (1xx heads come before the final one)
    bool head_done = false;  // the final response head has arrived: the body phase has begun
    bool over_limit = false;
    Instant last_data{};
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        long status = 0;
        if (space != std::string_view::npos) {
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
        }
        transfer->status = status;
    } else if ((line == "\r\n" || line == "\n") && transfer->status >= 200) {
        transfer->head_done = true;
        transfer->last_data = MonotonicClock::now();
    }
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer->body.append(data, length);
    transfer->last_data = MonotonicClock::now();
    if (transfer->body.size() > transfer->body_limit) {
        // The chunk that crossed the limit is kept; returning short ends the transfer.
        transfer->over_limit = true;
        return 0;
    }
    return length;
}

// How often the transfer loop looks at the chunk clock while the socket is quiet.
constexpr int kPollMs = 50;

bool configure(CURL* easy, const RouterPageClient& client, const std::string& url, curl_slist* headers,
               Transfer& transfer)
{
    const auto ms = [](std::chrono::milliseconds d) { return static_cast<long>(d.count()); };
    bool ok = true;
    const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    // No proxy at all: an empty proxy turns off the environment's proxy variables as well.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Home devices serve self-signed and expired certificates; the page only tells devices apart,
    // it is never trusted for anything, and nothing is sent but the request line and headers.
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
    set(CURLOPT_USERAGENT, client.user_agent.c_str());
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_CONNECTTIMEOUT_MS, ms(client.connect_timeout));
    set(CURLOPT_TIMEOUT_MS, ms(client.request_timeout));
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, &transfer);
    return ok;
}

bool is_private(Ipv4Address address)
{
    const auto octets = address.to_bytes();
    return is_private_ipv4(octets[0], octets[1]);
}

} // namespace

std::optional<RouterPageClient> router_page_client()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0 || info->protocols == nullptr) {
        return std::nullopt;
    }
    bool http = false;
    bool https = false;
    for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
        http = http || std::strcmp(*protocol, "http") == 0;
        https = https || std::strcmp(*protocol, "https") == 0;
    }
    if (!http || !https) {
        return std::nullopt;
    }
    return RouterPageClient{};
}

std::string router_page_url(Ipv4Address address, std::uint16_t port, bool https)
{
    return std::string(https ? "https://" : "http://") + address.to_string() + ":" + std::to_string(port) + "/";
}

FetchedPage fetch_router_page_blocking(const RouterPageClient& client, Ipv4Address address, std::uint16_t port,
                                       bool https)
{
    if (!is_private(address)) {
        return {};
    }
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    const std::unique_ptr<curl_slist, HeaderListDeleter> headers(curl_slist_append(nullptr, "Connection: close"));
    if (!easy || !multi || !headers) {
        return {};
    }
    Transfer transfer;
    transfer.body_limit = client.body_limit;
    const std::string url = router_page_url(address, port, https);
    if (!configure(easy.get(), client, url, headers.get(), transfer)
        || curl_multi_add_handle(multi.get(), easy.get()) != CURLM_OK) {
        return {};
    }

    // Driven by hand rather than curl_easy_perform so that the wait for each body chunk is
    // bounded on its own, apart from the request's overall time-out.
    int running = 1;
    while (curl_multi_perform(multi.get(), &running) == CURLM_OK && running > 0) {
        if (transfer.over_limit
            || (transfer.head_done && MonotonicClock::now() - transfer.last_data >= client.chunk_wait)) {
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
    }
    CURLcode result = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
            finished = true;
        }
    }
    curl_multi_remove_handle(multi.get(), easy.get());

    // Before the response head, any failure is a failed request; after it, what arrived counts.
    if (!transfer.head_done && (!finished || result != CURLE_OK)) {
        return {};
    }
    FetchedPage page;
    page.bytes = transfer.body.size();
    page.title = page_title(transfer.body);
    return page;
}

boost::asio::awaitable<FetchedPage> fetch_router_page(const RouterPageClient& client, Ipv4Address address,
                                                      std::uint16_t port, bool https)
{
    auto job = [client, address, port, https] { return fetch_router_page_blocking(client, address, port, https); };
    // The request bounds itself by its time-out, so the wait needs no limit of its own.
    try {
        auto page = co_await run_blocking(std::move(job));
        co_return page;
    } catch (const std::exception&) {
        co_return FetchedPage{};
    }
}

} // namespace vessa::pathreport
