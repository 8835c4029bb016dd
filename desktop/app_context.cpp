#include "desktop/app_context.hpp"

#include <exception>
#include <optional>

#include <pthread.h>

#include "data/assets/asset_table.hpp"
#include "data/context/identity.hpp"
#include "desktop/self_update_build.hpp"

namespace vessa::desktop {

namespace {

constexpr std::string_view kIdentifier = data::kApplicationIdentifier;
constexpr std::string_view kProductName = data::kProductName;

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
        .version = self_update_build().version,
        .main_window = std::move(main),
        .permissions = allow_list(),
    };
}

WindowIcon default_window_icon()
{
    // A green slanted stroke cut by a thin dark slash, on a near-black square whose corners fade
    // out.
    WindowIcon icon;
    icon.rgba.resize(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* pixel = &icon.rgba[static_cast<std::size_t>((y * 16 + x) * 4)];
            const bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
            const bool stroke = y >= 3 && y <= 12 && (x == 4 + (y - 3) / 2 || x == 5 + (y - 3) / 2
                || x == 11 - (y - 3) / 2 || x == 12 - (y - 3) / 2);
            const bool slash = x + y == 17;
            if (stroke && !slash) {
                pixel[0] = 0x3d; pixel[1] = 0xdc; pixel[2] = 0x84; pixel[3] = 0xff;
            } else {
                pixel[0] = 0x12; pixel[1] = 0x14; pixel[2] = 0x16; pixel[3] = corner ? 0x10 : 0xff;
            }
        }
    }
    return icon;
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

std::optional<platform::PageAsset> built_in_page_asset(std::string_view path)
{
    const data::Asset* asset = data::find_asset(path);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return platform::PageAsset{std::string(asset->mime_type), data::decompress(*asset)};
}

std::optional<platform::EncodedPageAsset> built_in_encoded_asset(std::string_view path)
{
    const data::Asset* asset = data::find_asset(path);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return platform::EncodedPageAsset{std::string(asset->mime_type), asset->brotli, asset->gzip};
}

} // namespace vessa::desktop
