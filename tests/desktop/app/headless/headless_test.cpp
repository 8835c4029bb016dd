// The browser transport driven the way a script or a browser drives it: a real WebSocket client
// on loopback against a real server running the bridge.
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <sys/fsuid.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include "platform/base/random.hpp"
#include "core/json/strict_parse.hpp"
#include "desktop/app/headless/content_encoding.hpp"
#include "desktop/app/headless/headless.hpp"
#include "desktop/app/headless/peer_user.hpp"

#include <brotli/encode.h>
#include <zlib.h>

namespace vessa::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

constexpr std::string_view kPage = "<!doctype html><html><head><title>t</title></head><body>page</body></html>";

FrameworkConfig test_config(std::string id)
{
    FrameworkConfig config;
    config.application_id = std::move(id);
    config.arguments = {"vessa"};
    config.windows.push_back(WindowConfig{.label = "main", .title = "Vessa", .visible = false});
    config.find_asset = [](std::string_view path) -> std::optional<PageAsset> {
        if (path == "/index.html") {
            return PageAsset{"text/html; charset=utf-8", std::string(kPage)};
        }
        if (path == "/headless.html") {
            return PageAsset{"text/html", "<html><body><header>x</header></body></html>"};
        }
        return std::nullopt;
    };
    config.allow_framework_command = [](std::string_view command, std::string_view label) {
        if (command == "plugin:event|listen" || command == "plugin:event|unlisten") {
            return true;
        }
        return label == "main" && command != "plugin:process|exit";
    };
    return config;
}

// A running headless app on its own thread.
class HeadlessFixture : public ::testing::Test {
protected:
    void start(FrameworkConfig config, std::chrono::milliseconds socket_idle_timeout = kSocketIdleTimeout)
    {
        std::promise<HeadlessAddress> listening;
        auto ready = listening.get_future();
        config.setup = [this](App& app) -> std::expected<void, std::string> {
            app_ = &app;
            return {};
        };
        auto user_command = config.on_command;
        config.on_command = [this, user_command](App& app, Call call) {
            ++commands_run_;
            return user_command ? user_command(app, std::move(call)) : false;
        };
        HeadlessOptions options;
        options.socket_idle_timeout = socket_idle_timeout;
        options.on_listening = [&listening](const HeadlessAddress& address) { listening.set_value(address); };
        server_ = std::async(std::launch::async, [config = std::move(config), options]() mutable {
            return run_headless(std::move(config), std::move(options));
        });
        ASSERT_EQ(ready.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        address_ = ready.get();
    }

    void TearDown() override
    {
        if (server_.valid()) {
            app_->exit(7);
            ASSERT_EQ(server_.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            EXPECT_EQ(server_.get(), 7);
        }
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(address_.port); }

    struct Client {
        asio::io_context io;
        websocket::stream<tcp::socket> socket{io};
    };

    // Connects a tab; the error of the handshake when it is refused.
    std::expected<std::unique_ptr<Client>, beast::error_code> connect(std::string label, std::string token,
        std::optional<std::string> host_header = std::nullopt, std::optional<std::string> origin = std::nullopt,
        std::string path = "/__vessa__/socket")
    {
        auto client = std::make_unique<Client>();
        tcp::resolver resolver(client->io);
        asio::connect(client->socket.next_layer(), resolver.resolve("127.0.0.1", std::to_string(address_.port)));
        client->socket.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (origin) {
                request.set(http::field::origin, *origin);
            }
        }));
        beast::error_code error;
        client->socket.handshake(host_header.value_or(host()), path + "?label=" + label + "&token=" + token, error);
        if (error) {
            return std::unexpected(error);
        }
        return client;
    }

    static void send(Client& client, const json::Json& message) { client.socket.write(asio::buffer(json::compact(message))); }

    static json::Json receive(Client& client)
    {
        beast::flat_buffer buffer;
        client.socket.read(buffer);
        return *json::parse_strict(beast::buffers_to_string(buffer.data()));
    }

    // Sends one call and reads until its reply, collecting what came before it.
    static json::Json call(Client& client, std::uint64_t id, std::string command, json::Json args = json::Json::object(),
        std::vector<std::uint64_t> channels = {})
    {
        send(client, {{"id", id}, {"cmd", command}, {"args", args}, {"channels", channels}});
        for (;;) {
            json::Json message = receive(client);
            if (message["kind"] == "reply" && message["id"] == id) {
                return message;
            }
        }
    }

    std::string http_get(std::string target, std::string host_header)
    {
        asio::io_context io;
        beast::tcp_stream stream(io);
        tcp::resolver resolver(io);
        stream.connect(resolver.resolve("127.0.0.1", std::to_string(address_.port)));
        http::request<http::empty_body> request(http::verb::get, target, 11);
        request.set(http::field::host, host_header);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return std::to_string(response.result_int()) + " " + response.body();
    }

    std::future<int> server_;
    HeadlessAddress address_;
    App* app_ = nullptr;
    std::atomic<int> commands_run_{0};
};

