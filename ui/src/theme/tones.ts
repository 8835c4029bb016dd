// What a value means, as a tone, and the colours of reading statuses and score states.
import type { DashboardTable } from "../i18n/dashboard/table";

export type Tone = "good" | "warn" | "bad";

export const TONE_COLOURS: Record<Tone, string> = { good: "#30d158", warn: "#ff9f0a", bad: "#ff453a" };

export function statusTone(status: string | null | undefined): Tone | null {
  switch (status) {
    case "online":
      return "good";
    case "degraded":
      return "warn";
    case "down":
      return "bad";
    default:
      return null;
  }
}

export function statusWord(status: string | null | undefined, table: DashboardTable): string {
  switch (status) {
    case "online":
      return table.statusOnline;
    case "degraded":
      return table.statusDegraded;
    case "down":
      return table.statusDown;
    default:
      return "";
  }
}

export function scoreStateTone(state: string | null | undefined): Tone {
  if (state === "instant") return "good";
  if (state === "highJitter") return "warn";
  return "bad";
}

export function scoreStateWord(state: string | null | undefined, table: DashboardTable): string {
  if (state === "instant") return table.stateInstant;
  if (state === "highJitter") return table.stateUnstable;
  return table.stateDegraded;
}
