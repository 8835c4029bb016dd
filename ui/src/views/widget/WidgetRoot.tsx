// The mini widget: score, router, internet and active-target latency, jitter and loss, and a
// sparkline of the last 60 readings, with pin, open-dashboard and hide buttons.
import { useEffect, useState } from "preact/hooks";
import { dashboard, onWidgetSettingsChanged } from "../../bridge";
import type { WidgetSettings } from "../../bridge/types";
import { Sparkline } from "../../charts/Sparkline";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import { ProductMark, Wordmark } from "../../theme/ProductMark";
import { readingColour, useLiveMetrics, useSampleRing } from "../floating/floating";
import { FloatingReadings, JitterLine } from "../floating/ReadingRow";
import "../floating/floating.css";
import { RootFrame } from "../RootFrame";

export const WIDGET_DEFAULTS: WidgetSettings = { enabled: false, pinned: true, launchAsWidget: false, opacity: 0.92 };

export function WidgetRoot() {
  const { table } = useLanguage().dashboard;
  const [settings, setSettings] = useState<WidgetSettings>(WIDGET_DEFAULTS);
  const metrics = useLiveMetrics();
  const ring = useSampleRing();

  useEffect(() => {
    dashboard.getSettings().then((all) => all?.widget && setSettings(all.widget), () => undefined);
    return onWidgetSettingsChanged((next) => next && setSettings(next));
  }, []);

  const change = (update: Partial<WidgetSettings>) => {
    const next = { ...settings, ...update };
    setSettings(next);
    dashboard.updateWidgetSettings(next).catch(() => undefined);
  };

  const active = metrics?.activeTarget ?? null;
  const third = active && active.id !== "wan" ? active : null;
  return (
    <RootFrame root="widget">
      <div class="floating-card widget-card" style={{ background: `rgba(22,22,24,${settings.opacity})` }}>
        <div class="floating-head" data-vessa-drag-region>
          <span class="floating-brand" data-vessa-drag-region>
            <ProductMark size={14} effects={false} />
            <Wordmark class="floating-wordmark" />
          </span>
          <span class="floating-buttons">
            <button type="button" class={settings.pinned ? "icon-button icon-button-on" : "icon-button"}
              title={settings.pinned ? table.pinnedTitle : table.notPinnedTitle}
              aria-label={settings.pinned ? table.pinnedTitle : table.notPinnedTitle}
              aria-pressed={settings.pinned}
              onClick={() => change({ pinned: !settings.pinned })}>
              <Icon name={settings.pinned ? "pin" : "pinOff"} size={13} />
            </button>
            <button type="button" class="icon-button" title={table.openDashboard} aria-label={table.openDashboard}
              onClick={() => dashboard.showMainWindow().catch(() => undefined)}>
              <Icon name="expand" size={13} />
            </button>
            <button type="button" class="icon-button" title={table.hideWidget} aria-label={table.hideWidget}
              onClick={() => change({ enabled: false })}>
              <Icon name="close" size={13} />
            </button>
          </span>
        </div>
        <FloatingReadings metrics={metrics}>
          <JitterLine active={active} />
        </FloatingReadings>
        <Sparkline values={ring.current} height={third ? 18 : 24} colour={readingColour(active, 0.35)} />
      </div>
    </RootFrame>
  );
}