std::string unique_id() { return "org.vessa.test" + std::to_string(random_u64()); }

TEST_F(HeadlessFixture, RefusesSocketsWithoutTokenFromForeignPagesOrHosts)
{
    start(test_config(unique_id()));
    EXPECT_EQ(address_.url, "http://127.0.0.1:" + std::to_string(address_.port) + "/?token=" + address_.token);
    EXPECT_EQ(address_.token.size(), 64u);
    std::string wrong = address_.token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const std::string port = std::to_string(address_.port);
    struct Case {
        std::string name;
        std::string token;
        std::optional<std::string> host;
        std::optional<std::string> origin;
        std::string path = "/__vessa__/socket";
    };
    const std::vector<Case> cases = {
        {"missing token", "", std::nullopt, std::nullopt},
        {"wrong token", wrong, std::nullopt, std::nullopt},
        {"short token", address_.token.substr(0, 10), std::nullopt, std::nullopt},
        {"rebound host name", address_.token, "attacker.example:" + port, std::nullopt},
        {"other port", address_.token, "127.0.0.1:1", std::nullopt},
        {"foreign origin", address_.token, std::nullopt, "http://attacker.example"},
        {"same host other port origin", address_.token, std::nullopt, "http://127.0.0.1:1"},
        {"null origin", address_.token, std::nullopt, "null"},
        {"other path", address_.token, std::nullopt, std::nullopt, "/socket"},
    };
    for (const auto& entry : cases) {
        auto client = connect("main", entry.token, entry.host, entry.origin, entry.path);
        EXPECT_FALSE(client.has_value()) << entry.name;
    }
    EXPECT_EQ(commands_run_, 0);
    // The same request with everything right is let in; a browser's own Origin is fine.
    auto good = connect("main", address_.token, std::nullopt, "http://127.0.0.1:" + port);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(call(**good, 1, "nope")["error"], "Command nope not found");
    EXPECT_EQ(commands_run_, 1);
}

TEST_F(HeadlessFixture, ServesPagesOnlyToOwnHostWithBridgeScript)
{
    start(test_config(unique_id()));
    const std::string page = http_get("/?token=" + address_.token, host());
    EXPECT_TRUE(page.starts_with("200 ")) << page;
    EXPECT_NE(page.find("<head><script src=\"/__vessa__/bridge.js\"></script><title>"), std::string::npos) << page;
    EXPECT_TRUE(http_get("/__vessa__/bridge.js", "localhost:" + std::to_string(address_.port)).find("__VESSA__") !=
        std::string::npos);
    EXPECT_TRUE(http_get("/", "attacker.example:" + std::to_string(address_.port)).starts_with("403 "));
    EXPECT_TRUE(http_get("/missing.png", host()).starts_with("404 "));
    // A page without a head gets the script first of all, not inside its <header>.
    EXPECT_EQ(http_get("/headless.html", host()),
        "200 <script src=\"/__vessa__/bridge.js\"></script><html><body><header>x</header></body></html>");
}

// A script file as the program's asset table holds it: Brotli and gzip forms of the same bytes.
struct StoredScript {
    std::string text;
    std::string brotli;
    std::string gzip;
};

const StoredScript& stored_script()
{
    static const StoredScript script = [] {
        StoredScript made;
        for (int i = 0; i < 400; ++i) {
            made.text += "export const line" + std::to_string(i) + " = \"the same words again and again\";\n";
        }
        made.brotli.resize(BrotliEncoderMaxCompressedSize(made.text.size()));
        std::size_t size = made.brotli.size();
        EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
            made.text.size(), reinterpret_cast<const std::uint8_t*>(made.text.data()), &size,
            reinterpret_cast<std::uint8_t*>(made.brotli.data())));
        made.brotli.resize(size);
        made.gzip = headless::gzip_compress(made.text).value_or("");
        return made;
    }();
    return script;
}

std::span<const unsigned char> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

