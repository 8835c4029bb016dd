// The DNS card: whether something answers DNS in place of the servers asked.
import { Icon } from "../../../theme/icons";
import { dnsSentence, dnsVerdict, egressName, resolverChips, DNS_VERDICT_TONE } from "../network-cards";
import { useSibling } from "../sibling-context";
import type { CheckRun } from "../../../bridge/types";
import { formatText } from "../../../i18n/dashboard-texts";

export function DnsCard({ run }: { run: CheckRun }) {
  const { table, language } = useSibling();
  const report = run.dns;
  const verdict = report ? dnsVerdict(report) : null;
  const sentence = verdict ? dnsSentence(verdict, table) : "";
  return (
    <section class="vessa-card sibling-card sibling-small-card" aria-label={table.dns}>
      <h2 class="sibling-card-title">
        <Icon name="dns" />
        <span>{table.dns}</span>
      </h2>
      {!report || !verdict ? (
        <p class="muted" data-step-state={run.finishedAt === null ? "checking" : "incomplete"}>
          {run.finishedAt === null ? table.checking : table.stepIncomplete}
        </p>
      ) : (
        <>
          <p class={`toned tone-${DNS_VERDICT_TONE[verdict]}`} data-dns-verdict={verdict}>{sentence}</p>
          {report.interceptor?.network && <p class="muted">{formatText(table.dnsInterceptor, { network: egressName(report.interceptor, language) })}</p>}
          <ul class="sibling-chips">
            {resolverChips(report, table, language).map((chip, index) => (
              <li key={index} class={chip.tone === "neutral" ? "sibling-dns-chip" : `sibling-dns-chip tone-box tone-${chip.tone}`}>{chip.text}</li>
            ))}
          </ul>
          <p class="sibling-note faint">{table.dnsRealNote}</p>
        </>
      )}
    </section>
  );
}
