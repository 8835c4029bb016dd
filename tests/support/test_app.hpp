// An in-process stand-in for the desktop framework layer: windows that record what was done to
// them, an application that records events and exit requests, and replies and channels that a
// test can wait on. It stands in for the framework only; nothing of the network is faked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/framework.hpp"

namespace vessa::test {

using platform::Json;

class TestWindow final : public platform::Window {
public:
    explicit TestWindow(platform::WindowConfig config);

    const std::string& label() const override { return config_.label; }
    void show() override;
    void hide() override;
    void set_focus() override;
    void unminimize() override;
    void set_always_on_top(bool on_top) override;
    void set_position(platform::Position physical) override;
    void set_size(platform::Size logical) override;
    bool is_visible() const override;
    std::optional<platform::Position> outer_position() const override;
    std::optional<platform::Size> outer_size() const override;
    std::optional<platform::Monitor> current_monitor() const override { return std::nullopt; }
    double scale_factor() const override { return 1.0; }

    const platform::WindowConfig& config() const { return config_; }
    // The operations done on the window, in order: "show", "hide", "focus", "unminimize", ...
    std::vector<std::string> operations() const;
    void set_minimized(bool minimized);
    bool minimized() const;

private:
    mutable std::mutex mutex_;
    platform::WindowConfig config_;
    bool visible_;
    bool minimized_ = false;
    std::vector<std::string> operations_;
};

class TestApp final : public platform::App {
public:
    TestApp() = default;
    ~TestApp() override { end_lifetime(); }
    void emit(std::string_view event, const Json& payload) override;
    std::shared_ptr<platform::Window> window(std::string_view label) override;
    std::expected<std::shared_ptr<platform::Window>, std::string> create_window(
        const platform::WindowConfig& config) override;
    std::vector<platform::Monitor> monitors() const override { return {}; }
    std::optional<platform::Monitor> primary_monitor() const override { return std::nullopt; }
    void exit(int code) override;
    void run_on_main(std::function<void()> job) override { job(); }
    std::expected<void, std::string> open_url(std::string_view url) override;

    std::shared_ptr<TestWindow> test_window(std::string_view label);
    std::optional<int> exit_code() const;
    std::vector<std::pair<std::string, Json>> events() const;
    std::vector<std::string> opened_urls() const;
    // Makes create_window fail with `text`.
    void fail_window_creation(std::string text);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<TestWindow>, std::less<>> windows_;
    std::optional<int> exit_code_;
    std::vector<std::pair<std::string, Json>> events_;
    std::vector<std::string> opened_urls_;
    std::optional<std::string> window_failure_;
};

// A reply that a test can wait for; counts every answer so that double answers show.
class TestReply final : public platform::Reply {
public:
    void resolve(Json value) override;
    void reject(Json value) override;

    // Waits until the first answer arrives; false on time-out.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool answered() const;
    int answer_count() const;
    bool rejected() const;
    Json value() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int answers_ = 0;
    bool rejected_ = false;
    Json value_;
};

class TestChannel final : public platform::Channel {
public:
    bool send(const Json& message) override;
    std::vector<Json> messages() const;
    // The page has gone: every later send is refused.
    void close();
    // How many sends were refused since the close: how far a sender went on without its page.
    std::size_t refused() const;

private:
    mutable std::mutex mutex_;
    std::vector<Json> messages_;
    bool closed_ = false;
    std::size_t refused_ = 0;
};

// A page call as the framework would hand it over, with its reply and the page's channels.
struct TestCall {
    platform::Call call;
    std::shared_ptr<TestReply> reply;
    std::map<std::uint64_t, std::shared_ptr<TestChannel>> channels;
};

// `arguments` absent means a raw-bytes body.
std::shared_ptr<TestCall> make_call(std::string command, std::optional<Json> arguments,
    std::string window_label = "main");

} // namespace vessa::test
