// The game-server view's rules: custom target ids of endpoints, the addresses to ping, the row
// order and the latency bands, and the generated tiles that stand in for game artwork.
import type { Tone } from "../../theme/tones";

import type { GameServerEntry } from "../../bridge/records";
export type { GameInfo, GameServerEntry } from "../../bridge/records";

export const PING_INTERVAL_MS = 3_000;

export function slugify(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-/, "").replace(/-$/, "");
}

export function customTargetId(gameSlug: string, label: string): string {
  return `game__${gameSlug}__${slugify(label)}`;
}

export function distinctAddresses(endpoints: readonly GameServerEntry[]): string[] {
  return [...new Set(endpoints.map((endpoint) => endpoint.address))];
}

// Answered endpoints first by latency; the rest after them in table order.
export function sortEndpoints(endpoints: readonly GameServerEntry[], results: ReadonlyMap<string, number | null>): GameServerEntry[] {
  const value = (endpoint: GameServerEntry) => {
    const latency = results.get(endpoint.address);
    return typeof latency === "number" ? latency : Infinity;
  };
  return endpoints
    .map((endpoint, index) => ({ endpoint, index, sort: value(endpoint) }))
    .sort((a, b) => (a.sort === b.sort ? a.index - b.index : a.sort - b.sort))
    .map((item) => item.endpoint);
}

export function latencyBand(latency: number | null | undefined): Tone {
  if (typeof latency !== "number") return "bad";
  if (latency > 150) return "bad";
  if (latency > 80) return "warn";
  return "good";
}

// Our own stand-in artwork: a hue from the slug, the initials of the name.
export function tileHue(slug: string): number {
  let hash = 0;
  for (const char of slug) hash = (hash * 31 + char.charCodeAt(0)) >>> 0;
  return hash % 360;
}

export function tileInitials(name: string): string {
  const all = name.split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  if (all.length === 0) return "?";
  // Small linking words ("of", "the") give no letter when there are enough others.
  const major = all.filter((word) => !/^\p{Ll}/u.test(word));
  const words = major.length >= 2 ? major : all;
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase();
  return (words[0][0] + words[1][0]).toUpperCase();
}
