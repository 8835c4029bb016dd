#include "tests/lab/lab_server.hpp"

#include "tests/lab/lab_error.hpp"

#include <cstdio>
#include <future>
#include <memory>

namespace vessa::lab {

RunningServer::RunningServer(const NamespaceEntry& entry, std::unique_ptr<LabServer> server)
    : work_(io_.get_executor()), server_(std::move(server))
{
    // Shared with the thread: set_value may still be returning when the constructor moves on.
    auto started = std::make_shared<std::promise<void>>();
    auto ready = started->get_future();
    thread_ = std::thread([this, entry, started] {
        try {
            enter_namespace(entry);
            server_->start(io_);
            started->set_value();
        } catch (...) {
            started->set_exception(std::current_exception());
            return;
        }
        try {
            io_.run();
        } catch (const std::exception& error) {
            // A server that throws from a handler has a bug; the test that uses it will fail on the
            // missing answers, and the message says why.
            std::fprintf(stderr, "lab server stopped: %s\n", error.what());
        }
    });
    try {
        ready.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

RunningServer::~RunningServer()
{
    io_.stop();
    thread_.join();
    server_.reset();
}

} // namespace vessa::lab
