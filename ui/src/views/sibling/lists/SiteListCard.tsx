// The entries of the effective list with their switches, grouped by category on built-in lists.
import { memo } from "preact/compat";
import { useEffect, useMemo, useState } from "preact/hooks";
import type { CategoryCode } from "../../../i18n/sibling/table";
import { Icon } from "../../../theme/icons";
import { removeSite, resetSwitches, switchAllOff, switchedOff, toggleEntry } from "../list-store";
import { useEffectiveList, useListPrefs, useRunBusy, useSibling, type EffectiveList } from "../sibling-context";
import type { SiteEntry } from "../../../bridge/types";
import { formatText } from "../../../i18n/dashboard-texts";
import { useStages } from "../../../theme/stages";
import { LIST_LOCKED_ID } from "./ListCard";

const WIDE_WINDOW = 1024;
// A list of hundreds of sites is drawn this many rows a task, so that the task that opens the
// card (with the panel, on a wide window) styles a slice of them, not all.
export const SITES_PER_TASK = 50;

// Entries in groups, the groups in the order their category first appears.
export function groupByCategory(entries: readonly SiteEntry[]): [string, SiteEntry[]][] {
  const groups = new Map<string, SiteEntry[]>();
  for (const entry of entries) {
    const group = groups.get(entry.category);
    if (group) group.push(entry);
    else groups.set(entry.category, [entry]);
  }
  return [...groups];
}

// Memoised: the Test tab redraws when a run starts and ends, and this list of perhaps hundreds of
// sites changes only with the list and its switches, which it reads itself. While a run tests the
// list, its switches, links and delete buttons are locked (the run's results stand under it): one
// disabled group around them, so that the rows are not drawn again when a run starts or ends.
export const SiteListCard = memo(function SiteListCard({ active }: { active: boolean }) {
  const { table, lists } = useSibling();
  const prefs = useListPrefs();
  const list = useEffectiveList();
  const busy = useRunBusy();
  const [open, setOpen] = useState(false);

  // Each time the tab is shown, open on wide windows only.
  useEffect(() => {
    if (active) setOpen(window.innerWidth >= WIDE_WINDOW);
  }, [active]);

  const off = useMemo(() => switchedOff(prefs, list.id, list.entries), [prefs, list.id, list.entries]);
  const stage = useStages(Math.max(1, Math.ceil(list.entries.length / SITES_PER_TASK)));

  return (
    <section class="vessa-card sibling-card">
      <button type="button" class="sibling-card-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <Icon name="list" />
        <span class="sibling-grow">{formatText(table.siteList, { on: list.entries.length - off.size, all: list.entries.length })}</span>
        <Icon name="chevronDown" class={open ? "sibling-flip" : ""} />
      </button>
      {open && (
        <fieldset class="sibling-sites" disabled={busy} aria-describedby={busy ? LIST_LOCKED_ID : undefined}>
          <div class="sibling-row">
            <button type="button" class="sibling-link" onClick={() => lists.update((current) => resetSwitches(current, list.id))}>
              {list.builtin ? table.resetList : table.selectAll}
            </button>
            <button type="button" class="sibling-link" onClick={() => lists.update((current) => switchAllOff(current, list.id, list.entries))}>
              {table.selectNone}
            </button>
          </div>
          {list.builtin && <p class="sibling-note faint">{table.builtinHint}</p>}
          {!list.builtin && list.entries.length === 0 && <p class="sibling-note faint">{table.emptyListHint}</p>}
          <SiteRows list={list} off={off} stage={stage} />
        </fieldset>
      )}
    </section>
  );
});

// The rows, group by group, as many as the staged drawing has reached.
const SiteRows = memo(function SiteRows({ list, off, stage }: { list: EffectiveList; off: ReadonlySet<string>; stage: number }) {
  const { table, lists } = useSibling();
  const groups = useMemo(() => groupByCategory(list.entries), [list.entries]);
  // Rows left to draw in this task, group by group in the list's order.
  let left = stage * SITES_PER_TASK;
  return (
    <>
      {groups.map(([category, all]) => {
        const entries = all.slice(0, Math.max(0, left));
        left -= all.length;
        return entries.length > 0 && (
          <div key={category} class="sibling-site-group" role="group" aria-label={table.categories[category as CategoryCode] ?? category}>
            {list.builtin && <h3 class="sibling-group-title muted">{table.categories[category as CategoryCode] ?? category}</h3>}
            {entries.map((entry) => (
              <div key={entry.site} class="sibling-site-row">
                <label class="sibling-site-check">
                  <input type="checkbox" checked={!off.has(entry.site)}
                    onChange={() => lists.update((current) => toggleEntry(current, list.id, entry))} />
                  <bdi class="sibling-ellipsis" dir="ltr">{entry.site}</bdi>
                </label>
                {!list.builtin && (
                  <button type="button" class="btn btn-icon btn-ghost" title={table.delete} aria-label={`${table.delete} ${entry.site}`}
                    onClick={() => lists.update((current) => removeSite(current, list.id, entry.site))}>
                    <Icon name="trash" size={14} />
                  </button>
                )}
              </div>
            ))}
          </div>
        );
      })}
    </>
  );
});
