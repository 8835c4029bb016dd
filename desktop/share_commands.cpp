#include "desktop/share_commands.hpp"

#include "core/common/maker_service.hpp"
#include "core/runtime/blocking.hpp"
#include "core/share/report_check.hpp"

namespace vessa::desktop {

share::SharedReport share_preview_command(share::ShareInput run)
{
    return share::build_shared_report(run);
}

boost::asio::awaitable<std::expected<share::Receipt, std::string>> share_send_command(share::SharedReport report)
{
    if (auto checked = share::check_shareable_report(report); !checked) {
        co_return std::unexpected(std::move(checked.error()));
    }
    auto send = [report = std::move(report)] { return share::send_report(report, maker_origins()); };
    co_return co_await run_blocking(std::move(send));
}

} // namespace vessa::desktop
