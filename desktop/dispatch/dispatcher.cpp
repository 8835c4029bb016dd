#include "desktop/dispatch/dispatcher.hpp"

#include "desktop/permissions.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::desktop {

const Command* find_command(std::span<const Command> table, std::string_view name)
{
    for (const Command& command : table) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

bool dispatch_command(platform::App& app, platform::Call call, const ManagedState& managed,
    std::span<const Command> table, const boost::asio::any_io_executor& runtime)
{
    if (is_framework_command(call.command) && !is_allowed(call.command, call.window_label)) {
        call.reply->reject(Json(not_allowed_text(call.command)));
        return true;
    }
    const Command* command = find_command(table, call.command);
    if (command == nullptr) {
        return false;
    }
    Invocation invocation{&app, std::move(call), managed, runtime};
    if (command->run == Run::inline_call) {
        command->run_inline(invocation);
    } else {
        spawn_detached(runtime, command->run_task(std::move(invocation)), "command " + std::string(command->name));
    }
    return true;
}

} // namespace vessa::desktop
