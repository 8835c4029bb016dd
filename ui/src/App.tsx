// The root view of this window, inside the language provider.
import { LanguageProvider } from "./i18n/LanguageProvider";
import type { RootView } from "./roots";
import { DashboardRoot } from "./views/dashboard/DashboardRoot";
import { GameServerPingRoot } from "./views/game-server-ping/GameServerPingRoot";
import { OverlayRoot } from "./views/overlay/OverlayRoot";
import { PopoverRoot } from "./views/popover/PopoverRoot";
import { WidgetRoot } from "./views/widget/WidgetRoot";

const ROOTS = {
  dashboard: DashboardRoot,
  widget: WidgetRoot,
  overlay: OverlayRoot,
  popover: PopoverRoot,
  "game-server-ping": GameServerPingRoot,
} satisfies Record<RootView, () => unknown>;

export function App({ root }: { root: RootView }) {
  const Root = ROOTS[root];
  return (
    <LanguageProvider>
      <Root />
    </LanguageProvider>
  );
}
