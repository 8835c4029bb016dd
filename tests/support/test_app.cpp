#include "tests/support/test_app.hpp"

namespace vessa::test {

TestWindow::TestWindow(platform::WindowConfig config)
    : config_(std::move(config)), visible_(config_.visible)
{
}

void TestWindow::show()
{
    std::lock_guard lock(mutex_);
    visible_ = true;
    operations_.emplace_back("show");
}

void TestWindow::hide()
{
    std::lock_guard lock(mutex_);
    visible_ = false;
    operations_.emplace_back("hide");
}

void TestWindow::set_focus()
{
    std::lock_guard lock(mutex_);
    operations_.emplace_back("focus");
}

void TestWindow::unminimize()
{
    std::lock_guard lock(mutex_);
    minimized_ = false;
    operations_.emplace_back("unminimize");
}

void TestWindow::set_always_on_top(bool on_top)
{
    std::lock_guard lock(mutex_);
    config_.always_on_top = on_top;
    operations_.emplace_back("always_on_top");
}

void TestWindow::set_position(platform::Position physical)
{
    std::lock_guard lock(mutex_);
    config_.position = physical;
    operations_.emplace_back("position");
}

void TestWindow::set_size(platform::Size logical)
{
    std::lock_guard lock(mutex_);
    config_.size = logical;
    operations_.emplace_back("size");
}

bool TestWindow::is_visible() const
{
    std::lock_guard lock(mutex_);
    return visible_;
}

std::optional<platform::Position> TestWindow::outer_position() const
{
    std::lock_guard lock(mutex_);
    return config_.position;
}

std::optional<platform::Size> TestWindow::outer_size() const
{
    std::lock_guard lock(mutex_);
    return config_.size;
}

std::vector<std::string> TestWindow::operations() const
{
    std::lock_guard lock(mutex_);
    return operations_;
}

void TestWindow::set_minimized(bool minimized)
{
    std::lock_guard lock(mutex_);
    minimized_ = minimized;
}

bool TestWindow::minimized() const
{
    std::lock_guard lock(mutex_);
    return minimized_;
}

void TestApp::emit(std::string_view event, const Json& payload)
{
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
}

std::shared_ptr<platform::Window> TestApp::window(std::string_view label)
{
    return test_window(label);
}

std::expected<std::shared_ptr<platform::Window>, std::string> TestApp::create_window(
    const platform::WindowConfig& config)
{
    std::lock_guard lock(mutex_);
    if (window_failure_) {
        return std::unexpected(*window_failure_);
    }
    auto& slot = windows_[config.label];
    if (!slot) {
        slot = std::make_shared<TestWindow>(config);
    }
    return slot;
}

void TestApp::exit(int code)
{
    std::lock_guard lock(mutex_);
    exit_code_ = code;
}

std::expected<void, std::string> TestApp::open_url(std::string_view url)
{
    std::lock_guard lock(mutex_);
    opened_urls_.emplace_back(url);
    return {};
}

std::shared_ptr<TestWindow> TestApp::test_window(std::string_view label)
{
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second;
}

std::optional<int> TestApp::exit_code() const
{
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::vector<std::pair<std::string, Json>> TestApp::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> TestApp::opened_urls() const
{
    std::lock_guard lock(mutex_);
    return opened_urls_;
}

void TestApp::fail_window_creation(std::string text)
{
    std::lock_guard lock(mutex_);
    window_failure_ = std::move(text);
}

void TestReply::resolve(Json value)
{
    std::lock_guard lock(mutex_);
    if (++answers_ == 1) {
        value_ = std::move(value);
    }
    changed_.notify_all();
}

void TestReply::reject(Json value)
{
    std::lock_guard lock(mutex_);
    if (++answers_ == 1) {
        rejected_ = true;
        value_ = std::move(value);
    }
    changed_.notify_all();
}

bool TestReply::wait(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return answers_ > 0; });
}

bool TestReply::answered() const
{
    std::lock_guard lock(mutex_);
    return answers_ > 0;
}

int TestReply::answer_count() const
{
    std::lock_guard lock(mutex_);
    return answers_;
}

bool TestReply::rejected() const
{
    std::lock_guard lock(mutex_);
    return rejected_;
}

Json TestReply::value() const
{
    std::lock_guard lock(mutex_);
    return value_;
}

bool TestChannel::send(const Json& message)
{
    std::lock_guard lock(mutex_);
    if (closed_) {
        ++refused_;
        return false;
    }
    messages_.push_back(message);
    return true;
}

std::size_t TestChannel::refused() const
{
    std::lock_guard lock(mutex_);
    return refused_;
}

void TestChannel::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
}

std::vector<Json> TestChannel::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

std::shared_ptr<TestCall> make_call(std::string command, std::optional<Json> arguments, std::string window_label)
{
    auto test_call = std::make_shared<TestCall>();
    test_call->reply = std::make_shared<TestReply>();
    test_call->call.command = std::move(command);
    test_call->call.arguments = std::move(arguments);
    test_call->call.window_label = std::move(window_label);
    test_call->call.reply = test_call->reply;
    std::weak_ptr<TestCall> weak = test_call;
    test_call->call.channel = [weak](std::uint64_t id) -> std::shared_ptr<platform::Channel> {
        const auto owner = weak.lock();
        if (!owner) {
            return nullptr;
        }
        auto& channel = owner->channels[id];
        if (!channel) {
            channel = std::make_shared<TestChannel>();
        }
        return channel;
    };
    return test_call;
}

} // namespace vessa::test
