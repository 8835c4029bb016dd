// The Results card: the counts, then a row per tested site with its verdict as it arrives.
// Rows are memoised and drawn as the list scrolls, so a long run streams without redrawing them
// all.
import { memo } from "preact/compat";
import { useMemo, useState } from "preact/hooks";
import { type IconName } from "../../../theme/icons";
import { DrawnIcon, type IconColour } from "../../../theme/drawn-icon";
import { HoldLine } from "../hold/HoldLine";
import type { CompareEntry, HoldReport, HoldResult } from "../../../bridge/types";
import { holdOneResult } from "../hold/hold-runs";
import { useSibling } from "../sibling-context";
import type { CheckRun, SiteEntry, SiteReport } from "../../../bridge/types";
import { countResults, explainResult, homeOnlyCountry, rawReport, regionName, resultLabel, resultTone, verdictClass, type ResultTone } from "../verdicts";
import { formatText } from "../../../i18n/dashboard-texts";
import { useDrawnRows } from "./use-drawn-rows";
import { useSlicedChange } from "./use-sliced-change";

type RowState = "result" | "checking" | "waiting" | "missing";

// The colour of each tone's class (sibling.css), which a row's icons are drawn in.
const TONE_COLOURS: Record<ResultTone, IconColour> = {
  good: "--color-good",
  warn: "--color-warn",
  bad: "--color-bad",
  muted: "--color-text-muted",
  faint: "--color-text-faint",
};

// Every icon a row may draw, in its colour: a run's first verdicts bring several of them at once.
export const RESULT_ROW_ICONS: readonly (readonly [IconName, IconColour])[] = [
  ["spinner", TONE_COLOURS.faint],
  ["clock", TONE_COLOURS.faint],
  ["check", TONE_COLOURS.good],
  ["close", TONE_COLOURS.bad],
  ["info", TONE_COLOURS.warn],
  ["info", TONE_COLOURS.muted],
  ["chevronDown", "--color-text"],
  ["timer", "--color-primary"],
];

// A row's share of the run's phase, as bits of one number.
const FINISHED = 2;
const BUSY = 1;

export function ResultsCard({ run, checking, busy }: { run: CheckRun; checking: ReadonlySet<string>; busy: boolean }) {
  const { table } = useSibling();
  const counts = countResults(run.results);
  const bySite = useMemo(() => new Map(run.results.map((result) => [result.site, result])), [run, run.results.length]);
  const finished = run.finishedAt !== null;
  const { drawn, end } = useDrawnRows(run.sites.length, run.id);
  // The end of a run changes every row (each gains its hold link): it reaches them a slice a frame.
  const phaseOf = useSlicedChange((finished ? FINISHED : 0) | (busy ? BUSY : 0), run.id, drawn);
  return (
    <section class="vessa-card sibling-card sibling-results" aria-labelledby="sibling-results-title">
      <h2 class="sibling-card-title" id="sibling-results-title">
        <span>{table.results}</span>
        <span class="muted sibling-counts"> · {formatText(table.counts, counts)}</span>
      </h2>
      <ul class="sibling-result-list">
        {run.sites.slice(0, drawn).map((entry, index) => {
          const result = bySite.get(entry.site);
          const phase = phaseOf(index);
          const rowFinished = (phase & FINISHED) !== 0;
          const state: RowState = result ? "result" : checking.has(entry.site) ? "checking" : rowFinished ? "missing" : "waiting";
          return <ResultRow key={entry.site} runId={run.id} finished={rowFinished} network={run.network} entry={entry} result={result} state={state} hold={run.holds?.[entry.site]} held={result?.hold} compare={run.compares?.[entry.site]} busy={(phase & BUSY) !== 0} />;
        })}
        {drawn < run.sites.length && <li ref={end} class="sibling-result-more" aria-hidden="true" style={{ height: `${(run.sites.length - drawn) * 3}rem` }} />}
      </ul>
    </section>
  );
}

// A row is given only its own parts of the run (never the run record itself, which is new with
// every verdict), so a verdict redraws its own row and no other.
const ResultRow = memo(function ResultRow({ runId, finished, network, entry, result, state, hold, compare, busy }: {
  runId: string;
  finished: boolean;
  network: CheckRun["network"];
  entry: SiteEntry;
  result: SiteReport | undefined;
  state: RowState;
  hold: HoldReport | undefined;
  // Only compared, so that a row redraws when its own hold outcome arrives.
  held: HoldResult | null | undefined;
  compare: CompareEntry | undefined;
  busy: boolean;
}) {
  const { api, runner, table, language } = useSibling();
  const [open, setOpen] = useState(false);
  const run = { network };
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
        <DrawnIcon name={icon} colour={TONE_COLOURS[tone]} class={state === "checking" ? "sibling-spin" : ""} />
      </span>
      <span class="sibling-result-text">
        <bdi class="sibling-ellipsis sibling-site" dir="ltr">{entry.site}</bdi>
        <span class="sibling-explain muted">{line}</span>
      </span>
      {badge !== null && <span class={`sibling-badge sibling-tone-${tone}`}>{badge}</span>}
      {result && <DrawnIcon name="chevronDown" colour="--color-text" class={open ? "sibling-flip" : ""} />}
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
        runId={runId}
        site={entry.site}
        outcome={result?.hold}
        report={hold}
        compare={compare}
        canTest={finished && !busy && result !== undefined}
        onTest={() => {
          const shown = shownRun(runner.get().run, runId);
          if (!shown) return;
          void holdOneResult(api, shown, entry.site, (id) => shownRun(runner.get().run, id), (updated) => {
            // Only while that run is still the one shown.
            if (runner.get().run?.id === updated.id) runner.show(updated);
          });
        }}
      />
    </li>
  );
});

function shownRun(run: CheckRun | null, id: string): CheckRun | null {
  return run?.id === id ? run : null;
}
