#include "core/dnsinspect/doh_client.hpp"

#include <array>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "core/common/curl_easy.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::dnsinspect {

namespace {

// The shared state of every DoH request: libcurl's share handle, with one lock per kind of data.
class DohHttpClient {
public:
    static std::shared_ptr<DohHttpClient> build(std::string& error)
    {
        auto client = std::shared_ptr<DohHttpClient>(new DohHttpClient());
        CURLSH* share = client->share_;
        if (share == nullptr) {
            error = "couldn't create the HTTP client";
            return nullptr;
        }
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &DohHttpClient::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &DohHttpClient::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, client.get());
        for (const auto data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_CONNECT}) {
            const CURLSHcode code = curl_share_setopt(share, CURLSHOPT_SHARE, data);
            if (code != CURLSHE_OK) {
                error = curl_share_strerror(code);
                return nullptr;
            }
        }
        return client;
    }

    ~DohHttpClient()
    {
        if (share_ != nullptr) {
            curl_share_cleanup(share_);
        }
    }
    DohHttpClient(const DohHttpClient&) = delete;
    DohHttpClient& operator=(const DohHttpClient&) = delete;

    CURLSH* share() const { return share_; }

private:
    DohHttpClient() : share_(curl_share_init()) {}

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<DohHttpClient*>(user)->mutex_for(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<DohHttpClient*>(user)->mutex_for(data).unlock();
    }
    std::mutex& mutex_for(curl_lock_data data)
    {
        const auto index = static_cast<std::size_t>(data);
        return index < mutexes_.size() ? mutexes_[index] : mutexes_[0];
    }

    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

// Built on first use and kept for the life of the process; a failed build is tried again by the
// next request.
std::shared_ptr<DohHttpClient> doh_http_client(std::string& error)
{
    static std::mutex mutex;
    static std::shared_ptr<DohHttpClient> client;
    const std::lock_guard lock(mutex);
    if (!client) {
        client = DohHttpClient::build(error);
    }
    return client;
}

bool is_connection_failure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return true;
    default:
        return false;
    }
}

} // namespace

Answer doh_query_blocking(const std::string& url, const std::vector<std::uint8_t>& query,
    std::chrono::milliseconds limit)
{
    std::string build_error;
    const auto client = doh_http_client(build_error);
    if (!client) {
        return std::unexpected(inspect_http_error("io", build_error));
    }
    const CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(inspect_http_error("io", "couldn't create the HTTP client"));
    }
    CURL* handle = easy.get();
    CurlList headers(
        curl_slist_append(nullptr, "content-type: application/dns-message"));
    headers.reset(curl_slist_append(headers.release(), "accept: application/dns-message"));
    char error[CURL_ERROR_SIZE] = {};
    CappedBody body(kMaxDohBody);
    curl_easy_setopt(handle, CURLOPT_SHARE, client->share());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, query.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(query.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    set_direct_https(handle, static_cast<long>(limit.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const std::string text = error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code));
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return std::unexpected(InspectError{"timeout", std::nullopt});
    }
    if (code != CURLE_OK && status == 0) {
        return std::unexpected(inspect_http_error(is_connection_failure(code) ? "connect_failed" : "io", text));
    }
    if (status < 200 || status > 299) {
        return std::unexpected(inspect_status_error(status));
    }
    if (body.too_large) {
        return std::unexpected(inspect_http_error("io", "answer larger than 65535 bytes"));
    }
    if (code != CURLE_OK) {
        return std::unexpected(inspect_http_error("io", text));
    }
    return std::vector<std::uint8_t>(body.bytes.begin(), body.bytes.end());
}

boost::asio::awaitable<Answer> doh_query(std::string url, std::vector<std::uint8_t> query,
    std::chrono::milliseconds limit)
{
    // libcurl keeps the time limit itself, so the job always ends within it.
    auto job = [url = std::move(url), query = std::move(query), limit] { return doh_query_blocking(url, query, limit); };
    auto answer = co_await run_blocking(std::move(job));
    co_return answer;
}

} // namespace vessa::dnsinspect
