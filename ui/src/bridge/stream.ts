// Tool streams: a start command that takes a channel and answers with the stream id at once;
// the tool's messages then arrive on the channel in the order sent.
import { toolErrorText } from "./errors";
import { invoke, NoNativeSideError, platform } from "./platform";
import { toolStreamStop } from "./commands/expert";
import { unexpectedAnswer } from "./decode";
import {
  lanScanMessage, mtrMessage, mtuMessage, portScanMessage, type LanScanMessage, type MtrMessage, type MtuMessage,
  type PortScanMessage, type StreamDecoder, type StreamError,
} from "./stream-records";
import type { ScanRequest, StreamId, StreamMessage } from "./types";

export type StopStream = () => void;

// A stream's last message: after it the channel carries nothing more and is dropped, so that a
// connection lost later does not report an error to a stream that has ended. (A tool's own error
// that carries an `error` member is followed by "finished".)
function endsStream(message: StreamMessage): boolean {
  return message.event === "done" || message.event === "finished" || (message.event === "error" && !("error" in message));
}

export function startToolStream(
  command: string,
  args: Record<string, unknown>,
  onMessage: (message: StreamMessage) => void,
): StopStream {
  const transport = platform().transport;
  let onEvent: string | undefined;
  const started: Promise<StreamId | null> = (async () => {
    if (!transport) throw new NoNativeSideError(command);
    const channel = transport.channel((message) => {
      onMessage(message as StreamMessage);
      if (endsStream(message as StreamMessage)) transport.closeChannel(channel);
    });
    onEvent = channel;
    return await invoke<StreamId>(command, { ...args, onEvent });
  })().catch((error: unknown) => {
    // No stream exists, so its channel will never carry anything.
    if (transport && onEvent !== undefined) transport.closeChannel(onEvent);
    onMessage({ event: "error", code: toolErrorText(error) });
    return null;
  });

  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    void started.then((id) => {
      if (id !== null) toolStreamStop(id).catch(() => undefined);
    });
  };
}

// A stream whose every message is checked here once. A message not of its record's shape ends the
// stream as a failed start does: one error message with a text, then nothing more.
function startCheckedStream<M>(
  command: string,
  args: Record<string, unknown>,
  decode: StreamDecoder<M>,
  onMessage: (message: M | StreamError) => void,
): StopStream {
  let failed = false;
  const stop = startToolStream(command, args, (raw) => {
    if (failed) return;
    const message = decode(raw);
    if (message === undefined) return;
    if (message === null) {
      failed = true;
      onMessage({ event: "error", code: unexpectedAnswer(command) });
      stop();
      return;
    }
    onMessage(message);
  });
  return stop;
}

export const startMtrStream = (host: string, onMessage: (message: MtrMessage) => void) =>
  startCheckedStream<MtrMessage>("tool_mtr_start", { host }, mtrMessage, onMessage);

export const startMtuStream = (host: string, onMessage: (message: MtuMessage) => void) =>
  startCheckedStream<MtuMessage>("tool_mtu_start", { host }, mtuMessage, onMessage);

export const startPortScan = (host: string, preset: string, custom: string, onMessage: (message: PortScanMessage) => void) =>
  startCheckedStream<PortScanMessage>("tool_portscan_start", { host, preset, custom }, portScanMessage, onMessage);

export const startLanScan = (request: ScanRequest, onMessage: (message: LanScanMessage) => void) =>
  startCheckedStream<LanScanMessage>("tool_lanscan_start", { request }, lanScanMessage, onMessage);
