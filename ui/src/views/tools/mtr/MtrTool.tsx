// The continuous path-loss trace: a table of every router on the way, refreshed each round,
// with one sentence on where loss or delay starts.
import { useState } from "preact/hooks";
import { startMtrStream, type MtrMessage } from "../../../bridge";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon } from "../../../theme/icons";
import { CopyButton, ErrorLine, LabelledField, Note, ResultCard, RunOrStop, TextField } from "../shared/controls";
import { cleanHost, latencyTone } from "../shared/text";
import { useToolStream } from "../shared/use-tool-stream";
import {
  hopDetail, hopName, lossNumber, lossTone, mtrCopyText, mtrErrorText, oneDecimal, verdictSentence, verdictTone, wholeMs,
  EN_DASH, type HopRow, type Verdict,
} from "./mtr-model";

export function MtrTool() {
  const [host, setHost] = useState("");
  const [running, setRunning] = useState(false);
  const [traced, setTraced] = useState("");
  const [ip, setIp] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  const [hops, setHops] = useState<HopRow[]>([]);
  const [verdict, setVerdict] = useState<Verdict | null>(null);
  const [error, setError] = useState<string | null>(null);

  const stream = useToolStream((message: MtrMessage) => {
    switch (message.event) {
      case "started":
        setIp(message.ip ?? null);
        break;
      case "update":
        setRound(message.round);
        setHops(message.hops);
        setVerdict(message.verdict);
        break;
      case "error":
        setError(mtrErrorText("error" in message ? message.error : undefined));
        // A failed start sends only this message; a native error is followed by "finished".
        if (!("error" in message)) setRunning(false);
        break;
      case "finished":
        setRunning(false);
        break;
    }
  });

  const start = () => {
    const cleaned = cleanHost(host);
    if (cleaned === "" || running) return;
    stream.start((onMessage) => startMtrStream(cleaned, onMessage), () => {
      setRunning(true);
      setError(null);
      setIp(null);
      setTraced(cleaned);
      setRound(0);
      setHops([]);
      setVerdict(null);
    });
  };

  const tone = verdict ? verdictTone(verdict.kind) : null;
  return (
    <div class="tool-stack mtr-tool">
      <div class="tool-row tool-row-end">
        <LabelledField label={toolsText("hostField")} class="tool-grow">
          <TextField value={host} onValue={setHost} onEnter={start} placeholder={toolsText("hostHint")} />
        </LabelledField>
        <RunOrStop running={running} onRun={start} onStop={stream.stop} disabled={host.trim() === ""} label={toolsText("mtrStart")} />
      </div>
      <Note>{toolsText("mtrNote")}</Note>
      {(hops.length > 0 || error !== null) && (
        <ResultCard>
          <div class="tool-stack">
            {verdict && (
              <p class={`mtr-verdict ${tone === "muted" ? "tool-line-muted" : `toned tone-${tone}`}`}>
                <Icon name={verdict.kind === "ok" ? "check" : verdict.kind === "collecting" ? "timer" : "alert"} size={15} />
                <span>{verdictSentence(verdict, hops)}</span>
              </p>
            )}
            <div class="mtr-host-line">
              <span dir="ltr" class="mtr-traced">{traced}{ip ? ` → ${ip}` : ""}</span>
              <span class="faint">{toolsText("mtrRound", { n: String(round) })}</span>
            </div>
            {hops.length > 0 && <HopTable hops={hops} />}
            {error && <ErrorLine>{error}</ErrorLine>}
            {hops.length > 0 && (
              <div>
                <CopyButton text={() => mtrCopyText(traced, ip, round, verdict, hops)} />
              </div>
            )}
          </div>
        </ResultCard>
      )}
    </div>
  );
}

function HopTable({ hops }: { hops: readonly HopRow[] }) {
  return (
    <div class="mtr-table-box">
      <table class="tool-table mtr-table">
        <thead>
          <tr>
            <th>{toolsText("mtrColHop")}</th>
            <th class="mtr-host-col">{toolsText("hostField")}</th>
            <th class="num">{toolsText("mtrColLoss")}</th>
            <th class="num">{toolsText("mtrColLast")}</th>
            <th class="num">{toolsText("mtrColAvg")}</th>
            <th class="num">{toolsText("mtrColBest")}</th>
            <th class="num">{toolsText("mtrColWorst")}</th>
            <th class="num">{toolsText("mtrColDev")}</th>
          </tr>
        </thead>
        <tbody>
          {hops.map((hop, index) => {
            const loss = lossTone(hops, index);
            const detail = hopDetail(hop);
            return (
              <tr key={hop.ttl}>
                <td><span class={hop.reached ? "mtr-ttl mtr-ttl-reached" : "mtr-ttl"}>{hop.ttl}</span></td>
                <td class="mtr-host-col">
                  {hop.ip === null ? (
                    <span class="faint">{toolsText("mtrNoReply")}</span>
                  ) : (
                    <>
                      <div class="mtr-name" dir="ltr">{hopName(hop)}</div>
                      {detail && <div class="faint mtr-detail" dir="ltr">{detail}</div>}
                    </>
                  )}
                </td>
                <td class={`num mtr-loss-${loss}`} dir="ltr">{lossNumber(hop.lossPct)}%</td>
                <td class="num" dir="ltr">{wholeMs(hop.lastMs)}</td>
                <td class={hop.avgMs === null ? "num faint" : `num toned tone-${latencyTone(hop.avgMs)}`} dir="ltr">
                  {hop.avgMs === null ? EN_DASH : `${oneDecimal(hop.avgMs)} ms`}
                </td>
                <td class="num" dir="ltr">{wholeMs(hop.bestMs)}</td>
                <td class="num" dir="ltr">{wholeMs(hop.worstMs)}</td>
                <td class="num" dir="ltr">{oneDecimal(hop.stddevMs)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
