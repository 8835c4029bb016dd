// Manual ping and traceroute runs: one start command, then the run's events.
//
// The native side starts the run before it answers the start command, so the first events can
// arrive before the page knows the run id. They are queued in arrival order and replayed once
// the answer is in; a stop asked for meanwhile is sent as soon as the id is known.
import { errorText } from "./errors";
import { listenTo, type Subscription } from "./events";
import { platform, PlatformUnavailableError } from "./platform";
import { toolsPingStart, toolsStop, toolsTracerouteStart } from "./commands/dashboard";
import { startAndroidPing } from "./android-ping";
import type {
  ManualPingProbe, PingOptions, PingProgressEvent, ToolRunError, ToolRunFinished, ToolRunHandle,
  TracerouteHop, TracerouteProgressEvent,
} from "./types";

export type ToolRunKind = "ping" | "traceroute";

export interface PingRequest {
  host: string;
  count: number;
  intervalMs: number;
  options?: PingOptions | null;
}

export interface TracerouteRequest {
  host: string;
}

export interface ToolRunCallbacks<Item> {
  onStarted?: (resolvedIp: string) => void;
  onProgress: (item: Item) => void;
  onError?: (text: string) => void;
  onFinished: (result: { cancelled: boolean }) => void;
}

export interface ToolRunHandleOnPage {
  stop(): void;
}

const FEATURE: Record<ToolRunKind, string> = { ping: "Ping", traceroute: "Traceroute" };

export function startToolRun(kind: "ping", request: PingRequest, callbacks: ToolRunCallbacks<ManualPingProbe>): ToolRunHandleOnPage;
export function startToolRun(kind: "traceroute", request: TracerouteRequest, callbacks: ToolRunCallbacks<TracerouteHop>): ToolRunHandleOnPage;
export function startToolRun(
  kind: ToolRunKind,
  request: PingRequest | TracerouteRequest,
  callbacks: ToolRunCallbacks<ManualPingProbe> | ToolRunCallbacks<TracerouteHop>,
): ToolRunHandleOnPage {
  const { mode } = platform();
  if (mode === "android-shell" && kind === "ping") {
    return startAndroidPing(request as PingRequest, callbacks as ToolRunCallbacks<ManualPingProbe>);
  }
  if (mode !== "desktop") return failAtOnce(new PlatformUnavailableError(FEATURE[kind]), callbacks);
  const start = kind === "ping"
    ? () => {
        const ping = request as PingRequest;
        return toolsPingStart(ping.host, ping.count, ping.intervalMs, ping.options);
      }
    : () => toolsTracerouteStart(request.host);
  const item = kind === "ping"
    ? (payload: unknown) => (payload as PingProgressEvent).probe
    : (payload: unknown) => (payload as TracerouteProgressEvent).hop;
  return runOnDesktop(kind, start, item, callbacks as ToolRunCallbacks<unknown>);
}

// A run that cannot start reports so just after the call has returned.
function failAtOnce(error: Error, callbacks: ToolRunCallbacks<never>): ToolRunHandleOnPage {
  queueMicrotask(() => {
    callbacks.onError?.(error.message);
    callbacks.onFinished({ cancelled: false });
  });
  return { stop: () => undefined };
}

type RunEvent = { kind: "progress" | "finished" | "error"; payload: unknown };

function runOnDesktop(
  kind: ToolRunKind,
  start: () => Promise<ToolRunHandle>,
  item: (payload: unknown) => unknown,
  callbacks: ToolRunCallbacks<unknown>,
): ToolRunHandleOnPage {
  let runId: string | undefined;
  let stopRequested = false;
  let finished = false;
  const queue: RunEvent[] = [];
  const subscriptions: Subscription[] = [];

  const release = () => subscriptions.forEach((subscription) => subscription.release());

  const handle = (event: RunEvent) => {
    if (finished) return;
    if (runId === undefined) {
      queue.push(event);
      return;
    }
    if ((event.payload as { runId?: unknown } | null)?.runId !== runId) return;
    switch (event.kind) {
      case "progress":
        callbacks.onProgress(item(event.payload));
        break;
      case "error":
        callbacks.onError?.(errorText((event.payload as ToolRunError).error));
        break;
      case "finished":
        finished = true;
        release();
        callbacks.onFinished({ cancelled: (event.payload as ToolRunFinished).cancelled === true });
        break;
    }
  };

  const failStart = (error: unknown) => {
    if (finished) return;
    finished = true;
    release();
    callbacks.onError?.(errorText(error));
    callbacks.onFinished({ cancelled: false });
  };

  for (const suffix of ["progress", "finished", "error"] as const) {
    subscriptions.push(listenTo(`tools:${kind}-${suffix}`, (payload) => handle({ kind: suffix, payload })));
  }

  Promise.all(subscriptions.map((subscription) => subscription.ready))
    .then(start)
    .then((answer) => {
      if (finished) return;
      runId = answer.runId;
      callbacks.onStarted?.(answer.resolvedIp);
      for (const event of queue.splice(0)) handle(event);
      if (stopRequested) toolsStop(answer.runId);
    }, failStart);

  return {
    stop() {
      if (stopRequested) return;
      stopRequested = true;
      if (runId !== undefined && !finished) toolsStop(runId);
    },
  };
}
