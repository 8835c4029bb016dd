// Numbers, sizes, times and dates as every view shows them. Dates and numbers follow the page's
// language with the Gregorian calendar and Latin digits; the timestamp and clock forms do not
// depend on the language.
import { currentLanguage } from "../i18n/current-language";

export const DASH = "\u2014";

// The locale a language formats in.
export function pageLocale(code: string = currentLanguage()): string {
  return `${code}-u-ca-gregory-nu-latn`;
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function dateFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let format = formatters.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, format);
  }
  return format;
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

// Milliseconds rounded to a whole number, without unit; a dash for no value.
export function formatLatency(ms: number | null | undefined): string {
  return finite(ms) ? String(Math.round(ms)) : DASH;
}

export function formatOneDecimal(value: number | null | undefined, missing: string = DASH): string {
  return finite(value) ? value.toFixed(1) : missing;
}

// Percentages, without the sign: each text places "%" or " %" itself. The figures of a view
// follow one of these rules:
//   whole    rounded to a whole number (history summaries, load bars)
//   trimmed  no decimal when whole, else one (ping and path-loss tables)
//   fine     two decimals below 10, one from 10 (the long-run test, where 0.05 % matters)
//   one      always one decimal (score reasons, process load)
export type PercentRule = "whole" | "trimmed" | "fine" | "one";

export function formatPercent(pct: number | null | undefined, rule: PercentRule = "trimmed", missing: string = DASH): string {
  if (!finite(pct)) return missing;
  switch (rule) {
    case "whole":
      return String(Math.round(pct));
    case "trimmed":
      return Number.isInteger(pct) ? String(pct) : pct.toFixed(1);
    case "fine":
      return pct < 10 ? pct.toFixed(2) : pct.toFixed(1);
    case "one":
      return pct.toFixed(1);
  }
}

// A measured figure of the tools' tiles: one decimal below 10, else whole; "-" when missing.
export function formatFigure(value: number | null | undefined): string {
  if (!finite(value)) return "-";
  return value < 10 ? value.toFixed(1) : String(Math.round(value));
}

// A time with its unit: seconds with one decimal from 10 s, milliseconds with one decimal below
// 10 ms, else whole milliseconds. The rounding of the middle range can read 10000 ms (9,999.6 ms).
export function formatDuration(ms: number): string {
  if (ms >= 10_000) return `${(ms / 1000).toFixed(1)} s`;
  if (ms < 10) return `${ms.toFixed(1)} ms`;
  return `${Math.round(ms)} ms`;
}

// A trace hop's time: the trace keeps whole milliseconds, cut down (what the system's echo
// service answers), so a hop answering in 0.26 ms holds 0 and one in 1.9 ms holds 1. A decimal
// would claim what was never measured: below one it reads "<1", else the whole milliseconds.
export function formatWholeMsFigure(ms: number | null | undefined, missing: string = DASH): string {
  if (!finite(ms)) return missing;
  return ms < 1 ? "<1" : String(Math.floor(ms));
}

// The same with its unit: "<1 ms", "12 ms".
export function formatWholeMs(ms: number | null | undefined): string {
  return finite(ms) ? `${formatWholeMsFigure(ms)} ms` : DASH;
}

// A time measured finely, without unit: one decimal below 100 ms, else whole (clock offsets).
export function formatFineMs(ms: number): string {
  return ms < 100 ? ms.toFixed(1) : ms.toFixed(0);
}

// One probe's time as a terminal shows it, without unit: two decimals below 100 ms, else one.
export function formatProbeMs(ms: number): string {
  return ms < 100 ? ms.toFixed(2) : ms.toFixed(1);
}

// Whole milliseconds written against their unit ("12ms"), where a small tile or row has no
// room for a blank; "—" when missing.
export function formatCompactMs(ms: number | null | undefined): string {
  return finite(ms) ? `${Math.round(ms)}ms` : DASH;
}

