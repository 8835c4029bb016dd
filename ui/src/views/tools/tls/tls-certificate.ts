// The TLS certificate tool's page logic: the request, the verdict, the error texts and the
// certificate's shown values.
import { formatDate } from "../../../format/format";
import { toolsText } from "../../../i18n/tools-texts";
import type { Tone } from "../../../theme/tones";
import { formatDuration } from "../shared/text";
import type { CertInfo, InspectReport } from "../../../bridge";
export type { CertInfo, InspectReport };

export function tlsRequest(host: string, sni: string): { host: string; sni: string | null } {
  const trimmed = sni.trim();
  return { host: host.trim(), sni: trimmed === "" ? null : trimmed };
}

// Verdict texts, shared with the HTTP timing tool's TLS failures.
export function verdictText(verdict: string, daysLeft: number | null = null): string {
  switch (verdict) {
    case "valid":
      return toolsText("tlsVerdictValid", { days: daysLeft ?? 0 });
    case "expires_soon":
      return toolsText("tlsVerdictSoon", { days: daysLeft ?? 0 });
    case "expired":
      return toolsText("tlsVerdictExpired");
    case "not_yet_valid":
      return toolsText("dyTlsVerdictNotYet");
    case "wrong_name":
      return toolsText("tlsVerdictWrongName");
    case "untrusted_issuer":
      return toolsText("tlsVerdictUntrusted");
    case "revoked":
      return toolsText("tlsVerdictRevoked");
    default:
      return toolsText("tlsVerdictInvalid");
  }
}

export function verdictTone(verdict: string): Tone {
  if (verdict === "valid") return "good";
  if (verdict === "expires_soon") return "warn";
  return "bad";
}

export function tlsErrorText(code: string): string {
  switch (code) {
    case "bad_host":
      return toolsText("tlsErrBadHost");
    case "resolve_failed":
      return toolsText("tlsErrResolve");
    case "connect_timeout":
      return toolsText("tlsErrConnectTimeout");
    case "timeout":
      return toolsText("tlsErrTimeout");
    case "handshake_failed":
      return toolsText("tlsErrHandshake");
    default:
      return toolsText("tlsErrConnect");
  }
}

export function acceptedText(value: boolean | null | undefined): string {
  if (value === true) return toolsText("tlsYes");
  if (value === false) return toolsText("tlsNo");
  return toolsText("tlsUnknown");
}

// Rows of the connection block; rows without a value are left out by the caller.
export function connectionRows(report: InspectReport): [string, string][] {
  return [
    [toolsText("tlsAddress"), report.address ? `${report.address}:${report.port}` : ""],
    [toolsText("tlsProtocol"), report.protocol ?? ""],
    [toolsText("tlsCipher"), report.cipher ?? ""],
    ["ALPN", report.alpn ?? ""],
    [toolsText("tlsHandshake"), typeof report.handshakeMs === "number" ? formatDuration(report.handshakeMs) : ""],
    ["TLS 1.3", acceptedText(report.tls13)],
    ["TLS 1.2", acceptedText(report.tls12)],
  ];
}

export const MAX_SANS = 30;

export function shownSans(sans: string[]): string[] {
  return sans.length > MAX_SANS ? [...sans.slice(0, MAX_SANS), "…"] : sans;
}

export function joinPresent(...parts: (string | null | undefined)[]): string {
  return parts.filter((part): part is string => typeof part === "string" && part !== "").join(", ");
}

export function keyText(cert: Pick<CertInfo, "keyType" | "keyBits" | "keyCurve">): string {
  const type = (cert.keyType ?? "").toUpperCase();
  if (cert.keyCurve) return `${type} ${cert.keyCurve}`;
  if (typeof cert.keyBits === "number") return `${type} ${cert.keyBits}`;
  return type;
}

// "ab12cd" reads "AB:12:CD"; no row for a digest that is not a text.
export function digestText(sha256: unknown): string | null {
  if (typeof sha256 !== "string") return null;
  return (sha256.toUpperCase().match(/.{1,2}/g) ?? []).join(":");
}

export function certRows(cert: CertInfo): [string, string][] {
  return [
    [toolsText("tlsSubject"), joinPresent(cert.subjectCn, cert.subjectOrg)],
    [toolsText("tlsSans"), shownSans(cert.sans ?? []).join("\n")],
    [toolsText("tlsIssuer"), joinPresent(cert.issuerCn, cert.issuerOrg)],
    [toolsText("tlsValidFrom"), formatDate(cert.notBefore * 1000)],
    [toolsText("tlsValidTo"), formatDate(cert.notAfter * 1000)],
    [toolsText("tlsKey"), keyText(cert)],
    [toolsText("tlsSig"), cert.sigAlg ?? ""],
    ["SHA-256", digestText(cert.sha256) ?? ""],
  ];
}
