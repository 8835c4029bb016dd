// Where each tool's view registers itself with the tools view: import the view and add one line
// `toolId: View` below (ids and order are in ./tool-list.ts). A tool without an entry shows an
// empty panel. Every view gets `active` (whether its tab is the one shown); the frame creates,
// hides and removes the views, and a view stops its own runs, streams and timers when removed.
import type { FunctionComponent } from "preact";
import { HistoryTool } from "./history/HistoryTool";
import { LongrunTool } from "./longrun/LongrunTool";
import { MtrTool } from "./mtr/MtrTool";
import { MtuTool } from "./mtr/MtuTool";
import { PingTool } from "./ping/PingTool";
import { TracerouteTool } from "./ping/TracerouteTool";
import { SubnetTool } from "./subnet/SubnetTool";
import { SystemTool } from "./system/SystemTool";
import type { ToolId } from "./tool-list";

export interface ToolViewProps {
  active: boolean;
}

export const TOOL_VIEWS: Partial<Record<ToolId, FunctionComponent<ToolViewProps>>> = {
  ping: PingTool,
  traceroute: TracerouteTool,
  mtr: MtrTool,
  subnet: SubnetTool,
  mtu: MtuTool,
  longrun: LongrunTool,
  system: SystemTool,
  history: HistoryTool,
};
