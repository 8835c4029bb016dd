// The tray popover: score, readings, a sparkline and three actions. Escape hides the window.
import { useEffect, useState } from "preact/hooks";
import { dashboard, windowOps } from "../../bridge";
import type { WidgetSettings } from "../../bridge/types";
import { Sparkline } from "../../charts/Sparkline";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import { ProductMark, Wordmark } from "../../theme/ProductMark";
import { readingColour, useLiveMetrics, useSampleRing } from "../floating/floating";
import { FloatingReadings, JitterLine } from "../floating/ReadingRow";
import "../floating/floating.css";
import { RootFrame } from "../RootFrame";

export function PopoverRoot() {
  const { table } = useLanguage().dashboard;
  const [widget, setWidget] = useState<WidgetSettings | null>(null);
  const metrics = useLiveMetrics();
  const ring = useSampleRing();

  useEffect(() => {
    const read = () => dashboard.getSettings().then((all) => all?.widget && setWidget(all.widget), () => undefined);
    read();
    const releaseFocus = windowOps.onFocusChanged((focused) => focused && read());
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") windowOps.hide().catch(() => undefined);
    };
    document.addEventListener("keydown", onKey);
    return () => {
      releaseFocus();
      document.removeEventListener("keydown", onKey);
    };
  }, []);

  const toggleWidget = () => {
    if (!widget) return;
    const next = { ...widget, enabled: !widget.enabled };
    setWidget(next);
    dashboard.updateWidgetSettings(next).catch(() => undefined);
  };

  const active = metrics?.activeTarget ?? null;
  return (
    <RootFrame root="popover">
      <div class="floating-card popover-card">
        <div class="floating-head">
          <span class="floating-brand">
            <ProductMark size={14} effects={false} />
            <Wordmark class="floating-wordmark" />
          </span>
          <span class="popover-interface">{metrics?.networkInterface?.name ?? ""}</span>
        </div>
        <FloatingReadings metrics={metrics} />
        <Sparkline values={ring.current} height={30} colour={readingColour(active, 0.35)} />
        <JitterLine active={active} />
        <div class="popover-actions">
          <button type="button" class="popover-action" onClick={() => dashboard.showMainWindow().catch(() => undefined)}>
            <Icon name="dashboard" size={14} />
            {table.openVessa}
          </button>
          <button type="button" class={widget?.enabled ? "popover-action popover-action-on" : "popover-action"}
            aria-pressed={widget ? widget.enabled : undefined} aria-disabled={widget === null} onClick={toggleWidget}>
            <Icon name="window" size={14} />
            {table.miniWidget}
          </button>
          <button type="button" class="popover-action popover-quit" title={table.quitVessa} aria-label={table.quitVessa}
            onClick={() => dashboard.quitApp().catch(() => undefined)}>
            <Icon name="power" size={14} />
          </button>
        </div>
      </div>
    </RootFrame>
  );
}
