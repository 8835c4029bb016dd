// The clock check's page logic: the servers asked, the verdict and the per-server figures.
import { toolsText } from "../../../i18n/tools-texts";
import type { Tone } from "../../../theme/tones";
import { cleanHost } from "../shared/text";
import type { NtpReport, NtpResult } from "../../../bridge";
import { formatFineMs } from "../../../format/format";
export type { NtpReport, NtpResult };

export const BUILT_IN_SERVERS = ["time.cloudflare.com", "pool.ntp.org", "time.google.com"] as const;

export function ntpServers(extra: string): string[] {
  const host = cleanHost(extra);
  return host === "" ? [...BUILT_IN_SERVERS] : [...BUILT_IN_SERVERS, host];
}

export function verdictTone(kind: string): Tone {
  if (kind === "ok") return "good";
  if (kind === "drift") return "warn";
  return "bad";
}

export function verdictLines(verdict: NtpReport["verdict"]): string[] {
  const size = Math.abs(verdict.offsetMs ?? 0);
  const lines: string[] = [];
  switch (verdict.kind) {
    case "ok":
      return [toolsText("ntpVerdictOk", { ms: Math.round(size) })];
    case "drift":
      lines.push(toolsText("ntpVerdictDrift", { s: Math.round(size / 1000) }));
      break;
    case "off":
      lines.push(toolsText("dyNtpVerdictOff", { minutes: Math.max(1, Math.round(size / 60_000)) }));
      break;
    default:
      return [toolsText("ntpVerdictNone")];
  }
  if (typeof verdict.offsetMs === "number") {
    lines.push(toolsText(verdict.offsetMs < 0 ? "dyNtpAhead" : "dyNtpBehind"));
  }
  return lines;
}

const milliseconds = formatFineMs;

export function offsetText(offsetMs: number | null): string {
  if (offsetMs === null || offsetMs === undefined) return "–";
  const sign = offsetMs < 0 ? "-" : "+";
  const size = Math.abs(offsetMs);
  if (size >= 10_000) return `${sign}${(size / 1000).toFixed(1)} s`;
  return `${sign}${milliseconds(size)} ms`;
}

export function offsetTone(offsetMs: number | null): Tone | null {
  if (offsetMs === null || offsetMs === undefined) return null;
  return Math.abs(offsetMs) < 1000 ? "good" : "warn";
}

export function delayText(delayMs: number | null): string {
  if (delayMs === null || delayMs === undefined) return "–";
  return `${milliseconds(delayMs)} ms`;
}

// The text of a server's failure; a network failure also says what failed, when the native side
// knows it.
export function serverErrorText(code: string, refId: string | null, detail?: string | null): string {
  switch (code) {
    case "resolve_failed":
      return toolsText("ntpErrResolve");
    case "timeout":
      return toolsText("ntpErrTimeout");
    case "kiss":
      return toolsText("ntpErrKiss", { code: refId ?? "" });
    case "unsynchronised":
      return toolsText("ntpErrUnsync");
    case "bad_response":
      return toolsText("ntpErrBad");
    default:
      return detail ? `${toolsText("ntpErrIo")} (${detail})` : toolsText("ntpErrIo");
  }
}
