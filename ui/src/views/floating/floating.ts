// What the widget, overlay and popover share: the latest metrics while visible, a ring of the
// active target's last 60 latencies kept also while hidden, and the reading colours.
import { useEffect, useState } from "preact/hooks";
import { onMetricsUpdate } from "../../bridge";
import type { TargetReading, VessaMetrics } from "../../bridge/types";
import { useDocumentVisible } from "../../theme/hooks";
import { normalizeMetrics } from "../readings";
import { scoreStateTone, statusTone, TONE_COLOURS } from "../../theme/tones";

export const RING_CAPACITY = 60;

export function pushToRing(ring: readonly (number | null)[], value: number | null, capacity = RING_CAPACITY): (number | null)[] {
  const next = [...ring, typeof value === "number" && Number.isFinite(value) ? value : null];
  return next.length > capacity ? next.slice(next.length - capacity) : next;
}

export function useLiveMetrics(): VessaMetrics | null {
  const visible = useDocumentVisible();
  const [metrics, setMetrics] = useState<VessaMetrics | null>(null);
  useEffect(() => {
    if (!visible) return;
    return onMetricsUpdate((payload) => {
      if (payload && typeof payload === "object") setMetrics(normalizeMetrics(payload));
    });
  }, [visible]);
  return metrics;
}

// Filled from every metrics event for as long as the view lives, visible or not. Filling it does
// not redraw the view by itself: the ring is read when the view redraws for new metrics.
export function useSampleRing(): { current: (number | null)[] } {
  const [ring] = useState(() => ({ current: [] as (number | null)[] }));
  useEffect(
    () =>
      onMetricsUpdate((payload) => {
        ring.current = pushToRing(ring.current, payload?.activeTarget?.latencyMs ?? null);
      }),
    [ring],
  );
  return ring;
}

export function readingColour(reading: TargetReading | null | undefined, noneAlpha: number): string {
  const tone = reading ? statusTone(reading.status) : null;
  if (tone) return TONE_COLOURS[tone];
  return `rgba(255,255,255,${noneAlpha})`;
}

export function scoreColour(metrics: VessaMetrics | null): string {
  return metrics ? TONE_COLOURS[scoreStateTone(metrics.vessaScore?.state)] : "rgba(255,255,255,0.6)";
}
