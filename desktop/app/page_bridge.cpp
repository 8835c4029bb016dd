#include "desktop/app/page_bridge.hpp"

#include <algorithm>
#include <exception>
#include <fstream>
#include <utility>

namespace vessa::platform {

// Messages of one channel carry their index so that the page can put them back in order even
// when they were sent from different threads.
class PageChannel : public Channel {
public:
    PageChannel(std::weak_ptr<PageSession> page, std::uint64_t id) : page_(std::move(page)), id_(id) {}

    bool send(const Json& message) override
    {
        std::lock_guard lock(mutex_);
        if (gone_) {
            return false;
        }
        auto page = page_.lock();
        if (!page || !page->alive()) {
            gone_ = true;
            return false;
        }
        Json envelope = {{"kind", "channel"}, {"channel", id_}, {"index", next_index_++}, {"message", message}};
        page->deliver_from_any_thread(json::compact(envelope));
        return true;
    }

private:
    std::mutex mutex_;
    std::weak_ptr<PageSession> page_;
    std::uint64_t id_;
    std::uint64_t next_index_ = 0;
    bool gone_ = false;
};

PageSession::PageSession(std::string window_label) : window_label_(std::move(window_label)) {}

std::shared_ptr<Channel> PageSession::channel(std::uint64_t id)
{
    std::lock_guard lock(channels_mutex_);
    auto& slot = channels_[id];
    if (!slot) {
        slot = std::make_shared<PageChannel>(weak_from_this(), id);
    }
    return slot;
}

bool PageSession::listens_to(std::string_view event) const
{
    return std::ranges::any_of(listeners, [&](const auto& entry) { return entry.second == event; });
}

std::string event_message(std::string_view event, const Json& payload)
{
    return json::compact(Json{{"kind", "event"}, {"event", event}, {"payload", payload}});
}

bool is_native_event(std::string_view event)
{
    // The areas whose events the native side sends: the pages act on them (settings reloaded,
    // tool progress shown, windows reconfigured), so no page may forge them.
    constexpr std::string_view kNativeAreas[] = {"vessa:", "tools:", "widget:", "overlay:", "window:"};
    return std::ranges::any_of(kNativeAreas, [&](std::string_view area) { return event.starts_with(area); });
}

bool is_openable_url(std::string_view url)
{
    // Schemes compared as written: the browser engine writes every link's scheme in lower case,
    // and so do the page's own addresses, so anything else was not made by a page of ours.
    constexpr std::string_view kSchemes[] = {"https://", "http://", "mailto:", "tel:"};
    return std::ranges::any_of(kSchemes, [&](std::string_view scheme) { return url.starts_with(scheme); });
}

namespace {

Json position_json(Position position) { return Json{{"x", position.x}, {"y", position.y}}; }
Json size_json(Size size) { return Json{{"width", size.width}, {"height", size.height}}; }

Json monitor_json(const std::optional<Monitor>& monitor)
{
    if (!monitor) {
        return nullptr;
    }
    return Json{{"name", monitor->name},
        {"position", position_json(monitor->position)},
        {"size", size_json(monitor->size)},
        {"scaleFactor", monitor->scale_factor}};
}

const Json* member(const Json& arguments, std::string_view key)
{
    if (!arguments.is_object()) {
        return nullptr;
    }
    auto it = arguments.find(key);
    if (it == arguments.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::expected<std::string, std::string> text_argument(
    const Json& arguments, std::string_view key, std::string_view command)
{
    const Json* value = member(arguments, key);
    if (!value || !value->is_string()) {
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
            "`: expected a string");
    }
    return value->get<std::string>();
}

std::expected<std::uint64_t, std::string> id_argument(
    const Json& arguments, std::string_view key, std::string_view command)
{
    const Json* value = member(arguments, key);
    if (!value || !(value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0))) {
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
            "`: expected an unsigned integer");
    }
    return value->get<std::uint64_t>();
}

std::expected<int, std::string> pixels_argument(const Json& arguments, std::string_view key, std::string_view command)
{
    const Json* value = member(arguments, key);
    if (!value || !value->is_number() || !(value->get<double>() >= 1.0) || value->get<double>() > 100000.0) {
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
            "`: expected a size in pixels");
    }
    return static_cast<int>(value->get<double>() + 0.5);
}

