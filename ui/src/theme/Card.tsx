// The dashboard card: a panel with an optional title row (icon, title, action at the far end).
import type { ComponentChildren } from "preact";
import { Icon, type IconName } from "./icons";

export function Card({
  title, icon, action, children, class: className = "", labelledBy,
}: {
  title?: string;
  icon?: IconName;
  action?: ComponentChildren;
  children?: ComponentChildren;
  class?: string;
  labelledBy?: string;
}) {
  return (
    <section class={`vessa-card dash-card ${className}`} aria-labelledby={labelledBy}>
      {title !== undefined && (
        <div class="card-title-row">
          <h2 class="card-title" id={labelledBy}>
            {icon && <Icon name={icon} size={14} />}
            <span>{title}</span>
          </h2>
          {action !== undefined && <div class="card-action">{action}</div>}
        </div>
      )}
      {children}
    </section>
  );
}
