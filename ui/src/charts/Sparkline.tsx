// A small latency line over the newest readings; a lost reading leaves a gap.
import { sparklineRuns } from "./chart-data";

export function Sparkline({ values, capacity = 60, height, colour }: {
  values: readonly (number | null)[];
  capacity?: number;
  height: number;
  colour: string;
}) {
  const width = 240;
  const runs = sparklineRuns(values, capacity, width, height);
  return (
    <svg class="sparkline" width="100%" height={height} viewBox={`0 0 ${width} ${height}`} preserveAspectRatio="none" aria-hidden="true">
      {runs.map((points, index) =>
        points.includes(" ") ? (
          <polyline key={index} points={points} fill="none" stroke={colour} stroke-width="1.5" vector-effect="non-scaling-stroke" stroke-linejoin="round" />
        ) : (
          <circle key={index} cx={points.split(",")[0]} cy={points.split(",")[1]} r="1" fill={colour} />
        ),
      )}
    </svg>
  );
}
