// The band that offers to open an AI chat service once the report is on the clipboard.
import { copyText, openUrl } from "../../bridge/plugins";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import { AI_SERVICES, noteAfterOpen, serviceAddress, type AiService } from "./ai-handoff";
import type { DiagText } from "./diag-text";
import type { DiagnosisSession } from "./diagnosis-session";

export function Chooser({ text, session }: { text: DiagText; session: DiagnosisSession }) {
  const { table } = useLanguage().dashboard;
  const chooser = session.get().chooser;
  if (!chooser) return null;
  const close = () => session.setChooser(null);
  const open = async (service: AiService) => {
    const address = serviceAddress(service, chooser.text);
    await copyText(chooser.text).catch(() => undefined);
    const opened = await openUrl(address.url).then(() => true, () => false);
    // The band keeps the text it was given; only its note changes.
    const current = session.get().chooser;
    if (current) session.setChooser({ ...current, note: noteAfterOpen(service, address.short, opened) });
  };
  return (
    <div class="diag-chooser" role="region" aria-label={text("ui.ask_ai")}>
      <p class="diag-chooser-head toned tone-good">
        <Icon name="check" size={14} />
        <span>{text("ui.ask_ai_copied")}</span>
        <button type="button" class="btn btn-ghost btn-icon diag-chooser-close" aria-label={table.close} title={table.close} onClick={close}>
          <Icon name="close" size={14} />
        </button>
      </p>
      <p class="diag-chooser-note">{text(chooser.note ?? "ui.ask_ai_choose")}</p>
      <div class="diag-chooser-buttons">
        {AI_SERVICES.map(({ id, label }) => (
          <button key={id} type="button" class="btn" onClick={() => void open(id)}>{label}</button>
        ))}
        <button type="button" class="btn btn-ghost" onClick={close}>{text("ui.ask_ai_just_copy")}</button>
      </div>
    </div>
  );
}
