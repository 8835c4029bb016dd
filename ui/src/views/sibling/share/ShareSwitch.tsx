// The automatic-sharing switch of the panel's settings: checking it asks first, unchecking turns
// sharing off (and forgets the waiting reports) at once.
import type { SiblingTable } from "../../../i18n/sibling/table";
import { setShareConsent } from "./share-queue";
import { useShareState } from "./use-share";

export function ShareSwitch({ texts, onAskConsent }: { texts: SiblingTable; onAskConsent: () => void }) {
  const { consent } = useShareState();
  return (
    <div class="share-switch">
      <label class="share-switch-row">
        <input
          type="checkbox"
          checked={consent === true}
          onChange={(event) => {
            const box = event.currentTarget;
            if (box.checked) {
              box.checked = false;
              onAskConsent();
            } else {
              setShareConsent(false);
            }
          }}
        />
        <span>{texts.share.toggle}</span>
      </label>
      <p class="share-hint muted">{texts.share.toggleHint}</p>
    </div>
  );
}
