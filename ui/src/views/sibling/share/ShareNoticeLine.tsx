// What the last sending of the queue found: no report service in this build, or a waiting
// report that the native side refused and that was dropped.
import type { SiblingTable } from "../../../i18n/sibling/table";
import { useShareState } from "./use-share";
import { formatText } from "../../../i18n/dashboard-texts";

export function ShareNoticeLine({ texts, only }: { texts: SiblingTable; only?: "noService" | "dropped" }) {
  const { notice } = useShareState();
  if (notice === null || (only && notice.kind !== only)) return null;
  return (
    <p class="share-notice toned tone-warn" role="status">
      {notice.kind === "noService" ? texts.share.noService : formatText(texts.share.dropped, { error: notice.error })}
    </p>
  );
}
