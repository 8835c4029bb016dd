#include "desktop/task_spawn.hpp"

#include <algorithm>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vessa::desktop {

namespace {

// The process's runtime, made on first use. It is never destroyed: detached tasks may still be
// running when the process ends, and joining them at exit could hang the exit.
boost::asio::thread_pool& runtime_pool()
{
    static auto* pool = new boost::asio::thread_pool(std::max(2U, std::thread::hardware_concurrency()));
    return *pool;
}

} // namespace

void spawn_detached(boost::asio::awaitable<void> task)
{
    boost::asio::co_spawn(runtime_pool(), std::move(task), boost::asio::detached);
}

} // namespace vessa::desktop
