#include "desktop/share_commands.hpp"

#include <algorithm>

#include "core/common/maker_service.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::desktop {

namespace {

// The reports this process has shown; the page sends them later from its queue, while it runs.
PreviewedReports& previewed_reports()
{
    static PreviewedReports reports;
    return reports;
}

} // namespace

void PreviewedReports::remember(const std::string& text)
{
    const std::lock_guard lock(mutex_);
    if (std::ranges::find(texts_, text) != texts_.end()) {
        return;
    }
    if (texts_.size() >= capacity_) {
        texts_.pop_front();
    }
    texts_.push_back(text);
}

bool PreviewedReports::contains(const std::string& text) const
{
    const std::lock_guard lock(mutex_);
    return std::ranges::find(texts_, text) != texts_.end();
}

share::SharedReport share_preview_command(share::ShareInput run)
{
    share::SharedReport report = share::build_shared_report(run);
    previewed_reports().remember(share::write_shared_report(report));
    return report;
}

boost::asio::awaitable<std::expected<share::Receipt, std::string>> share_send_command(share::SharedReport report)
{
    if (!previewed_reports().contains(share::write_shared_report(report))) {
        co_return std::unexpected(std::string("this report was not previewed"));
    }
    auto send = [report = std::move(report)] { return share::send_report(report, maker_origins()); };
    co_return co_await run_blocking(std::move(send));
}

} // namespace vessa::desktop
