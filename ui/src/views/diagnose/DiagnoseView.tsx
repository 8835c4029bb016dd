// The guided diagnosis as a modal dialog of the dashboard: the ten checks while they run, then
// the verdict, the findings with causes and steps, the fine ones, and in expert mode the measured
// details. It closes only through its close button (or a finding's sibling-panel button).
import { useEffect, useMemo, useRef } from "preact/hooks";
import { copyText } from "../../bridge/plugins";
import { formatDateTime } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { useFocusTrap } from "../../theme/focus-trap";
import { useExpertMode } from "../../theme/hooks";
import { Icon } from "../../theme/icons";
import { useStages } from "../../theme/stages";
import { aiPrompt } from "./ai-handoff";
import { Chooser } from "./Chooser";
import { Details } from "./Details";
import { diagText, verdictText, type DiagText } from "./diag-text";
import { useStore } from "../../state/store";
import type { DiagnosisSession, SessionState } from "./diagnosis-session";
import { FindingCard } from "./FindingCard";
import { redactReportText } from "./redact";
import { buildReportText } from "./report-text";
import { CHECK_IDS, type DiagnosisReport } from "../../bridge/diagnosis-records";
import { severityClass, SeverityIcon } from "./severity";
import "./diagnose.css";

export interface DiagnoseViewProps {
  open: boolean;
  close: () => void;
  targetId: string;
  session: DiagnosisSession;
  // Absent until the sibling panel is part of this page.
  openSibling?: () => void;
}

export function DiagnoseView(props: DiagnoseViewProps) {
  if (!props.open) return null;
  return <Dialog {...props} />;
}

// The redacted report of what is shown, as the user copies it.
export function sharedReport(text: DiagText, report: DiagnosisReport): string {
  return redactReportText(buildReportText(text, report, formatDateTime(report.generatedAtMs)));
}

function Dialog({ close, targetId, session, openSibling }: DiagnoseViewProps) {
  const language = useLanguage();
  const { table } = language.dashboard;
  const text = useMemo(() => diagText(table, language.code, language.rtl), [table, language.code, language.rtl]);
  const state = useStore(session);
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, true);
  // Opening starts a run, or shows the one still under way.
  useEffect(() => session.start(targetId), []);

  const { report, running } = state;
  const copyReport = async () => {
    if (!report) return;
    const done = await copyText(sharedReport(text, report)).then(() => true, () => false);
    if (done) session.markCopied();
  };
  const askAi = async () => {
    if (!report) return;
    const whole = aiPrompt(language.code) + sharedReport(text, report);
    const done = await copyText(whole).then(() => true, () => false);
    if (done) session.setChooser({ text: whole, note: null });
  };
  const toSibling = openSibling && (() => {
    close();
    openSibling();
  });

  return (
    <div class="diag-view">
      <div class="diag-backdrop" />
      <div class="diag-dialog" role="dialog" aria-modal="true" aria-labelledby="diag-title" aria-busy={running} tabIndex={-1} ref={box}>
        <header class="diag-head">
          <h2 id="diag-title"><Icon name="radar" size={16} />{text("ui.title")}</h2>
          <div class="diag-head-actions">
            {report && (
              <button type="button" class="btn diag-head-button" onClick={() => void askAi()}>
                <Icon name="sparkles" size={14} />
                <span>{text("ui.ask_ai")}</span>
              </button>
            )}
            {report && (
              <button type="button" class="btn diag-head-button" onClick={() => void copyReport()}>
                {state.copied
                  ? <><span class="toned tone-good"><Icon name="check" size={14} /></span><span>{text("ui.report_copied")}</span></>
                  : <><Icon name="clipboard" size={14} /><span>{text("ui.copy_report")}</span></>}
              </button>
            )}
            <button type="button" class="btn btn-ghost btn-icon" title={text("ui.run_again")} aria-label={text("ui.run_again")}
              disabled={running} onClick={() => session.start(targetId)}>
              <Icon name="refresh" size={15} class={running ? "diag-turning" : ""} />
            </button>
            <button type="button" class="btn btn-ghost btn-icon" title={table.close} aria-label={table.close} onClick={close}>
              <Icon name="close" size={18} />
            </button>
          </div>
        </header>
        <Chooser text={text} session={session} />
        <div class="diag-body">
          {running ? <Progress text={text} state={state} />
            : state.error !== null ? <p class="diag-error toned tone-bad" role="alert">{state.error}</p>
            : report ? <Result text={text} report={report} session={session} fineOpen={state.fineOpen} openSibling={toSibling} />
            : null}
        </div>
      </div>
    </div>
  );
}

