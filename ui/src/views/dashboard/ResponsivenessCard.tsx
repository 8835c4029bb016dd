// Router, the internet reference and the chosen service side by side, with the delay drawn as
// dots travelling along the path.
import { useMemo } from "preact/hooks";
import type { HistoryPoint, TargetReading } from "../../bridge/types";
import { formatLatency } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Card } from "../../theme/Card";
import { Icon } from "../../theme/icons";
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
  const { dashboard: { table, format }, rtl } = useLanguage();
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
      {/* In the path's order, left to right, so that each reading stands under its segment; the
          text inside a column keeps the language's direction. */}
      <div class={`hop-columns hop-columns-${hops.length}`} dir="ltr">
        {hops.map((hop) => (
          <HopColumn key={hop.key} hop={hop} dir={rtl ? "rtl" : "ltr"} />
        ))}
      </div>
    </Card>
  );
}

function Connector({ reading }: { reading: TargetReading | null }) {
  const tone = reading ? statusTone(reading.status) : null;
  // A new duration moves the running dot to its place on the new trip: the trip changes only in
  // tenths of a second, so a latency that wavers by a few milliseconds leaves the dot gliding.
  const trip = reading ? Math.round(dotTripMs(reading.latencyMs) / 100) * 100 : 0;
  return (
    <span class="hop-connector">
      {reading && (
        <span class="hop-lane decorative-motion" style={{ animationDuration: `${trip}ms` }}>
          <span class={`hop-dot ${tone ? `tone-${tone}` : ""}`} />
        </span>
      )}
    </span>
  );
}

function HopColumn({ hop, dir }: { hop: Hop; dir: "ltr" | "rtl" }) {
  const { table } = useLanguage().dashboard;
  const tone = hop.reading ? statusTone(hop.reading.status) : null;
  // A day of samples is 86,400 points: count them once per new history, not on every tick.
  const stats = useMemo(() => historyStats(hop.history), [hop.history]);
  const word = hop.reading ? statusWord(hop.reading.status, table) : "";
  return (
    <div class="hop-column" role="group" aria-label={hop.label} dir={dir}>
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
