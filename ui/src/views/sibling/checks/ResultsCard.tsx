// The Results card: the counts, then a row per tested site with its verdict as it arrives.
// Rows are memoised and skip layout off screen, so a long run streams without redrawing them all.
import { memo } from "preact/compat";
import { useMemo, useState } from "preact/hooks";
import { Icon, type IconName } from "../../../theme/icons";
import { HoldLine } from "../hold/HoldLine";
import type { CompareEntry, HoldReport, HoldResult } from "../hold/hold-report";
import { holdOneResult } from "../hold/hold-runs";
import { usePanel } from "../sibling-context";
import type { CheckRun as SavedRun } from "../runs/run-record";
import type { CheckRun, SiteEntry, SiteReport } from "../records";
import { countResults, explainResult, homeOnlyCountry, rawReport, regionName, resultLabel, resultTone, verdictClass } from "../verdicts";
import { formatText } from "../../../i18n/dashboard-texts";

type RowState = "result" | "checking" | "waiting" | "missing";

export function ResultsCard({ run, checking, busy }: { run: CheckRun; checking: ReadonlySet<string>; busy: boolean }) {
  const { table } = usePanel();
  const counts = countResults(run.results);
  const bySite = useMemo(() => new Map(run.results.map((result) => [result.site, result])), [run, run.results.length]);
  const finished = run.finishedAt !== null;
  return (
    <section class="vessa-card sibling-card sibling-results" aria-labelledby="sibling-results-title">
      <h2 class="sibling-card-title" id="sibling-results-title">
        <span>{table.results}</span>
        <span class="muted sibling-counts"> · {formatText(table.counts, counts)}</span>
      </h2>
      <ul class="sibling-result-list">
        {run.sites.map((entry) => {
          const result = bySite.get(entry.site);
          const state: RowState = result ? "result" : checking.has(entry.site) ? "checking" : finished ? "missing" : "waiting";
          return <ResultRow key={entry.site} run={run} entry={entry} result={result} state={state} hold={run.holds?.[entry.site]} held={result?.hold} compare={run.compares?.[entry.site]} here={run.network?.country} busy={busy} />;
        })}
      </ul>
    </section>
  );
}

const ResultRow = memo(function ResultRow({ run, entry, result, state, busy }: {
  run: CheckRun;
  entry: SiteEntry;
  result: SiteReport | undefined;
  state: RowState;
  // Only compared, so that a row redraws when its hold report or the run's network arrives.
  hold: unknown;
  held: unknown;
  compare: unknown;
  here: string | null | undefined;
  busy: boolean;
}) {
  const { api, runner, table, language } = usePanel();
  const [open, setOpen] = useState(false);
  const home = result ? homeOnlyCountry(result, run) : null;
  const tone = resultTone(result, home !== null);
  const icon: IconName = state === "checking" ? "spinner" : state === "waiting" ? "clock" : !result ? "clock"
    : result.verdict === "ok" ? "check" : verdictClass(result) === "blocked" && !home ? "close" : "info";
  const line = result ? explainResult(result, run, table, language)
    : state === "checking" ? table.testing : state === "missing" ? "\u2014" : table.waiting;
  const badge = result ? (home ? formatText(table.homeOnly, { country: regionName(home, language) }) : resultLabel(result, table)) : null;
  const head = (
    <>
      <span class={`sibling-result-icon sibling-tone-${tone}`}>
        <Icon name={icon} class={state === "checking" ? "sibling-spin" : ""} />
      </span>
      <span class="sibling-result-text">
        <bdi class="sibling-ellipsis sibling-site" dir="ltr">{entry.site}</bdi>
        <span class="sibling-explain muted">{line}</span>
      </span>
      {badge !== null && <span class={`sibling-badge sibling-tone-${tone}`}>{badge}</span>}
      {result && <Icon name="chevronDown" class={open ? "sibling-flip" : ""} />}
    </>
  );
  return (
    <li class={`sibling-result sibling-row-${tone}`} data-site={entry.site} data-verdict={result?.verdict}>
      {result ? (
        <button type="button" class="sibling-result-head" aria-expanded={open} onClick={() => setOpen(!open)}>{head}</button>
      ) : (
        <div class="sibling-result-head">{head}</div>
      )}
      {open && result && <pre class="sibling-raw" dir="ltr">{rawReport(result).join("\n")}</pre>}
      <HoldLine
        language={language}
        runId={run.id}
        site={entry.site}
        outcome={result?.hold as HoldResult | null | undefined}
        report={run.holds?.[entry.site] as HoldReport | undefined}
        compare={run.compares?.[entry.site] as CompareEntry | undefined}
        canTest={run.finishedAt !== null && !busy && result !== undefined}
        onTest={() => void holdOneResult(api, run as unknown as SavedRun, entry.site, (id) => shownRun(runner.get().run, id), (updated) => {
          // Only while that run is still the one shown.
          if (runner.get().run?.id === updated.id) runner.show(updated as unknown as CheckRun);
        })}
      />
    </li>
  );
});

function shownRun(run: CheckRun | null, id: string): SavedRun | null {
  return run?.id === id ? (run as unknown as SavedRun) : null;
}
