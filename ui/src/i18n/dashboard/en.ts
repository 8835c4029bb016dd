// English dashboard texts. Views add their own keys here as they are written.
import type { DashboardTable } from "./table";

export const en: DashboardTable = {
  trayToggle: "Show / Hide Vessa",
  trayWidget: "Mini widget on / off",
  trayOverlay: "Game overlay on / off",
  trayQuit: "Quit",
  trayTooltip: (latency, score) => `Vessa by Tavrin - ${latency} - Score ${score}`,
  timeout: "Timeout",
  noticeBrowser: "No live data in a plain browser - Vessa measures your network from its desktop app.",
  noticeAndroid:
    "Vessa's live monitoring engine doesn't run on Android yet. Live here: public IP, network interface and " +
    "Tools → Ping. Every other panel stays empty until it has a native implementation - nothing on this " +
    "screen is simulated.",
  diagTexts: {
    "err.cannot_resolve": "Couldn't find an address for {host}.",
    "err.ipv4_only": "Traceroute only works with IPv4 addresses for now.",
    "err.not_supported": "This isn't available on this platform yet.",
    "err.traceroute_failed": "The traceroute couldn't run ({detail}).",
    "err.no_ports": "Enter at least one port.",
    "err.too_many_ports": "At most {max} ports can be checked at once.",
    "err.too_many_addresses": "At most {max} addresses can be pinged at once.",
    "err.unknown_target": "Unknown target ({id}).",
    "err.no_dns_records": "No DNS records found for {host}.",
    "err.dns_config_unreadable": "The system's DNS settings couldn't be read ({detail}).",
    "err.speed_test_rejected": "The speed test server refused the request ({detail}).",
    "err.network": "Network error ({detail}).",
    "err.no_readings": "No readings yet. Try again in a second.",
    "err.internal": "Something went wrong ({detail}).",
    "unit.s": "s",
    "unit.min": "min",
    "unit.h": "h",
  },
};
