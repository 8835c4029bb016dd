// What the site-check and connectivity views say about a run, for the plain-text report of a
// saved or shown run.
import type { SiblingTable, VerdictCode } from "../../i18n/sibling/table";
import { dnsSentence, dnsVerdict, internetSummary } from "./network-cards";
import type { RunDescriber } from "./runs/run-record";
import { explainResult, resultLabel } from "./verdicts";

export function runDescriber(table: SiblingTable, language: string): RunDescriber {
  return {
    verdictLabel: (verdict, result) =>
      result ? resultLabel({ ...result, verdict }, table) : table.verdict[verdict as VerdictCode] ?? verdict,
    explain: (result, run) => explainResult(result, run, table, language),
    internetTitle: (run) => (run.connectivity ? internetSummary(run.connectivity, table).title : null),
    dnsSentence: (run) => (run.dns ? dnsSentence(dnsVerdict(run.dns), table) : null),
  };
}