FileDialog read_file_dialog(const Json& arguments, bool save)
{
    FileDialog dialog;
    dialog.save = save;
    const Json* options = member(arguments, "options");
    if (!options || !options->is_object()) {
        return dialog;
    }
    auto text = [&](std::string_view key) {
        const Json* value = member(*options, key);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    auto flag = [&](std::string_view key) {
        const Json* value = member(*options, key);
        return value && value->is_boolean() && value->get<bool>();
    };
    dialog.title = text("title");
    dialog.default_path = text("defaultPath");
    dialog.directory = !save && flag("directory");
    dialog.multiple = !save && flag("multiple");
    if (const Json* filters = member(*options, "filters"); filters && filters->is_array()) {
        for (const auto& entry : *filters) {
            const Json* name = member(entry, "name");
            const Json* extensions = member(entry, "extensions");
            if (!name || !name->is_string() || !extensions || !extensions->is_array()) {
                continue;
            }
            FileFilter filter{name->get<std::string>(), {}};
            for (const auto& extension : *extensions) {
                if (extension.is_string()) {
                    filter.extensions.push_back(extension.get<std::string>());
                }
            }
            dialog.filters.push_back(std::move(filter));
        }
    }
    return dialog;
}

} // namespace

PageBridge::PageBridge(App& app, const FrameworkConfig& config, FrameworkServices& services)
    : app_(app), config_(config), services_(services)
{
}

void PageBridge::add_page(std::shared_ptr<PageSession> page) { pages_.push_back(std::move(page)); }

void PageBridge::remove_page(const PageSession& page)
{
    std::erase_if(pages_, [&](const auto& entry) {
        if (entry.get() != &page) {
            return false;
        }
        entry->end();
        return true;
    });
}

void PageBridge::send_event(PageSession& page, const std::string& message, std::string_view event)
{
    if (page.alive() && page.listens_to(event)) {
        page.deliver(message);
    }
}

void PageBridge::emit(std::string_view event, const Json& payload)
{
    const std::string message = event_message(event, payload);
    for (const auto& page : std::vector(pages_)) {
        send_event(*page, message, event);
    }
}

void PageBridge::emit_to(std::string_view window_label, std::string_view event, const Json& payload)
{
    const std::string message = event_message(event, payload);
    for (const auto& page : std::vector(pages_)) {
        if (page->window_label() == window_label) {
            send_event(*page, message, event);
        }
    }
}

std::size_t PageBridge::deliver_to(std::string_view window_label, const std::string& message)
{
    std::size_t count = 0;
    for (const auto& page : std::vector(pages_)) {
        if (page->alive() && page->window_label() == window_label) {
            page->deliver(message);
            ++count;
        }
    }
    return count;
}

