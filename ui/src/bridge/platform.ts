// The run mode and window label, decided once when the page script loads.
import { nativeBridge, transportFrom, type BuildInfo, type Transport } from "./transport";
import { androidHost, type AndroidHost } from "./android-host";

export type RunMode = "desktop" | "android-shell" | "browser";

export interface Platform {
  readonly mode: RunMode;
  // The window's label; "main" when there is no native bridge.
  readonly label: string;
  readonly transport: Transport | null;
  readonly android: AndroidHost | null;
}

export function detectPlatform(host: object = globalThis): Platform {
  const bridge = nativeBridge(host);
  if (bridge) {
    const transport = transportFrom(bridge);
    return { mode: "desktop", label: transport.label, transport, android: null };
  }
  const android = androidHost(host);
  if (android) return { mode: "android-shell", label: "main", transport: null, android };
  return { mode: "browser", label: "main", transport: null, android: null };
}

let current: Platform | undefined;

export function platform(): Platform {
  current ??= detectPlatform();
  return current;
}

// Replaces the detected platform; tests use it to run the bridge against a fake native side.
export function setPlatform(next: Platform | undefined): void {
  current = next;
}

export function isDesktop(): boolean {
  return platform().mode === "desktop";
}

// The build of the program this page belongs to; outside the program no version and no maker's site.
export function build(): BuildInfo {
  return platform().transport?.build ?? { version: "", makerOrigin: null };
}

// The maker's web site's host name ("tavrin.app"), or null in a build without it.
export function makerHost(): string | null {
  const origin = build().makerOrigin;
  return origin === null ? null : new URL(origin).host;
}

// The page has no file dialogs: a browser tab of the program without a display, or no program.
export function withoutFileDialogs(): boolean {
  const current = platform();
  return current.mode !== "desktop" || current.transport?.inTab === true;
}

// The failure of an operation that needs the native side when there is none.
export class PlatformUnavailableError extends Error {
  readonly feature: string;
  constructor(feature: string) {
    super(`${feature} isn't available on this platform yet.`);
    this.name = "PlatformUnavailableError";
    this.feature = feature;
  }
}

// Rejection of an unguarded call when the page runs without the native side.
export class NoNativeSideError extends Error {
  constructor(command: string) {
    super(`${command} needs the Vessa desktop app.`);
    this.name = "NoNativeSideError";
  }
}

// Calls a native command; outside desktop mode the call fails.
export function invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const transport = platform().transport;
  if (!transport) return Promise.reject(new NoNativeSideError(command));
  return transport.invoke(command, args) as Promise<T>;
}
