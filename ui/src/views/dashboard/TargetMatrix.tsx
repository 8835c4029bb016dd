// Every monitored service, grouped, as tiles with their live latency.
import { useRef, useState } from "preact/hooks";
import type { ServiceTarget, TargetReading } from "../../bridge/types";
import { formatLatency } from "../../format/format";
import type { DashboardTable } from "../../i18n/dashboard/table";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Card } from "../../theme/Card";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape } from "../../theme/hooks";
import { memo } from "preact/compat";
import { Icon, type IconName } from "../../theme/icons";
import { statusTone, statusWord } from "../../theme/tones";
import { ServiceIcon } from "./ServiceIcon";

export interface MatrixGroup {
  name: string;
  entries: { target: ServiceTarget; reading: TargetReading | null }[];
}

export function groupTargets(targets: readonly ServiceTarget[], readings: readonly TargetReading[]): MatrixGroup[] {
  const byId = new Map(readings.map((reading) => [reading.id, reading]));
  const groups: MatrixGroup[] = [];
  for (const target of targets) {
    let group = groups.find((g) => g.name === target.group);
    if (!group) {
      group = { name: target.group, entries: [] };
      groups.push(group);
    }
    group.entries.push({ target, reading: byId.get(target.id) ?? null });
  }
  return groups;
}

// Worst status among the entries that have a reading; none when no entry has one.
export function groupStatus(group: MatrixGroup): "online" | "degraded" | "down" | null {
  const statuses = group.entries.map((e) => e.reading?.status).filter((s): s is string => typeof s === "string");
  if (statuses.length === 0) return null;
  if (statuses.includes("down")) return "down";
  if (statuses.includes("degraded")) return "degraded";
  return "online";
}

const GROUPS: Record<string, { key: keyof DashboardTable; icon: IconName }> = {
  "Public DNS": { key: "groupPublicDns", icon: "dns" },
  Games: { key: "groupGames", icon: "gamepad" },
  "Social Networks": { key: "groupSocial", icon: "users" },
  "Streaming Platforms": { key: "groupStreaming", icon: "play" },
  "Cloud Providers": { key: "groupCloud", icon: "cloud" },
};

export function groupLabel(name: string, table: DashboardTable): string {
  const known = GROUPS[name];
  return known ? (table[known.key] as string) : name;
}

export function TargetMatrix({ targets, readings, hiddenGroups }: {
  targets: readonly ServiceTarget[];
  readings: readonly TargetReading[];
  hiddenGroups: readonly string[];
}) {
  const { table, format } = useLanguage().dashboard;
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [showAll, setShowAll] = useState(false);
  const groups = groupTargets(targets, readings);
  const shown = groups.filter((group) => !hiddenGroups.includes(group.name));
  const viewAll = (
    <button type="button" class="btn btn-ghost link-button" onClick={() => setShowAll(true)}>
      {table.viewAll}
    </button>
  );
  return (
    <Card title={table.targetMatrix} icon="layers" labelledBy="matrix-title" action={viewAll} class="matrix-card">
      {shown.length === 0 ? (
        <p class="empty-line faint">{targets.length === 0 ? table.waitingProbe : table.allGroupsHidden}</p>
      ) : (
        shown.map((group) => {
          const open = expanded[group.name] ?? false;
          const collapsible = group.entries.length > 4;
          const visible = collapsible && !open ? group.entries.slice(0, 4) : group.entries;
          return (
            <MatrixGroupView
              key={group.name}
              group={group}
              entries={visible}
              toggle={
                collapsible ? (
                  <button
                    type="button"
                    class="btn btn-ghost group-toggle"
                    aria-expanded={open}
                    onClick={() => setExpanded({ ...expanded, [group.name]: !open })}
                  >
                    {open ? table.less : format(table.more, { count: group.entries.length - 4 })}
                    <span class={open ? "chevron chevron-open" : "chevron"}><Icon name="chevronDown" size={12} /></span>
                  </button>
                ) : null
              }
            />
          );
        })
      )}
      {showAll && <AllTargets groups={groups} close={() => setShowAll(false)} />}
    </Card>
  );
}

function MatrixGroupView({ group, entries, toggle }: {
  group: MatrixGroup;
  entries: MatrixGroup["entries"];
  toggle: preact.ComponentChildren;
}) {
  const { table } = useLanguage().dashboard;
  const status = groupStatus(group);
  const label = groupLabel(group.name, table);
  return (
    <div class="matrix-group" role="group" aria-label={label}>
      <div class="matrix-group-head">
        <span class="matrix-group-name">
          <Icon name={GROUPS[group.name]?.icon ?? "globe"} size={13} />
          {label}
        </span>
        <span class="matrix-group-end">
          {status && (
            <span class={`group-dot tone-${statusTone(status)}`} title={statusWord(status, table)} role="img" aria-label={statusWord(status, table)} />
          )}
          {toggle}
        </span>
      </div>
      <ul class="matrix-tiles">
        {entries.map(({ target, reading }) => (
          <MatrixTile key={target.id} target={target} reading={reading} />
        ))}
      </ul>
    </div>
  );
}

// A tile draws again only when its own reading changed.
const MatrixTile = memo(function MatrixTile({ target, reading }: { target: ServiceTarget; reading: TargetReading | null }) {
  const { table } = useLanguage().dashboard;
  const tone = reading ? statusTone(reading.status) : null;
  const word = reading ? statusWord(reading.status, table) : "";
  return (
    <li class="matrix-tile" aria-label={target.label}>
      <div class="matrix-tile-icon">
        <ServiceIcon id={target.id} size={40} fill />
      </div>
      <div class="matrix-tile-foot">
        <span class="matrix-tile-label" title={target.label}>{target.label}</span>
        <span class={`matrix-tile-latency ${tone ? `toned tone-${tone}` : "faint"}`} dir="ltr">
          {formatLatency(reading?.latencyMs)}
          <span class="unit"> ms</span>
          {word && <span class="visually-hidden"> {word}</span>}
        </span>
      </div>
    </li>
  );
});

function AllTargets({ groups, close }: { groups: MatrixGroup[]; close: () => void }) {
  const { table } = useLanguage().dashboard;
  const closeButton = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  // The close button and Escape close the sheet; a click beside it does not.
  useEscape(true, close);
  useFocusTrap(panel, true, closeButton);
  return (
    <div class="modal-backdrop">
      <div class="modal-panel vessa-card" role="dialog" aria-modal="true" aria-labelledby="all-targets-title" tabIndex={-1} ref={panel}>
        <div class="modal-head">
          <h2 id="all-targets-title">{table.allTargets}</h2>
          <button ref={closeButton} type="button" class="btn btn-ghost btn-icon" aria-label={table.close} title={table.close} onClick={close}>
            <Icon name="close" />
          </button>
        </div>
        <div class="modal-body">
          {groups.length === 0 ? (
            <p class="empty-line faint">{table.noTargets}</p>
          ) : (
            groups.map((group) => <MatrixGroupView key={group.name} group={group} entries={group.entries} toggle={null} />)
          )}
        </div>
      </div>
    </div>
  );
}
