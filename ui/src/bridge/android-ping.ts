// The manual ping through the Android shell's host object. Its messages come back through a
// global function as base64 JSON texts {requestId, type, ...}.
import { platform } from "./platform";
import type { ManualPingProbe } from "./types";
import type { PingRequest, ToolRunCallbacks, ToolRunHandleOnPage } from "./tool-run";

type PingMessage = {
  requestId?: unknown;
  type?: unknown;
  resolvedIp?: unknown;
  sequence?: unknown;
  timestampMs?: unknown;
  latencyMs?: unknown;
  cancelled?: unknown;
  message?: unknown;
};

const runs = new Map<string, (message: PingMessage) => void>();

function decode(base64: string): PingMessage | null {
  try {
    const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
    return JSON.parse(new TextDecoder().decode(bytes)) as PingMessage;
  } catch {
    return null;
  }
}

function installReceiver(): void {
  const host = globalThis as { __vessaNativePing?: (message: string) => void };
  if (host.__vessaNativePing) return;
  host.__vessaNativePing = (encoded: string) => {
    const message = decode(encoded);
    if (!message || typeof message.requestId !== "string") return;
    runs.get(message.requestId)?.(message);
  };
}

export function newRequestId(now = Date.now()): string {
  return `ping-${now}-${Math.random().toString(36).slice(2, 10)}`;
}

export function startAndroidPing(
  request: PingRequest,
  callbacks: ToolRunCallbacks<ManualPingProbe>,
): ToolRunHandleOnPage {
  const native = platform().android;
  const requestId = newRequestId();
  let done = false;
  const finish = (cancelled: boolean) => {
    done = true;
    runs.delete(requestId);
    callbacks.onFinished({ cancelled });
  };
  installReceiver();
  runs.set(requestId, (message) => {
    if (done) return;
    switch (message.type) {
      case "started":
        callbacks.onStarted?.(String(message.resolvedIp ?? ""));
        break;
      case "progress":
        callbacks.onProgress({
          sequence: Number(message.sequence),
          timestampMs: Number(message.timestampMs),
          latencyMs: typeof message.latencyMs === "number" ? message.latencyMs : null,
        });
        break;
      case "finished":
        finish(message.cancelled === true);
        break;
      default:
        callbacks.onError?.(String(message.message ?? ""));
        finish(false);
    }
  });
  try {
    native?.startPing(requestId, request.host, request.count, request.intervalMs);
  } catch (error) {
    queueMicrotask(() => {
      if (done) return;
      callbacks.onError?.(error instanceof Error ? error.message : String(error));
      finish(false);
    });
  }
  return {
    stop() {
      if (done) return;
      try {
        native?.stopPing(requestId);
      } catch {
        // The shell has gone; nothing is left to stop.
      }
    },
  };
}
