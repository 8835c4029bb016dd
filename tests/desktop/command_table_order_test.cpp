#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "desktop/commands.hpp"

namespace vessa::desktop {
namespace {

// Every command the page may call, in the order the table keeps them, with how each runs. The
// table holds the commands whose bodies exist; they must appear in this order and run this way.
constexpr std::pair<std::string_view, Run> kAllCommands[] = {
        {"get_app_status", Run::task},
        {"get_service_targets", Run::task},
        {"get_ping_mode", Run::task},
        {"get_network_info", Run::task},
        {"get_public_ip", Run::task},
        {"get_network_geo", Run::task},
        {"set_active_target", Run::task},
        {"get_history", Run::task},
        {"get_range_score", Run::task},
        {"get_incidents", Run::task},
        {"clear_incidents", Run::task},
        {"incidents_to_csv", Run::task},
        {"run_speed_test", Run::task},
        {"run_diagnostics", Run::task},
        {"get_settings", Run::task},
        {"update_settings", Run::task},
        {"update_overlay_settings", Run::task},
        {"update_widget_settings", Run::task},
        {"enter_widget_mode", Run::task},
        {"show_main_window", Run::inline_call},
        {"quit_app", Run::inline_call},
        {"set_tray_texts", Run::inline_call},
        {"relaunch_as_admin", Run::inline_call},
        {"tools_ping_start", Run::task},
        {"tools_traceroute_start", Run::task},
        {"tools_stop", Run::task},
        {"tools_port_check", Run::task},
        {"tools_dns_lookup", Run::task},
        {"get_tool_history", Run::task},
        {"clear_tool_history", Run::task},
        {"get_system_snapshot", Run::task},
        {"get_processes", Run::task},
        {"kill_process", Run::task},
        {"list_games", Run::task},
        {"list_game_servers", Run::task},
        {"ping_game_servers", Run::task},
        {"open_game_server_ping_window", Run::task},
        {"tool_stream_stop", Run::inline_call},
        {"tool_mtr_start", Run::inline_call},
        {"tool_portscan_start", Run::inline_call},
        {"tool_lan_network", Run::task},
        {"tool_lanscan_start", Run::inline_call},
        {"tool_mtu_start", Run::inline_call},
        {"tool_dns_inspect", Run::task},
        {"tool_dns_compare", Run::task},
        {"tool_subnet_calc", Run::inline_call},
        {"tool_subnet_split", Run::inline_call},
        {"tool_wol_send", Run::task},
        {"tool_ntp_check", Run::task},
        {"tool_http_timing", Run::task},
        {"tool_tls_inspect", Run::task},
        {"tool_rdap_lookup", Run::task},
        {"tool_rdap_offline", Run::task},
        {"tool_nat_test", Run::task},
        {"tool_ip_test", Run::task},
        {"longrun_start", Run::task},
        {"longrun_stop", Run::task},
        {"longrun_running", Run::inline_call},
        {"longrun_samples", Run::task},
        {"longrun_sessions", Run::task},
        {"longrun_set_summary", Run::task},
        {"longrun_delete", Run::task},
        {"history_csv", Run::task},
        {"normalize_site", Run::inline_call},
        {"starter_list", Run::inline_call},
        {"check_site", Run::task},
        {"check_connectivity", Run::task},
        {"default_controls", Run::inline_call},
        {"network_context", Run::task},
        {"dns_interception", Run::task},
        {"hold_test", Run::task},
        {"hold_auto_sites", Run::inline_call},
        {"hold_compare", Run::task},
        {"save_run", Run::inline_call},
        {"list_runs", Run::inline_call},
        {"delete_run", Run::inline_call},
        {"delete_all_runs", Run::inline_call},
        {"write_export", Run::inline_call},
        {"read_import", Run::inline_call},
        {"parse_sites", Run::inline_call},
        {"share_preview", Run::inline_call},
        {"share_send", Run::task},
        {"explorer_aggregate", Run::task},
        {"connection_info", Run::task},
        {"promo_pick", Run::inline_call},
};

TEST(CommandTableTest, RowsFollowTheCommandOrderAndRunAsDeclared)
{
    std::size_t next = 0;
    for (const auto& command : command_table()) {
        while (next < std::size(kAllCommands) && kAllCommands[next].first != command.name) {
            ++next;
        }
        ASSERT_LT(next, std::size(kAllCommands)) << command.name << " is unknown or out of order";
        EXPECT_EQ(command.run, kAllCommands[next].second) << command.name;
        ++next;
    }
}

} // namespace
} // namespace vessa::desktop
