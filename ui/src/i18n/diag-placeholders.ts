// Fills the named placeholders of the dashboard table's detail texts ({host}, {loss_pct},
// {latency_ms}, ...), formatting each value by its name.

const DASH = "\u2014";
const LTR_ISOLATE = "\u2066";
const FIRST_STRONG_ISOLATE = "\u2068";
const POP_ISOLATE = "\u2069";

export interface FillOptions {
  // Looks up another detail text (segment names, unit words).
  lookup: (key: string) => string | undefined;
  // Wrap inserted values in Unicode isolates (right-to-left languages).
  isolate: boolean;
}

function plainNumber(value: number): string {
  if (!Number.isFinite(value)) return DASH;
  return Math.abs(value) >= 10 ? value.toFixed(0) : value.toFixed(1);
}

function duration(seconds: number, lookup: FillOptions["lookup"]): string {
  const unit = (name: string) => lookup(`unit.${name}`) ?? name;
  let total = Math.round(Math.abs(seconds));
  if (total >= 3600) {
    let hours = Math.floor(total / 3600);
    let minutes = Math.round((total - hours * 3600) / 60);
    if (minutes === 60) {
      hours += 1;
      minutes = 0;
    }
    return minutes === 0 ? `${hours} ${unit("h")}` : `${hours} ${unit("h")} ${minutes} ${unit("min")}`;
  }
  if (total >= 60) {
    const minutes = Math.floor(total / 60);
    total -= minutes * 60;
    return total === 0 ? `${minutes} ${unit("min")}` : `${minutes} ${unit("min")} ${total} ${unit("s")}`;
  }
  return `${total} ${unit("s")}`;
}

function formatNumber(name: string, value: number, lookup: FillOptions["lookup"]): string {
  if (name === "ms" || name.endsWith("_ms")) return `${plainNumber(value)} ms`;
  if (name.endsWith("_pct")) return `${plainNumber(value)}%`;
  if (name.endsWith("_mbps")) return `${value >= 100 ? value.toFixed(0) : value.toFixed(1)} Mbps`;
  if (name.endsWith("_mhz")) return `${Math.round(value)} MHz`;
  if (name.endsWith("_dbm")) return `${Math.round(value)} dBm`;
  if (name.endsWith("_s")) return duration(value, lookup);
  if (!Number.isFinite(value)) return DASH;
  return String(Math.round(value * 10) / 10);
}

export function fillDiagText(text: string, values: Record<string, unknown>, options: FillOptions): string {
  return text.replace(/\{([a-z0-9_]+)\}/g, (placeholder, name: string) => {
    if (!(name in values)) return placeholder;
    const value = values[name];
    if (value === undefined || value === null || value === "") return DASH;
    if (name === "segment") return options.lookup(`segment.${String(value)}`) ?? String(value);
    let shown: string;
    let unwrapped = false;
    if (typeof value === "number") {
      shown = formatNumber(name, value, options.lookup);
      unwrapped = name.endsWith("_s") && !name.endsWith("_ms");
    } else {
      shown = String(value);
    }
    if (!options.isolate || unwrapped) return shown;
    const open = name === "label" || name === "name" ? FIRST_STRONG_ISOLATE : LTR_ISOLATE;
    return `${open}${shown}${POP_ISOLATE}`;
  });
}
