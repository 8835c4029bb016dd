#include "core/toolruns/run_registry.hpp"


#include "platform/base/random.hpp"

namespace vessa {

std::string format_run_id(std::uint64_t number)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (std::size_t index = text.size(); index-- > 0; number >>= 4) {
        text[index] = digits[number & 0xf];
    }
    return text;
}

boost::asio::awaitable<RegisteredRun> register_tool_run(ToolRunRegistry& registry)
{
    RegisteredRun run{format_run_id(random_u64()), CancelFlag()};
    auto runs = co_await registry.lock();
    (*runs)[run.run_id] = run.cancel;
    co_return run;
}

boost::asio::awaitable<void> stop_tool_run(ToolRunRegistry& registry, std::string run_id)
{
    auto runs = co_await registry.lock();
    if (const auto found = runs->find(run_id); found != runs->end()) {
        found->second.cancel();
    }
}

boost::asio::awaitable<void> unregister_tool_run(ToolRunRegistry& registry, std::string run_id)
{
    auto runs = co_await registry.lock();
    runs->erase(run_id);
}

} // namespace vessa
