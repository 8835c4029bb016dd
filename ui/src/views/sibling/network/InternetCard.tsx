// The Internet card: whether the internet is reachable at all, from the run's connectivity check.
import { useState } from "preact/hooks";
import { Icon } from "../../../theme/icons";
import { internetSummary, siteReached } from "../network-cards";
import { useSibling } from "../sibling-context";
import type { CheckRun, SiteReport } from "../../../bridge/types";
import { resultLabel } from "../verdicts";
import { TestSitesEditor } from "./TestSitesEditor";

export function InternetCard({ run }: { run: CheckRun }) {
  const { table } = useSibling();
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState(false);
  const assessment = run.connectivity;
  const summary = assessment ? internetSummary(assessment, table) : null;
  const domestic = assessment?.domestic ?? [];
  return (
    <section class="vessa-card sibling-card sibling-small-card" aria-label={table.internet}>
      <h2 class="sibling-card-title">
        <Icon name="globe" />
        <span>{table.internet}</span>
      </h2>
      {!assessment || !summary ? (
        <p class="muted" data-step-state={run.finishedAt === null ? "checking" : "incomplete"}>
          {run.finishedAt === null ? table.checking : table.stepIncomplete}
        </p>
      ) : (
        <>
          <button type="button" class="sibling-card-toggle sibling-summary" aria-expanded={open} onClick={() => setOpen(!open)}>
            <span class="sibling-grow">
              <span class={`sibling-strong toned tone-${summary.tone}`} data-scope={assessment.scope}>{summary.title}</span>
              <span class="sibling-sentence muted">{summary.sentence}</span>
            </span>
            <Icon name="chevronDown" class={open ? "sibling-flip" : ""} />
          </button>
          {summary.split && <p class="sibling-note faint">{summary.split}</p>}
          {assessment.custom && <p class="sibling-note sibling-accent">{table.ownTestSites}</p>}
          {open && (domestic.length > 0 ? (
            <>
              <SiteGroup title={table.domesticSitesGroup} sites={domestic} />
              <SiteGroup title={table.internationalSitesGroup} sites={assessment.international ?? []} />
            </>
          ) : (
            <SiteGroup title={table.testSitesGroup} sites={assessment.international ?? []} />
          ))}
        </>
      )}
      <button type="button" class="sibling-link" onClick={() => setEditing(true)}>{table.changeTestSites}</button>
      <TestSitesEditor open={editing} close={() => setEditing(false)} networkCountry={run.network?.country ?? null} />
    </section>
  );
}

function SiteGroup({ title, sites }: { title: string; sites: readonly SiteReport[] }) {
  const { table } = useSibling();
  return (
    <div class="sibling-site-group">
      <h3 class="sibling-group-title muted">{title}</h3>
      <ul class="sibling-plain-list">
        {sites.map((site) => {
          const reached = siteReached(site);
          return (
            <li key={site.site} class="sibling-with-icon">
              <span class={`toned tone-${reached ? "good" : "bad"}`}><Icon name={reached ? "check" : "close"} size={14} /></span>
              <bdi class="sibling-ellipsis" dir="ltr">{site.site}</bdi>
              <span class="faint">{resultLabel(site, table)}</span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