void PageBridge::handle(const std::shared_ptr<PageSession>& page, PageRequest request, std::shared_ptr<Reply> reply)
{
    if (request.command.starts_with("plugin:")) {
        if (!config_.allow_framework_command || !config_.allow_framework_command(request.command, page->window_label())) {
            reply->reject("Command " + request.command + " not allowed by ACL");
            return;
        }
        // The updater's work (the network, the package tool) is the application's: it gets the
        // call like one of its own commands, once the permission check has passed.
        if (!request.command.starts_with("plugin:updater|")) {
            handle_framework_command(page, request, reply);
            return;
        }
    }
    const std::string name = request.command;
    bool known = false;
    if (config_.on_command) {
        Call call;
        call.command = std::move(request.command);
        call.arguments = std::move(request.arguments);
        call.window_label = page->window_label();
        call.reply = reply;
        call.channel = [weak = std::weak_ptr(page), ids = std::move(request.channels)](
                           std::uint64_t id) -> std::shared_ptr<Channel> {
            auto owner = weak.lock();
            if (!owner || std::ranges::find(ids, id) == ids.end()) {
                return nullptr;
            }
            return owner->channel(id);
        };
        call.page_present = [weak = std::weak_ptr(page)] {
            auto owner = weak.lock();
            return owner && owner->alive();
        };
        call.dialog_chose = [weak = std::weak_ptr(page)](std::string_view path, bool for_writing) {
            auto owner = weak.lock();
            if (!owner) {
                return false;
            }
            const auto& chosen = for_writing ? owner->chosen_for_writing : owner->chosen_for_reading;
            return chosen.contains(std::string(path));
        };
        try {
            known = config_.on_command(app_, std::move(call));
        } catch (const std::exception& error) {
            reply->reject(std::string("internal error: ") + error.what());
            return;
        }
    }
    if (!known) {
        reply->reject("Command " + name + " not found");
    }
}

