#include "desktop/commands.hpp"

#include "core/dns/dns_lookup_command.hpp"
#include "core/dnsinspect/compare.hpp"
#include "core/dnsinspect/inspect_query.hpp"
#include "core/explorer/explorer_aggregate.hpp"
#include "core/gameservers/game_servers.hpp"
#include "core/holdtest/hold_commands.hpp"
#include "core/iptest/ip_test.hpp"
#include "core/lanscan/lan_network.hpp"
#include "core/longrun/longrun_commands.hpp"
#include "core/monitor/history_commands.hpp"
#include "core/net/network_info_command.hpp"
#include "core/ntp/ntp_check.hpp"
#include "core/portcheck/port_check.hpp"
#include "core/publicip/public_ip_commands.hpp"
#include "core/rdap/rdap_lookup.hpp"
#include "core/speedtest/speed_test.hpp"
#include "core/stun/nat_test.hpp"
#include "core/subnet/subnet_tools.hpp"
#include "core/system/system_commands.hpp"
#include "core/toolruns/tool_history.hpp"
#include "core/wol/wake_on_lan.hpp"
#include "desktop/app_status_command.hpp"
#include "desktop/censorship_commands.hpp"
#include "desktop/diagnosis_command.hpp"
#include "desktop/engine/elevation.hpp"
#include "desktop/engine/floating.hpp"
#include "desktop/engine/settings.hpp"
#include "desktop/engine/tray.hpp"
#include "desktop/game_server_window.hpp"
#include "desktop/promo_commands.hpp"
#include "desktop/saved_runs.hpp"
#include "desktop/share_commands.hpp"
#include "desktop/shell_commands.hpp"
#include "desktop/streams/mtr_command.hpp"
#include "desktop/streams/mtu_command.hpp"
#include "desktop/streams/scan_commands.hpp"
#include "desktop/streams/stream_commands.hpp"
#include "desktop/tool_run_commands.hpp"
#include "desktop/tools_commands.hpp"

