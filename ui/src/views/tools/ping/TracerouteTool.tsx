// The Traceroute tool: one run at a time, its hops as a transcript.
import { useEffect, useRef, useState } from "preact/hooks";
import { startToolRun, type ToolRunHandleOnPage } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { ResultLines, RunOrStop, TextField, type ResultLine } from "../shared/controls";
import { hopLine, tracerouteHeader } from "./ping-model";

export function TracerouteTool() {
  const { table } = useLanguage().dashboard;
  const [host, setHost] = useState("1.1.1.1");
  const [running, setRunning] = useState(false);
  const [lines, setLines] = useState<ResultLine[]>([]);
  const handle = useRef<ToolRunHandleOnPage | null>(null);
  const generation = useRef(0);

  useEffect(() => () => handle.current?.stop(), []);

  const start = () => {
    if (running || host.trim() === "") return;
    // Sent as typed: the native side reports what it cannot resolve.
    const target = host;
    const mine = ++generation.current;
    const add = (line: ResultLine) => {
      if (generation.current === mine) setLines((current) => [...current, line]);
    };
    setLines([]);
    setRunning(true);
    handle.current = startToolRun("traceroute", { host: target }, {
      onStarted: (ip) => {
        if (generation.current === mine) setLines([tracerouteHeader(target, ip)]);
      },
      onProgress: (hop) => add(hopLine(hop)),
      onError: (text) => add({ text, tone: "bad" }),
      onFinished: ({ cancelled }) => {
        if (generation.current !== mine) return;
        setRunning(false);
        if (cancelled) add({ text: "^C interrupted", tone: "muted" });
      },
    });
  };

  return (
    <div class="tool-stack traceroute-tool">
      <div class="tool-row">
        <TextField value={host} onValue={setHost} onEnter={start} placeholder={table.hostOrIp} aria-label={table.hostOrIp} disabled={running} />
        <RunOrStop running={running} onRun={start} onStop={() => handle.current?.stop()} disabled={host.trim() === ""} />
      </div>
      <ResultLines lines={lines} label={table.toolTraceroute} />
    </div>
  );
}
