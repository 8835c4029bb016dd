// How code gets into a lab namespace: a thread joins the namespace's network stack with setns(),
// and optionally a private mount namespace in which files are bind-mounted over system files
// (the namespace's resolv.conf and hosts, the lab's CA bundle over the system trust store).
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vessa::lab {

struct BindMount {
    std::filesystem::path source;
    std::filesystem::path target;
};

struct NamespaceEntry {
    int network_fd = -1; // borrowed from the lab's NetworkNamespace; -1 stays in the current one
    // Applied in a private mount namespace; none means the thread keeps the process's mounts.
    std::vector<BindMount> mounts;
};

// Moves the calling thread into the entry's namespaces; throws LabError. Meant for a thread of its
// own: the thread cannot come back.
void enter_namespace(const NamespaceEntry& entry);

// Runs fn on a fresh thread that first enters the namespace, waits for it and hands back its result
// or rethrows its exception. Sockets fn opens belong to the namespace (and die with the thread's
// work unless fn hands them out).
template <class F>
std::invoke_result_t<F> run_in_namespace(const NamespaceEntry& entry, F&& fn)
{
    using R = std::invoke_result_t<F>;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        std::thread worker([&] {
            try {
                enter_namespace(entry);
                std::forward<F>(fn)();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure) {
            std::rethrow_exception(failure);
        }
    } else {
        std::optional<R> result;
        std::thread worker([&] {
            try {
                enter_namespace(entry);
                result.emplace(std::forward<F>(fn)());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(*result);
    }
}

} // namespace vessa::lab
