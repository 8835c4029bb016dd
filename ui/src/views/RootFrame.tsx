// The frame a root view draws itself in. Roots whose views are not written yet show it empty.
import type { ComponentChildren } from "preact";
import type { RootView } from "../roots";

export function RootFrame({ root, children }: { root: RootView; children?: ComponentChildren }) {
  return (
    <div class="root-frame" data-root={root}>
      {children}
    </div>
  );
}
