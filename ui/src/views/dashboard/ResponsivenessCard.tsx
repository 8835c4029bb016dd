// Router, the internet reference and the chosen service side by side, with the delay drawn as
// dots travelling along the path.
import { useMemo, useRef } from "preact/hooks";
import type { HistoryPoint, TargetReading } from "../../bridge/types";
import { formatLatency } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Card } from "../../theme/Card";
import { Icon } from "../../theme/icons";
import { easeInOut, useMotion } from "../../theme/motion";
import { statusTone, statusWord } from "../../theme/tones";
import { dotTripMs, historyStats } from "./score-display";
import { ServiceIcon } from "./ServiceIcon";

interface Hop {
  key: string;
  label: string;
  icon: preact.ComponentChildren;
  reading: TargetReading | null;
  history: readonly HistoryPoint[];
}

export function ResponsivenessCard({ gateway, wan, active, histories, activeId, activeLabel }: {
  gateway: TargetReading | null;
  wan: TargetReading | null;
  active: TargetReading | null;
  histories: { gateway: readonly HistoryPoint[]; wan: readonly HistoryPoint[]; active: readonly HistoryPoint[] };
  activeId: string;
  activeLabel: string;
}) {
  const { table, format } = useLanguage().dashboard;
  const withService = activeId !== "wan" && activeId !== "gateway";
  const hops: Hop[] = [
    { key: "gateway", label: table.router, icon: <Icon name="router" size={18} />, reading: gateway, history: histories.gateway },
    { key: "wan", label: table.internetRef, icon: <Icon name="globe" size={18} />, reading: wan, history: histories.wan },
  ];
  if (withService) {
    hops.push({ key: activeId, label: activeLabel, icon: <ServiceIcon id={activeId} size={18} />, reading: active, history: histories.active });
  }
  return (
    <Card title={table.responsivenessTitle} icon="activity" labelledBy="responsiveness-title" class="responsiveness-card">
      <p class="card-note faint">{withService ? format(table.responsivenessWithTarget, { label: activeLabel }) : table.responsivenessDefault}</p>
      <div class="hop-path" dir="ltr" aria-hidden="true">
        <span class="hop-node"><Icon name="computer" size={18} /></span>
        {hops.map((hop) => (
          <>
            <Connector reading={hop.reading} />
            <span class="hop-node">{hop.icon}</span>
          </>
        ))}
      </div>
      <div class={`hop-columns hop-columns-${hops.length}`}>
        {hops.map((hop) => (
          <HopColumn key={hop.key} hop={hop} />
        ))}
      </div>
    </Card>
  );
}

// Drawings a second of a travelling dot: enough for a small glowing dot that fades in and out to
// read as gliding, few enough that the path costs the window next to nothing.
const DOT_FPS = 15;

function Connector({ reading }: { reading: TargetReading | null }) {
  const tone = reading ? statusTone(reading.status) : null;
  const trip = dotTripMs(reading?.latencyMs);
  const lane = useRef<HTMLSpanElement>(null);
  // The dot's place on its trip, carried over when a new latency changes the trip's length.
  const travel = useRef({ phase: 0, at: -1, trip });
  travel.current.trip = trip;
  useMotion((now) => {
    const state = travel.current;
    if (state.at >= 0) state.phase = (state.phase + Math.min(now - state.at, state.trip) / state.trip) % 1;
    state.at = now;
    const element = lane.current;
    if (!element) return;
    const p = state.phase;
    // In over the first tenth of the trip, out over the last.
    const opacity = p < 0.1 ? easeInOut(p / 0.1) : p > 0.9 ? 1 - easeInOut((p - 0.9) / 0.1) : 1;
    element.style.transform = `translateX(${(easeInOut(p) * 100).toFixed(2)}%)`;
    element.style.opacity = opacity.toFixed(3);
  }, DOT_FPS, reading !== null);
  return (
    <span class="hop-connector">
      {reading && (
        <span ref={lane} class="hop-lane">
          <span class={`hop-dot ${tone ? `tone-${tone}` : ""}`} />
        </span>
      )}
    </span>
  );
}

function HopColumn({ hop }: { hop: Hop }) {
  const { table } = useLanguage().dashboard;
  const tone = hop.reading ? statusTone(hop.reading.status) : null;
  // A day of samples is 86,400 points: count them once per new history, not on every tick.
  const stats = useMemo(() => historyStats(hop.history), [hop.history]);
  const word = hop.reading ? statusWord(hop.reading.status, table) : "";
  return (
    <div class="hop-column" role="group" aria-label={hop.label}>
      <span class="hop-chip">{hop.icon}</span>
      <div class={`hop-latency ${tone ? `toned tone-${tone}` : hop.reading ? "" : "faint"}`} dir="ltr">
        {formatLatency(hop.reading?.latencyMs)}
        <span class="unit"> ms</span>
        {word && <span class="visually-hidden"> {word}</span>}
      </div>
      <div class="hop-label" title={hop.label}>{hop.label}</div>
      <dl class="hop-stats">
        <div><dt>{table.avg}</dt><dd dir="ltr">{formatLatency(stats.avg)}</dd></div>
        <div><dt>{table.best}</dt><dd dir="ltr">{formatLatency(stats.best)}</dd></div>
        <div><dt>{table.worst}</dt><dd dir="ltr">{formatLatency(stats.worst)}</dd></div>
      </dl>
    </div>
  );
}
