// Devices on this network: the LAN scan stream, the router's UPnP information and the public
// address it is compared with.
import { useEffect, useRef, useState } from "preact/hooks";
import { expert, startLanScan, toolErrorText, type LanScanMessage } from "../../../bridge";
import { useLanguage } from "../../../i18n/LanguageProvider";
import { toolsText } from "../../../i18n/tools-texts";
import { Icon, type IconName } from "../../../theme/icons";
import { ErrorLine, Note, ResultCard, RunButton, SectionHeading, StopButton, ValueRow } from "../shared/controls";
import { useToolStream } from "../shared/use-tool-stream";
import {
  cgnatNote, kindText, makerText, mappingLine, responseText, routerRows, routerTitle, serviceNames, shownKind, sortDevices,
  sourceName, type Device, type RouterInfo,
} from "./lan-devices";
import "../tool-views.css";

export const LAN_FLUSH_MS = 150;

type RouterState = "idle" | "asking" | "answered" | "none";

const KIND_ICONS: Record<string, IconName> = {
  router: "router", phone: "smartphone", computer: "computer", printer: "printer", tv: "tv", speaker: "speaker",
  nas: "hardDrive", camera: "camera", iot: "cpu", unknown: "helpCircle",
};

export function LanDevicesTool() {
  useLanguage();
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [devices, setDevices] = useState<Device[]>([]);
  const [router, setRouter] = useState<RouterInfo | null>(null);
  const [routerState, setRouterState] = useState<RouterState>("idle");
  const [publicV4, setPublicV4] = useState<string | null>(null);
  const [subnet, setSubnet] = useState<string | null>(null);
  const [clipped, setClipped] = useState(false);
  const [pace, setPace] = useState<{ sockets: number; rate: number } | null>(null);
  const [progress, setProgress] = useState({ done: 0, total: 0 });
  const [elapsed, setElapsed] = useState(0);
  const [finished, setFinished] = useState(false);
  const [cancelled, setCancelled] = useState(false);
  const [aborted, setAborted] = useState(false);

  const buffer = useRef({ devices: new Map<string, Device>(), router: null as RouterInfo | null, routerState: "idle" as RouterState, done: 0, total: 0 });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const ticker = useRef<ReturnType<typeof setInterval> | null>(null);
  const startedAt = useRef(0);
  // Moves on at every start and stop: a network answer or message of an earlier run is dropped.
  const runs = useRef(0);
  const current = useRef(0);

  const flush = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    const b = buffer.current;
    setDevices(sortDevices(b.devices.values()));
    setRouter(b.router);
    setRouterState(b.routerState);
    setProgress({ done: b.done, total: b.total });
  };
  const scheduleFlush = () => {
    if (timer.current === null) timer.current = setTimeout(flush, LAN_FLUSH_MS);
  };
  const stopTicker = () => {
    if (ticker.current !== null) clearInterval(ticker.current);
    ticker.current = null;
  };

  useEffect(() => () => {
    runs.current++;
    stopTicker();
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);

  const onMessage = (message: LanScanMessage) => {
    if (current.current !== runs.current) return;
    const b = buffer.current;
    switch (message.event) {
      case "started":
        setSubnet(message.subnet);
        setClipped(message.clipped);
        setPace({ sockets: message.concurrency, rate: message.perSecond });
        break;
      case "device":
        b.devices.set(message.ip, message);
        scheduleFlush();
        break;
      case "router":
        b.router = message.info;
        b.routerState = b.router ? "answered" : "none";
        scheduleFlush();
        break;
      case "progress":
        b.done = message.done;
        b.total = message.total;
        scheduleFlush();
        break;
      case "done":
        if (b.routerState === "asking") b.routerState = message.cancelled ? "idle" : "none";
        flush();
        stopTicker();
        setRunning(false);
        setFinished(true);
        setElapsed(Math.round(message.ms / 1000));
        setCancelled(message.cancelled);
        setAborted(message.aborted);
        break;
      case "error":
        b.routerState = "idle";
        flush();
        stopTicker();
        setRunning(false);
        setError(toolsText(message.code === "too_small" ? "lanErrSmall" : "lanErrNone"));
        break;
    }
  };
  const stream = useToolStream(onMessage);

  const start = async () => {
    stream.stop();
    stopTicker();
    const mine = ++runs.current;
    setError(null);
    setFinished(false);
    let request;
    try {
      request = await expert.toolLanNetwork();
    } catch (failure) {
      if (runs.current === mine) setError(toolErrorText(failure));
      return;
    }
    if (runs.current !== mine) return;
    if (request === null) {
      setError(toolsText("lanErrNone"));
      return;
    }
    current.current = mine;
    buffer.current = { devices: new Map(), router: null, routerState: "asking", done: 0, total: 0 };
    setRunning(true);
    setDevices([]);
    setRouter(null);
    setRouterState("asking");
    setPublicV4(null);
    setSubnet(null);
    setClipped(false);
    setPace(null);
    setProgress({ done: 0, total: 0 });
    setElapsed(0);
    setCancelled(false);
    setAborted(false);
    startedAt.current = Date.now();
    ticker.current = setInterval(() => setElapsed(Math.floor((Date.now() - startedAt.current) / 1000)), 1000);
    expert.toolIpTest().then(
      (report) => runs.current === mine && setPublicV4(report.publicV4),
      () => undefined,
    );
    stream.start((deliver) => startLanScan(request, deliver), () => undefined);
  };

  const stop = () => {
    stream.stop();
    stopTicker();
    setRunning(false);
    setFinished(true);
    setCancelled(true);
    setElapsed(Math.floor((Date.now() - startedAt.current) / 1000));
    if (buffer.current.routerState === "asking") buffer.current.routerState = "idle";
    runs.current++;
    flush();
  };

  const byAddress = new Map(devices.map((device) => [device.ip, device]));
  return (
    <div class="tv-view">
      <Note>{toolsText("dxLanNote")}</Note>
      <div class="tv-form-row" style={{ alignItems: "center" }}>
        {running ? <StopButton onClick={stop} /> : <RunButton label={toolsText("lanScan")} icon="radar" onClick={() => void start()} />}
        {subnet && <span class="faint" dir="ltr">{subnet}</span>}
      </div>
      {running && (
        <div class="tv-progress" role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.done}>
          <div style={{ width: progress.total > 0 ? `${(100 * progress.done) / progress.total}%` : "0%" }} />
        </div>
      )}
      {clipped && subnet && <div class="toned tone-warn">{toolsText("dxLanClipped", { subnet })}</div>}
      {pace && <Note>{toolsText("psRate", { sockets: pace.sockets, rate: pace.rate })}</Note>}
      {error && <ErrorLine>{error}</ErrorLine>}
      {routerState !== "idle" && (
        <section>
          <SectionHeading>{toolsText("lanRouterTitle")}</SectionHeading>
          <RouterBlock state={routerState} info={router} publicV4={publicV4} devices={byAddress} />
        </section>
      )}
      {(devices.length > 0 || finished) && (
        <ResultCard>
          <div class="tv-bold">{toolsText("lanSummary", { count: devices.length, seconds: elapsed })}</div>
          {finished && cancelled && <div class="toned tone-warn">{toolsText("psStopped")}</div>}
          {finished && aborted && <div class="toned tone-bad">{toolsText("dxPsAborted")}</div>}
          <div class="tv-table-box">
            <table class="tv-table">
              <thead>
                <tr>
                  <th scope="col">{toolsText("lanFieldName")}</th>
                  <th scope="col">{toolsText("lanFieldIp")}</th>
                  <th scope="col">{toolsText("lanFieldMaker")}</th>
                  <th scope="col">{toolsText("lanFieldPorts")}</th>
                  <th scope="col">{toolsText("lanFieldServices")}</th>
                  <th scope="col" class="tv-num">{toolsText("lanFieldTime")}</th>
                </tr>
              </thead>
              <tbody>
                {devices.map((device) => <DeviceRow key={device.ip} device={device} />)}
              </tbody>
            </table>
          </div>
        </ResultCard>
      )}
    </div>
  );
}

