// The one pattern for a server in the lab: a class derived from LabServer, started in a node's
// namespace with LabNetwork::start_server<T>(node, args...). Each server gets its own thread and
// io_context; start() runs on that thread, inside the namespace, so the sockets it opens belong to
// the node. The lab stops the io_context and destroys the server at teardown.
#pragma once

#include "tests/lab/namespace_entry.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>

namespace vessa::lab {

class LabServer {
public:
    virtual ~LabServer() = default;
    // Open and bind the server's sockets and queue their first work (co_spawn, async_receive ...)
    // on io. Throwing here makes start_server throw; returning means the server is ready.
    virtual void start(boost::asio::io_context& io) = 0;
};

// A started server with its thread; stops in its destructor.
class RunningServer {
public:
    RunningServer(const NamespaceEntry& entry, std::unique_ptr<LabServer> server);
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    LabServer& server() { return *server_; }

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::unique_ptr<LabServer> server_;
    std::thread thread_;
};

} // namespace vessa::lab
