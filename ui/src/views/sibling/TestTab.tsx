// The Test tab: the list card, the site list and the hold tests on the left, the shown run on the
// right; one column on narrow windows.
import { HoldTestView } from "./hold/HoldTestView";
import { ListCard } from "./lists/ListCard";
import { SiteListCard } from "./lists/SiteListCard";
import { ResultView } from "./checks/ResultView";
import { usePanel, useRunBusy } from "./sibling-context";

export function TestTab({ active }: { active: boolean }) {
  const { api, language, startHoldOnly } = usePanel();
  const busy = useRunBusy();
  return (
    <div class="sibling-test">
      <div class="sibling-test-side">
        <ListCard active={active} />
        <SiteListCard active={active} />
        <HoldTestView language={language} api={api} busy={busy} onStart={startHoldOnly} />
      </div>
      <div class="sibling-test-main">
        <ResultView />
      </div>
    </div>
  );
}
