// The latency area chart. The uPlot instance is made once and fed new columns with setData; it
// draws every point (no thinning of its own beyond what it does per pixel) and no animation.
import { useEffect, useRef } from "preact/hooks";
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import type { HistoryPoint } from "../bridge/types";
import { formatLatency, formatTime } from "../format/format";
import { chartColumns, type ChartColumns } from "./chart-data";

export interface LatencyChartProps {
  history: readonly HistoryPoint[];
  height?: number;
  label: string;
  timeoutText: string;
  // Called after each draw with the time the draw took; the benchmark reads it.
  onDrawn?: (ms: number) => void;
}

const smooth = uPlot.paths.spline!();
const straight = uPlot.paths.linear!();

// A smooth curve while there are fewer points than pixels; beyond that (a day of samples) the
// straight path, which uPlot thins to one column per pixel and which looks the same at that
// density, keeps a redraw of 86,400 points well under a frame budget.
const curve: uPlot.Series.PathBuilder = (u, seriesIdx, idx0, idx1) =>
  (idx1 - idx0 > u.bbox.width ? straight : smooth)(u, seriesIdx, idx0, idx1);

function areaFill(u: uPlot): CanvasGradient | string {
  const { top, height } = u.bbox;
  if (height <= 0) return "rgba(10,132,255,0.45)";
  const gradient = u.ctx.createLinearGradient(0, top, 0, top + height);
  gradient.addColorStop(0, "rgba(10,132,255,0.45)");
  gradient.addColorStop(1, "rgba(10,132,255,0)");
  return gradient;
}

export function LatencyChart({ history, height = 160, label, timeoutText, onDrawn }: LatencyChartProps) {
  const host = useRef<HTMLDivElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  const chart = useRef<uPlot | null>(null);
  const columns = useRef<ChartColumns>(chartColumns([]));
  const texts = useRef({ timeoutText, onDrawn });
  texts.current = { timeoutText, onDrawn };

  useEffect(() => {
    const element = host.current!;
    const options: uPlot.Options = {
      width: Math.max(1, element.clientWidth),
      height,
      padding: [4, 4, 0, 4],
      legend: { show: false },
      cursor: { y: false, points: { size: 6 }, drag: { x: false, y: false } },
      select: { show: false, left: 0, top: 0, width: 0, height: 0 },
      scales: {
        x: { time: false, range: (_u, min, max) => [min, max > min ? max : min + 1] },
        y: { range: () => [0, columns.current.yMax] },
      },
      axes: [{ show: false }, { show: false }],
      series: [
        {},
        {
          stroke: "#409cff",
          width: 2,
          fill: areaFill,
          spanGaps: false,
          paths: curve,
          points: { show: false },
        },
      ],
      hooks: {
        setCursor: [
          (u) => {
            const index = u.cursor.idx;
            const box = tip.current;
            if (!box) return;
            if (index === null || index === undefined || index >= columns.current.times.length) {
              box.hidden = true;
              return;
            }
            const latency = columns.current.y[index];
            box.replaceChildren();
            const time = document.createElement("div");
            time.textContent = formatTime(columns.current.times[index]);
            const value = document.createElement("div");
            value.textContent = latency === null ? texts.current.timeoutText : `${formatLatency(latency)} ms`;
            box.append(time, value);
            box.hidden = false;
            const left = (u.cursor.left ?? 0) + 12;
            box.style.insetInlineStart = "auto";
            box.style.left = `${Math.min(left, u.over.clientWidth - 90)}px`;
          },
        ],
      },
    };
    const made = new uPlot(options, [columns.current.x, columns.current.y], element);
    chart.current = made;
    const resize = new ResizeObserver(() => {
      const width = Math.max(1, element.clientWidth);
      if (width !== made.width) made.setSize({ width, height });
    });
    resize.observe(element);
    return () => {
      resize.disconnect();
      made.destroy();
      chart.current = null;
    };
  }, [height]);

  useEffect(() => {
    const started = performance.now();
    columns.current = chartColumns(history);
    const made = chart.current;
    if (!made) return;
    made.setData([columns.current.x, columns.current.y]);
    texts.current.onDrawn?.(performance.now() - started);
  }, [history]);

  return (
    <div class="latency-chart" role="img" aria-label={label}>
      <div ref={host} class="latency-chart-plot" style={{ height: `${height}px` }} />
      <div ref={tip} class="latency-chart-tip" hidden />
    </div>
  );
}
