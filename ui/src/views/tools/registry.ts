// Where each tool's view registers itself with the tools view: import the view and add one line
// `toolId: View` below (ids and order are in ./tool-list.ts). A tool without an entry shows an
// empty panel. Every view gets `active` (whether its tab is the one shown); the frame creates,
// hides and removes the views, and a view stops its own runs, streams and timers when removed.
import type { FunctionComponent } from "preact";
import { ClockCheckTool } from "./clock/ClockCheckTool";
import { DnsInspectorTool } from "./dns-inspector/DnsInspectorTool";
import { HistoryTool } from "./history/HistoryTool";
import { HttpTimingTool } from "./http-timing/HttpTimingTool";
import { LanDevicesTool } from "./lan/LanDevicesTool";
import { LongrunTool } from "./longrun/LongrunTool";
import { MtrTool } from "./mtr/MtrTool";
import { MtuTool } from "./mtr/MtuTool";
import { NatTestTool } from "./nat/NatTestTool";
import { PingTool } from "./ping/PingTool";
import { TracerouteTool } from "./ping/TracerouteTool";
import { DnsLookupTool } from "./port-check/DnsLookupTool";
import { PortCheckTool } from "./port-check/PortCheckTool";
import { PortScanTool } from "./port-scan/PortScanTool";
import { SubnetTool } from "./subnet/SubnetTool";
import { SystemTool } from "./system/SystemTool";
import { TlsCertificateTool } from "./tls/TlsCertificateTool";
import { WhoisTool } from "./whois/WhoisTool";
import { WakeOnLanTool } from "./wol/WakeOnLanTool";
import type { ToolId } from "./tool-list";

export interface ToolViewProps {
  active: boolean;
}

export const TOOL_VIEWS: Partial<Record<ToolId, FunctionComponent<ToolViewProps>>> = {
  ping: PingTool,
  traceroute: TracerouteTool,
  portCheck: PortCheckTool,
  dnsLookup: DnsLookupTool,
  mtr: MtrTool,
  portScan: PortScanTool,
  dnsInspector: DnsInspectorTool,
  subnet: SubnetTool,
  wol: WakeOnLanTool,
  ntp: ClockCheckTool,
  http: HttpTimingTool,
  tls: TlsCertificateTool,
  whois: WhoisTool,
  mtu: MtuTool,
  nat: NatTestTool,
  lan: LanDevicesTool,
  longrun: LongrunTool,
  system: SystemTool,
  history: HistoryTool,
};