// No decimal from 100 up, one below.
export function formatMbps(mbps: number | null | undefined): string {
  if (!finite(mbps)) return DASH;
  return mbps >= 100 ? mbps.toFixed(0) : mbps.toFixed(1);
}

// Rates in bits per second: Gbit/s, Mbit/s or kbit/s, whole from 10 or when whole, else one
// decimal.
export function formatBitRate(bps: number): string {
  const rounded = (value: number) => (value >= 10 || Number.isInteger(value) ? String(Math.round(value)) : value.toFixed(1));
  if (bps >= 1e9) return `${rounded(bps / 1e9)} Gbit/s`;
  if (bps >= 1e6) return `${rounded(bps / 1e6)} Mbit/s`;
  return `${rounded(bps / 1e3)} kbit/s`;
}

const BYTE_UNITS = ["B", "kB", "MB", "GB", "TB", "PB"];

// Byte counts in the largest decimal unit that keeps the number from 1: exact bytes below 1000,
// else whole from 100 and one decimal below.
export function formatByteCount(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < BYTE_UNITS.length - 1) {
    value /= 1000;
    unit++;
  }
  if (unit === 0) return `${bytes} B`;
  return `${value >= 100 ? Math.round(value) : value.toFixed(1)} ${BYTE_UNITS[unit]}`;
}

// Whole kilobytes below 1,000,000 bytes, whole megabytes below 10^9, gigabytes with one decimal.
export function formatBytes(bytes: number): string {
  if (bytes < 1_000_000) return `${(bytes / 1_000).toFixed(0)} KB`;
  if (bytes < 1_000_000_000) return `${(bytes / 1_000_000).toFixed(0)} MB`;
  return `${(bytes / 1_000_000_000).toFixed(1)} GB`;
}

export function formatTime(ms: number, locale = pageLocale()): string {
  return dateFormat(locale, { hour: "2-digit", minute: "2-digit", second: "2-digit" }).format(ms);
}

export function formatDateTime(ms: number, locale = pageLocale()): string {
  return dateFormat(locale, {
    month: "short",
    day: "numeric",
    hour: "2-digit",
    minute: "2-digit",
    second: "2-digit",
  }).format(ms);
}

// Date texts are read only in the ISO 8601 form (what registries and the native side send): the
// browser's own parser also takes loose texts such as "sometime in 1999" as a date.
const ISO_DATE = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/i;

// A moment, or a date text that is shown as it is when it cannot be read as a date.
export function formatDate(value: number | string | Date, locale = pageLocale()): string {
  if (typeof value === "string" && !ISO_DATE.test(value.trim())) return value;
  const date = value instanceof Date ? value : new Date(typeof value === "string" ? value.trim() : value);
  if (Number.isNaN(date.getTime())) return String(value);
  return dateFormat(locale, { dateStyle: "medium" }).format(date);
}

const two = (value: number) => String(value).padStart(2, "0");

export function formatClock(ms: number): string {
  const date = new Date(ms);
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

// Local time with its offset from UTC: 2026-12-12 08:39:15 +03:30.
export function formatTimestamp(ms: number): string {
  const date = new Date(ms);
  const offset = -date.getTimezoneOffset();
  const sign = offset < 0 ? "-" : "+";
  const magnitude = Math.abs(offset);
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  return `${day} ${formatClock(ms)} ${sign}${two(Math.floor(magnitude / 60))}:${two(magnitude % 60)}`;
}

// The moment in UTC as a file-name part: 2026-12-12-05-09-15.
export function fileStamp(ms: number = Date.now()): string {
  const date = new Date(ms);
  return [
    date.getUTCFullYear(),
    two(date.getUTCMonth() + 1),
    two(date.getUTCDate()),
    two(date.getUTCHours()),
    two(date.getUTCMinutes()),
    two(date.getUTCSeconds()),
  ].join("-");
}