function Progress({ text, state }: { text: DiagText; state: SessionState }) {
  return (
    <div class="diag-progress" role="status">
      <Icon name="spinner" size={28} class="diag-turning diag-loader" />
      <p class="diag-running">{text("ui.running")}</p>
      <p class="diag-hint muted">{text("ui.running_hint")}</p>
      <ul class="diag-progress-list">
        {CHECK_IDS.map((id) => {
          const check = state.checks.get(id);
          const [icon, tone] = check === undefined ? (["circle", "faint"] as const)
            : check === "running" ? (["spinner", "diag-tone-primary diag-turning"] as const)
            : check.status === "done" ? (["check", "toned tone-good"] as const)
            : (["minus", "faint"] as const);
          const status = check === undefined ? "pending" : check === "running" ? "running" : check.status;
          return (
            <li key={id} data-check={id} data-status={status}>
              <span class={tone}><Icon name={icon} size={14} /></span>
              <span class={check === undefined ? "faint" : undefined}>{text(`check.${id}`)}</span>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

// Findings cards drawn with the verdict, before the rest of the report.
const FIRST_CARDS = 6;

function Result({ text, report, session, fineOpen, openSibling }: {
  text: DiagText;
  report: DiagnosisReport;
  session: DiagnosisSession;
  fineOpen: boolean;
  openSibling?: () => void;
}) {
  const [expert] = useExpertMode();
  // The verdict and the first findings that need attention, then the rest of them, then the fine
  // checks and the measured details (a route of up to 30 hops), each in a task of its own: a large
  // report laid out in one frame held the page for about 50 ms.
  const stage = useStages(3);
  const attention = report.findings.filter((finding) => finding.severity !== "ok").slice(0, stage >= 2 ? undefined : FIRST_CARDS);
  const fine = report.findings.filter((finding) => finding.severity === "ok");
  return (
    <div class="diag-result">
      <p class={`diag-verdict ${severityClass(report.verdict.severity)}`}>
        <SeverityIcon severity={report.verdict.severity} size={26} />
        <span>{verdictText(text, report.verdict.what)}</span>
      </p>
      {attention.length > 0 && (
        <section>
          <h3 class="diag-heading">{text("ui.findings")}</h3>
          {attention.map((finding, index) => (
            <FindingCard key={index} text={text} finding={finding} showSibling openSibling={openSibling} />
          ))}
        </section>
      )}
      {stage >= 3 && fine.length > 0 && (
        <section>
          <button type="button" class="diag-fine-toggle" aria-expanded={fineOpen} onClick={() => session.toggleFine()}>
            <span class="toned tone-good"><Icon name="checkCircle" size={16} /></span>
            <span>{`${text("ui.checked_ok")} (${fine.length})`}</span>
            <Icon name="chevronDown" size={14} class={fineOpen ? "diag-chevron-open" : ""} />
          </button>
          {fineOpen && fine.map((finding, index) => (
            <FindingCard key={index} text={text} finding={finding} showSibling={false} />
          ))}
        </section>
      )}
      {stage >= 3 && expert && (
        <section>
          <h3 class="diag-heading">{text("ui.details")}</h3>
          <Details text={text} report={report} />
        </section>
      )}
      <p class="diag-created faint">{`${text("ui.report_created")} ${formatDateTime(report.generatedAtMs)}`}</p>
    </div>
  );
}
