// The settings panel's edits, apart from how they are drawn: group lists, new target ids, and
// what a save writes.
import type { AppSettings, ServiceTarget } from "../../bridge/types";

export const BUILT_IN_GROUPS = ["Public DNS", "Games", "Social Networks", "Streaming Platforms", "Cloud Providers"];
export const SPEED_TEST_SIZES = [10_000_000, 25_000_000, 50_000_000, 90_000_000];

// The ids the engine itself reports readings under.
const RESERVED_IDS = ["wan", "gateway"];

// The fields that only "Save Settings" writes. The overlay and widget parts are sent at once by
// their own commands, and everything else is carried through untouched.
export type SavedField = "customTargets" | "speedTestBytes" | "hiddenGroups" | "scoreCriteria";

export function groupsOffered(targets: readonly ServiceTarget[], custom: readonly ServiceTarget[]): string[] {
  const groups: string[] = [];
  for (const name of [...BUILT_IN_GROUPS, ...targets.map((t) => t.group), ...custom.map((t) => t.group)]) {
    if (typeof name === "string" && !groups.includes(name)) groups.push(name);
  }
  return groups;
}

export function toggleGroup(hidden: readonly string[], group: string): string[] {
  return hidden.includes(group) ? hidden.filter((name) => name !== group) : [...hidden, group];
}

// Lower case; every run of other characters than a-z and 0-9 becomes one "-", without a leading
// or trailing one; "target-" and the time when nothing is left.
export function targetSlug(name: string, now: number = Date.now()): string {
  const slug = name.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-/, "").replace(/-$/, "");
  return slug === "" ? `target-${now}` : slug;
}

// An id for a new target that no built-in reading, service target or other custom target has:
// the engine keys each target's history by id, so a repeated id would merge two targets.
export function uniqueTargetId(name: string, taken: Iterable<string>, now: number = Date.now()): string {
  const used = new Set<string>([...RESERVED_IDS, ...taken]);
  const base = targetSlug(name, now);
  if (!used.has(base)) return base;
  for (let suffix = 2; ; suffix++) {
    const candidate = `${base}-${suffix}`;
    if (!used.has(candidate)) return candidate;
  }
}

export interface NewTarget {
  name: string;
  host: string;
  group: string;
  probeMethod: string;
}

export type AddResult = { ok: true; target: ServiceTarget } | { ok: false };

export function newCustomTarget(form: NewTarget, taken: Iterable<string>, now: number = Date.now()): AddResult {
  const name = form.name.trim();
  const host = form.host.trim();
  if (name === "" || host === "") return { ok: false };
  return {
    ok: true,
    target: { id: uniqueTargetId(name, taken, now), label: name, host, custom: true, group: form.group, probeMethod: form.probeMethod },
  };
}

function mergeList<T>(current: readonly T[], opened: readonly T[], working: readonly T[], key: (item: T) => string): T[] {
  const openedKeys = new Set(opened.map(key));
  const workingKeys = new Set(working.map(key));
  const removed = new Set([...openedKeys].filter((k) => !workingKeys.has(k)));
  const kept = current.filter((item) => !removed.has(key(item)));
  const keptKeys = new Set(kept.map(key));
  const added = working.filter((item) => !openedKeys.has(key(item)) && !keptKeys.has(key(item)));
  return structuredClone([...kept, ...added]);
}

// What Save writes: the settings as they are now on the native side, with the user's edits in the
// panel applied on top. List edits are applied as additions and removals, so a widget pin, an
// overlay target or a target added from another window since the panel opened survives the save.
export function settingsToSave(
  current: AppSettings,
  opened: AppSettings,
  working: AppSettings,
  changed: ReadonlySet<SavedField>,
): AppSettings {
  const next: AppSettings = { ...current };
  if (changed.has("customTargets")) {
    next.customTargets = mergeList(current.customTargets ?? [], opened.customTargets ?? [], working.customTargets ?? [], (t) => t.id);
  }
  if (changed.has("hiddenGroups")) {
    next.hiddenGroups = mergeList(current.hiddenGroups ?? [], opened.hiddenGroups ?? [], working.hiddenGroups ?? [], (g) => g);
  }
  if (changed.has("speedTestBytes")) next.speedTestBytes = working.speedTestBytes;
  if (changed.has("scoreCriteria")) next.scoreCriteria = structuredClone(working.scoreCriteria);
  return next;
}
