// How one incident reads in the log.
import type { Incident } from "../../bridge/types";
import type { DashboardTexts } from "../../i18n/dashboard-texts";
import type { Tone } from "../../theme/tones";

export function incidentKind(kind: string, texts: DashboardTexts): { word: string; tone: Tone | null } {
  switch (kind) {
    case "packetLoss":
      return { word: texts.table.kindPacketLoss, tone: "bad" };
    case "highLatency":
      return { word: texts.table.kindHighLatency, tone: "warn" };
    case "highJitter":
      return { word: texts.table.kindHighJitter, tone: "warn" };
    default:
      return { word: kind, tone: null };
  }
}

export function incidentDetail(incident: Incident, texts: DashboardTexts): string {
  const { kind, value } = incident.detail ?? { kind: "" };
  switch (kind) {
    case "timeout":
      return texts.diag("incident.timeout");
    case "lossSpike":
      return texts.diag("incident.loss_spike", { loss_pct: value });
    case "jitterSpike":
      return texts.diag("incident.jitter_spike", { jitter_ms: value });
    case "latencySpike":
      return texts.diag("incident.latency_spike", { latency_ms: value });
    default:
      return String(kind ?? "");
  }
}

export function incidentTarget(incident: Incident, texts: DashboardTexts): string {
  if (incident.targetId === "gateway") return texts.diag("label.router");
  if (incident.targetId === "wan") return texts.diag("label.wan");
  return incident.targetLabel;
}
