// Small pure helpers every tool view uses: host cleaning, the latency tone, the duration format.
import type { Tone } from "../../../theme/tones";

export { fileStamp } from "../../../format/format";

// The host part of what the user typed: blanks trimmed, an http:// or https:// scheme in any
// case removed, and everything from the first "/" dropped. Empty means there is no host.
export function cleanHost(text: string): string {
  const bare = text.trim().replace(/^https?:\/\//i, "");
  const slash = bare.indexOf("/");
  return (slash < 0 ? bare : bare.slice(0, slash)).trim();
}

export function latencyTone(ms: number): Tone {
  if (ms < 60) return "good";
  if (ms < 150) return "warn";
  return "bad";
}

export { formatDuration } from "../../../format/format";
