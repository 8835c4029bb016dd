// The speed test card: a size to move, the run button, and the last run's download and upload
// rates or its failure.
import { useEffect, useRef, useState } from "preact/hooks";
import { dashboard } from "../../bridge";
import { errorText } from "../../bridge/errors";
import { formatMbps } from "../../format/format";
import { useLanguage } from "../../i18n/LanguageProvider";
import { Card } from "../../theme/Card";
import { Icon } from "../../theme/icons";
import { RadioGroup } from "../../theme/RadioGroup";
import { SPEED_TEST_SIZES } from "../settings/settings-model";

export interface SpeedResult {
  downloadMbps: number;
  uploadMbps: number;
  timestampMs: number;
}

const DEFAULT_BYTES = 25_000_000;

export function sizeLabel(bytes: number): string {
  return `${bytes / 1_000_000} MB`;
}

function finiteOr(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : Number.NaN;
}

export function SpeedTestCard() {
  const { table } = useLanguage().dashboard;
  const [bytes, setBytes] = useState(DEFAULT_BYTES);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<SpeedResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Set at once, so a second press before the page redraws starts nothing.
  const busy = useRef(false);

  useEffect(() => {
    let live = true;
    dashboard
      .getSettings()
      .then((settings) => {
        if (live && typeof settings?.speedTestBytes === "number") setBytes(settings.speedTestBytes);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const run = () => {
    if (busy.current) return;
    busy.current = true;
    setRunning(true);
    setError(null);
    dashboard
      .runSpeedTest(bytes)
      .then((answer) => {
        setResult({
          downloadMbps: finiteOr(answer.downloadMbps),
          uploadMbps: finiteOr(answer.uploadMbps),
          timestampMs: finiteOr(answer.timestampMs),
        });
      })
      .catch((failure: unknown) => setError(errorText(failure)))
      .finally(() => {
        busy.current = false;
        setRunning(false);
      });
  };

  return (
    <Card title={table.speedTestTitle} icon="gauge" class="speed-card" labelledBy="speed-card-title">
      <div class="speed-figures">
        <div class="speed-figure">
          <span class={`speed-chip speed-chip-down${running ? " speed-chip-running" : ""}`}>
            <Icon name="arrowDown" size={16} />
          </span>
          <span class="speed-value" data-figure="download">{formatMbps(result?.downloadMbps)}</span>
          <span class="speed-label">{table.mbpsDown}</span>
        </div>
        <div class="speed-figure">
          <span class={`speed-chip speed-chip-up${running ? " speed-chip-running" : ""}`}>
            <Icon name="arrowUp" size={16} />
          </span>
          <span class="speed-value" data-figure="upload">{formatMbps(result?.uploadMbps)}</span>
          <span class="speed-label">{table.mbpsUp}</span>
        </div>
      </div>
      <RadioGroup options={SPEED_TEST_SIZES} value={bytes} onValue={setBytes} label={table.speedSizeTitle} class="speed-sizes"
        optionClass={(_, on) => (on ? "range-segment range-segment-on speed-size" : "range-segment speed-size")} disabled={running}>
        {sizeLabel}
      </RadioGroup>
      <button type="button" class="btn btn-primary speed-run" disabled={running} onClick={run}>
        {running ? <Icon name="spinner" size={14} class="speed-spin" /> : <Icon name="play" size={14} />}
        <span>{running ? table.testing : table.runSpeedTest}</span>
      </button>
      {error !== null && (
        <p class="speed-error" role="alert">
          {error}
        </p>
      )}
    </Card>
  );
}
