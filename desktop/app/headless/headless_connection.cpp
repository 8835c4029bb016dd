// One TCP connection of the browser transport. Every request must name our own address in Host
// (a page of another site reaching us through a rebound DNS name names its own); the WebSocket
// additionally needs the per-run token and, when a browser sends one, our own Origin.
#include <cctype>
#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <openssl/crypto.h>

#include "desktop/app/headless/content_encoding.hpp"
#include "desktop/app/headless/headless_app.hpp"
#include "desktop/app/headless/peer_user.hpp"
#include "desktop/app/page_policy.hpp"
#include "desktop/app/page_request.hpp"
#include "desktop/app/page_shim.hpp"

namespace vessa::platform::headless {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kSocketPath = "/__vessa__/socket";
constexpr std::string_view kShimPath = "/__vessa__/bridge.js";

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

class SocketPage;

// Counts the calls of one connection that have not been answered yet.
using CallsInFlight = std::shared_ptr<std::atomic<std::size_t>>;

class SocketReply : public Reply {
public:
    SocketReply(std::weak_ptr<PageSession> page, std::uint64_t id, CallsInFlight in_flight)
        : page_(std::move(page)), id_(id), in_flight_(std::move(in_flight))
    {
    }
    ~SocketReply() override
    {
        // A call dropped without an answer no longer occupies its place either.
        if (!answered_.exchange(true)) {
            in_flight_->fetch_sub(1);
        }
    }
    void resolve(Json value) override { answer(true, std::move(value)); }
    void reject(Json value) override { answer(false, std::move(value)); }

private:
    void answer(bool ok, Json value)
    {
        if (answered_.exchange(true)) {
            return;
        }
        in_flight_->fetch_sub(1);
        if (auto page = page_.lock()) {
            Json message = {{"kind", "reply"}, {"id", id_}, {"ok", ok}, {ok ? "value" : "error", std::move(value)}};
            page->deliver_from_any_thread(json::compact(message));
        }
    }

    std::weak_ptr<PageSession> page_;
    std::uint64_t id_;
    CallsInFlight in_flight_;
    std::atomic<bool> answered_{false};
};

class SocketPage : public PageSession {
public:
    SocketPage(HeadlessApp& app, std::string label, websocket::stream<beast::tcp_stream> socket)
        : PageSession(std::move(label)), app_(app), queue_(app.queue()), socket_(std::move(socket))
    {
        socket_.text(true);
    }

    void deliver(const std::string& message) override
    {
        if (!alive()) {
            return;
        }
        // A tab that reads slower than messages come (or not at all) would make the queue grow
        // without end: past the cap the connection is closed, and the page reconnects afresh.
        // One message alone may be larger than the cap; it just must not wait behind others.
        if (queued_bytes_ > 0 && queued_bytes_ + message.size() > kMaxQueuedBytes) {
            close_behind_reader();
            return;
        }
        queued_bytes_ += message.size();
        outbox_.push_back(message);
        if (!writing_) {
            writing_ = true;
            asio::co_spawn(socket_.get_executor(), write_loop(self()), asio::detached);
        }
    }

    void deliver_from_any_thread(std::string message) override
    {
        if (app_.on_main_thread()) {
            deliver(message);
            return;
        }
        queue_->post([weak = weak_from_this(), message = std::move(message)] {
            if (auto page = weak.lock()) {
                page->deliver(message);
            }
        });
    }

