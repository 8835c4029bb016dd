// The messages of the tool streams, one union per stream, each with the check that the stream's
// opener makes once per message. A message of an event the views do not read is left out; one of
// an event they read that lacks its record's shape ends the stream with a failure.
import { listOf, numbers, recordOf, texts, withMembers, type Decoder } from "./decode";
import type { Device, JsonValue, PortFinding, RouterInfo, StreamMessage } from "./types";

// The message as its stream's record: `undefined` for an event the views do not read, null for one
// not of its shape.
export type StreamDecoder<M> = (message: StreamMessage) => M | null | undefined;

// The stream's failure: the tool's own code, a native error record (the path-loss trace), or the
// text of a start that failed or a connection that was lost.
export interface StreamError {
  event: "error";
  code?: string;
  error?: JsonValue;
}

const streamError = recordOf<StreamError>({ code: "text?" });

// A decoder per event the views read; `error` is every stream's.
type EventDecoders<M extends { event: string }> = { [E in M["event"]]: Decoder<Extract<M, { event: E }>> };

function streamOf<M extends { event: string }>(events: EventDecoders<M>): StreamDecoder<M | StreamError> {
  const decoders: Record<string, Decoder<M> | undefined> = events;
  return (message) => {
    if (message.event === "error") return streamError(message);
    const decode = Object.hasOwn(decoders, message.event) ? decoders[message.event] : undefined;
    return decode === undefined ? undefined : decode(message);
  };
}

// The path-loss trace.

export interface HopRow {
  ttl: number;
  ip: string | null;
  rdns: string | null;
  asn: number | null;
  asName: string | null;
  country: string | null;
  owner: string;
  sent: number;
  received: number;
  lossPct: number;
  lastMs: number | null;
  avgMs: number | null;
  bestMs: number | null;
  worstMs: number | null;
  stddevMs: number | null;
  reached: boolean;
}

export interface MtrVerdict {
  kind: string;
  avg_ms?: number | null;
  hop?: number;
  loss_pct?: number;
  jump_ms?: number;
}

export type MtrMessage =
  | { event: "started"; host?: string; ip?: string | null }
  | { event: "update"; round: number; hops: HopRow[]; verdict: MtrVerdict | null }
  | { event: "finished"; cancelled?: boolean; rounds?: number }
  | StreamError;

const hopRow = recordOf<HopRow>({
  ttl: "number", ip: "text|null", rdns: "text|null", asn: "number|null", asName: "text|null", country: "text|null",
  owner: "text", sent: "number", received: "number", lossPct: "number", lastMs: "number|null", avgMs: "number|null",
  bestMs: "number|null", worstMs: "number|null", stddevMs: "number|null", reached: "boolean",
});

export const mtrMessage: StreamDecoder<MtrMessage> = streamOf<Exclude<MtrMessage, StreamError>>({
  started: recordOf({ host: "text?", ip: "text?" }),
  update: withMembers({ round: "number", hops: "list", verdict: "object|null" }, {
    hops: listOf(hopRow),
    verdict: recordOf<MtrVerdict>({ kind: "text" }),
  }),
  finished: recordOf({ cancelled: "boolean?", rounds: "number?" }),
});

// The path MTU finder.

export interface MtuReport {
  error: string | null;
  ip?: string | null;
  pathMtu: number | null;
  exact: boolean;
  probes: number;
  // Null without a path MTU.
  verdict: string | null;
  cancelled: boolean;
}

export type MtuMessage =
  | { event: "probe"; size: number; result: string }
  | ({ event: "done" } & MtuReport)
  | StreamError;

export const mtuMessage: StreamDecoder<MtuMessage> = streamOf<Exclude<MtuMessage, StreamError>>({
  probe: recordOf({ size: "number", result: "text" }),
  done: recordOf({
    error: "text|null", ip: "text?", pathMtu: "number|null", exact: "boolean", probes: "number", verdict: "text|null", cancelled: "boolean",
  }),
});

// The port scan.

export interface ScanPace {
  perSecond: number;
  concurrency: number;
}

export type PortScanMessage =
  | ({ event: "started"; host?: string; ip?: string; total: number } & ScanPace)
  | ({ event: "port" } & PortFinding)
  | { event: "progress"; done: number; total: number }
  | { event: "done"; open: number; closed: number; filtered: number; cancelled: boolean; aborted: boolean; ms?: number }
  | StreamError;


export const portScanMessage: StreamDecoder<PortScanMessage> = streamOf<Exclude<PortScanMessage, StreamError>>({
  started: recordOf({ host: "text?", ip: "text?", total: "number", perSecond: "number", concurrency: "number" }),
  port: recordOf({
    port: "number", state: "text", ms: "number|null", service: "text|null", byBanner: "boolean", banner: "text|null",
    httpStatus: "number|null", httpServer: "text|null", tls: "text|null", tlsName: "text|null",
  }),
  progress: recordOf({ done: "number", total: "number" }),
  done: recordOf({ open: "number", closed: "number", filtered: "number", cancelled: "boolean", aborted: "boolean", ms: "number?" }),
});

// The devices on this network.

export type LanScanMessage =
  | ({ event: "started"; subnet: string; clipped: boolean; hosts?: number; localIp?: string; gatewayIp?: string | null } & ScanPace)
  | ({ event: "device" } & Device)
  | { event: "router"; info: RouterInfo | null }
  | { event: "progress"; done: number; total: number }
  | { event: "done"; devices?: number; ms: number; cancelled: boolean; aborted: boolean }
  | StreamError;

const device: Decoder<{ event: "device" } & Device> = withMembers({
  ip: "text", name: "text|null", nameSource: "text|null", kind: "text", vendor: "text|null", model: "text|null",
  workgroup: "text|null", ports: "list", services: "list", ms: "number|null", isSelf: "boolean", isGateway: "boolean",
}, { ports: numbers, services: texts });

// The router's members are left out when it did not say them.
const routerInfo = withMembers<RouterInfo>({
  friendlyName: "text?", manufacturer: "text?", modelName: "text?", externalIp: "text?", externalPrivate: "boolean?",
  externalCgnatRange: "boolean?", status: "text?", uptimeS: "number?", linkType: "text?", maxDownBps: "number?",
  maxUpBps: "number?", bytesSent: "number?", bytesReceived: "number?", mappings: "list", mappingsError: "text?",
}, {
  mappings: listOf(recordOf({
    externalPort: "number", internalClient: "text", internalPort: "number", protocol: "text", description: "text?", enabled: "boolean",
  })),
});

export const lanScanMessage: StreamDecoder<LanScanMessage> = streamOf<Exclude<LanScanMessage, StreamError>>({
  started: recordOf({ subnet: "text", clipped: "boolean", perSecond: "number", concurrency: "number" }),
  device,
  router: withMembers({ info: "object|null" }, { info: routerInfo }),
  progress: recordOf({ done: "number", total: "number" }),
  done: recordOf({ devices: "number?", ms: "number", cancelled: "boolean", aborted: "boolean" }),
});
