// A modal dialog over the panel: a dimmed backdrop that closes it on a click, Escape closes it,
// keyboard focus stays inside while it is open.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { Icon } from "../../theme/icons";
import { useFocusTrap } from "../../theme/focus-trap";
import { useEscape } from "../../theme/hooks";
import "./sibling-dialog.css";

export function SiblingDialog({
  open, title, titleId, icon, closeLabel, onClose, children, footer,
}: {
  open: boolean;
  title: string;
  titleId: string;
  icon?: "shieldCheck" | "list";
  closeLabel: string;
  onClose: () => void;
  children: ComponentChildren;
  footer?: ComponentChildren;
}) {
  const box = useRef<HTMLDivElement>(null);
  useFocusTrap(box, open);
  useEscape(open, onClose);
  if (!open) return null;
  return (
    <div class="pd-layer">
      <div class="pd-backdrop" onClick={onClose} />
      <div class="pd-box vessa-card" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1} ref={box}>
        <div class="pd-head">
          <h2 id={titleId} class="pd-title">
            {icon && <Icon name={icon} size={16} />}
            <span>{title}</span>
          </h2>
          <button type="button" class="btn btn-ghost btn-icon" title={closeLabel} aria-label={closeLabel} onClick={onClose}>
            <Icon name="close" size={14} />
          </button>
        </div>
        <div class="pd-body">{children}</div>
        {footer && <div class="pd-foot">{footer}</div>}
      </div>
    </div>
  );
}