std::string gunzip(const std::string& packed)
{
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

TEST(ContentEncodingTest, TakesWhatTheBrowserAcceptsBrotliFirst)
{
    using headless::ContentEncoding;
    struct Case {
        std::string header;
        ContentEncoding both;        // with Brotli and gzip forms
        ContentEncoding gzip_only;   // with no gzip form the file is sent as it is, or as Brotli
    };
    const std::vector<Case> cases = {
        {"gzip, deflate, br, zstd", ContentEncoding::brotli, ContentEncoding::brotli},
        {"gzip, deflate", ContentEncoding::gzip, ContentEncoding::identity},
        {"", ContentEncoding::identity, ContentEncoding::identity},
        {"identity", ContentEncoding::identity, ContentEncoding::identity},
        {"br;q=0, gzip", ContentEncoding::gzip, ContentEncoding::identity},
        {"br;q=0.5, gzip;q=0.8", ContentEncoding::gzip, ContentEncoding::brotli},
        {"BR , GZIP", ContentEncoding::brotli, ContentEncoding::brotli},
        {"*", ContentEncoding::brotli, ContentEncoding::brotli},
        {"*;q=0", ContentEncoding::identity, ContentEncoding::identity},
        {"gzip;q=0, *", ContentEncoding::brotli, ContentEncoding::brotli},
        {"x-gzip", ContentEncoding::gzip, ContentEncoding::identity},
        {"br;q=nonsense, gzip;q=1.5", ContentEncoding::identity, ContentEncoding::identity},
        {"brotli, gzipped, br2", ContentEncoding::identity, ContentEncoding::identity},
        {",,;q=1,, br ;q=1.0", ContentEncoding::brotli, ContentEncoding::brotli},
    };
    for (const auto& entry : cases) {
        const auto accepted = headless::parse_accept_encoding(entry.header);
        EXPECT_EQ(headless::choose_encoding(accepted, true, true), entry.both) << entry.header;
        EXPECT_EQ(headless::choose_encoding(accepted, true, false), entry.gzip_only) << entry.header;
    }
}

TEST_F(HeadlessFixture, SendsStoredFilesCompressedAsTheBrowserAccepts)
{
    auto config = test_config(unique_id());
    config.find_encoded_asset = [](std::string_view path) -> std::optional<EncodedPageAsset> {
        if (path == "/assets/app.js") {
            return EncodedPageAsset{"text/javascript", bytes_of(stored_script().brotli), bytes_of(stored_script().gzip)};
        }
        if (path == "/font.woff2") {
            // A file that does not shrink has no gzip form.
            return EncodedPageAsset{"font/woff2", bytes_of(stored_script().brotli), {}};
        }
        return std::nullopt;
    };
    auto find_page = config.find_asset;
    config.find_asset = [find_page](std::string_view path) -> std::optional<PageAsset> {
        if (path == "/assets/app.js" || path == "/font.woff2") {
            return PageAsset{"text/javascript", stored_script().text};
        }
        return find_page(path);
    };
    start(std::move(config));
    const auto fetch = [this](std::string target, std::string accept, http::verb verb = http::verb::get) {
        asio::io_context io;
        beast::tcp_stream stream(io);
        tcp::resolver resolver(io);
        stream.connect(resolver.resolve("127.0.0.1", std::to_string(address_.port)));
        http::request<http::empty_body> request(verb, target, 11);
        request.set(http::field::host, host());
        if (!accept.empty()) {
            request.set(http::field::accept_encoding, accept);
        }
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.skip(verb == http::verb::head);
        parser.body_limit(8 << 20);
        http::read(stream, buffer, parser);
        return parser.release();
    };
    const auto& script = stored_script();

    const auto brotli = fetch("/assets/app.js", "gzip, deflate, br");
    EXPECT_EQ(brotli.result_int(), 200);
    EXPECT_EQ(brotli[http::field::content_encoding], "br");
    EXPECT_EQ(brotli[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(brotli.body(), script.brotli);

    const auto gzip = fetch("/assets/app.js", "gzip, deflate");
    EXPECT_EQ(gzip[http::field::content_encoding], "gzip");
    EXPECT_EQ(gzip[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(gunzip(gzip.body()), script.text);

    const auto plain = fetch("/assets/app.js", "");
    EXPECT_EQ(plain[http::field::content_encoding], "");
    EXPECT_EQ(plain[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(plain.body(), script.text);

    EXPECT_EQ(fetch("/font.woff2", "gzip")[http::field::content_encoding], "");
    EXPECT_EQ(fetch("/font.woff2", "gzip").body(), script.text);
    EXPECT_EQ(fetch("/font.woff2", "br")[http::field::content_encoding], "br");

    // HEAD tells the length of what GET would send in that encoding.
    const auto head = fetch("/assets/app.js", "br", http::verb::head);
    EXPECT_EQ(head[http::field::content_encoding], "br");
    EXPECT_EQ(head[http::field::content_length], std::to_string(script.brotli.size()));

    // The page (with the bridge script put in) and the bridge script are made per request: gzip
    // when it is taken, else as they are.
    const auto page = fetch("/?token=" + address_.token, "gzip, br");
    EXPECT_EQ(page[http::field::content_encoding], "gzip");
    EXPECT_NE(gunzip(page.body()).find("<script src=\"/__vessa__/bridge.js\">"), std::string::npos);
    const auto bridge = fetch("/__vessa__/bridge.js", "gzip");
    EXPECT_EQ(bridge[http::field::content_encoding], "gzip");
    EXPECT_NE(gunzip(bridge.body()).find("__VESSA__"), std::string::npos);
    EXPECT_EQ(fetch("/__vessa__/bridge.js", "")[http::field::content_encoding], "");
    EXPECT_EQ(fetch("/missing.js", "br").result_int(), 404);
}

TEST_F(HeadlessFixture, CallsRoundTripWithTheirErrorsAndPermissions)
{
    auto config = test_config(unique_id());
    config.on_command = [](App&, Call call) {
        if (call.command == "echo") {
            call.reply->resolve(json::Json{{"label", call.window_label}, {"args", *call.arguments}});
            return true;
        }
        if (call.command == "fail") {
            call.reply->reject(json::Json{{"code", "cannot_resolve"}, {"host", "x"}});
            return true;
        }
        return false;
    };
    start(std::move(config));
    auto main = connect("main", address_.token);
    auto ping = connect("game-server-ping", address_.token);
    ASSERT_TRUE(main && ping);

    auto echoed = call(**main, 1, "echo", {{"a", 1}});
    EXPECT_EQ(json::compact(echoed), R"({"kind":"reply","id":1,"ok":true,"value":{"label":"main","args":{"a":1}}})");
    EXPECT_EQ(call(**ping, 2, "echo")["value"]["label"], "game-server-ping");
    EXPECT_EQ(json::compact(call(**main, 3, "fail")["error"]), R"({"code":"cannot_resolve","host":"x"})");
    EXPECT_EQ(call(**main, 4, "nope")["error"], "Command nope not found");
    EXPECT_EQ(call(**ping, 5, "plugin:window|hide")["error"], "Command plugin:window|hide not allowed by ACL");
    EXPECT_EQ(call(**main, 6, "plugin:process|exit")["error"], "Command plugin:process|exit not allowed by ACL");
    EXPECT_EQ(call(**main, 7, "plugin:window|hide")["ok"], true);
    EXPECT_EQ(call(**main, 8, "plugin:window|is_visible")["value"], false);
    EXPECT_EQ(call(**main, 9, "plugin:window|show")["ok"], true);
    EXPECT_EQ(call(**main, 10, "plugin:window|is_visible")["value"], true);
    EXPECT_EQ(call(**main, 11, "plugin:opener|open_url", {{"url", "file:///etc/passwd"}})["error"],
        "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(call(**main, 12, "plugin:fs|write_text_file", {{"path", "/tmp/x"}, {"contents", "y"}})["ok"], false);

    // An open_url the page may make is opened by the tab itself, in the user's browser.
    send(**main, {{"id", 13}, {"cmd", "plugin:opener|open_url"}, {"args", {{"url", "https://example.org/"}}}});
    EXPECT_EQ(json::compact(receive(**main)), R"({"kind":"open","url":"https://example.org/"})");
    EXPECT_EQ(receive(**main)["ok"], true);

    // Malformed requests are answered, not fatal to the connection.
    (*main)->socket.write(asio::buffer(std::string("{\"id\":14,\"cmd\":\"echo\",\"cmd\":\"x\"}")));
    EXPECT_EQ(receive(**main)["ok"], false);
    EXPECT_EQ(call(**main, 15, "echo")["ok"], true);
}

// The program hides a window while its tab stays open (Mini hides the main window); the tab opened
// again or reloaded is in front of its user, so the window is shown again for it.
TEST_F(HeadlessFixture, ATabThatConnectsShowsItsWindow)
{
    // The main window is made hidden, as at a start in widget mode.
    start(test_config(unique_id()));
    ASSERT_FALSE(app_->window("main")->is_visible());
    auto first = connect("main", address_.token);
    ASSERT_TRUE(first);
    EXPECT_EQ(call(**first, 1, "plugin:window|is_visible")["value"], true);

    app_->window("main")->hide();
    EXPECT_EQ(call(**first, 2, "plugin:window|is_visible")["value"], false);
    first->reset();
    auto reloaded = connect("main", address_.token);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(call(**reloaded, 3, "plugin:window|is_visible")["value"], true);

    // A tab of a window the program has not made makes none.
    auto stray = connect("widget", address_.token);
    ASSERT_TRUE(stray);
    EXPECT_EQ(call(**stray, 4, "nope")["error"], "Command nope not found");
    EXPECT_EQ(app_->window("widget"), nullptr);
}

TEST_F(HeadlessFixture, EventsReachEveryListeningTabOnly)
{
    auto config = test_config(unique_id());
    config.on_command = [](App& app, Call call) {
        if (call.command == "announce") {
            app.emit("tick", *call.arguments);
            call.reply->resolve(nullptr);
            return true;
        }
        return false;
    };
    start(std::move(config));
    auto main = connect("main", address_.token);
    auto ping = connect("game-server-ping", address_.token);
    auto quiet = connect("widget", address_.token);
    ASSERT_TRUE(main && ping && quiet);
    EXPECT_EQ(call(**main, 1, "plugin:event|listen", {{"event", "tick"}, {"handler", 5}})["value"], 5);
    EXPECT_EQ(call(**ping, 1, "plugin:event|listen", {{"event", "tick"}, {"handler", 1}})["ok"], true);

    // Emitted from another thread, as the engine does.
    std::thread([this] { app_->emit("tick", json::Json{{"n", 1}}); }).join();
    EXPECT_EQ(json::compact(receive(**main)), R"({"kind":"event","event":"tick","payload":{"n":1}})");
    EXPECT_EQ(json::compact(receive(**ping)), R"({"kind":"event","event":"tick","payload":{"n":1}})");

    EXPECT_EQ(call(**main, 2, "plugin:event|unlisten", {{"event", "tick"}, {"eventId", 5}})["ok"], true);
    send(**ping, {{"id", 2}, {"cmd", "announce"}, {"args", {{"n", 2}}}});
    EXPECT_EQ(receive(**ping)["payload"]["n"], 2);
    EXPECT_EQ(receive(**ping)["kind"], "reply");
    // The unsubscribed and the never-subscribed tabs got nothing: their next message is the reply.
    EXPECT_EQ(call(**main, 3, "nope")["id"], 3);
    EXPECT_EQ(json::compact(call(**quiet, 1, "nope")), R"({"kind":"reply","id":1,"ok":false,"error":"Command nope not found"})");
}

TEST_F(HeadlessFixture, ChannelMessagesArriveInOrderAndStopWhenTheTabGoes)
{
    std::promise<bool> refused_after_close;
    auto refused = refused_after_close.get_future();
    std::shared_ptr<Channel> kept;
    auto config = test_config(unique_id());
    config.on_command = [&](App&, Call call) {
        if (call.command != "stream") {
            return false;
        }
        const auto& reference = (*call.arguments)["onEvent"].get_ref<const std::string&>();
        auto channel = call.channel(std::stoull(reference.substr(std::string("__CHANNEL__:").size())));
        if (!channel) {
            call.reply->reject("no channel");
            return true;
        }
        kept = channel;
        call.reply->resolve(1);
        std::thread([channel] {
            for (int index = 0; index < 300; ++index) {
                channel->send(json::Json{{"event", "update"}, {"n", index}});
            }
        }).detach();
        return true;
    };
    start(std::move(config));
    auto main = connect("main", address_.token);
    ASSERT_TRUE(main);
    EXPECT_EQ(call(**main, 1, "stream", {{"onEvent", "__CHANNEL__:9"}})["error"], "no channel");
    EXPECT_EQ(call(**main, 2, "stream", {{"onEvent", "__CHANNEL__:9"}}, {9})["value"], 1);
    for (int index = 0; index < 300; ++index) {
        auto message = receive(**main);
        ASSERT_EQ(message["kind"], "channel");
        EXPECT_EQ(message["channel"], 9);
        EXPECT_EQ(message["index"], index);
        EXPECT_EQ(message["message"]["n"], index);
    }
    (*main)->socket.close(websocket::close_code::normal);
    // The server notices the closed tab on its own thread; the channel then refuses.
    for (int attempt = 0; attempt < 200 && kept->send(nullptr); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(kept->send(nullptr));
    EXPECT_FALSE(kept->send(nullptr));
}

// Events of the native side's areas reach pages only from the native side: a page cannot make
// another window reload settings or show a forged tool result.
TEST_F(HeadlessFixture, PagesCannotEmitTheNativeSidesEvents)
{
    start(test_config(unique_id()));
    auto sender = connect("main", address_.token);
    auto listener = connect("main", address_.token);
    ASSERT_TRUE(sender && listener);
    const char* reserved[] = {"vessa:settings-changed", "tools:ping-progress", "widget:settings-changed",
        "overlay:settings-changed", "vessa:"};
    std::uint64_t id = 1;
    for (const char* event : reserved) {
        const std::uint64_t handler = id++;
        EXPECT_EQ(call(**listener, handler, "plugin:event|listen", {{"event", event}, {"handler", handler}})["ok"], true);
    }
    EXPECT_EQ(call(**listener, id++, "plugin:event|listen", {{"event", "page:note"}, {"handler", 99}})["ok"], true);
    for (const char* event : reserved) {
        for (const char* command : {"plugin:event|emit", "plugin:event|emit_to"}) {
            SCOPED_TRACE(std::string(command) + " " + event);
            auto reply = call(**sender, id++, command, {{"event", event}, {"target", "main"}, {"payload", 1}});
            EXPECT_EQ(reply["ok"], false);
            EXPECT_EQ(reply["error"], std::string("event ") + event + " is reserved for the native side");
        }
    }
    // Names outside those areas still travel between pages; the listener's first message is the
    // allowed one, so none of the refused ones went out.
    EXPECT_EQ(call(**sender, id++, "plugin:event|emit", {{"event", "page:note"}, {"payload", 2}})["ok"], true);
    EXPECT_EQ(json::compact(receive(**listener)), R"({"kind":"event","event":"page:note","payload":2})");
}

// Every page and script is served with a policy that allows only the page's own scripts, styles,
// fonts and connections.
TEST_F(HeadlessFixture, PagesCarryAStrictContentSecurityPolicy)
{
    start(test_config(unique_id()));
    for (const std::string& target : std::vector<std::string>{"/?token=" + address_.token, "/__vessa__/bridge.js"}) {
        asio::io_context io;
        beast::tcp_stream stream(io);
        tcp::resolver resolver(io);
        stream.connect(resolver.resolve("127.0.0.1", std::to_string(address_.port)));
        http::request<http::empty_body> request(http::verb::get, target, 11);
        request.set(http::field::host, host());
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        ASSERT_EQ(response.result_int(), 200) << target;
        const std::string policy(response["Content-Security-Policy"]);
        const std::string port = std::to_string(address_.port);
        const std::vector<std::string> directives = {"default-src 'none'", "script-src 'self'", "style-src 'self'",
            "font-src 'self'", "object-src 'none'", "frame-src 'none'", "frame-ancestors 'none'",
            "connect-src 'self' ws://127.0.0.1:" + port + " ws://localhost:" + port};
        for (const std::string& directive : directives) {
            EXPECT_NE(policy.find(directive + ";"), std::string::npos) << directive << " in " << policy;
        }
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    }
}

// A client may send nothing larger than the cap: the socket is closed before such a message is
// read into memory, let alone parsed.
TEST_F(HeadlessFixture, AMessageOverTheSizeCapClosesTheSocket)
{
    auto config = test_config(unique_id());
    config.on_command = [](App&, Call call) {
        call.reply->resolve(static_cast<std::uint64_t>(json::compact(*call.arguments).size()));
        return true;
    };
    start(std::move(config));
    auto client = connect("main", address_.token);
    ASSERT_TRUE(client);
    // Just under the cap is served.
    const std::string fits(kMaxSocketMessageBytes - 100, 'a');
    EXPECT_EQ(call(**client, 1, "echo", {{"x", fits}})["ok"], true);

    const std::string too_large =
        R"({"id":2,"cmd":"echo","args":{"x":")" + std::string(kMaxSocketMessageBytes, 'a') + R"("}})";
    (*client)->socket.write(asio::buffer(too_large));
    beast::flat_buffer buffer;
    beast::error_code error;
    (*client)->socket.read(buffer, error);
    EXPECT_TRUE(error) << beast::buffers_to_string(buffer.data());
    EXPECT_EQ(commands_run_, 1);
}

// A tab that stops reading while the program goes on sending is disconnected once its queue
// passes the byte cap, instead of holding every message in memory.
TEST_F(HeadlessFixture, AReaderThatStaysBehindIsDisconnected)
{
    start(test_config(unique_id()));
    auto slow = connect("main", address_.token);
    ASSERT_TRUE(slow);
    EXPECT_EQ(call(**slow, 1, "plugin:event|listen", {{"event", "flood"}, {"handler", 1}})["ok"], true);
    EXPECT_EQ(call(**slow, 2, "plugin:event|listen", {{"event", "done"}, {"handler", 2}})["ok"], true);

    // Four times the cap, while the tab reads nothing.
    const std::string chunk(1024 * 1024, 'x');
    const std::size_t floods = 4 * kMaxQueuedBytes / chunk.size();
    for (std::size_t index = 0; index < floods; ++index) {
        app_->emit("flood", chunk);
    }
    app_->emit("done", nullptr);

    // Now the tab reads: some floods were delivered before the cap was passed, then the server
    // closed the socket; "done" never comes.
    std::size_t received = 0;
    bool done = false;
    for (;;) {
        beast::flat_buffer buffer;
        beast::error_code error;
        (*slow)->socket.read(buffer, error);
        if (error) {
            break;
        }
        auto message = json::parse_strict(beast::buffers_to_string(buffer.data()));
        ASSERT_TRUE(message);
        if ((*message)["event"] == "done") {
            done = true;
            break;
        }
        ++received;
    }
    EXPECT_FALSE(done);
    EXPECT_LT(received, floods);

    // Other tabs are not affected.
    auto fresh = connect("main", address_.token);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(call(**fresh, 1, "nope")["error"], "Command nope not found");
}

// Calls a tab has not seen answered are limited; past the limit it is refused, not queued.
TEST_F(HeadlessFixture, CallsInFlightArePerTabAndBounded)
{
    std::mutex held_mutex;
    std::vector<std::shared_ptr<Reply>> held;
    auto config = test_config(unique_id());
    config.on_command = [&](App&, Call call) {
        if (call.command == "hold") {
            std::lock_guard lock(held_mutex);
            held.push_back(call.reply);
        } else {
            call.reply->resolve("echo");
        }
        return true;
    };
    start(std::move(config));
    auto busy = connect("main", address_.token);
    auto other = connect("main", address_.token);
    ASSERT_TRUE(busy && other);
    const std::uint64_t extra = 5;
    for (std::uint64_t id = 1; id <= kMaxCallsInFlight + extra; ++id) {
        send(**busy, {{"id", id}, {"cmd", "hold"}, {"args", json::Json::object()}});
    }
    // The calls past the limit, and the echo behind them, are refused at once.
    send(**busy, {{"id", 1000}, {"cmd", "echo"}, {"args", json::Json::object()}});
    std::vector<std::uint64_t> refused;
    for (;;) {
        auto message = receive(**busy);
        ASSERT_EQ(message["kind"], "reply");
        EXPECT_EQ(message["ok"], false) << json::compact(message);
        EXPECT_EQ(message["error"], "too many calls in flight");
        refused.push_back(message["id"].get<std::uint64_t>());
        if (message["id"] == 1000) {
            break;
        }
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t id = kMaxCallsInFlight + 1; id <= kMaxCallsInFlight + extra; ++id) {
        expected.push_back(id);
    }
    expected.push_back(1000);
    EXPECT_EQ(refused, expected);
    // The limit is the tab's own.
    EXPECT_EQ(call(**other, 1, "echo")["value"], "echo");

    // Answering the held calls frees their places.
    {
        std::lock_guard lock(held_mutex);
        ASSERT_EQ(held.size(), kMaxCallsInFlight);
        for (auto& reply : held) {
            reply->resolve(nullptr);
        }
        held.clear();
    }
    for (std::size_t index = 0; index < kMaxCallsInFlight; ++index) {
        EXPECT_EQ(receive(**busy)["ok"], true);
    }
    EXPECT_EQ(call(**busy, 2000, "echo")["value"], "echo");
}

// Connections that send nothing, opened by any local process without the token, cannot keep a
// tab out however many there are: a new connection of the same user replaces the oldest of them,
// another user's count only against that user's own share, and each is closed after a few
// seconds anyway.
TEST_F(HeadlessFixture, IdleConnectionsWithoutTheTokenCannotKeepATabOut)
{
    start(test_config(unique_id()));
    asio::io_context io;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve("127.0.0.1", std::to_string(address_.port));
    std::vector<std::unique_ptr<tcp::socket>> idle;
    const auto open_idle = [&](std::size_t count) {
        for (std::size_t index = 0; index < count; ++index) {
            idle.push_back(std::make_unique<tcp::socket>(io));
            asio::connect(*idle.back(), endpoints);
        }
    };
    open_idle(3 * kMaxConnections);
    if (::geteuid() == 0) {
        // Sockets owned by another user: the file-system user of the creating thread owns them.
        std::thread([&] {
            ::setfsuid(65534);
            open_idle(3 * kMaxConnections);
            ::setfsuid(0);
        }).join();
    }
    const std::string page = http_get("/?token=" + address_.token, host());
    EXPECT_TRUE(page.starts_with("200 ")) << page;
    auto tab = connect("main", address_.token);
    ASSERT_TRUE(tab);
    EXPECT_EQ(call(**tab, 1, "nope")["error"], "Command nope not found");
}

TEST_F(HeadlessFixture, AConnectionThatSendsNoRequestIsClosedWithinSeconds)
{
    start(test_config(unique_id()));
    asio::io_context io;
    tcp::socket silent(io);
    tcp::resolver resolver(io);
    asio::connect(silent, resolver.resolve("127.0.0.1", std::to_string(address_.port)));
    const auto opened = std::chrono::steady_clock::now();
    std::optional<boost::system::error_code> ended;
    char byte = 0;
    silent.async_read_some(asio::buffer(&byte, 1), [&](boost::system::error_code error, std::size_t) { ended = error; });
    io.run_for(std::chrono::seconds(30));
    ASSERT_TRUE(ended) << "still open after 30 s";
    EXPECT_TRUE(ended->failed());
    EXPECT_GE(std::chrono::steady_clock::now() - opened, kFirstRequestDeadline - std::chrono::seconds(1));
}

TEST(HeadlessPeerUserTest, IsTheOwnerOfTheClientSocket)
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    const auto owner_of_connection = [&](std::optional<std::uint32_t> as_user) {
        tcp::socket client(io);
        std::thread([&] {
            if (as_user) {
                ::setfsuid(*as_user);
            }
            client.open(tcp::v4());
            if (as_user) {
                ::setfsuid(0);
            }
        }).join();
        client.connect(acceptor.local_endpoint());
        tcp::socket server = acceptor.accept();
        return headless::peer_user(server.remote_endpoint(), server.local_endpoint());
    };
    const auto own = owner_of_connection(std::nullopt);
    ASSERT_TRUE(own) << own.error();
    EXPECT_EQ(*own, ::geteuid());
    if (::geteuid() == 0) {
        EXPECT_EQ(owner_of_connection(65534), 65534u);
    }
    EXPECT_FALSE(headless::peer_user(tcp::endpoint(asio::ip::address_v4::loopback(), 1), acceptor.local_endpoint()));
}

// The server pings a tab that sends nothing: one that answers (every browser does) stays connected
// past the idle time, one that does not is closed.
TEST_F(HeadlessFixture, AListeningTabIsPingedAndStaysConnected)
{
    // A tab has half the idle time to answer a ping: long enough that a busy machine, late to run
    // the test's read that answers, does not cost the listening tab its connection.
    const auto idle = std::chrono::milliseconds(3000);
    start(test_config(unique_id()), idle);
    auto listening = connect("main", address_.token);
    auto silent = connect("main", address_.token);
    ASSERT_TRUE(listening && silent);
    EXPECT_EQ(call(**listening, 1, "plugin:event|listen", {{"event", "tick"}, {"handler", 1}})["ok"], true);
    EXPECT_EQ(call(**silent, 1, "nope")["ok"], false);
    int pings = 0;
    (*listening)->socket.control_callback([&](websocket::frame_type kind, beast::string_view) {
        pings += kind == websocket::frame_type::ping ? 1 : 0;
    });
    std::thread later([this, idle] {
        std::this_thread::sleep_for(3 * idle);
        app_->emit("tick", 1);
    });
    // The read answers the pings while it waits for the event.
    const json::Json event = receive(**listening);
    later.join();
    EXPECT_EQ(json::compact(event), R"({"kind":"event","event":"tick","payload":1})");
    EXPECT_GE(pings, 2);

    // The tab that read nothing answered no ping: the server has closed it.
    beast::flat_buffer buffer;
    beast::error_code error;
    (*silent)->socket.read(buffer, error);
    EXPECT_TRUE(error);
}

TEST_F(HeadlessFixture, SecondStartHandsItsArgumentsToTheRunningInstance)
{
    const std::string id = unique_id();
    std::promise<std::vector<std::string>> received;
    auto handed = received.get_future();
    auto config = test_config(id);
    config.on_second_instance = [&](App&, const std::vector<std::string>& arguments) { received.set_value(arguments); };
    start(std::move(config));

    auto second = test_config(id);
    second.arguments = {"vessa", "--mini", "x y"};
    bool set_up = false;
    second.setup = [&](App&) -> std::expected<void, std::string> {
        set_up = true;
        return {};
    };
    EXPECT_EQ(run_headless(std::move(second)), 0);
    EXPECT_FALSE(set_up);
    ASSERT_EQ(handed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(handed.get(), (std::vector<std::string>{"vessa", "--mini", "x y"}));
}

} // namespace
} // namespace vessa::platform
