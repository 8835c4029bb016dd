// One finding: what was found, its likely causes and what to do about it.
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import { findingFound, findingTitle, SEVERITY_WORD, type DiagText } from "./diag-text";
import type { Finding } from "../../bridge/diagnosis-records";
import { severityClass, SeverityIcon } from "./severity";

export function FindingCard({ text, finding, showSibling, openSibling }: {
  text: DiagText;
  finding: Finding;
  showSibling: boolean;
  // Absent while the sibling panel is not part of this page: the button stays, disabled.
  openSibling?: () => void;
}) {
  const { table } = useLanguage().dashboard;
  return (
    <article class={`diag-card ${severityClass(finding.severity)}`}>
      <h4 class="diag-card-head">
        <SeverityIcon severity={finding.severity} size={18} />
        <span class="diag-card-title">{findingTitle(text, finding)}</span>
        <span class="diag-badge">{text(SEVERITY_WORD[finding.severity])}</span>
      </h4>
      <p>
        <strong class="diag-strong">{text("ui.label_found")}: </strong>
        {findingFound(text, finding)}
      </p>
      {finding.causes.length > 0 && (
        <>
          <p class="diag-label">{text("ui.label_causes")}</p>
          <ul class="diag-causes">
            {finding.causes.map((cause, index) => <li key={index}>{text(`cause.${cause}`)}</li>)}
          </ul>
        </>
      )}
      {finding.steps.length > 0 && (
        <>
          <p class="diag-label">{text("ui.label_steps")}</p>
          <ol class="diag-steps">
            {finding.steps.map((step, index) => <li key={index}>{text(`step.${step}`)}</li>)}
          </ol>
        </>
      )}
      {showSibling && finding.goto === "kestrelin" && (
        <button type="button" class="btn diag-sibling" onClick={openSibling} disabled={!openSibling}
          title={table.kestrelinTitle}>
          <Icon name="shieldAlert" size={13} />
          {text("ui.open_kestrelin")}
        </button>
      )}
    </article>
  );
}
