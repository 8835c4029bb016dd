// The Test tab: the list card, the site list and the hold tests on the left, the shown run on the
// right; one column on narrow windows.
import { HoldTestView } from "./hold/HoldTestView";
import { ListCard } from "./lists/ListCard";
import { SiteListCard } from "./lists/SiteListCard";
import { ResultView } from "./checks/ResultView";
import { RESULT_ROW_ICONS } from "./checks/ResultsCard";
import { DrawnIconsAhead } from "../../theme/drawn-icon";
import { useSibling, useRunBusy } from "./sibling-context";
import { useStages } from "../../theme/stages";

export function TestTab({ active }: { active: boolean }) {
  const { api, language, startHoldOnly } = useSibling();
  const busy = useRunBusy();
  // The list and the shown run first; the list's sites (which may be hundreds) and the hold tests
  // in the next task.
  const stage = useStages(2);
  return (
    <div class="sibling-test">
      <div class="sibling-test-side">
        <ListCard active={active} />
        {stage >= 2 && <SiteListCard active={active} />}
        {stage >= 2 && <HoldTestView language={language} api={api} busy={busy} onStart={startHoldOnly} />}
      </div>
      <div class="sibling-test-main">
        <ResultView />
        {stage >= 2 && <DrawnIconsAhead icons={RESULT_ROW_ICONS} />}
      </div>
    </div>
  );
}
