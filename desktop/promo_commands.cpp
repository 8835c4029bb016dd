#include "desktop/promo_commands.hpp"

#include <chrono>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/clock.hpp"
#include "core/promo/promo_envelope.hpp"
#include "core/promo/promo_pick.hpp"
#include "core/promo/promo_refresh.hpp"
#include "core/runtime/blocking.hpp"
#include "data/context/identity.hpp"
#include "desktop/setup.hpp"

namespace vessa::desktop {

namespace {

std::uint64_t unix_seconds_now()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

std::uint64_t unix_nanoseconds_now()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

boost::asio::awaitable<void> promo_refresh_task(std::filesystem::path cache_path)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    for (;;) {
        auto pass = [cache_path] { return promo::run_promo_refresh_pass(cache_path, promo::promo_endpoints(), unix_seconds_now()); };
        co_await run_blocking(std::move(pass));
        boost::asio::steady_timer pause(executor, std::chrono::seconds(promo::kPromoPassPauseS));
        co_await pause.async_wait(boost::asio::use_awaitable);
    }
}

} // namespace

std::optional<std::filesystem::path> promo_cache_path()
{
    auto folder = app_data_dir(data::kApplicationIdentifier);
    if (!folder) {
        return std::nullopt;
    }
    return *folder / "promo-cache.json";
}

void spawn_promo_refresh(const boost::asio::any_io_executor& executor)
{
    auto cache_path = promo_cache_path();
    if (!cache_path) {
        return;
    }
    boost::asio::co_spawn(executor, promo_refresh_task(std::move(*cache_path)), boost::asio::detached);
}

json::Json promo_pick(platform::App&)
{
    std::optional<promo::PromoConfig> config;
    const auto cache_path = promo_cache_path();
    const auto key = promo::promo_verifying_key();
    if (cache_path && key) {
        config = promo::open_promo_envelope(*cache_path, *key);
    }
    const auto pick = promo::pick_promo(config ? *config : promo::builtin_promo_config(), unix_nanoseconds_now());
    return pick ? pick->to_json() : json::Json(nullptr);
}

} // namespace vessa::desktop
