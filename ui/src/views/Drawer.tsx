// A side drawer that slides in from the end edge over a dimmed backdrop. Escape, the backdrop and
// the close button close it; focus moves into it when it opens, stays inside while it is open
// and goes back when it closes.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { useLanguage } from "../i18n/LanguageProvider";
import { useFocusTrap } from "../theme/focus-trap";
import { useEscape } from "../theme/hooks";
import { Icon, type IconName } from "../theme/icons";

export function Drawer({ open, close, title, icon, children, name }: {
  open: boolean;
  close: () => void;
  title: string;
  icon?: IconName;
  children: ComponentChildren;
  name: string;
}) {
  const { table } = useLanguage().dashboard;
  const panel = useRef<HTMLDivElement>(null);
  useEscape(open, close);
  useFocusTrap(panel, open);
  return (
    <div class={open ? "drawer drawer-open" : "drawer"} aria-hidden={!open} inert={!open}>
      <div class="drawer-backdrop" onClick={close} />
      <div class="drawer-panel" role="dialog" aria-modal="true" aria-labelledby={`${name}-title`} tabIndex={-1} ref={panel}>
        <div class="drawer-head">
          <h2 id={`${name}-title`}>
            {icon && <Icon name={icon} />}
            {title}
          </h2>
          <button type="button" class="btn btn-ghost btn-icon" aria-label={table.close} title={table.close} onClick={close}>
            <Icon name="close" />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
