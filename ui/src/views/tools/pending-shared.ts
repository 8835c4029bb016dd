// Host cleaning and the duration format, until the tools frame brings its own.
export function cleanHost(text: string): string {
  const trimmed = text.trim().replace(/^https?:\/\//i, "");
  const slash = trimmed.indexOf("/");
  return slash < 0 ? trimmed : trimmed.slice(0, slash);
}

export function formatDuration(ms: number): string {
  if (ms >= 10_000) return `${(ms / 1000).toFixed(1)} s`;
  if (ms < 10) return `${ms.toFixed(1)} ms`;
  return `${Math.round(ms)} ms`;
}