namespace vessa::desktop {

namespace {

// To add a command, put its row where the command stands in the list (rows keep that order):
//   task_command<&body, "key", ...>("name")    runs as a detached task on the async runtime
//   inline_command<&body, "key", ...>("name")  answers on the event loop's thread
// The keys name the body's keyed parameters in decode order (see dispatch/command.hpp).
constexpr Command kCommands[] = {
    task_command<&get_app_status_command>("get_app_status"),
    task_command<&monitor::get_service_targets>("get_service_targets"),
    task_command<&get_ping_mode>("get_ping_mode"),
    task_command<&net::get_network_info>("get_network_info"),
    task_command<&get_public_ip>("get_public_ip"),
    task_command<&get_network_geo>("get_network_geo"),
    task_command<&monitor::set_active_target, "targetId">("set_active_target"),
    task_command<&monitor::get_history, "targetId", "range">("get_history"),
    task_command<&monitor::get_range_score, "targetId", "range">("get_range_score"),
    task_command<&monitor::get_incidents>("get_incidents"),
    task_command<&monitor::clear_incidents>("clear_incidents"),
    task_command<&monitor::incidents_to_csv>("incidents_to_csv"),
    task_command<&speedtest::run_speed_test, "bytes">("run_speed_test"),
    task_command<&run_diagnostics, "targetId">("run_diagnostics"),
    task_command<&get_settings>("get_settings"),
    task_command<&update_settings_command, "settings">("update_settings"),
    task_command<&update_overlay_settings, "overlay">("update_overlay_settings"),
    task_command<&update_widget_settings, "widget">("update_widget_settings"),
    task_command<&enter_widget_mode>("enter_widget_mode"),
    inline_command<&show_main_window>("show_main_window"),
    inline_command<&quit_app>("quit_app"),
    inline_command<&set_tray_texts, "texts">("set_tray_texts"),
    inline_command<&relaunch_as_admin>("relaunch_as_admin"),
    task_command<&tools_ping_start, "host", "count", "intervalMs", "options">("tools_ping_start"),
    task_command<&tools_traceroute_start, "host">("tools_traceroute_start"),
    task_command<&tools_stop, "runId">("tools_stop"),
    task_command<&portcheck::tools_port_check, "host", "ports">("tools_port_check"),
    task_command<&tools_dns_lookup, "host">("tools_dns_lookup"),
    task_command<&get_tool_history, "tool", "limit">("get_tool_history"),
    task_command<&clear_tool_history, "tool">("clear_tool_history"),
    task_command<&system::get_system_snapshot>("get_system_snapshot"),
    task_command<&system::get_processes, "sortBy", "limit">("get_processes"),
    task_command<&system::kill_process, "pid">("kill_process"),
    task_command<&gameservers::list_games>("list_games"),
    task_command<&gameservers::list_game_servers, "gameSlug">("list_game_servers"),
    task_command<&gameservers::ping_game_servers, "addresses">("ping_game_servers"),
    task_command<&open_game_server_ping_window>("open_game_server_ping_window"),
    inline_command<&stop_tool_stream, "id">("tool_stream_stop"),
    inline_command<&tool_mtr_start, "host", "onEvent">("tool_mtr_start"),
    inline_command<&tool_portscan_start, "host", "preset", "custom", "onEvent">("tool_portscan_start"),
    task_command<&lanscan::tool_lan_network>("tool_lan_network"),
    inline_command<&tool_lanscan_start, "request", "onEvent">("tool_lanscan_start"),
    inline_command<&tool_mtu_start, "host", "onEvent">("tool_mtu_start"),
    task_command<&dnsinspect::tool_dns_inspect, "query">("tool_dns_inspect"),
    task_command<&dnsinspect::tool_dns_compare, "queries">("tool_dns_compare"),
    inline_command<&tool_subnet_calc, "input">("tool_subnet_calc"),
    inline_command<&tool_subnet_split, "input", "newPrefix">("tool_subnet_split"),
    task_command<&wol::tool_wol_send, "request">("tool_wol_send"),
    task_command<&ntp::tool_ntp_check, "servers">("tool_ntp_check"),
    task_command<&http_timing_command, "url">("tool_http_timing"),
    task_command<&tls_inspect_command, "request">("tool_tls_inspect"),
    task_command<&tool_rdap_lookup, "input">("tool_rdap_lookup"),
    task_command<&rdap_offline_command, "input">("tool_rdap_offline"),
    task_command<&stun::tool_nat_test>("tool_nat_test"),
    task_command<&iptest::tool_ip_test>("tool_ip_test"),
    task_command<&longrun::longrun_start, "config">("longrun_start"),
    task_command<&longrun::longrun_stop>("longrun_stop"),
    inline_command<&longrun_running>("longrun_running"),
    task_command<&longrun::longrun_samples, "sessionId", "afterId", "limit">("longrun_samples"),
    task_command<&longrun::longrun_sessions>("longrun_sessions"),
    task_command<&longrun::longrun_set_summary, "sessionId", "summary">("longrun_set_summary"),
    task_command<&longrun::longrun_delete, "sessionId">("longrun_delete"),
    task_command<&history_csv>("history_csv"),
    inline_command<&normalize_site, "input">("normalize_site"),
    inline_command<&starter_list, "country">("starter_list"),
    task_command<&check_site, "site">("check_site"),
    task_command<&check_connectivity, "country", "controls">("check_connectivity"),
    inline_command<&default_controls, "country">("default_controls"),
    task_command<&network_context_command>("network_context"),
    task_command<&dns_interception>("dns_interception"),
    task_command<&holdtest::hold_test_command, "input">("hold_test"),
    inline_command<&hold_auto_sites_command>("hold_auto_sites"),
    task_command<&holdtest::hold_compare_command, "site", "control">("hold_compare"),
    inline_command<&save_run, "id", "run">("save_run"),
    inline_command<&list_runs>("list_runs"),
    inline_command<&delete_run, "id">("delete_run"),
    inline_command<&delete_all_runs>("delete_all_runs"),
    inline_command<&write_export, "path", "contents">("write_export"),
    inline_command<&read_import, "path">("read_import"),
    inline_command<&parse_sites_command, "text">("parse_sites"),
    inline_command<&share_preview_command, "run">("share_preview"),
    task_command<&share_send_command, "report">("share_send"),
    task_command<&explorer::explorer_aggregate, "country">("explorer_aggregate"),
    task_command<&connection_info_command>("connection_info"),
    inline_command<&promo_pick>("promo_pick"),
};

} // namespace

std::span<const Command> command_table()
{
    return kCommands;
}

} // namespace vessa::desktop
