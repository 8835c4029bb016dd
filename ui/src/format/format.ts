// Numbers, sizes, times and dates as every view shows them. Dates and numbers follow the page's
// language with the Gregorian calendar and Latin digits; the timestamp and clock forms do not
// depend on the language.
import { currentLanguage } from "../i18n/dashboard-texts";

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

export function formatOneDecimal(value: number | null | undefined): string {
  return finite(value) ? value.toFixed(1) : DASH;
}

// No decimal from 100 up, one below.
export function formatMbps(mbps: number | null | undefined): string {
  if (!finite(mbps)) return DASH;
  return mbps >= 100 ? mbps.toFixed(0) : mbps.toFixed(1);
}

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
