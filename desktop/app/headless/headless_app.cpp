#include "desktop/app/headless/headless_app.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <boost/asio/post.hpp>
#include <openssl/rand.h>

#include "desktop/app/page_policy.hpp"
#include "desktop/app/process_launch.hpp"

namespace vessa::platform {

namespace headless {

namespace asio = boost::asio;
using asio::ip::tcp;

void LoopQueue::post(std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    if (io_) {
        asio::post(*io_, std::move(job));
    }
}

void LoopQueue::close()
{
    std::lock_guard lock(mutex_);
    io_ = nullptr;
}

HeadlessWindow::HeadlessWindow(const WindowConfig& config, std::function<void(const std::string&)> announce)
    : label_(config.label),
      announce_(std::move(announce)),
      visible_(config.visible),
      always_on_top_(config.always_on_top),
      position_(config.position.value_or(Position{})),
      size_(config.size)
{
}

void HeadlessWindow::show()
{
    bool announce = false;
    {
        std::lock_guard lock(mutex_);
        visible_ = true;
        announce = !std::exchange(announced_, true);
    }
    // The first time a window is shown its tab has to be opened by someone: say where.
    if (announce && announce_) {
        announce_(label_);
    }
}

void HeadlessWindow::hide()
{
    std::lock_guard lock(mutex_);
    visible_ = false;
}

void HeadlessWindow::set_always_on_top(bool on_top)
{
    std::lock_guard lock(mutex_);
    always_on_top_ = on_top;
}

void HeadlessWindow::set_position(Position physical)
{
    std::lock_guard lock(mutex_);
    position_ = physical;
}

void HeadlessWindow::set_size(Size logical)
{
    std::lock_guard lock(mutex_);
    size_ = logical;
}

bool HeadlessWindow::is_visible() const
{
    std::lock_guard lock(mutex_);
    return visible_;
}

std::optional<Position> HeadlessWindow::outer_position() const
{
    std::lock_guard lock(mutex_);
    return position_;
}

std::optional<Size> HeadlessWindow::outer_size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

std::string make_token()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token.push_back(kDigits[byte >> 4]);
        token.push_back(kDigits[byte & 0xF]);
    }
    return token;
}

HeadlessApp::HeadlessApp(FrameworkConfig config, HeadlessOptions options, std::unique_ptr<LocalInstanceGuard> guard)
    : config_(std::move(config)),
      options_(std::move(options)),
      guard_(std::move(guard)),
      queue_(std::make_shared<LoopQueue>(io_)),
      main_thread_(std::this_thread::get_id()),
      token_(make_token()),
      acceptor_(io_),
      end_signals_(io_)
{
    bridge_ = std::make_unique<PageBridge>(*this, config_, *this);
}

HeadlessApp::~HeadlessApp()
{
    end_lifetime();
    queue_->close();
    if (guard_watch_) {
        // The descriptor belongs to the guard.
        guard_watch_->release();
    }
}

std::string HeadlessApp::page_address(std::string_view label) const
{
    std::string address = "http://127.0.0.1:" + std::to_string(port_) + "/?";
    if (label != "main") {
        address += "label=" + std::string(label) + "&";
    }
    return address + "token=" + token_;
}

void HeadlessApp::run_on_main(std::function<void()> job)
{
    if (on_main_thread()) {
        job();
        return;
    }
    queue_->post(std::move(job));
}

void HeadlessApp::emit(std::string_view event, const Json& payload)
{
    run_on_main([this, event = std::string(event), payload] { bridge_->emit(event, payload); });
}

std::shared_ptr<Window> HeadlessApp::window(std::string_view label)
{
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::expected<std::shared_ptr<Window>, std::string> HeadlessApp::create_window(const WindowConfig& config)
{
    if (config.label.empty()) {
        return std::unexpected("a window needs a label");
    }
    auto announce = [this](const std::string& label) {
        if (port_ != 0 && label != "main") {
            std::printf("Vessa window %s: %s\n", label.c_str(), page_address(label).c_str());
            std::fflush(stdout);
        }
    };
    std::shared_ptr<HeadlessWindow> created;
    {
        std::lock_guard lock(windows_mutex_);
        if (windows_.contains(config.label)) {
            return std::unexpected("a window with the label " + config.label + " already exists");
        }
        WindowConfig hidden = config;
        hidden.visible = false;
        created = std::make_shared<HeadlessWindow>(hidden, announce);
        windows_.emplace(config.label, created);
    }
    if (config.visible) {
        created->show();
    }
    return created;
}

void HeadlessApp::exit(int code)
{
    run_on_main([this, code] {
        exit_code_ = code;
        io_.stop();
    });
}

std::expected<void, std::string> HeadlessApp::open_url(std::string_view url)
{
    if (!is_openable_url(url)) {
        return std::unexpected("Not allowed to open url " + std::string(url));
    }
    // The user's browser is the one showing our tabs: the main tab opens the address.
    const std::string message = json::compact(Json{{"kind", "open"}, {"url", url}});
    if (on_main_thread()) {
        if (bridge_->deliver_to("main", message) == 0) {
            return std::unexpected("no browser tab of Vessa is open");
        }
        return {};
    }
    run_on_main([this, message] { bridge_->deliver_to("main", message); });
    return {};
}

void HeadlessApp::choose_files(std::string_view, const FileDialog& dialog,
    std::function<void(std::expected<std::vector<std::string>, std::string>)> done)
{
    // Without a display there is no one to pick a path: when the user named a folder for saved
    // files, a save goes there under the suggested name (its last component only, so a page
    // cannot steer the write elsewhere).
    const char* folder = std::getenv("VESSA_HEADLESS_SAVE_DIR");
    if (dialog.save && folder != nullptr && *folder != '\0') {
        // Said before the write, in words the page recognises, rather than as the system's
        // "No such file or directory" after it.
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            done(std::unexpected(std::string(kSaveFolderMissing)));
            return;
        }
        const std::string name = std::filesystem::path(dialog.default_path).filename().string();
        if (!name.empty() && name != "." && name != "..") {
            done(std::vector<std::string>{(std::filesystem::path(folder) / name).string()});
            return;
        }
    }
    done(std::unexpected(std::string(kNoDialogs)));
}

