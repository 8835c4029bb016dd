// English texts of the tools table. Views of the tools add their keys here.
import { enInspection } from "./en-inspection";
import { enLan } from "./en-lan";

export const en: Record<string, string> = {
  setExportHistory: "Export history (CSV)",
  setExportHistorySub: "Past ping, trace and other tool runs as a file to share",
  setExportHistoryNone: "There is no tool history to export yet.",
  ...enInspection,
  ...enLan,
};
