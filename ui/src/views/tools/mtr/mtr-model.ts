// What the path-loss trace and MTU views make of their streams' messages: hop texts and tones,
// the verdict sentence, the copied table and the MTU texts.
import { toolsText } from "../../../i18n/tools-texts";
import type { Tone } from "../../../theme/tones";
import { formatOneDecimal, formatPercent, formatWholeMsFigure } from "../../../format/format";
import type { HopRow, MtrVerdict, MtuReport } from "../../../bridge/types";

export type { HopRow, MtuReport };
export type Verdict = MtrVerdict;

export const EN_DASH = "\u2013";

export const oneDecimal = (value: number | null | undefined): string => formatOneDecimal(value, EN_DASH);

// A single probe's time (last, best, worst): the trace keeps whole milliseconds, so "<1" or whole.
// The average and the deviation are figures over many probes and keep their decimal.
export const wholeMs = (value: number | null | undefined): string => formatWholeMsFigure(value, EN_DASH);

export const lossNumber = (pct: number): string => formatPercent(pct, "trimmed");

export function networkText(hop: HopRow): string {
  if (hop.asn === null || hop.asn === undefined) return "";
  return hop.asName ? `AS${hop.asn} ${hop.asName}` : `AS${hop.asn}`;
}

export function hopName(hop: HopRow): string {
  return hop.rdns || hop.ip || "";
}

// The faint line under a hop's name: address (when a name was shown), network, country.
export function hopDetail(hop: HopRow): string {
  const parts = [hop.rdns ? hop.ip : null, networkText(hop), hop.country].filter((part): part is string => !!part);
  return parts.join(" · ");
}

export type LossTone = Tone | "muted" | "dim";

// Loss at a hop matters only when it carries on to the end of the path.
export function lossTone(hops: readonly HopRow[], index: number): LossTone {
  const loss = hops[index].lossPct;
  if (loss === 0) return "muted";
  let final = -1;
  for (let i = hops.length - 1; i >= 0; i--) {
    if (hops[i].reached) {
      final = i;
      break;
    }
  }
  if (final < 0) {
    for (let i = hops.length - 1; i >= 0; i--) {
      if (hops[i].ip) {
        final = i;
        break;
      }
    }
  }
  let continues = true;
  if (final >= 0 && index < final) {
    if (hops[final].lossPct < 10) continues = false;
    for (let i = index + 1; i < final && continues; i++) {
      const hop = hops[i];
      if (hop.sent >= 5 && hop.received > 0 && hop.lossPct < 10) continues = false;
    }
  }
  if (!continues) return "dim";
  return loss < 10 ? "warn" : "bad";
}

const OWNERS: Record<string, string> = {
  local: "mtrOwnerLocal",
  provider: "mtrOwnerProvider",
  transit: "mtrOwnerTransit",
  destination: "mtrOwnerDest",
};

function ownerText(hops: readonly HopRow[], ttl: number | undefined): string {
  const owner = hops.find((hop) => hop.ttl === ttl)?.owner ?? "";
  return toolsText(OWNERS[owner] ?? "mtrOwnerUnknown");
}

export function verdictSentence(verdict: Verdict, hops: readonly HopRow[]): string {
  switch (verdict.kind) {
    case "ok":
      return toolsText("mtrSumOk", { ms: oneDecimal(verdict.avg_ms) });
    case "loss_from":
      return toolsText("mtrSumLoss", { hop: String(verdict.hop), where: ownerText(hops, verdict.hop) });
    case "delay_from":
      return toolsText("mtrSumDelay", { hop: String(verdict.hop), where: ownerText(hops, verdict.hop) });
    case "destination_silent":
      return toolsText("mtrSumSilent", { hop: String(verdict.hop) });
    default:
      return toolsText("mtrSumCollecting");
  }
}

export function verdictTone(kind: string): Tone | "muted" {
  switch (kind) {
    case "ok":
      return "good";
    case "loss_from":
      return "bad";
    case "delay_from":
    case "destination_silent":
      return "warn";
    default:
      return "muted";
  }
}

export const MTR_HEADER = "Hop  Host                              ASN                Loss%  Snt   Last    Avg   Best   Wrst  StDev";

export function mtrCopyText(host: string, ip: string | null, round: number, verdict: Verdict | null, hops: readonly HopRow[]): string {
  const lines = [`MTR ${host}${ip ? ` (${ip})` : ""} · ${toolsText("mtrRound", { n: String(round) })}`];
  if (verdict) lines.push(verdictSentence(verdict, hops));
  lines.push(MTR_HEADER);
  for (const hop of hops) {
    const name = hop.ip === null ? "???" : hopName(hop);
    lines.push([
      `${hop.ttl}.`.padEnd(5),
      name.slice(0, 32).padEnd(34),
      networkText(hop).slice(0, 17).padEnd(18),
      lossNumber(hop.lossPct).padStart(5),
      String(hop.sent).padStart(5),
      wholeMs(hop.lastMs).padStart(7),
      oneDecimal(hop.avgMs).padStart(6),
      wholeMs(hop.bestMs).padStart(6),
      wholeMs(hop.worstMs).padStart(6),
      oneDecimal(hop.stddevMs).padStart(6),
    ].join(" "));
  }
  return lines.join("\n");
}

// The trace's failure: an object's code, or the text itself; unresolvable hosts in words.
export function mtrErrorText(error: unknown): string {
  let code: string;
  if (error === undefined || error === null) return "error";
  if (typeof error === "string") code = error;
  else if (typeof error === "object") code = String((error as { code?: unknown }).code ?? JSON.stringify(error));
  else code = JSON.stringify(error);
  return code === "cannot_resolve" ? toolsText("psErrResolve") : code;
}

export function mtuErrorText(code: unknown): string {
  switch (code) {
    case "icmp_blocked":
      return toolsText("mtuErrBlocked");
    case "unsupported":
      return toolsText("mtuErrUnsupported");
    case "ipv6_unsupported":
      return toolsText("mtuErrV6");
    default:
      return toolsText("psErrResolve");
  }
}

export function mtuVerdictTone(verdict: string | null): Tone {
  if (verdict === "standard") return "good";
  if (verdict === "pppoe" || verdict === "tunnel") return "warn";
  return "bad";
}

const MTU_VERDICTS: Record<string, string> = {
  standard: "mtuVStandard",
  pppoe: "mtuVPppoe",
  tunnel: "mtuVTunnel",
  vpn: "mtuVVpn",
};

export function mtuVerdictText(verdict: string | null): string {
  return toolsText((verdict !== null && MTU_VERDICTS[verdict]) || "mtuVLow");
}

export function mtuProbeLine(size: number, result: string): string {
  const word = result === "ok" ? "mtuOk" : result === "too_big" ? "mtuTooBig" : "mtuLost";
  return toolsText("mtuProbeLine", { size: String(size), result: toolsText(word) });
}
