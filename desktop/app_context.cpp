#include "desktop/app_context.hpp"

#include <exception>
#include <optional>

#include <pthread.h>

#ifndef VESSA_VERSION
#error "VESSA_VERSION must come from the build (the project's version)"
#endif

namespace vessa::desktop {

namespace {

constexpr std::string_view kIdentifier = "com.tavrin.vessa";
constexpr std::string_view kProductName = "Vessa by Tavrin";

struct ContextJob {
    std::optional<AppContext> context;
    std::string failure;
};

void* build_on_thread(void* argument)
{
    auto* job = static_cast<ContextJob*>(argument);
    try {
        job->context = build_app_context();
    } catch (const std::exception& error) {
        job->failure = error.what();
    } catch (...) {
        job->failure = "unknown failure";
    }
    return nullptr;
}

} // namespace

AppContext build_app_context()
{
    platform::WindowConfig main;
    main.label = "main";
    main.title = std::string(kProductName);
    main.path = "/index.html";
    main.size = {1320, 860};
    main.min_size = platform::Size{380, 560};
    // Created hidden: setup decides whether the program starts as the main window or as the widget.
    main.visible = false;
    return AppContext{
        .identifier = kIdentifier,
        .product_name = kProductName,
        .binary_name = "vessa",
        .version = VESSA_VERSION,
        .main_window = std::move(main),
        .permissions = allow_list(),
    };
}

std::expected<AppContext, ContextFailure> build_app_context_on_large_stack()
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return std::unexpected(ContextFailure{101, "unable to create thread with 8MiB stack"});
    }
    ContextJob job;
    pthread_t thread{};
    const bool started = pthread_attr_setstacksize(&attributes, kContextStackBytes) == 0
        && pthread_create(&thread, &attributes, &build_on_thread, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) {
        return std::unexpected(ContextFailure{101, "unable to create thread with 8MiB stack"});
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        return std::unexpected(ContextFailure{101, "the application context failed during its creation: " + job.failure});
    }
    return std::move(*job.context);
}

} // namespace vessa::desktop