    asio::awaitable<void> read_loop()
    {
        auto keep = self();
        beast::flat_buffer buffer;
        for (;;) {
            auto [error, size] = co_await socket_.async_read(buffer, kAwait);
            if (error) {
                break;
            }
            const std::string text = beast::buffers_to_string(buffer.data());
            buffer.consume(buffer.size());
            auto request = parse_page_request(text);
            if (!request || !request->id) {
                Json refusal = {{"kind", "reply"}, {"id", nullptr}, {"ok", false},
                    {"error", request ? std::string("invalid request: `id` is missing") : request.error()}};
                deliver(json::compact(refusal));
                continue;
            }
            const std::uint64_t id = *request->id;
            // Every call holds its arguments and a task until answered: a page may not pile up
            // calls without waiting for them.
            if (in_flight_->load() >= kMaxCallsInFlight) {
                Json refusal = {{"kind", "reply"}, {"id", id}, {"ok", false}, {"error", "too many calls in flight"}};
                deliver(json::compact(refusal));
                continue;
            }
            in_flight_->fetch_add(1);
            app_.bridge().handle(keep, std::move(*request), std::make_shared<SocketReply>(weak_from_this(), id, in_flight_));
        }
        end();
        app_.bridge().remove_page(*this);
    }

private:
    std::shared_ptr<SocketPage> self() { return std::static_pointer_cast<SocketPage>(shared_from_this()); }

    asio::awaitable<void> write_loop(std::shared_ptr<SocketPage> keep_alive_while_writing)
    {
        while (!outbox_.empty() && alive()) {
            const std::string message = std::move(outbox_.front());
            outbox_.pop_front();
            auto [error, size] = co_await socket_.async_write(asio::buffer(message), kAwait);
            queued_bytes_ -= std::min(queued_bytes_, message.size());
            if (error) {
                outbox_.clear();
                queued_bytes_ = 0;
                break;
            }
        }
        writing_ = false;
        keep_alive_while_writing.reset();
    }

    void close_behind_reader()
    {
        end();
        outbox_.clear();
        queued_bytes_ = 0;
        // The pending read and write end with an error; the read loop then removes the page.
        beast::error_code ignored;
        beast::get_lowest_layer(socket_).socket().close(ignored);
    }

