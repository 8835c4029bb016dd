// The one file that knows how the native side is reached. Everything else in the bridge goes
// through `Transport`, so a change of the native page bridge stays in this file.
//
// The native side installs one global object, `window.__VESSA__`, on every page it serves
// (desktop window or headless browser tab alike) before any page script runs; see
// docs/page-bridge.md. When it is absent the page is not inside Vessa.

export type Unlisten = () => void;

// What the program tells its pages about its build.
export interface BuildInfo {
  // The version the program reports, "0.9.98".
  version: string;
  // The maker's web site, "https://host", or null in a build that names none (and so has no
  // report service either).
  makerOrigin: string | null;
}

export interface Transport {
  // Label of the window this page runs in ("main", "widget", ...).
  readonly label: string;
  // The page is a browser tab of a program without a display: its other windows are tabs too.
  readonly inTab: boolean;
  readonly build: BuildInfo;
  // Calls a named command with one JSON object of arguments. Resolves with the command's JSON
  // result; rejects with its JSON error value (an object or a text).
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  // Registers a listener for a named event; resolves once it is registered.
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  // Creates a channel whose messages reach `handler` in the order sent; returns the reference
  // that a command takes as its channel argument ("__CHANNEL__:ID").
  channel(handler: (message: unknown) => void): string;
  // Drops a channel that will carry no more messages.
  closeChannel(reference: string): void;
}

// The global that the native side installs.
export interface NativePageBridge {
  readonly label: string;
  readonly transport?: string;
  readonly build?: { version?: unknown; makerOrigin?: unknown };
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown, event: string) => void): Promise<Unlisten>;
  channel(handler: (message: unknown) => void): string;
  closeChannel?(reference: string): void;
}

type BridgeHost = { __VESSA__?: NativePageBridge };

export function nativeBridge(host: object = globalThis): NativePageBridge | undefined {
  const bridge = (host as BridgeHost).__VESSA__;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

function buildFrom(bridge: NativePageBridge): BuildInfo {
  const version = bridge.build?.version;
  const origin = bridge.build?.makerOrigin;
  return {
    version: typeof version === "string" ? version : "",
    makerOrigin: typeof origin === "string" && /^https:\/\/[^/]+$/.test(origin) ? origin : null,
  };
}

export function transportFrom(bridge: NativePageBridge): Transport {
  return {
    label: typeof bridge.label === "string" && bridge.label !== "" ? bridge.label : "main",
    inTab: bridge.transport === "websocket",
    build: buildFrom(bridge),
    invoke: (command, args) => bridge.invoke(command, args ?? {}),
    listen: (event, handler) => bridge.listen(event, (payload) => handler(payload)),
    channel: (handler) => bridge.channel(handler),
    closeChannel: (reference) => bridge.closeChannel?.(reference),
  };
}
