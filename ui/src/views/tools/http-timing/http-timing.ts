// HTTP timing's page logic: the phase waterfall, sizes, rows and error texts of one request.
import { toolsText } from "../../../i18n/tools-texts";
import type { Tone } from "../../../theme/tones";
import { verdictText } from "../tls/tls-certificate";
import type { Hop, TimingReport } from "../../../bridge";
export type { Hop, TimingReport };

export const PHASES = [
  { field: "dnsMs", label: "httpPhaseDns", colour: "#8E7CFF" },
  { field: "connectMs", label: "httpPhaseTcp", colour: "#4DA3FF" },
  { field: "tlsMs", label: "httpPhaseTls", colour: "#B45FE0" },
  { field: "ttfbMs", label: "httpPhaseWait", colour: "#FFB84D" },
  { field: "downloadMs", label: "httpPhaseDownload", colour: "#3DDC97" },
] as const;

export interface PhaseBar {
  label: string;
  colour: string;
  ms: number;
  // Start and width as percentages of the track.
  startPct: number;
  widthPct: number;
}

// The present phases as a waterfall: each starts where the ones before it end.
export function phaseBars(hop: Hop): PhaseBar[] {
  const present = PHASES.filter((phase) => typeof hop[phase.field] === "number");
  const sum = present.reduce((total, phase) => total + (hop[phase.field] as number), 0);
  const scale = sum > 0 ? sum : 1;
  let before = 0;
  return present.map((phase) => {
    const ms = hop[phase.field] as number;
    const startPct = Math.min((before / scale) * 100, 99);
    before += ms;
    return { label: toolsText(phase.label), colour: phase.colour, ms, startPct, widthPct: (ms / scale) * 100 };
  });
}

export function statusTone(status: number): Tone {
  if (status < 300) return "good";
  if (status < 400) return "warn";
  return "bad";
}

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${Math.round(bytes)} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(2)} MB`;
}

export function hopRows(hop: Hop): [string, string][] {
  const encryption = hop.tlsVersion ? (hop.alpn ? `${hop.tlsVersion}, ${hop.alpn}` : hop.tlsVersion) : "";
  const redirect = hop.status !== null && hop.status >= 300 && hop.status <= 399 ? (hop.location ?? "") : "";
  return [
    [toolsText("httpProtocol"), hop.httpVersion ?? ""],
    [toolsText("httpEncryption"), encryption],
    [toolsText("httpAddr"), hop.address ?? ""],
    [toolsText("httpSize"), typeof hop.sizeBytes === "number" ? sizeText(hop.sizeBytes) : ""],
    [toolsText("httpServer"), hop.server ?? ""],
    [toolsText("httpRedirectTo"), redirect],
  ];
}

const TLS_DETAILS: Record<string, string> = {
  expired: "expired",
  not_valid_yet: "not_yet_valid",
  unknown_issuer: "untrusted_issuer",
  wrong_name: "wrong_name",
  revoked: "revoked",
  other: "other",
};

export function httpErrorText(code: string, detail: string | null = null): string {
  switch (code) {
    case "bad_url":
      return toolsText("httpErrBadUrl");
    case "resolve_failed":
      return toolsText("tlsErrResolve");
    case "connect_failed":
      return toolsText("tlsErrConnect");
    case "connect_timeout":
      return toolsText("tlsErrConnectTimeout");
    case "tls_failed": {
      const verdict = detail === null ? undefined : TLS_DETAILS[detail];
      return verdict ? verdictText(verdict) : toolsText("tlsErrHandshake");
    }
    case "tls_timeout":
    case "timeout":
      return toolsText("tlsErrTimeout");
    case "request_failed":
      return toolsText("httpErrRequest");
    case "bad_response":
      return toolsText("httpErrBadResponse");
    case "too_many_redirects":
      return toolsText("httpErrRedirects");
    default:
      return toolsText("tlsErrConnect");
  }
}
