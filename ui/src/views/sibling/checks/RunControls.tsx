// The VPN warning and the run button; while a run goes, its progress and Stop.
import { Icon } from "../../../theme/icons";
import { useEffectiveList, useSibling, useRunState } from "../sibling-context";
import { formatText } from "../../../i18n/dashboard-texts";

export function RunControls() {
  const { table, runner } = useSibling();
  const list = useEffectiveList();
  const { busy, run } = useRunState();
  const count = list.switchedOn.length;
  return (
    <div class="sibling-run-controls">
      <p class="sibling-note toned tone-warn sibling-with-icon">
        <Icon name="shieldCheck" size={14} />
        <span>{table.vpnWarning}</span>
      </p>
      {busy && run ? (
        <button type="button" class="btn btn-primary sibling-wide" onClick={() => runner.stop()}>
          <Icon name="spinner" class="sibling-spin" />
          <span>{formatText(table.running, { done: run.results.length, total: run.sites.length })}</span>
          <span aria-hidden="true">·</span>
          <span>{table.stop}</span>
        </button>
      ) : (
        <button type="button" class="btn btn-primary sibling-wide" disabled={count === 0}
          onClick={() => runner.start(list.switchedOn, { listId: list.id, listName: list.name })}>
          {formatText(table.run, { sites: count })}
        </button>
      )}
    </div>
  );
}
