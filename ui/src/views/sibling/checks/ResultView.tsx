// The right column of the Test tab: the empty state, or the shown run with its Connection,
// Internet and DNS cards and its results.
import { Icon } from "../../../theme/icons";
import { DnsCard } from "../network/DnsCard";
import { InternetCard } from "../network/InternetCard";
import { useSibling, useRunState } from "../sibling-context";
import type { CheckRun } from "../../../bridge/types";
import { RunExportBar } from "../runs/RunExportBar";
import { SharePrompt } from "../share/SharePrompt";
import { resultsPageUrl } from "../site-run";
import { regionName } from "../verdicts";
import { ResultsCard } from "./ResultsCard";
import { formatText } from "../../../i18n/dashboard-texts";

export function ResultView() {
  const { api, platform, table, language, describe, sharePrompt, closeSharePrompt } = useSibling();
  const { run, checking, busy } = useRunState();
  if (!run) {
    return (
      <div class="sibling-empty">
        <Icon name="globe" size={56} />
        <h2>{table.emptyTitle}</h2>
        <p class="muted">{table.emptyText}</p>
      </div>
    );
  }
  return (
    <div class="sibling-result-view">
      {sharePrompt?.runId === run.id && (
        <SharePrompt key={run.id} api={api} run={run} first={sharePrompt.first} texts={table} resultsPageUrl={resultsPageUrl()}
          openUrl={(url) => void platform.openUrl(url)} onClose={closeSharePrompt} />
      )}
      {run.finishedAt !== null && (
        <RunExportBar run={run} texts={table} language={language} describe={describe} platform={platform} api={api} />
      )}
      {run.stopped === true && (
        <p class="sibling-stopped toned tone-warn sibling-with-icon" role="note">
          <Icon name="info" size={14} />
          <span>{table.stoppedRun}</span>
        </p>
      )}
      <div class="sibling-card-row">
        <ConnectionCard run={run} />
        <InternetCard run={run} />
        <DnsCard run={run} />
      </div>
      <ResultsCard run={run} checking={checking} busy={busy} />
    </div>
  );
}

function ConnectionCard({ run }: { run: CheckRun }) {
  const { table, language } = useSibling();
  const network = run.network;
  return (
    <section class="vessa-card sibling-card sibling-small-card">
      <h2 class="sibling-card-title">
        <Icon name="network" />
        <span>{table.connection}</span>
      </h2>
      {network ? (
        <>
          <p class="sibling-strong" dir="ltr">AS{network.asn ?? "?"} {network.asOrganization ?? ""}</p>
          {network.country && (
            <p class="muted sibling-with-icon">
              <Icon name="mapPin" size={14} />
              <span>{formatText(table.cloudflareSees, { country: regionName(network.country, language) })}</span>
            </p>
          )}
        </>
      ) : (
        <p class="muted">{run.finishedAt !== null ? table.unknownNetwork : table.checking}</p>
      )}
    </section>
  );
}