function DeviceRow({ device }: { device: Device }) {
  const kind = shownKind(device);
  const maker = makerText(device);
  const name = device.name ?? (device.isSelf ? toolsText("dxThisComputer") : null);
  return (
    <tr>
      <td>
        <div class="tv-line">
          <Icon name={KIND_ICONS[kind]} class={device.isSelf ? "toned tone-good" : "muted"} />
          <div>
            <span title={device.name && device.nameSource ? sourceName(device.nameSource) : undefined} class={name ? "tv-bold" : "muted"}>
              {name ?? toolsText("lanUnknown")}
            </span>
            {device.isSelf && device.name && <span class="tv-tag">{toolsText("dxThisComputer")}</span>}
            {device.isGateway && <span class="tv-tag">{toolsText("router")}</span>}
            {!maker && kind !== "unknown" && <div class="faint">{kindText(kind)}</div>}
            {device.workgroup && <div class="faint">{toolsText("lanFieldWorkgroup")}: {device.workgroup}</div>}
          </div>
        </div>
      </td>
      <td dir="ltr">{device.ip}</td>
      <td>{maker}</td>
      <td dir="ltr">{(device.ports ?? []).join(", ")}</td>
      <td>{serviceNames(device.services ?? [])}</td>
      <td class="tv-num" dir="ltr">{responseText(device.ms)}</td>
    </tr>
  );
}

function RouterBlock({ state, info, publicV4, devices }: {
  state: RouterState;
  info: RouterInfo | null;
  publicV4: string | null;
  devices: Map<string, Device>;
}) {
  if (state === "asking") {
    return (
      <ResultCard>
        <div class="tv-line"><Icon name="spinner" class="tool-spin" /><span>{toolsText("lanRouterAsking")}</span></div>
      </ResultCard>
    );
  }
  if (state === "none" || !info) return <ResultCard>{toolsText("lanRouterNone")}</ResultCard>;
  const { title, model } = routerTitle(info);
  const warning = cgnatNote(info, publicV4);
  const mappings = info.mappings ?? [];
  return (
    <ResultCard>
      <div>
        <div class="tv-bold">{title}</div>
        {model && <div class="muted">{model}</div>}
      </div>
      {routerRows(info).map((row) => <ValueRow key={row.label} label={row.label} value={row.value} tone={row.tone} />)}
      <div class="tv-info-note"><Icon name="info" /><span>{toolsText("lanNoteUpnp")}</span></div>
      {warning && <div class="tv-warn-note"><Icon name="alert" /><span>{warning}</span></div>}
      {mappings.length > 0 && (
        <div class="tv-info-note"><Icon name="info" /><span>{toolsText("lanNoteMappings", { count: mappings.length })}</span></div>
      )}
      {info.mappingsError === "not_allowed" && (
        <div class="tv-info-note"><Icon name="info" /><span>{toolsText("lanNoteMappingsHidden")}</span></div>
      )}
      {mappings.length > 0 && (
        <>
          <SectionHeading>{toolsText("lanMappingsTitle", { count: mappings.length })}</SectionHeading>
          {mappings.map((mapping, index) => (
            <div key={index} class={mapping.enabled ? "" : "faint"}>
              <div dir="ltr">{mappingLine(mapping, devices)}</div>
              {mapping.description && <div class="faint">{mapping.description}</div>}
            </div>
          ))}
        </>
      )}
    </ResultCard>
  );
}
