// How a value placed into a text reads. Every table fills its placeholders through here, so a
// figure reads the same in a diagnosis sentence, a tool's note and the hold test: Latin digits
// with a point for decimals (as every figure of the page), units as symbols, and the unit words
// of durations from the language's own table.

export const DASH = "\u2014";
const FIRST_STRONG_ISOLATE = "\u2068";
const POP_ISOLATE = "\u2069";

// The language's words the values need: "unit.s", "unit.min", "unit.h", and "segment.<code>" for
// the names of the parts of the path. A unit word is a message that may choose its form by the
// count, given as {n} ("{n, plural, one {घंटा} other {घंटे}}"); `count` asks for that form.
export type LanguageWords = (key: string, count?: number) => string | undefined;

// Set apart from the text around it, so that a number with its unit, an address or a name keeps
// its own order inside a right-to-left sentence. The direction comes from the value itself: an
// address reads left to right, a name written in Persian right to left.
export function isolate(text: string): string {
  return FIRST_STRONG_ISOLATE + text + POP_ISOLATE;
}

// No decimals from 10 up, one below; a dash for no number.
export function measuredNumber(value: number): string {
  if (!Number.isFinite(value)) return DASH;
  return Math.abs(value) >= 10 ? value.toFixed(0) : value.toFixed(1);
}

// A count or a plain figure: rounded to one decimal, without trailing zeros.
export function countNumber(value: number): string {
  if (!Number.isFinite(value)) return DASH;
  return String(Math.round(value * 10) / 10);
}

// Seconds as hours and minutes from an hour up, minutes and seconds from a minute up, else
// seconds; a rounding to 60 minutes carries into the next hour.
export function durationText(seconds: number, words: LanguageWords): string {
  if (!Number.isFinite(seconds)) return DASH;
  const unit = (name: string, count: number) => words(`unit.${name}`, count) ?? name;
  let total = Math.round(Math.abs(seconds));
  if (total >= 3600) {
    let hours = Math.floor(total / 3600);
    let minutes = Math.round((total - hours * 3600) / 60);
    if (minutes === 60) {
      hours += 1;
      minutes = 0;
    }
    return minutes === 0 ? `${hours} ${unit("h", hours)}` : `${hours} ${unit("h", hours)} ${minutes} ${unit("min", minutes)}`;
  }
  if (total >= 60) {
    const minutes = Math.floor(total / 60);
    total -= minutes * 60;
    return total === 0 ? `${minutes} ${unit("min", minutes)}` : `${minutes} ${unit("min", minutes)} ${total} ${unit("s", total)}`;
  }
  return `${total} ${unit("s", total)}`;
}

// A number written by its placeholder's name: the ending says what it measures.
//   ms, _ms    milliseconds below a second ("8.0 ms", "250 ms"), else seconds ("3.4 s")
//   _s         a duration ("2 h 5 min", "45 s")
//   _pct       a percentage ("0.3%", "13%")
//   _mbps      megabits per second, no decimal from 100 up ("250 Mbps", "12.5 Mbps")
//   _kbps      kilobits per second, megabits from 10,000 ("950 kbps", "12.5 Mbps")
//   _bytes     bytes, kilobytes from 1,000, megabytes from 1,000,000 ("999 B", "8.5 kB", "1.2 MB")
//   _mhz, _dbm rounded, with the unit ("2412 MHz", "-61 dBm")
//   any other  a plain figure ("3", "2.3")
export function numberText(name: string, value: number, words: LanguageWords): string {
  if (name === "ms" || name.endsWith("_ms")) {
    if (Number.isFinite(value) && Math.abs(value) >= 999.5) {
      const seconds = countNumber(value / 1000);
      return `${seconds} ${words("unit.s", Number(seconds)) ?? "s"}`;
    }
    return `${measuredNumber(value)} ms`;
  }
  if (name.endsWith("_s")) return durationText(value, words);
  if (!Number.isFinite(value)) return DASH;
  if (name.endsWith("_pct")) return `${measuredNumber(value)}%`;
  if (name.endsWith("_mbps")) return `${value >= 100 ? value.toFixed(0) : value.toFixed(1)} Mbps`;
  if (name.endsWith("_kbps")) {
    return value >= 10_000 ? `${(value / 1000).toFixed(1)} Mbps` : `${Math.round(value)} kbps`;
  }
  if (name.endsWith("_bytes")) {
    if (value >= 1_000_000) return `${(value / 1_000_000).toFixed(1)} MB`;
    if (value >= 1000) return `${value < 10_000 ? (value / 1000).toFixed(1) : Math.round(value / 1000)} kB`;
    return `${Math.round(value)} B`;
  }
  if (name.endsWith("_mhz")) return `${Math.round(value)} MHz`;
  if (name.endsWith("_dbm")) return `${Math.round(value)} dBm`;
  return countNumber(value);
}