void PageBridge::handle_framework_command(
    const std::shared_ptr<PageSession>& page, const PageRequest& request, const std::shared_ptr<Reply>& reply)
{
    const std::string& command = request.command;
    const Json& arguments = request.arguments;
    auto fail = [&](std::string text) { reply->reject(std::move(text)); };
    const std::string& label = page->window_label();

    if (command == "plugin:event|listen") {
        auto event = text_argument(arguments, "event", command);
        auto handler = id_argument(arguments, "handler", command);
        if (!event || !handler) {
            return fail(!event ? event.error() : handler.error());
        }
        page->listeners[*handler] = *event;
        return reply->resolve(*handler);
    }
    if (command == "plugin:event|unlisten") {
        auto handler = id_argument(arguments, "eventId", command);
        if (!handler) {
            return fail(handler.error());
        }
        page->listeners.erase(*handler);
        return reply->resolve(nullptr);
    }
    if (command == "plugin:event|emit" || command == "plugin:event|emit_to") {
        auto event = text_argument(arguments, "event", command);
        if (!event) {
            return fail(event.error());
        }
        if (is_native_event(*event)) {
            return fail("event " + *event + " is reserved for the native side");
        }
        const Json* payload = member(arguments, "payload");
        const Json value = payload ? *payload : Json(nullptr);
        if (command == "plugin:event|emit") {
            emit(*event, value);
        } else {
            auto target = text_argument(arguments, "target", command);
            if (!target) {
                return fail(target.error());
            }
            emit_to(*target, *event, value);
        }
        return reply->resolve(nullptr);
    }
    if (command.starts_with("plugin:window|")) {
        if (command == "plugin:window|available_monitors") {
            Json list = Json::array();
            for (const auto& monitor : app_.monitors()) {
                list.push_back(monitor_json(monitor));
            }
            return reply->resolve(std::move(list));
        }
        if (command == "plugin:window|primary_monitor") {
            return reply->resolve(monitor_json(app_.primary_monitor()));
        }
        auto window = app_.window(label);
        if (!window) {
            return fail("window not found");
        }
        if (command == "plugin:window|show") {
            window->show();
        } else if (command == "plugin:window|hide") {
            window->hide();
        } else if (command == "plugin:window|set_focus") {
            window->set_focus();
        } else if (command == "plugin:window|unminimize") {
            window->unminimize();
        } else if (command == "plugin:window|set_size") {
            auto width = pixels_argument(arguments, "width", command);
            auto height = pixels_argument(arguments, "height", command);
            if (!width || !height) {
                return fail(!width ? width.error() : height.error());
            }
            window->set_size(Size{*width, *height});
        } else if (command == "plugin:window|is_visible") {
            return reply->resolve(window->is_visible());
        } else if (command == "plugin:window|scale_factor") {
            return reply->resolve(window->scale_factor());
        } else if (command == "plugin:window|outer_position") {
            auto position = window->outer_position();
            return reply->resolve(position ? position_json(*position) : Json(nullptr));
        } else if (command == "plugin:window|outer_size") {
            auto size = window->outer_size();
            return reply->resolve(size ? size_json(*size) : Json(nullptr));
        } else if (command == "plugin:window|inner_size") {
            auto size = services_.inner_size(label);
            return reply->resolve(size ? size_json(*size) : Json(nullptr));
        } else if (command == "plugin:window|current_monitor") {
            return reply->resolve(monitor_json(window->current_monitor()));
        } else if (command == "plugin:window|start_dragging") {
            services_.start_dragging(label);
        } else if (command == "plugin:window|internal_toggle_maximize") {
            services_.toggle_maximize(label);
        } else {
            return fail("Command " + command + " not found");
        }
        return reply->resolve(nullptr);
    }
    if (command == "plugin:dialog|open" || command == "plugin:dialog|save") {
        const bool save = command == "plugin:dialog|save";
        FileDialog dialog = read_file_dialog(arguments, save);
        services_.choose_files(label, dialog,
            [reply, save, multiple = dialog.multiple, weak = std::weak_ptr(page)](
                std::expected<std::vector<std::string>, std::string> chosen) {
                if (!chosen) {
                    return reply->reject(chosen.error());
                }
                if (chosen->empty()) {
                    return reply->resolve(nullptr);
                }
                if (auto owner = weak.lock()) {
                    auto& granted = save ? owner->chosen_for_writing : owner->chosen_for_reading;
                    granted.insert(chosen->begin(), chosen->end());
                }
                if (multiple) {
                    return reply->resolve(Json(*chosen));
                }
                reply->resolve(chosen->front());
            });
        return;
    }
    if (command == "plugin:dialog|message" || command == "plugin:dialog|confirm") {
        auto message = text_argument(arguments, "message", command);
        if (!message) {
            return fail(message.error());
        }
        const Json* title = member(arguments, "title");
        const bool confirm = command == "plugin:dialog|confirm";
        services_.show_message(label, title && title->is_string() ? title->get<std::string>() : std::string(), *message,
            confirm, [reply, confirm](std::expected<bool, std::string> answer) {
                if (!answer) {
                    return reply->reject(answer.error());
                }
                reply->resolve(confirm ? Json(*answer) : Json(nullptr));
            });
        return;
    }
    if (command == "plugin:fs|write_text_file") {
        auto path = text_argument(arguments, "path", command);
        auto contents = text_argument(arguments, "contents", command);
        if (!path || !contents) {
            return fail(!path ? path.error() : contents.error());
        }
        // Only the page whose save dialog handed out the path may write it: a path chosen in one
        // window gives no other window (a floating one, say) a way to write files.
        if (!page->chosen_for_writing.contains(*path)) {
            return fail("forbidden path: " + *path + " was not chosen in a save dialog");
        }
        std::ofstream file(*path, std::ios::binary | std::ios::trunc);
        file.write(contents->data(), static_cast<std::streamsize>(contents->size()));
        file.close();
        if (!file) {
            return fail("failed to write " + *path);
        }
        return reply->resolve(nullptr);
    }
    if (command == "plugin:opener|open_url") {
        auto url = text_argument(arguments, "url", command);
        if (!url) {
            return fail(url.error());
        }
        if (!is_openable_url(*url)) {
            return fail("Not allowed to open url " + *url);
        }
        auto opened = services_.open_url_for(*page, *url);
        if (!opened) {
            return fail(opened.error());
        }
        return reply->resolve(nullptr);
    }
    if (command == "plugin:process|restart") {
        if (auto restarted = services_.restart(); !restarted) {
            return fail(restarted.error());
        }
        return;
    }
    if (command == "plugin:process|exit") {
        const Json* code = member(arguments, "code");
        app_.exit(code && code->is_number_integer() ? code->get<int>() : 0);
        return reply->resolve(nullptr);
    }
    fail("Command " + command + " not found");
}

} // namespace vessa::platform
