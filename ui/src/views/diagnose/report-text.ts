// The plain-text report of a finished diagnosis, as the user copies it: the verdict, the findings
// that need attention with causes and steps, those that were fine, the checks, the ping figures,
// the route and the raw measurements.
import { DASH, formatWholeMs } from "../../format/format";
import { checkStateText, findingFound, findingTitle, SEVERITY_WORD, statsText, verdictText, type DiagText } from "./diag-text";
import type { DiagnosisReport } from "../../bridge/diagnosis-records";

export function buildReportText(text: DiagText, report: DiagnosisReport, createdText: string): string {
  const lines: string[] = [];
  const severity = (value: keyof typeof SEVERITY_WORD) => text(SEVERITY_WORD[value]);
  lines.push(`${text("ui.report_title")} - ${text("ui.report_created")} ${createdText}`, "");
  lines.push(`${severity(report.verdict.severity)}: ${verdictText(text, report.verdict.what)}`, "");

  for (const finding of report.findings.filter((item) => item.severity !== "ok")) {
    lines.push(`[${severity(finding.severity)}] ${findingTitle(text, finding)}`);
    lines.push(`  ${findingFound(text, finding)}`);
    if (finding.causes.length > 0) {
      lines.push(`  ${text("ui.label_causes")}:`);
      for (const cause of finding.causes) lines.push(`    - ${text(`cause.${cause}`)}`);
    }
    if (finding.steps.length > 0) {
      lines.push(`  ${text("ui.label_steps")}:`);
      finding.steps.forEach((step, index) => lines.push(`    ${index + 1}. ${text(`step.${step}`)}`));
    }
    lines.push("");
  }

  const fine = report.findings.filter((item) => item.severity === "ok");
  if (fine.length > 0) {
    lines.push(`${text("ui.checked_ok")}:`);
    for (const finding of fine) {
      lines.push(`  [${text("ui.sev_ok")}] ${findingTitle(text, finding)} - ${findingFound(text, finding)}`);
    }
    lines.push("");
  }

  lines.push(`${text("ui.report_checks")}:`);
  for (const outcome of report.checks) {
    lines.push(`  ${text(`check.${outcome.id}`)}: ${checkStateText(text, outcome) ?? text("ui.check_done")}`);
  }
  lines.push("");

  lines.push(`${text("detail.router")}: ${statsText(text, report.router)}`);
  lines.push(`${text("detail.internet")}: ${statsText(text, report.internet)}`);
  if (report.target) lines.push(`${report.target.label}: ${statsText(text, report.target.stats)}`);

  if (report.path.length > 0) {
    lines.push("", `${text("ui.path")}:`);
    for (const hop of report.path) {
      const address = hop.ip === null ? text("ui.no_reply") : text.fill("{ip}", { ip: hop.ip });
      const delay = hop.rttMs === null ? DASH : text.fill("{rtt}", { rtt: formatWholeMs(hop.rttMs) });
      lines.push(`  ${hop.ttl}  ${address}  ${delay}  ${text(`segment_short.${hop.segment}`)}`);
    }
  }

  lines.push("", `${text("ui.report_raw")}:`);
  for (const line of report.raw) lines.push(`  ${line.key}: ${line.value}`);
  return lines.join("\n");
}