    HeadlessApp& app_;
    std::shared_ptr<LoopQueue> queue_;
    websocket::stream<beast::tcp_stream> socket_;
    std::deque<std::string> outbox_;
    std::size_t queued_bytes_ = 0;  // in the outbox and being written
    bool writing_ = false;
    CallsInFlight in_flight_ = std::make_shared<std::atomic<std::size_t>>(0);
};

bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool is_own_host(const HeadlessApp& app, std::string_view host)
{
    const std::string port = ":" + std::to_string(app.port());
    return equals_ignoring_case(host, "127.0.0.1" + port) || equals_ignoring_case(host, "localhost" + port);
}

bool is_own_origin(const HeadlessApp& app, std::string_view origin)
{
    const std::string port = ":" + std::to_string(app.port());
    return equals_ignoring_case(origin, "http://127.0.0.1" + port) ||
        equals_ignoring_case(origin, "http://localhost" + port);
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '%' && index + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[index + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[index + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(index + 1, 2)), nullptr, 16)));
            index += 2;
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The value of `key` in the query part of `target`, percent-decoded.
std::optional<std::string> query_value(std::string_view target, std::string_view key)
{
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const auto equals = pair.find('=');
        if (percent_decode(pair.substr(0, equals)) == key) {
            return equals == std::string_view::npos ? std::string() : percent_decode(pair.substr(equals + 1));
        }
        if (end == std::string_view::npos) {
            break;
        }
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string_view target_path(std::string_view target)
{
    return target.substr(0, target.find('?'));
}

bool is_window_label(std::string_view label)
{
    return !label.empty() && label.size() <= 64 && std::ranges::all_of(label, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

Response make_response(const Request& request, http::status status, std::string_view mime, std::string body,
    std::string_view policy, std::optional<ContentEncoding> encoding = std::nullopt)
{
    Response response(status, request.version());
    response.set(http::field::server, "Vessa");
    response.set(http::field::content_type, mime);
    if (encoding) {
        // The same address answers in other encodings to other requests.
        response.set(http::field::vary, "Accept-Encoding");
        if (*encoding != ContentEncoding::identity) {
            response.set(http::field::content_encoding, encoding_token(*encoding));
        }
    }
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    // The page's address holds the token: never send it on as a referrer, never let another
    // site frame the page.
    response.set("Referrer-Policy", "no-referrer");
    response.set("X-Frame-Options", "DENY");
    response.set("Cross-Origin-Resource-Policy", "same-origin");
    response.set(kContentPolicyHeader, policy);
    response.keep_alive(request.keep_alive());
    if (request.method() != http::verb::head) {
        response.body() = std::move(body);
    }
    response.prepare_payload();
    if (request.method() == http::verb::head) {
        response.content_length(body.size());
    }
    return response;
}

Response refusal(const Request& request, http::status status, std::string_view text)
{
    Response response = make_response(request, status, "text/plain; charset=utf-8", std::string(text) + "\n",
        page_content_policy());
    response.keep_alive(false);
    return response;
}

// Puts the bridge script in front of every other script of an HTML page.
std::string with_bridge_script(std::string html)
{
    return insert_first_in_head(std::move(html), "<script src=\"" + std::string(kShimPath) + "\"></script>");
}

// A body made for this request (the page with the bridge script, the bridge script): gzip when
// the browser takes it, else as it is.
Response made_response(const HeadlessApp& app, const Request& request, const AcceptedEncodings& accepted,
    std::string_view mime, std::string body)
{
    if (choose_encoding(accepted, false, true) == ContentEncoding::gzip) {
        if (auto packed = gzip_compress(body)) {
            return make_response(request, http::status::ok, mime, std::move(*packed), app.content_policy(),
                ContentEncoding::gzip);
        }
    }
    return make_response(request, http::status::ok, mime, std::move(body), app.content_policy(),
        ContentEncoding::identity);
}

Response serve_file(const HeadlessApp& app, const Request& request)
{
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        return refusal(request, http::status::method_not_allowed, "method not allowed");
    }
    const std::string_view path = target_path(request.target());
    const auto header = request.find(http::field::accept_encoding);
    const AcceptedEncodings accepted =
        parse_accept_encoding(header == request.end() ? std::string_view{} : std::string_view(header->value()));
    if (path == kShimPath) {
        return made_response(app, request, accepted, "text/javascript; charset=utf-8",
            page_shim_script(PageTransport::websocket, "", app.config().page_build));
    }
    if (path.empty() || path.front() != '/') {
        return refusal(request, http::status::not_found, "not found");
    }
    const std::string_view file = path == "/" ? "/index.html" : path;
    // The stored forms go out as they are; the page itself is changed per request.
    if (app.config().find_encoded_asset) {
        if (auto stored = app.config().find_encoded_asset(file); stored && !stored->mime_type.starts_with("text/html")) {
            const auto encoding = choose_encoding(accepted, !stored->brotli.empty(), !stored->gzip.empty());
            if (encoding != ContentEncoding::identity) {
                const auto bytes = encoding == ContentEncoding::brotli ? stored->brotli : stored->gzip;
                return make_response(request, http::status::ok, stored->mime_type,
                    std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), app.content_policy(),
                    encoding);
            }
        }
    }
    std::optional<PageAsset> asset;
    if (app.config().find_asset) {
        asset = app.config().find_asset(file);
    }
    if (!asset) {
        return refusal(request, http::status::not_found, "not found");
    }
    if (asset->mime_type.starts_with("text/html")) {
        return made_response(app, request, accepted, asset->mime_type, with_bridge_script(std::move(asset->bytes)));
    }
    return make_response(request, http::status::ok, asset->mime_type, std::move(asset->bytes), app.content_policy(),
        ContentEncoding::identity);
}

// Whether the request's query holds this run's token.
bool carries_token(const HeadlessApp& app, const Request& request)
{
    const auto token = query_value(request.target(), "token");
    const std::string& expected = app.token();
    return token && token->size() == expected.size() &&
        CRYPTO_memcmp(token->data(), expected.data(), expected.size()) == 0;
}

// Why a WebSocket request is refused, or nothing when it may connect.
std::optional<std::pair<http::status, std::string_view>> check_socket_request(
    const HeadlessApp& app, const Request& request)
{
    if (target_path(request.target()) != kSocketPath) {
        return std::pair{http::status::not_found, "not found"};
    }
    if (auto origin = request.find(http::field::origin); origin != request.end() && !is_own_origin(app, origin->value())) {
        return std::pair{http::status::forbidden, "foreign origin"};
    }
    if (!carries_token(app, request)) {
        return std::pair{http::status::forbidden, "wrong token"};
    }
    const auto label = query_value(request.target(), "label").value_or("main");
    if (!is_window_label(label)) {
        return std::pair{http::status::bad_request, "invalid window label"};
    }
    return std::nullopt;
}

asio::awaitable<void> serve(HeadlessApp& app, ConnectionGate::Id id, std::shared_ptr<beast::tcp_stream> connection)
{
    beast::tcp_stream& stream = *connection;
    beast::flat_buffer buffer;
    for (bool first = true;; first = false) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(16 * 1024);
        parser.body_limit(64 * 1024);
        app.gate().set_waiting(id, true);
        stream.expires_after(first ? kFirstRequestDeadline : kKeepAliveIdle);
        auto [error, size] = co_await http::async_read(stream, buffer, parser, kAwait);
        if (error) {
            co_return;
        }
        app.gate().set_waiting(id, false);
        Request request = parser.release();
        std::optional<Response> response;
        const auto host = request.find(http::field::host);
        const bool own_host = host != request.end() && is_own_host(app, host->value());
        if (own_host && carries_token(app, request)) {
            app.gate().prove(id);
        }
        if (!own_host) {
            response = refusal(request, http::status::forbidden, "wrong host");
        } else if (websocket::is_upgrade(request)) {
            if (auto refused = check_socket_request(app, request)) {
                response = refusal(request, refused->first, refused->second);
            } else {
                stream.expires_never();
                const std::string label = query_value(request.target(), "label").value_or("main");
                websocket::stream<beast::tcp_stream> ws(std::move(stream));
                websocket::stream_base::timeout timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
                timeout.idle_timeout = app.socket_idle_timeout();
                timeout.keep_alive_pings = true;
                ws.set_option(timeout);
                ws.read_message_max(kMaxSocketMessageBytes);
                auto [accept_error] = co_await ws.async_accept(request, kAwait);
                if (accept_error) {
                    co_return;
                }
                auto page = std::make_shared<SocketPage>(app, label, std::move(ws));
                app.bridge().add_page(page);
                // A tab that connects (opened, reloaded, back after a drop) is in front of its user:
                // its window counts as shown from here on, before the page can ask. Otherwise the
                // main window that Mini hid stays hidden for its reopened tab, whose start-up splash
                // waits for a showing, or a focus that a browser tab never reports.
                if (auto window = app.window(label)) {
                    window->show();
                }
                co_await page->read_loop();
                co_return;
            }
        } else {
            response = serve_file(app, request);
        }
        const bool keep_alive = response->keep_alive();
        auto [write_error, written] = co_await http::async_write(stream, *response, kAwait);
        if (write_error || !keep_alive) {
            break;
        }
    }
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

} // namespace

void serve_connection(HeadlessApp& app, tcp::socket socket)
{
    // Each connection costs a coroutine, buffers and, once a tab, a page: only so many at once,
    // shared out by the gate.
    ConnectionGate::Peer peer;
    boost::system::error_code client_error;
    boost::system::error_code server_error;
    const auto client = socket.remote_endpoint(client_error);
    const auto server = socket.local_endpoint(server_error);
    if (!client_error && !server_error) {
        if (auto user = peer_user(client, server)) {
            peer = *user;
        }
    }
    auto connection = std::make_shared<beast::tcp_stream>(std::move(socket));
    const auto id = app.gate().admit(peer, [weak = std::weak_ptr(connection)] {
        if (auto replaced = weak.lock()) {
            replaced->close();
        }
    });
    if (!id) {
        connection->close();
        return;
    }
    asio::co_spawn(app.io(), serve(app, *id, connection), [&app, id = *id](std::exception_ptr) { app.gate().remove(id); });
}

} // namespace vessa::platform::headless
