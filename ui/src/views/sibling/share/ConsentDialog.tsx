// The question whether to share every run's report: the four points, then yes or no. Closing it
// any other way counts as no.
import type { SiblingTable } from "../../../i18n/sibling/table";
import { SiblingDialog } from "../SiblingDialog";
import { sendShareQueue, setShareConsent, type ShareApi } from "./share-queue";

export function ConsentDialog({ open, texts, api, onClose }: {
  open: boolean;
  texts: SiblingTable;
  api: ShareApi;
  onClose: () => void;
}) {
  const answer = (yes: boolean) => {
    setShareConsent(yes);
    onClose();
    if (yes) void sendShareQueue(api);
  };
  return (
    <SiblingDialog
      open={open}
      title={texts.share.title}
      titleId="share-consent-title"
      icon="shieldCheck"
      closeLabel={texts.close}
      onClose={() => answer(false)}
      footer={
        <>
          <button type="button" class="btn btn-primary" onClick={() => answer(true)}>{texts.share.yes}</button>
          <button type="button" class="btn" onClick={() => answer(false)}>{texts.share.no}</button>
        </>
      }
    >
      <ul class="share-points">
        {texts.share.points.map((point) => <li key={point}>{point}</li>)}
      </ul>
      <p class="muted">{texts.share.note}</p>
    </SiblingDialog>
  );
}
