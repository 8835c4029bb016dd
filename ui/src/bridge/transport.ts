// The one file that knows how the native side is reached. Everything else in the bridge goes
// through `Transport`, so a change of the native page bridge stays in this file.
//
// The native side puts one global object on every page it serves, desktop window or browser
// tab alike. The page never touches it anywhere but here.

export type Unlisten = () => void;

export interface Transport {
  // Label of the window this page runs in ("main", "widget", ...).
  readonly label: string;
  // Calls a named command with one JSON object of arguments. Resolves with the command's JSON
  // result; rejects with its JSON error value (an object or a text).
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  // Calls a command whose body is raw bytes instead of JSON, with extra request headers (the
  // file write sends the text this way).
  invokeBytes(command: string, body: Uint8Array, headers: Record<string, string>): Promise<unknown>;
  // Registers a listener for a named event; resolves once it is registered.
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  // Creates a channel whose messages reach `handler` in the order sent; returns the reference
  // that a command takes as its channel argument ("__CHANNEL__:ID").
  channel(handler: (message: unknown) => void): string;
}

// The global that the native side installs.
export interface NativePageBridge {
  label?: string;
  invoke(command: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> | Unlisten;
  channel(handler: (message: unknown) => void): string;
}

type BridgeHost = { __VESSA__?: NativePageBridge };

export function nativeBridge(host: object = globalThis): NativePageBridge | undefined {
  const bridge = (host as BridgeHost).__VESSA__;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

export function transportFrom(bridge: NativePageBridge): Transport {
  return {
    label: typeof bridge.label === "string" && bridge.label !== "" ? bridge.label : "main",
    invoke: (command, args) => bridge.invoke(command, args ?? {}),
    invokeBytes: (command, body, headers) => bridge.invoke(command, body, { headers }),
    listen: async (event, handler) => await bridge.listen(event, handler),
    channel: (handler) => bridge.channel(handler),
  };
}
