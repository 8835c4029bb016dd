// Internals of the browser transport shared by its two files: the application object (windows as
// records, the bridge, the event loop) and the connection handling.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>

#include "desktop/app/framework.hpp"
#include "desktop/app/headless/connection_gate.hpp"
#include "desktop/app/headless/headless.hpp"
#include "desktop/app/local_instance.hpp"
#include "desktop/app/page_bridge.hpp"

namespace vessa::platform::headless {

// Posts jobs to the event loop for as long as it runs; afterwards they are dropped, so threads
// that outlive the loop never touch a destroyed one.
class LoopQueue {
public:
    explicit LoopQueue(boost::asio::io_context& io) : io_(&io) {}
    void post(std::function<void()> job);
    void close();

private:
    std::mutex mutex_;
    boost::asio::io_context* io_;
};

// A window without a screen: its state is kept so that the page and the application see
// consistent answers; a browser tab shows its page.
class HeadlessWindow : public Window {
public:
    HeadlessWindow(const WindowConfig& config, std::function<void(const std::string&)> announce);
    const std::string& label() const override { return label_; }
    void show() override;
    void hide() override;
    void set_focus() override {}
    void unminimize() override {}
    void set_always_on_top(bool on_top) override;
    void set_position(Position physical) override;
    void set_size(Size logical) override;
    bool is_visible() const override;
    std::optional<Position> outer_position() const override;
    std::optional<Size> outer_size() const override;
    std::optional<Monitor> current_monitor() const override { return std::nullopt; }
    double scale_factor() const override { return 1.0; }

private:
    std::string label_;
    std::function<void(const std::string&)> announce_;
    mutable std::mutex mutex_;
    bool visible_;
    bool announced_ = false;
    bool always_on_top_;
    Position position_;
    Size size_;
};

class HeadlessApp final : public App, public FrameworkServices {
public:
    HeadlessApp(FrameworkConfig config, HeadlessOptions options, std::unique_ptr<LocalInstanceGuard> guard);
    ~HeadlessApp() override;

    int run();

    // App
    void emit(std::string_view event, const Json& payload) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowConfig& config) override;
    std::vector<Monitor> monitors() const override { return {}; }
    std::optional<Monitor> primary_monitor() const override { return std::nullopt; }
    void exit(int code) override;
    void run_on_main(std::function<void()> job) override;
    std::expected<void, std::string> open_url(std::string_view url) override;

    // FrameworkServices
    void choose_files(std::string_view window_label, const FileDialog& dialog,
        std::function<void(std::expected<std::vector<std::string>, std::string>)> done) override;
    void show_message(std::string_view window_label, const std::string& title, const std::string& message,
        bool confirm, std::function<void(std::expected<bool, std::string>)> done) override;
    void start_dragging(std::string_view) override {}
    void toggle_maximize(std::string_view) override {}
    std::optional<Size> inner_size(std::string_view window_label) override;
    std::expected<void, std::string> open_url_for(PageSession& page, std::string_view url) override;
    std::expected<void, std::string> restart() override;

    // For the connections (main thread).
    PageBridge& bridge() { return *bridge_; }
    const FrameworkConfig& config() const { return config_; }
    const std::string& token() const { return token_; }
    std::uint16_t port() const { return port_; }
    boost::asio::io_context& io() { return io_; }
    const std::shared_ptr<LoopQueue>& queue() const { return queue_; }
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
    std::string page_address(std::string_view label) const;
    // The Content-Security-Policy of every page and script served.
    const std::string& content_policy() const { return content_policy_; }
    ConnectionGate& gate() { return gate_; }
    std::chrono::milliseconds socket_idle_timeout() const { return options_.socket_idle_timeout; }

private:
    void accept_next();
    void watch_second_starts();
    void end_on_signals();

    // Declared first so that it is destroyed last: pending handlers own sockets.
    boost::asio::io_context io_;
    FrameworkConfig config_;
    HeadlessOptions options_;
    std::unique_ptr<LocalInstanceGuard> guard_;
    std::shared_ptr<LoopQueue> queue_;
    std::thread::id main_thread_;
    std::string token_;
    std::uint16_t port_ = 0;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::unique_ptr<boost::asio::posix::stream_descriptor> guard_watch_;
    boost::asio::signal_set end_signals_;
    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
    std::unique_ptr<PageBridge> bridge_;
    std::string content_policy_;
    ConnectionGate gate_{kMaxConnections};  // main thread only
    int exit_code_ = 0;
};

// Serves one TCP connection: page files over HTTP, or the bridge after a WebSocket upgrade, if the
// gate admits it.
void serve_connection(HeadlessApp& app, boost::asio::ip::tcp::socket socket);

// The token as it must appear in requests: 64 hex digits from the system's random source.
std::string make_token();

} // namespace vessa::platform::headless
