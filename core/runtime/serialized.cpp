#include "core/runtime/serialized.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vessa {

bool is_strand(const boost::asio::any_io_executor& executor)
{
    return executor.target<boost::asio::strand<boost::asio::any_io_executor>>() != nullptr ||
           executor.target<boost::asio::strand<boost::asio::io_context::executor_type>>() != nullptr ||
           executor.target<boost::asio::strand<boost::asio::thread_pool::executor_type>>() != nullptr;
}

} // namespace vessa