void HeadlessApp::show_message(std::string_view, const std::string&, const std::string&, bool,
    std::function<void(std::expected<bool, std::string>)> done)
{
    done(std::unexpected(std::string(kNoDialogs)));
}

std::optional<Size> HeadlessApp::inner_size(std::string_view window_label)
{
    auto found = window(window_label);
    return found ? found->outer_size() : std::nullopt;
}

std::expected<void, std::string> HeadlessApp::open_url_for(PageSession& page, std::string_view url)
{
    page.deliver(json::compact(Json{{"kind", "open"}, {"url", url}}));
    return {};
}

std::expected<void, std::string> HeadlessApp::restart()
{
    auto started = start_program_again(config_.arguments);
    if (!started) {
        return started;
    }
    exit(0);
    return {};
}

void HeadlessApp::accept_next()
{
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
            return;
        }
        if (!error) {
            serve_connection(*this, std::move(socket));
        }
        accept_next();
    });
}

void HeadlessApp::watch_second_starts()
{
    if (!guard_) {
        return;
    }
    if (!guard_watch_) {
        guard_watch_ = std::make_unique<asio::posix::stream_descriptor>(io_, guard_->listen_fd());
    }
    guard_watch_->async_wait(asio::posix::stream_descriptor::wait_read, [this](boost::system::error_code error) {
        if (error) {
            return;
        }
        const std::string answer = "Vessa is already running without a display. Open " + page_address("main");
        if (auto arguments = guard_->accept_hand_over(answer); arguments && config_.on_second_instance) {
            config_.on_second_instance(*this, *arguments);
        }
        watch_second_starts();
    });
}

void HeadlessApp::end_on_signals()
{
    for (const int signal : kEndingSignals) {
        boost::system::error_code ignored;
        end_signals_.add(signal, ignored);
    }
    end_signals_.async_wait([this](boost::system::error_code error, int) {
        if (!error) {
            exit(0);
        }
    });
}

int HeadlessApp::run()
{
    // Before setup opens anything, so that a signal from here on is an ordinary end.
    end_on_signals();
    if (token_.empty()) {
        std::fprintf(stderr, "Failed to setup app: no random source for the access token\n");
        return 101;
    }
    boost::system::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options_.port);
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
        acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
        acceptor_.bind(endpoint, error);
    }
    if (!error) {
        acceptor_.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        std::fprintf(stderr, "Failed to setup app: cannot listen on 127.0.0.1:%u: %s\n", options_.port,
            error.message().c_str());
        return 101;
    }
    port_ = acceptor_.local_endpoint().port();
    // The page's own WebSocket, named in full: browsers that predate CSP level 3 do not count
    // ws: addresses as 'self'.
    const std::string port = std::to_string(port_);
    content_policy_ = page_content_policy({"ws://127.0.0.1:" + port, "ws://localhost:" + port});

    for (const auto& window_config : config_.windows) {
        auto created = create_window(window_config);
        if (!created) {
            std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
            return 101;
        }
    }
    if (config_.setup) {
        auto ready = config_.setup(*this);
        if (!ready) {
            std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
            return 101;
        }
    }
    accept_next();
    watch_second_starts();
    const HeadlessAddress address{port_, token_, page_address("main")};
    if (options_.on_listening) {
        options_.on_listening(address);
    } else {
        std::printf("Vessa is running without a display. Open %s\n", address.url.c_str());
        std::fflush(stdout);
    }
    io_.run();
    if (config_.on_loop_end) {
        config_.on_loop_end();
    }
    // A signal from here on ends the process at once, as it would any program.
    boost::system::error_code ignored;
    end_signals_.clear(ignored);
    return exit_code_;
}

} // namespace headless

int run_headless(FrameworkConfig config, HeadlessOptions options)
{
    auto claim = LocalInstanceGuard::acquire(config.application_id, config.arguments);
    if (!claim) {
        // No guard could be set up: run anyway rather than refuse to start.
        std::fprintf(stderr, "single instance: %s\n", claim.error().c_str());
    } else if (!claim->guard) {
        print_running_answer(claim->running_answer);
        return 0;
    }
    // Tests shorten the idle time to see pings keep a tab connected within seconds.
    if (const char* idle = std::getenv("VESSA_HEADLESS_TEST_IDLE_MS"); idle != nullptr) {
        const std::string_view text(idle);
        std::uint32_t milliseconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        if (error == std::errc() && end == text.data() + text.size() && milliseconds > 0) {
            options.socket_idle_timeout = std::chrono::milliseconds(milliseconds);
        }
    }
    headless::HeadlessApp app(std::move(config), std::move(options), claim ? std::move(claim->guard) : nullptr);
    return app.run();
}

} // namespace vessa::platform
