// The long-run chart: bucket averages per target over the test's time, with lost buckets as a
// red band along the bottom. Always drawn left to right.
import { buckets, scaleTop, shortClock, SERIES_COLOURS, BUCKETS, type Series } from "./longrun-model";

const LEFT = 38;
const WIDTH = 676;
const BOTTOM = 172;
const HEIGHT = 166;

export function LongrunChart({ series, start, end }: { series: readonly Series[]; start: number; end: number }) {
  const perSeries = series.map((item) => buckets(item, start, end));
  let largest = 0;
  for (const list of perSeries) for (const bucket of list) if (bucket.avg !== null && bucket.avg > largest) largest = bucket.avg;
  const top = scaleTop(largest);
  const step = WIDTH / BUCKETS;
  const lostBuckets = new Set<number>();
  perSeries.forEach((list) => list.forEach((bucket, index) => {
    if (bucket.lost) lostBuckets.add(index);
  }));
  const y = (value: number) => BOTTOM - (HEIGHT * Math.min(value, top)) / top;
  return (
    <svg class="longrun-chart" viewBox="0 0 720 190" width="100%" dir="ltr" role="img" aria-hidden="true">
      {[0, top / 2, top].map((value) => (
        <g key={value}>
          <line x1={LEFT} x2={LEFT + WIDTH} y1={y(value)} y2={y(value)} class="longrun-grid" />
          <text x={33} y={y(value) + 3} text-anchor="end" class="longrun-axis">{Math.round(value)}</text>
        </g>
      ))}
      {[...lostBuckets].map((index) => (
        <rect key={index} x={LEFT + index * step} y={BOTTOM - 6} width={Math.max(1.5, step)} height={6} fill="var(--color-bad)" opacity={0.45} />
      ))}
      {perSeries.map((list, index) => {
        const pieces: string[][] = [[]];
        list.forEach((bucket, i) => {
          if (bucket.avg !== null) pieces[pieces.length - 1].push(`${(LEFT + (i + 0.5) * step).toFixed(1)},${y(bucket.avg).toFixed(1)}`);
          else if (bucket.lost && pieces[pieces.length - 1].length) pieces.push([]);
        });
        return pieces.filter((piece) => piece.length > 0).map((piece, p) => (
          <polyline key={`${index}-${p}`} points={piece.join(" ")} fill="none" stroke={SERIES_COLOURS[index % SERIES_COLOURS.length]}
            stroke-width="1.6" stroke-linejoin="round" />
        ));
      })}
      <text x={LEFT} y={186} class="longrun-axis">{shortClock(start)}</text>
      <text x={LEFT + WIDTH} y={186} text-anchor="end" class="longrun-axis">{shortClock(end)}</text>
    </svg>
  );
}
