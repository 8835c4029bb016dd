// The host object that an Android shell puts on the page instead of the native bridge.

export interface AndroidHost {
  getNetworkInfo(): string | null | undefined;
  getPublicIp(): string | null | undefined;
  startPing(requestId: string, host: string, count: number, intervalMs: number): void;
  stopPing(requestId: string): void;
}

export function androidHost(host: object = globalThis): AndroidHost | null {
  const native = (host as { Native?: AndroidHost }).Native;
  return native && typeof native === "object" ? native : null;
}
