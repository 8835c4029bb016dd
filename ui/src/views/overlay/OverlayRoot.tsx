// The game overlay: a small pill with one target's latency and the score, growing into a control
// card while pointed at or focused. It sizes its own window.
import { useEffect, useRef, useState } from "preact/hooks";
import { dashboard, onOverlaySettingsChanged, windowOps } from "../../bridge";
import type { OverlaySettings, ServiceTarget, TargetReading, VessaMetrics } from "../../bridge/types";
import { formatLatency } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Icon } from "../../theme/icons";
import { readingColour, scoreColour, useLiveMetrics } from "../floating/floating";
import "../floating/floating.css";
import { RootFrame } from "../RootFrame";

export const OVERLAY_DEFAULTS: OverlaySettings = { enabled: false, opacity: 0.85, targetId: "wan" };
export const PILL = [150, 56] as const;
export const CARD = [300, 136] as const;
export const CARD_WITH_LIST = [300, 284] as const;
export const OPACITY_SEND_DELAY_MS = 150;

export function overlayReading(metrics: VessaMetrics | null, targetId: string): TargetReading | null {
  if (!metrics) return null;
  if (targetId === "wan") return metrics.wan ?? null;
  if (targetId === "gateway") return metrics.gateway ?? null;
  return (metrics.targets ?? []).find((reading) => reading.id === targetId) ?? null;
}

export function OverlayRoot() {
  const { table } = useLanguage().dashboard;
  const [settings, setSettings] = useState<OverlaySettings>(OVERLAY_DEFAULTS);
  const [targets, setTargets] = useState<ServiceTarget[]>([]);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const pending = useRef<ReturnType<typeof setTimeout>>();
  const selector = useRef<HTMLDivElement>(null);
  const metrics = useLiveMetrics();
  const expanded = hovered || focused;

  useEffect(() => {
    dashboard.getSettings().then((all) => all?.overlay && setSettings(all.overlay), () => undefined);
    dashboard.getServiceTargets().then((list) => setTargets(Array.isArray(list) ? list : []), () => undefined);
    const releaseSettings = onOverlaySettingsChanged((next) => next && setSettings(next));
    const releaseFocus = windowOps.onFocusChanged(setFocused);
    return () => {
      releaseSettings();
      releaseFocus();
      clearTimeout(pending.current);
    };
  }, []);

  useEffect(() => {
    if (!expanded) setListOpen(false);
    const [width, height] = !expanded ? PILL : listOpen ? CARD_WITH_LIST : CARD;
    windowOps.setSize(width, height).catch(() => undefined);
  }, [expanded, listOpen]);

  useEffect(() => {
    if (!listOpen) return;
    const outside = (event: MouseEvent) => {
      if (!selector.current?.contains(event.target as Node)) setListOpen(false);
    };
    document.addEventListener("mousedown", outside);
    return () => document.removeEventListener("mousedown", outside);
  }, [listOpen]);

  const send = (next: OverlaySettings) => dashboard.updateOverlaySettings(next).catch(() => undefined);
  const choose = (targetId: string) => {
    const next = { ...settings, targetId };
    setSettings(next);
    send(next);
    setListOpen(false);
  };
  const slide = (opacity: number) => {
    const next = { ...settings, opacity };
    setSettings(next);
    clearTimeout(pending.current);
    pending.current = setTimeout(() => send(next), OPACITY_SEND_DELAY_MS);
  };

  const choices = [
    { id: "wan", label: table.publicWanShort },
    { id: "gateway", label: table.router },
    ...targets.map((target) => ({ id: target.id, label: target.label })),
  ];
  const chosen = choices.find((choice) => choice.id === settings.targetId)?.label ?? settings.targetId;
  const reading = overlayReading(metrics, settings.targetId);
  const latency = formatLatency(reading?.latencyMs);
  const score = metrics ? String(Math.round(metrics.vessaScore?.score ?? 0)) : "—";
  const background = `rgba(22,22,24,${settings.opacity})`;

  return (
    <RootFrame root="overlay">
      <div class="overlay-host" onMouseEnter={() => setHovered(true)} onMouseLeave={() => setHovered(false)}>
        {!expanded ? (
          <div class="overlay-pill" style={{ background }}>
            <span class="reading-dot" style={{ background: readingColour(reading, 0.35) }} />
            <span class="overlay-latency" dir="ltr">{latency}<span class="unit"> ms</span></span>
            <span class="overlay-divider" />
            <span class="overlay-score" style={{ color: scoreColour(metrics) }}>{score}</span>
          </div>
        ) : (
          <div class="overlay-card" style={{ background }}>
            <div class="floating-head" data-vessa-drag-region>
              <span class="overlay-title" data-vessa-drag-region>
                <Icon name="activity" size={12} />
                Vessa
              </span>
              <button type="button" class="icon-button" title={table.hideOverlay} aria-label={table.hideOverlay}
                onClick={() => {
                  const next = { ...settings, enabled: false };
                  setSettings(next);
                  send(next);
                }}>
                <Icon name="close" size={13} />
              </button>
            </div>
            <div class="overlay-values">
              <span class="overlay-value-main">
                <span class="reading-dot" style={{ background: readingColour(reading, 0.35) }} />
                <span class="overlay-big" dir="ltr">{latency}<span class="unit"> ms</span></span>
              </span>
              <span class="overlay-score-stack">
                <span class="overlay-score" style={{ color: scoreColour(metrics) }}>{score}</span>
                <span class="overlay-score-word">{table.score}</span>
              </span>
            </div>
            <div class="overlay-controls">
              <div class="overlay-selector" ref={selector}>
                <button type="button" class="overlay-select-button" aria-haspopup="listbox" aria-expanded={listOpen}
                  aria-label={`${table.overlayTarget}: ${chosen}`} onClick={() => setListOpen(!listOpen)}>
                  <span class="overlay-select-text">{chosen}</span>
                  <span class={listOpen ? "chevron chevron-open" : "chevron"}><Icon name="chevronDown" size={12} /></span>
                </button>
                {listOpen && (
                  <ul class="overlay-list" role="listbox" aria-label={table.overlayTarget}
                    onKeyDown={(event) => event.key === "Escape" && setListOpen(false)}>
                    {choices.map((choice) => (
                      <li key={choice.id} role="option" aria-selected={choice.id === settings.targetId} tabIndex={0}
                        class={choice.id === settings.targetId ? "overlay-option overlay-option-on" : "overlay-option"}
                        onClick={() => choose(choice.id)}
                        onKeyDown={(event) => (event.key === "Enter" || event.key === " ") && choose(choice.id)}>
                        {choice.label}
                      </li>
                    ))}
                  </ul>
                )}
              </div>
              <input type="range" min={0.15} max={1} step={0.05} value={settings.opacity} title={table.overlayOpacity}
                aria-label={table.overlayOpacity} dir="ltr"
                onInput={(event) => slide(Number((event.target as HTMLInputElement).value))} />
            </div>
          </div>
        )}
      </div>
    </RootFrame>
  );
}
