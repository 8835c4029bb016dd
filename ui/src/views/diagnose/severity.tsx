// How a severity looks: its icon and tone class, shared by the verdict box, the finding cards and
// their badges.
import { Icon, type IconName } from "../../theme/icons";
import type { Severity } from "../../bridge/diagnosis-records";

const ICONS: Record<Severity, IconName> = {
  problem: "octagonAlert",
  warning: "alert",
  info: "info",
  ok: "checkCircle",
};

export function SeverityIcon({ severity, size }: { severity: Severity; size: number }) {
  return <Icon name={ICONS[severity] ?? "info"} size={size} class="diag-sev-icon" />;
}

export const severityClass = (severity: Severity) => `diag-sev diag-sev-${severity}`;
