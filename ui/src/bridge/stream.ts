// Tool streams: a start command that takes a channel and answers with the stream id at once;
// the tool's messages then arrive on the channel in the order sent.
import { toolErrorText } from "./errors";
import { invoke, NoNativeSideError, platform } from "./platform";
import { toolStreamStop } from "./commands/expert";
import type { StreamId, StreamMessage } from "./types";

export type StopStream = () => void;

export function startToolStream(
  command: string,
  args: Record<string, unknown>,
  onMessage: (message: StreamMessage) => void,
): StopStream {
  const transport = platform().transport;
  let onEvent: string | undefined;
  const started: Promise<StreamId | null> = (async () => {
    if (!transport) throw new NoNativeSideError(command);
    onEvent = transport.channel((message) => onMessage(message as StreamMessage));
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
